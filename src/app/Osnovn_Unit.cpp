#include "Osnovn_Unit.h"

#include "app/deadlineswindow.h"
#include "app/defectmodel.h"
#include "app/entrykeys.h"
#include "app/russian.h"
#include "app/widgets.h"
#include "app/looks.h"
#include "app/printpreview.h"
#include "app/screenfit.h"
#include "dispatch/analysiscommands.h"
#include "analysis/repeats.h"
#include "dispatch/defectlist.h"
#include "dispatch/dispatcher.h"
#include "dispatch/entryundo.h"
#include "entry/actcommands.h"
#include "entry/compose.h"
#include "entry/exportcommands.h"
#include "entry/entryrules.h"
#include "entry/fieldrules.h"
#include "entry/filecommands.h"
#include "entry/recovery.h"
#include "form/formtable.h"
#include "model/storage.h"
#include "model/version.h"
#include "texts/catalogue.h"
#include "texts/rowtexts.h"
#include "word/office.h"

#include <cstdio>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <QFileDialog>
#include <QGroupBox>
#include <QIconEngine>
#include <QPainter>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScrollBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include <stdexcept>

// The window's resources live in a static library: registered by hand.
static void InitResources() { Q_INIT_RESOURCE(karvelon); }

namespace kv {

namespace {

QString Framed(const QString &text, int blanks) { return QString(blanks, u' ') + text + QString(blanks, u' '); }

// The message boxes' 64-pixel picture (styles often ship smaller icons only).
QPixmap LargePicture(const QStyle *style, QStyle::StandardPixmap which)
{
    const QPixmap p = style->standardIcon(which).pixmap(64, 64);
    return p.width() >= 64 ? p : p.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// The list's cells: a tool tip with the whole text, only when the cell cuts it.
class CutCellTips : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    bool fits(const QAbstractItemView *view, const QStyleOptionViewItem &base, const QModelIndex &index) const
    {
        QStyleOptionViewItem opt = base;
        opt.rect = view->visualRect(index);
        initStyleOption(&opt, index);
        const QStyle *style = view->style();
        const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, view);
        // The style keeps a margin on both sides of the text.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, &opt, view) + 1;
        return opt.fontMetrics.horizontalAdvance(opt.text) <= textRect.width() - 2 * margin;
    }

    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override
    {
        if (event->type() != QEvent::ToolTip)
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        const QString shown = index.data(Qt::DisplayRole).toString();
        QStringList tip;
        if (!shown.isEmpty() && !fits(view, option, index))
            tip << shown;
        if (const QString repeat = index.data(Qt::ToolTipRole).toString(); !repeat.isEmpty())
            tip << repeat;
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(event->globalPos(), tip.join(u'\n'), view->viewport(), view->visualRect(index));
        return true;
    }

    // A repeated defect keeps an amber bar at the row's start even while the
    // row is selected and the selection colour covers its background.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        if (index.column() != 0)
            return;
        const QVariant mark = index.data(Qt::BackgroundRole);
        if (mark.canConvert<QColor>() && mark.value<QColor>().isValid())
            painter->fillRect(QRect(option.rect.left(), option.rect.top(), RepeatBarWidth, option.rect.height()),
                              QColor(230, 140, 0));
    }
    static constexpr int RepeatBarWidth = 6;
};

[[noreturn]] void UnknownControl(QStringView name, const char *what)
{
    throw std::runtime_error(QStringLiteral("Нет элемента %1 (%2)").arg(name, QLatin1String(what)).toStdString());
}

} // namespace

// The form interface over the real widgets.
class TAForm1::WidgetForm : public Form {
public:
    explicit WidgetForm(TAForm1 &w) : m_w(w) {}

    template <class T>
    T *get(QStringView name, const char *what) const
    {
        if (auto *widget = qobject_cast<T *>(m_w.control(name)))
            return widget;
        UnknownControl(name, what);
    }

    QString caption(QStringView name) const override
    {
        QWidget *w = m_w.control(name);
        if (auto *l = qobject_cast<QLabel *>(w))
            return l->text();
        if (auto *b = qobject_cast<QAbstractButton *>(w))
            return b->text();
        if (auto *g = qobject_cast<QGroupBox *>(w))
            return g->title();
        UnknownControl(name, "caption");
    }

    void setCaption(QStringView name, const QString &caption) override
    {
        QWidget *w = m_w.control(name);
        if (auto *l = qobject_cast<QLabel *>(w))
            l->setText(caption);
        else if (auto *b = qobject_cast<QAbstractButton *>(w))
            b->setText(caption);
        else if (auto *g = qobject_cast<QGroupBox *>(w))
            g->setTitle(caption);
        else
            UnknownControl(name, "setCaption");
    }

    QString text(QStringView name) const override
    {
        QWidget *w = m_w.control(name);
        if (auto *e = qobject_cast<QLineEdit *>(w))
            return e->text();
        if (auto *c = qobject_cast<QComboBox *>(w))
            return c->currentText();
        if (auto *d = qobject_cast<DateEdit *>(w))
            return d->text();
        if (auto *s = qobject_cast<QSpinBox *>(w))
            return QString::number(s->value());
        UnknownControl(name, "text");
    }

    void setText(QStringView name, const QString &text) override
    {
        QWidget *w = m_w.control(name);
        if (auto *e = qobject_cast<QLineEdit *>(w))
            e->setText(text);
        else if (auto *c = qobject_cast<ComboBox *>(w)) {
            // A different text raises the change event, the same text nothing.
            if (c->currentText() != text)
                c->setEditText(text);
            // The list, opened, shows the item the box shows.
            // (Emptied, it points at none, so Down starts again from the first item.)
            const int at = c->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
            if ((at >= 0 || text.isEmpty()) && at != c->currentIndex()) {
                const QSignalBlocker block(c);
                c->setCurrentIndex(at);
            }
        } else if (auto *d = qobject_cast<DateEdit *>(w))
            d->setText(text);
        else
            UnknownControl(name, "setText");
    }

    bool ticked(QStringView name) const override
    {
        return get<QAbstractButton>(name, "ticked")->isChecked();
    }

    void setTicked(QStringView name, bool on) override
    {
        auto *b = get<QAbstractButton>(name, "setTicked");
        if (auto *radio = qobject_cast<QRadioButton *>(b)) {
            if (on) {
                if (!radio->isChecked()) {
                    m_logicSets = true;
                    radio->setChecked(true); // clears the others of its group, which run nothing
                    m_logicSets = false;
                    OnClick(*this, name);
                }
            } else {
                radio->setAutoExclusive(false);
                radio->setChecked(false);
                radio->setAutoExclusive(true);
            }
            return;
        }
        b->setChecked(on);
        OnClick(*this, name);
    }

    bool enabled(QStringView name) const override
    {
        return !get<QWidget>(name, "enabled")->testAttribute(Qt::WA_ForceDisabled);
    }
    void setEnabled(QStringView name, bool on) override
    {
        // Menu items are reached by name like controls.
        if (QAction *a = m_w.action(name))
            a->setEnabled(on);
        else
            get<QWidget>(name, "setEnabled")->setEnabled(on);
    }
    bool visible(QStringView name) const override { return !get<QWidget>(name, "visible")->isHidden(); }
    void setVisible(QStringView name, bool on) override { get<QWidget>(name, "setVisible")->setVisible(on); }
    void setFocus(QStringView name) override
    {
        QWidget *w = get<QWidget>(name, "setFocus");
        w->setFocus(Qt::OtherFocusReason);
        // Put into a field, its text is selected as Tab selects it: a new
        // place typed after "Далее" replaces "Стр." with no extra key.
        if (auto *e = qobject_cast<QLineEdit *>(w))
            e->selectAll();
    }
    void selectText(QStringView name, int start, int length) override
    {
        auto *edit = get<QLineEdit>(name, "selectText");
        edit->setFocus(Qt::OtherFocusReason);
        edit->setSelection(start, length);
    }

    int itemCount(QStringView name) const override { return get<ComboBox>(name, "itemCount")->count(); }
    QString item(QStringView name, int index) const override
    {
        return get<ComboBox>(name, "item")->itemText(index);
    }
    void addItem(QStringView name, const QString &text) override { get<ComboBox>(name, "addItem")->addSortedItem(text); }
    void clearItems(QStringView name) override { get<ComboBox>(name, "clearItems")->clearItemsKeepText(); }

    int spinValue(QStringView name) const override { return get<QSpinBox>(name, "spinValue")->value(); }
    void setSpinValue(QStringView name, int value) override { get<QSpinBox>(name, "setSpinValue")->setValue(value); }

    void showNotice(const QString &text, bool warning) override { m_w.ShowNotice(text, warning); }
    void beep() override { QApplication::beep(); }
    void showStatus(const QString &text) override { m_w.showStatus(text); }

    SaveAnswer askSaveFirst() override
    {
        QApplication::beep();
        QMessageBox box(&m_w);
        box.setWindowTitle(QStringLiteral("Внимание"));
        box.setText(Framed(QStringLiteral("Сохранить данные до закрытия?"), 30));
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Yes);
        box.setIconPixmap(LargePicture(m_w.style(), QStyle::SP_MessageBoxQuestion));
        NameButtonsInRussian(box);
        switch (box.exec()) {
        case QMessageBox::Yes: return SaveAnswer::Save;
        case QMessageBox::No: return SaveAnswer::Drop;
        default: return SaveAnswer::Cancel;
        }
    }

    ExistingActAnswer askExistingAct(const QString &fileName, const QString &headerNote) override
    {
        QApplication::beep();
        QMessageBox box(&m_w);
        box.setWindowTitle(QStringLiteral("Внимание"));
        QString text = QStringLiteral("Акт «%1» уже есть в папке актов.\n\n"
                                      "Добавить введённые недостатки к этому акту или заменить его?")
                           .arg(fileName);
        if (!headerNote.isEmpty())
            text += QStringLiteral("\n\n") + headerNote;
        box.setText(text);
        box.setIconPixmap(LargePicture(m_w.style(), QStyle::SP_MessageBoxQuestion));
        QAbstractButton *append = box.addButton(QStringLiteral("Добавить"), QMessageBox::AcceptRole);
        QAbstractButton *appendNew = headerNote.isEmpty()
            ? nullptr
            : box.addButton(QStringLiteral("Добавить с новым заголовком"), QMessageBox::AcceptRole);
        QAbstractButton *replace = box.addButton(QStringLiteral("Заменить"), QMessageBox::DestructiveRole);
        QAbstractButton *cancel = box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
        box.setDefaultButton(qobject_cast<QPushButton *>(append));
        box.setEscapeButton(cancel);
        box.exec();
        if (box.clickedButton() == append)
            return ExistingActAnswer::Append;
        if (appendNew && box.clickedButton() == appendNew)
            return ExistingActAnswer::AppendWithNewHeader;
        if (box.clickedButton() == replace)
            return ExistingActAnswer::Replace;
        return ExistingActAnswer::Cancel;
    }

    SaveConflictAnswer askSaveConflict(const QString &fileName, bool gone) override
    {
        QApplication::beep();
        QMessageBox box(&m_w);
        box.setWindowTitle(QStringLiteral("Внимание"));
        box.setText(gone ? QStringLiteral("Акт «%1» удалён или перенесён в «Отработанные» в программе на другом "
                                          "месте, после того как он был открыт здесь.\n\n«Загрузить изменения и добавить мои» "
                                          "запишет акт заново под тем же именем, «Сохранить как копию» — под "
                                          "новым именем рядом.")
                               .arg(fileName)
                         : QStringLiteral("Акт «%1» изменён в программе на другом месте, после того как он был "
                                          "открыт здесь.\n\nЗагрузить те изменения и добавить к ним сделанные "
                                          "здесь, сохранить сделанное здесь как копию рядом или ничего не "
                                          "сохранять?")
                               .arg(fileName));
        box.setIconPixmap(LargePicture(m_w.style(), QStyle::SP_MessageBoxQuestion));
        QAbstractButton *merge = box.addButton(QStringLiteral("Загрузить изменения и добавить мои"),
                                               QMessageBox::AcceptRole);
        QAbstractButton *copy = box.addButton(QStringLiteral("Сохранить как копию"), QMessageBox::AcceptRole);
        QAbstractButton *cancel = box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
        box.setDefaultButton(qobject_cast<QPushButton *>(merge));
        box.setEscapeButton(cancel);
        box.exec();
        if (box.clickedButton() == merge)
            return SaveConflictAnswer::Merge;
        if (box.clickedButton() == copy)
            return SaveConflictAnswer::SaveCopy;
        return SaveConflictAnswer::Cancel;
    }

    bool askTakeOverLock(const QString &fileName, const QString &holder) override
    {
        QApplication::beep();
        QMessageBox box(&m_w);
        box.setWindowTitle(QStringLiteral("Внимание"));
        box.setText(QStringLiteral("Акт открыт у %1.\n\nЕсли там программа закрыта или компьютер выключен, акт "
                                   "можно взять себе; если нет, чьи-то изменения в «%2» могут потеряться. "
                                   "Взять акт себе?")
                        .arg(holder, fileName));
        box.setIconPixmap(LargePicture(m_w.style(), QStyle::SP_MessageBoxQuestion));
        QAbstractButton *take = box.addButton(QStringLiteral("Взять акт себе"), QMessageBox::DestructiveRole);
        QAbstractButton *readOnly =
            box.addButton(QStringLiteral("Открыть только для чтения"), QMessageBox::RejectRole);
        box.setDefaultButton(qobject_cast<QPushButton *>(readOnly));
        box.setEscapeButton(readOnly);
        box.exec();
        return box.clickedButton() == take;
    }

    // A radio box ticked by the logic runs its rule once, from setTicked.
    bool m_logicSets = false;

private:
    TAForm1 &m_w;
};

// The status bar as the progress display: the gauge appears beside a
// narrowed first panel and repaints at once while the job keeps the thread.
class TAForm1::StatusProgress : public Progress {
public:
    explicit StatusProgress(TAForm1 &w) : m_w(w) {}
    void begin(const QString &caption) override
    {
        m_w.m_statusMessage.clear();
        m_w.widenForMessage(false);
        m_w.m_gauge->setFixedWidth(216);
        m_w.m_statusPanel1->setFixedWidth(140);
        m_w.m_statusPanel1->setText(caption);
        layout();
        set(0);
    }
    void set(int value) override
    {
        m_w.m_gauge->setValue(std::clamp(value, 0, 100));
        m_w.control(u"StatusBar1")->repaint();
    }
    void end() override
    {
        m_w.m_gauge->setFixedWidth(0);
        m_w.m_statusPanel1->setFixedWidth(353);
        layout();
    }

private:
    // StatusPanel2 takes what the first panel and the gauge leave beside the clock.
    void layout()
    {
        const int panel = m_w.m_statusPanel1->width();
        const int gauge = m_w.m_gauge->width();
        m_w.m_statusPanel1->move(0, 0);
        m_w.m_gauge->move(panel, 0);
        QWidget *contact = m_w.control(u"StatusPanel2");
        contact->setGeometry(panel + gauge, 0, ClientWidth - 250 - panel - gauge, 21);
    }
    TAForm1 &m_w;
};

// LibreOffice and the print system are waited for in an event loop: the
// window stays painted and its clock ticks while the form is disabled, and the
// status bar's «Отменить» ends the run.
class TAForm1::StatusWaiter : public word::EventLoopWaiter {
public:
    explicit StatusWaiter(TAForm1 &w) : m_w(w) {}

protected:
    void JobStarted(Operation what) override { m_w.beginWaiting(DescribeWaiting(what)); }
    void JobEnded() override { m_w.endWaiting(); }

private:
    TAForm1 &m_w;
};

TAForm1::TAForm1(QWidget *parent) : TAForm1(std::make_unique<SystemClock>(), nullptr, parent) {}

TAForm1::TAForm1(const Clock &clock, QWidget *parent) : TAForm1(nullptr, &clock, parent) {}

TAForm1::TAForm1(std::unique_ptr<Clock> own, const Clock *clock, QWidget *parent)
    : QMainWindow(parent), m_ownClock(std::move(own)), m_clock(clock ? clock : m_ownClock.get()),
      m_progress(std::make_unique<StatusProgress>(*this)), m_waiter(std::make_unique<StatusWaiter>(*this)),
      m_office(std::make_unique<word::Office>()), m_entries(std::make_unique<EntryHistory>()),
      m_form(std::make_unique<WidgetForm>(*this))
{
    m_office->SetWaiter(m_waiter.get());
    m_session.LockClock = m_clock;
    setWindowTitle(ProgramTitle());
    // The installed icon when the desktop has it, the one built in otherwise.
    InitResources();
    QIcon icon(QStringLiteral(":/karvelon/karvelon-48.png"));
    icon.addFile(QStringLiteral(":/karvelon/karvelon-256.png"));
    setWindowIcon(QIcon::fromTheme(QStringLiteral("karvelon"), icon));
    // The form's positions are laid out for a small sans font (8 points, Arial metrics).
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSize(8);
    setFont(font);
    // A fixed frame: no minimise or maximise; closing still asks about saving.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    m_controls.insert(client->objectName(), client);
    client->setFixedSize(ClientWidth, ClientHeight);
    setCentralWidget(client);

    buildForm(client);
    buildWorkPanels(client);
    buildCommands(client);
    buildStatusBar(client);
    MakeClientScroll(*this, client, control(u"StatusBar1"));

    // Start-up: the catalogue is built before anything renders a record.
    Phrases();
    m_session.State = ProgramState{};
    form().setText(u"DateEdit1", FormatDate(m_clock->today()));
    form().setText(u"ComboBox17", form().item(u"ComboBox17", int(SectionMasterIndex)));
    // Temporary files of saves killed midway go first. Their age is measured by
    // the real time, not by the clock the act's dates come from.
    runCommand([] { RemoveLeftoversOfSaves(QDateTime::currentDateTime().addSecs(-2)); });
    if (const PathResult acts = GetActsFolder(); acts.Fault)
        ShowNotice(acts.message(), true);
    else
        fileList()->setFolder(acts.Path);
    // «Сроки» follows the folder as the file list does.
    connect(fileList(), &FileListBox::folderChanged, this, [this] { refreshDeadlines(); });
    runCommand([this] { ReadSettings(form(), m_session); });
    ApplyLook(m_session.State.SkinIndex);
    runCommand([this] { EnterStoredMode(form(), m_session, m_clock->today()); });

    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("Timer1"));
    connect(m_timer, &QTimer::timeout, this, [this] { runCommand([this] { Timer1Timer(); }); });
    m_timer->start(500);
    Timer1Timer();

    setFixedSize(FittedWindowSize(*this, QSize(ClientWidth, ClientHeight), screen()));
    // Enter in an open drop-down picks the item and no more (see eventFilter).
    qApp->installEventFilter(this);
    m_keys = new EntryKeys(this, EntryKeys::Hooks{
        [this](QStringView name) { return control(name); },
        [this] {
            return m_session.State.ProgramMode == ActMode && !m_session.State.PreviewShown && !waitingForProgram();
        },
        [this] {
            if (m_session.State.ProgramMode == ActMode && !m_session.State.PreviewShown)
                ChooseChecklist(form());
        }});
    // The cursor starts where an act is entered: in the place.
    form().setFocus(u"Edit1");
}

TAForm1::~TAForm1()
{
    // The keys go first: closing the window moves the focus, and the form
    // they would consult is already gone.
    delete m_keys;
    // The act open here is free for others again.
    ReleaseAct(m_session);
}

void TAForm1::useOffice(const word::Office &office)
{
    *m_office = office;
    m_office->SetWaiter(m_waiter.get());
}

bool TAForm1::waitingForProgram() const { return m_waiter->Waiting(); }

void TAForm1::beginWaiting(const QString &caption)
{
    // Everything but the status bar, so that no command starts again while
    // this one waits; what was disabled already stays so afterwards.
    m_focusBeforeWait = QApplication::focusWidget();
    m_disabledForWait.clear();
    QWidget *client = findChild<QWidget *>(QStringLiteral("ClientArea"));
    QList<QWidget *> parts = client->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    parts << menuBar();
    for (QWidget *part : parts) {
        if (part == control(u"StatusBar1") || !part->isEnabled())
            continue;
        part->setEnabled(false);
        m_disabledForWait << part;
    }
    showStatus(caption);
    m_cancelRun->setEnabled(true);
    m_cancelRun->show();
    m_cancelRun->raise();
}

void TAForm1::endWaiting()
{
    m_cancelRun->hide();
    for (const QPointer<QWidget> &part : std::as_const(m_disabledForWait))
        if (part)
            part->setEnabled(true);
    m_disabledForWait.clear();
    if (m_focusBeforeWait)
        m_focusBeforeWait->setFocus();
    m_statusMessage.clear();
    Timer1Timer();
}

Form &TAForm1::form() { return *m_form; }

Progress &TAForm1::progress() { return *m_progress; }

QWidget *TAForm1::control(QStringView name) const { return m_controls.value(name.toString()); }

QAction *TAForm1::action(QStringView name) const { return m_actions.value(name.toString()); }

void TAForm1::buildForm(QWidget *client)
{
    // Starting states are set while the form is built; no rule runs before every control exists.
    m_building = true;
    auto *validator = new Cp1251Validator(this);
    for (const ControlSpec &ctl : FormControls()) {
        const QString name = QString::fromLatin1(ctl.name);
        const QString caption = QString::fromUtf8(ctl.caption ? ctl.caption : "");
        QWidget *parent = ctl.parent ? control(QString::fromLatin1(ctl.parent)) : client;
        Q_ASSERT(parent);
        QWidget *w = nullptr;
        int height = 21;
        switch (ctl.kind) {
        case ControlKind::Label: {
            auto *l = new QLabel(caption, parent);
            w = l;
            height = 14;
            break;
        }
        case ControlKind::Edit: {
            auto *e = new QLineEdit(caption, parent);
            e->setValidator(validator);
            w = e;
            break;
        }
        case ControlKind::ComboBox:
        case ControlKind::SortedComboBox: {
            // A box of fixed items offers nothing as it is typed; the learned lists offer their matches.
            auto *c = new ComboBox(ctl.kind == ControlKind::SortedComboBox, !ctl.items, parent);
            for (const QString &item : Items(ctl))
                c->addSortedItem(item);
            if (caption.isEmpty())
                c->setCurrentIndex(-1);
            c->setEditText(caption);
            connect(c, &ComboBox::closedUp, this, [this, name] {
                runCommand([this, name] { OnCloseUp(form(), m_session, name); });
            });
            connect(c, &QComboBox::editTextChanged, this, [this, name] {
                if (!m_building)
                    runCommand([this, name] { OnTextChanged(form(), m_session, name); });
            });
            w = c;
            break;
        }
        case ControlKind::SpinEdit: {
            auto *s = new QSpinBox(parent);
            s->setRange(0, 999);
            s->setValue(caption.toInt());
            w = s;
            break;
        }
        case ControlKind::DateEdit:
            w = new DateEdit(parent);
            break;
        case ControlKind::CheckBox: {
            auto *b = new QCheckBox(caption, parent);
            connect(b, &QCheckBox::clicked, this, [this, name] { runCommand([this, name] { OnClick(form(), name); }); });
            w = b;
            height = 17;
            break;
        }
        case ControlKind::RadioBox: {
            auto *b = new QRadioButton(caption, parent);
            connect(b, &QRadioButton::toggled, this, [this, name](bool on) {
                if (on && !m_form->m_logicSets && !m_building)
                    runCommand([this, name] { OnClick(form(), name); });
            });
            w = b;
            height = 17;
            break;
        }
        case ControlKind::GroupBox:
            w = new QGroupBox(caption, parent);
            break;
        case ControlKind::Picture:
            w = new Diagram(name == u"Image2" ? Diagram::Kind::Switch : Diagram::Kind::Track, parent);
            break;
        case ControlKind::FileList: {
            auto *list = new FileListBox(parent);
            // Whatever changes in the acts folder may change what repeats.
            connect(list, &FileListBox::folderChanged, this, [this] { m_repeatsStale = true; });
            connect(list, &FileListBox::fileChosen, this, [this](const QString &path) {
                runCommand([this, path] { FileListBox1ListBoxDblClick(path); });
            });
            w = list;
            break;
        }
        }
        w->setObjectName(name);
        // What the field's rule refuses as it is typed is said, not silently dropped.
        QLineEdit *edit = qobject_cast<QLineEdit *>(w);
        if (auto *c = qobject_cast<ComboBox *>(w))
            edit = c->lineEdit();
        if (edit && FindFieldRule(name)) {
            auto *fieldValidator = new FieldValidator(name, edit);
            edit->setValidator(fieldValidator);
            connect(edit, &QLineEdit::inputRejected, this, [this, edit, fieldValidator] {
                if (edit->hasFocus() && !fieldValidator->lastRefusal().isEmpty())
                    fieldRefused(fieldValidator->lastRefusal());
            });
        }
        const int width = ctl.w > 0 ? ctl.w : w->sizeHint().width();
        w->setGeometry(ctl.x, ctl.y, width, ctl.h > 0 ? ctl.h : height);
        if (auto *b = qobject_cast<QAbstractButton *>(w))
            b->setChecked(ctl.flags & Ticked);
        w->setEnabled(!(ctl.flags & Disabled));
        w->setVisible(!(ctl.flags & Hidden));
        m_controls.insert(name, w);
    }
    // The context menu of the extra defect offers "Удалить".
    auto *dop = qobject_cast<ComboBox *>(control(u"ComboBox_Dop"));
    auto *menu = new QMenu(dop);
    menu->setObjectName(QStringLiteral("PopupMenu_Dop"));
    auto *remove = menu->addAction(QStringLiteral("Удалить"));
    remove->setObjectName(QStringLiteral("MenuItem1"));
    m_actions.insert(remove->objectName(), remove);
    connect(remove, &QAction::triggered, this, [this] { runCommand([this] { MenuItem1Click(form(), m_session); }); });
    dop->lineEdit()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(dop->lineEdit(), &QWidget::customContextMenuRequested, this,
            [dop, menu](const QPoint &at) { menu->popup(dop->lineEdit()->mapToGlobal(at)); });

    m_building = false;

    // The dispatcher panel: numbers are typed centred, the act's name stands out.
    qobject_cast<QLineEdit *>(control(u"Edit155"))->setAlignment(Qt::AlignCenter);
    QFont title = control(u"Label157")->font();
    title.setBold(true);
    title.setPointSize(10);
    control(u"Label157")->setFont(title);

    QWidget *previous = nullptr;
    for (const char *name : TabOrder()) {
        QWidget *w = control(QString::fromLatin1(name));
        if (w && previous)
            setTabOrder(previous, w);
        if (w)
            previous = w;
    }
}

void TAForm1::buildWorkPanels(QWidget *client)
{
    // The defect list lies above the checklists in the same place.
    auto *panel = new QWidget(client);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setGeometry(8, 120, 855, 440);
    panel->setAutoFillBackground(true); // covers the checklist beneath it
    panel->hide();
    m_controls.insert(panel->objectName(), panel);

    m_model = new DefectModel(m_session, [this] { return inspectionDate(); }, this);
    // Below the list, the current row's whole sentence, wrapped: the sentence
    // column cannot show a long one in a single line.
    constexpr int detailHeight = 58;
    m_listView = new QTableView(panel);
    m_listView->setObjectName(QStringLiteral("ListView1"));
    m_listView->setGeometry(0, 0, panel->width(), panel->height() - detailHeight - 2);
    m_listDetail = new QLabel(panel);
    m_listDetail->setObjectName(QStringLiteral("ListDetail1"));
    m_listDetail->setGeometry(0, panel->height() - detailHeight, panel->width(), detailHeight);
    m_listDetail->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_listDetail->setWordWrap(true);
    m_listDetail->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_listDetail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_listDetail->setMargin(3);
    m_listDetail->setAutoFillBackground(true);
    m_listDetail->setBackgroundRole(QPalette::Base);
    QFont detailFont(QStringLiteral("Liberation Sans"));
    detailFont.setPointSize(10);
    m_listDetail->setFont(detailFont);
    m_controls.insert(m_listDetail->objectName(), m_listDetail);
    m_listView->setModel(m_model);
    m_listView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_listView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_listView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_listView->setShowGrid(true);
    m_listView->setWordWrap(false);
    m_listView->verticalHeader()->hide();
    m_listView->verticalHeader()->setDefaultSectionSize(24);
    m_listView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_listView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont listFont(QStringLiteral("Liberation Sans"));
    listFont.setPointSize(14);
    m_listView->setFont(listFont);
    m_listView->setItemDelegate(new CutCellTips(m_listView));
    auto *header = m_listView->horizontalHeader();
    header->setSectionsClickable(true);
    header->setHighlightSections(false);
    header->setMinimumSectionSize(20);
    header->setFont(font());
    // The columns are sized to their texts in the list's font (fitListColumns);
    // the sentence takes what is left.
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setSectionResizeMode(RowSentence, QHeaderView::Stretch);
    m_controls.insert(m_listView->objectName(), m_listView);
    connect(header, &QHeaderView::sectionClicked, this,
            [this](int c) { runCommand([this, c] { ListView1ColumnClick(c); }); });
    // The header turns its arrow on every click; it shows the list's real order instead.
    connect(header, &QHeaderView::sortIndicatorChanged, this, [this] { showSortIndicator(); });
    connect(m_listView, &QAbstractItemView::clicked, this, [this] { runCommand([this] { ListView1Click(); }); });
    connect(m_listView, &QAbstractItemView::doubleClicked, this,
            [this] { runCommand([this] { ListView1DblClick(); }); });
    connect(m_listView->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { showListDetail(); });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { showListDetail(); });
    connect(m_model, &QAbstractItemModel::dataChanged, this, [this] { showListDetail(); });
    fitListColumns();

    auto *menu = new QMenu(m_listView);
    menu->setObjectName(QStringLiteral("PopupMenu_L1"));
    auto *remove = menu->addAction(QStringLiteral("Удалить"));
    remove->setObjectName(QStringLiteral("UDal_L1"));
    // The Delete key in the list is the same command, under the same rule.
    remove->setShortcut(QKeySequence::Delete);
    remove->setShortcutContext(Qt::WidgetShortcut);
    m_listView->addAction(remove);
    m_actions.insert(remove->objectName(), remove);
    connect(remove, &QAction::triggered, this, [this] { runCommand([this] { UDal_L1Click(); }); });
    // A click below the rows is a click on the table too.
    m_listView->viewport()->installEventFilter(this);
    // A completion mark set by mistake is cleared on its row.
    auto *clear = menu->addAction(QStringLiteral("Снять отметку о выполнении"));
    clear->setObjectName(QStringLiteral("Snyat_Otm"));
    m_actions.insert(clear->objectName(), clear);
    connect(clear, &QAction::triggered, this, [this] { runCommand([this] { Snyat_OtmClick(); }); });
    connect(menu, &QMenu::aboutToShow, this, [this, clear] {
        const QModelIndex current = m_listView->currentIndex();
        clear->setEnabled(current.isValid() && CanClearCompletionMark(m_session, current.row()));
    });
    m_listView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_listView, &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint &at) { menu->popup(m_listView->viewport()->mapToGlobal(at)); });
}

namespace {

// An icon looked up only when it is first drawn: the style's pictures are
// decoded from PNG, and a menu's pictures are drawn only when it opens, so
// looking them all up at start-up would slow it for nothing.
class LazyIconEngine : public QIconEngine {
public:
    LazyIconEngine(QString themeName, QStyle::StandardPixmap fallback)
        : m_theme(std::move(themeName)), m_fallback(fallback)
    {
    }
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QIconEngine *clone() const override { return new LazyIconEngine(m_theme, m_fallback); }

private:
    const QIcon &icon()
    {
        // The desktop's icon theme where there is one; Qt's own pictures
        // otherwise, so that a bare machine shows them too.
        if (m_icon.isNull())
            m_icon = QIcon::fromTheme(m_theme, QApplication::style()->standardIcon(m_fallback));
        return m_icon;
    }
    QString m_theme;
    QStyle::StandardPixmap m_fallback;
    QIcon m_icon;
};

} // namespace

QIcon TAForm1::picture(const char *themeName, int fallback) const
{
    return QIcon(new LazyIconEngine(QString::fromLatin1(themeName), QStyle::StandardPixmap(fallback)));
}

QAction *TAForm1::addMenuItem(QMenu *menu, const char *name, const QString &caption, void (TAForm1::*handler)(),
                              const char *themeName, int fallback)
{
    auto *a = menu->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    if (themeName)
        a->setIcon(picture(themeName, fallback));
    connect(a, &QAction::triggered, this, [this, handler] {
        if (!waitingForProgram())
            runCommand([this, handler] { (this->*handler)(); });
    });
    m_actions.insert(a->objectName(), a);
    return a;
}

QToolButton *TAForm1::addButton(QWidget *client, const char *name, const QString &caption, QRect geometry,
                                const char *themeName, int fallback, void (TAForm1::*handler)())
{
    auto *b = new QToolButton(client);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(caption);
    b->setIcon(picture(themeName, fallback));
    b->setIconSize(QSize(20, 20));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setGeometry(geometry);
    b->setFocusPolicy(Qt::TabFocus);
    connect(b, &QToolButton::clicked, this, [this, handler] {
        if (!waitingForProgram())
            runCommand([this, handler] { (this->*handler)(); });
    });
    m_controls.insert(b->objectName(), b);
    return b;
}

void TAForm1::buildCommands(QWidget *client)
{
    using S = QStyle;
    auto *fail = menuBar()->addMenu(QStringLiteral("  Фаил  "));
    fail->setObjectName(QStringLiteral("Fail"));
    addMenuItem(fail, "New_Men", QStringLiteral("  Новый "), &TAForm1::New_MenClick, "document-new", S::SP_FileIcon)
        ->setShortcut(Qt::Key_F2);
    addMenuItem(fail, "Otk_Fail", QStringLiteral("  Открыть"), &TAForm1::Otk_FailClick, "document-open",
                S::SP_DialogOpenButton)
        ->setShortcut(Qt::Key_F3);
    addMenuItem(fail, "Soh_men", QStringLiteral("  Сохранить"), &TAForm1::Soh_menClick, "document-save",
                S::SP_DialogSaveButton)
        ->setShortcut(Qt::Key_F4);
    addMenuItem(fail, "Vib_Skin", QStringLiteral("  Выбор Скина"), &TAForm1::Vib_SkinClick,
                "preferences-desktop-theme", S::SP_DesktopIcon);
    addMenuItem(fail, "Vihod", QStringLiteral("  Выход"), &TAForm1::ExittClick, "application-exit",
                S::SP_DialogCloseButton);

    auto *rezim = menuBar()->addMenu(QStringLiteral("  Режим  "));
    rezim->setObjectName(QStringLiteral("Rezim_Men"));
    addMenuItem(rezim, "Ak_MO", QStringLiteral("АКТ"), &TAForm1::DisprClick, "document-edit",
                S::SP_FileDialogDetailedView);
    addMenuItem(rezim, "Disp_Men", QStringLiteral("Диспетчер"), &TAForm1::DisprClick, "view-list-details",
                S::SP_FileDialogListView);

    auto *rabot = menuBar()->addMenu(QStringLiteral("  Работа  "));
    rabot->setObjectName(QStringLiteral("rabot"));
    addMenuItem(rabot, "Dalle", QStringLiteral("  Далее"), &TAForm1::DaleeClick, "go-next", S::SP_ArrowForward)
        ->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    addMenuItem(rabot, "V_Wd", QStringLiteral("  В Word"), &TAForm1::V_WordClick, "x-office-document",
                S::SP_FileDialogDetailedView)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    addMenuItem(rabot, "N_Prt", QStringLiteral("  На Принтер"), &TAForm1::Na_PrintClick, "document-print",
                S::SP_DriveFDIcon)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    addMenuItem(rabot, "Pred_Smotr", QStringLiteral("  Просмотр"), &TAForm1::Pred_SmotrClick, "document-preview",
                S::SP_FileDialogContentsView)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    addMenuItem(rabot, "Anal_KMO", QStringLiteral("  Анализ актов"), &TAForm1::Anal_KMOClick, "view-statistics",
                S::SP_FileDialogInfoView);
    addMenuItem(rabot, "V_AnalKMO", QStringLiteral("  Вывести анализ акта"), &TAForm1::V_AnalKMOClick,
                "x-office-spreadsheet", S::SP_FileDialogInfoView);
    addMenuItem(rabot, "V_Prosr", QStringLiteral("  Вывести с истекшим сроком"), &TAForm1::V_ProsrClick,
                "appointment-missed", S::SP_MessageBoxWarning);
    addMenuItem(rabot, "V_Pr", QStringLiteral("  Вывести выполненные не в срок"), &TAForm1::V_PrClick,
                "appointment-soon", S::SP_BrowserReload);
    addMenuItem(rabot, "Pois_Povtr", QStringLiteral("  Поиск повторений"), &TAForm1::Pois_PovtrClick, "edit-find",
                S::SP_FileDialogContentsView);
    // Enabled once a report was built in this run.
    addMenuItem(rabot, "Pech_Otch", QStringLiteral("  Печать отчёта"), &TAForm1::Pech_OtchClick, "document-print",
                S::SP_DriveFDIcon)
        ->setEnabled(false);
    addMenuItem(rabot, "Sroki", QStringLiteral("Сроки"), &TAForm1::SrokiClick, "appointment-new",
                S::SP_FileDialogInfoView)
        ->setShortcut(Qt::Key_F6);
    addMenuItem(rabot, "Otm_Vvod", QStringLiteral("Отменить последний ввод"), &TAForm1::Otm_VvodClick, "edit-undo",
                S::SP_ArrowBack)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));

    auto *pomos = menuBar()->addMenu(QStringLiteral("  Помощь  "));
    pomos->setObjectName(QStringLiteral("Pomos"));
    // F1 opens the guide, as in the desktop's other programs; "О программе" stays in the menu.
    addMenuItem(pomos, "Rukovodstvo", QStringLiteral("  Руководство пользователя"), &TAForm1::ButtonLabel2Click,
                "help-contents", S::SP_DialogHelpButton)
        ->setShortcut(Qt::Key_F1);
    addMenuItem(pomos, "O_mne", QStringLiteral("  О программе"), &TAForm1::O_mneClick, "help-about",
                S::SP_MessageBoxInformation);

    addButton(client, "Na_Print", QStringLiteral("На принтер"), QRect(8, 568, 81, 49), "document-print",
              S::SP_DriveFDIcon, &TAForm1::Na_PrintClick);
    addButton(client, "V_Word", QStringLiteral("В Word"), QRect(104, 568, 81, 49), "x-office-document",
              S::SP_FileDialogDetailedView, &TAForm1::V_WordClick);
    addButton(client, "Dalee", QStringLiteral("Следующее место"), QRect(272, 568, 313, 49), "go-next",
              S::SP_ArrowForward, &TAForm1::DaleeClick);
    addButton(client, "Dispr", QStringLiteral("Диспетчер"), QRect(688, 568, 81, 49), "view-list-details",
              S::SP_FileDialogListView, &TAForm1::DisprClick);
    addButton(client, "Exitt", QStringLiteral("Выход"), QRect(784, 568, 81, 49), "application-exit",
              S::SP_DialogCloseButton, &TAForm1::ExittClick);

    // The picture button at the end of the place row opens the user guide.
    auto *guide = new QToolButton(client);
    guide->setObjectName(QStringLiteral("ButtonLabel2"));
    guide->setGeometry(822, 77, 40, 40);
    guide->setIcon(picture("help-contents", S::SP_DialogHelpButton));
    guide->setIconSize(QSize(32, 32));
    guide->setAutoRaise(true);
    guide->setToolTip(QStringLiteral("Руководство пользователя"));
    guide->setFocusPolicy(Qt::NoFocus);
    connect(guide, &QToolButton::clicked, this, [this] { runCommand([this] { ButtonLabel2Click(); }); });
    m_controls.insert(guide->objectName(), guide);
}

void TAForm1::buildStatusBar(QWidget *client)
{
    auto *bar = new QWidget(client);
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setGeometry(0, ClientHeight - 21, ClientWidth, 21);
    m_controls.insert(bar->objectName(), bar);
    auto panel = [bar](const char *name) {
        auto *l = new QLabel(bar);
        l->setObjectName(QString::fromLatin1(name));
        l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        return l;
    };
    m_statusPanel1 = panel("StatusPanel1");
    m_statusPanel1->setAlignment(Qt::AlignCenter);
    m_statusPanel1->setGeometry(0, 0, 353, 21);
    m_gauge = new QProgressBar(bar);
    m_gauge->setObjectName(QStringLiteral("Gauge1"));
    m_gauge->setRange(0, 100);
    m_gauge->setGeometry(353, 0, 0, 21);
    auto *contact = panel("StatusPanel2");
    contact->setText(QStringLiteral(" Дистанция пути: акты комиссионных осмотров"));
    contact->setGeometry(353, 0, ClientWidth - 353 - 250, 21);
    m_statusPanel3 = panel("StatusPanel3");
    m_statusPanel3->setGeometry(ClientWidth - 250, 0, 250, 21);
    for (QLabel *l : {m_statusPanel1, contact, m_statusPanel3})
        m_controls.insert(l->objectName(), l);
    m_controls.insert(m_gauge->objectName(), m_gauge);
    // Shown beside the clock only while LibreOffice or the print system runs.
    m_cancelRun = new QToolButton(bar);
    m_cancelRun->setObjectName(QStringLiteral("CancelRun"));
    m_cancelRun->setText(QStringLiteral("Отменить"));
    m_cancelRun->setGeometry(ClientWidth - 250 - 90, 0, 90, 21);
    m_cancelRun->setFocusPolicy(Qt::NoFocus);
    m_cancelRun->setShortcut(Qt::Key_Escape);
    m_cancelRun->hide();
    connect(m_cancelRun, &QToolButton::clicked, this, [this] {
        m_cancelRun->setEnabled(false);
        m_waiter->Cancel();
    });
    m_controls.insert(m_cancelRun->objectName(), m_cancelRun);
}

Day TAForm1::inspectionDate() const
{
    // Without a valid inspection date no due date reads "немедленно".
    const auto day = ParseDate(m_form->text(u"DateEdit1"));
    return day ? *day : qQNaN();
}

void TAForm1::runCommand(const std::function<void()> &command)
{
    try {
        command();
    } catch (const std::exception &e) {
        QMessageBox box(QMessageBox::Critical, ProgramTitle(), QString::fromUtf8(e.what()), QMessageBox::Ok, this);
        NameButtonsInRussian(box);
        box.exec();
    }
    refreshTitle();
}

void TAForm1::ShowNotice(const QString &text, bool warning)
{
    QApplication::beep();
    QMessageBox box(this);
    box.setWindowTitle(QStringLiteral("Внимание"));
    box.setText(Framed(text, 15));
    box.setStandardButtons(QMessageBox::Ok);
    box.setIconPixmap(LargePicture(style(), warning ? QStyle::SP_MessageBoxWarning : QStyle::SP_MessageBoxInformation));
    NameButtonsInRussian(box);
    box.exec();
}

void TAForm1::showStatus(const QString &text)
{
    m_statusMessage = text;
    m_statusSince = m_clock->now();
    m_statusPanel1->setText(text);
    m_statusPanel1->setToolTip(text);
    widenForMessage(true);
}

void TAForm1::widenForMessage(bool on)
{
    // A message takes the contact line's room too, so a whole sentence fits;
    // not while a long job's gauge stands beside the panel.
    QWidget *contact = control(u"StatusPanel2");
    if (m_gauge->width() > 0)
        return;
    m_statusPanel1->setFixedWidth(on ? 353 + contact->width() : 353);
    m_statusPanel1->setAlignment(on ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
    contact->setVisible(!on);
}

void TAForm1::fieldRefused(const QString &why)
{
    QApplication::beep();
    showStatus(why);
}

void TAForm1::Timer1Timer()
{
    const QDateTime now = m_clock->now();
    m_statusPanel3->setText(ClockText(now));
    // A message stays its few seconds; a clock set back ends it too. What a
    // program run is waiting for stays while it runs.
    if (!m_statusMessage.isEmpty() && !waitingForProgram()
        && (now < m_statusSince || m_statusSince.secsTo(now) >= StatusHoldSeconds))
        m_statusMessage.clear();
    if (m_statusMessage.isEmpty()) {
        m_statusPanel1->setText(QStringLiteral("Неисправностей: ") + QString::number(m_session.Defects.size()));
        m_statusPanel1->setToolTip(QString());
        widenForMessage(false);
    }
    if (m_session.State.ProgramMode == ActMode)
        ChooseChecklist(form());
    refreshTitle();
}

void TAForm1::refreshTitle()
{
    const QString title = WindowTitle(m_session);
    if (windowTitle() != title)
        setWindowTitle(title);
}

void TAForm1::DaleeClick()
{
    if (m_session.State.PreviewShown)
        return;
    if (m_session.State.ProgramMode == ActMode) {
        const std::size_t before = m_session.Defects.size();
        if (DaleeClickAct(form(), m_session)) {
            // New defects end a message: the count shows at once.
            if (m_session.Defects.size() != before)
                m_statusMessage.clear();
            refreshList();
            Timer1Timer();
        }
    } else {
        NumberEntryStep step;
        DispatcherDalee(form(), m_session, m_clock->today(), &step);
        if (!step.Marked.empty())
            m_entries->Push(std::move(step));
        afterDispatcherChange();
    }
    refreshTitle();
    keepRecovery();
}

void TAForm1::Otm_VvodClick()
{
    if (m_session.State.ProgramMode != DispatcherMode || m_session.State.PreviewShown)
        return;
    // Whatever happened, the act may have come back or been saved.
    UndoLastEntry(form(), m_session, m_clock->today(), *m_entries);
    m_model->repaint();
    afterDispatcherChange();
    refreshTitle();
}

void TAForm1::Snyat_OtmClick()
{
    const QModelIndex current = m_listView->currentIndex();
    if (current.isValid() && ClearCompletionMark(form(), m_session, current.row(), m_clock->today())) {
        m_model->repaint();
        afterDispatcherChange();
    }
}

void TAForm1::SrokiClick()
{
    if (!m_deadlines) {
        m_deadlines = new DeadlinesWindow(this);
        connect(m_deadlines, &DeadlinesWindow::actChosen, this, [this](const QString &path) {
            runCommand([this, path] {
                if (m_session.State.ProgramMode != DispatcherMode)
                    return;
                FileListBox1ListBoxDblClick(path);
                activateWindow();
            });
        });
        connect(m_deadlines, &DeadlinesWindow::daysChanged, this, [this] {
            runCommand([this] {
                if (const Result saved = SetDueWorkingDays(m_deadlines->days()); !saved)
                    showStatus(saved.message());
                refreshDeadlines();
            });
        });
    }
    m_deadlines->show();
    m_deadlines->raise();
    m_deadlines->activateWindow();
    refreshDeadlines();
}

DeadlinesWindow *TAForm1::deadlinesWindow() const { return m_deadlines; }

void TAForm1::refreshDeadlines()
{
    if (!m_deadlines || !m_deadlines->isVisible())
        return;
    const PathResult acts = GetActsFolder();
    if (acts.Fault) {
        showStatus(acts.message());
        return;
    }
    m_deadlines->rebuild(acts.Path, DayFromDate(m_clock->today()));
}

FileListBox *TAForm1::fileList() const { return qobject_cast<FileListBox *>(control(u"FileListBox1")); }

void TAForm1::afterDispatcherChange()
{
    m_repeatsStale = true;
    // Archiving may have moved the act away; the list and the count follow.
    fileList()->reread();
    refreshList();
    Timer1Timer();
    refreshDeadlines();
}

void TAForm1::DisprClick()
{
    // Switching drops the list: what is not on disk is asked about first.
    if (!ConfirmDropUnsaved(form(), m_session)) {
        refreshTitle();
        return;
    }
    ToggleMode(form(), m_session, m_clock->today());
    // «Сроки» belongs to the dispatcher mode.
    if (m_deadlines && m_session.State.ProgramMode != DispatcherMode)
        m_deadlines->hide();
    afterDispatcherChange();
    refreshTitle();
}

void TAForm1::FileListBox1ListBoxDblClick(const QString &path)
{
    OpenActFromList(form(), m_session, path, m_clock->today());
    afterDispatcherChange();
    refreshTitle();
}

void TAForm1::ListView1DblClick()
{
    const QModelIndexList rows = m_listView->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    if (MakeDueToday(form(), m_session, rows.first().row(), m_clock->today())) {
        m_model->repaint();
        afterDispatcherChange();
        keepRecovery();
    }
}

void TAForm1::V_WordClick()
{
    const bool done = kv::V_WordClick(form(), m_session, progress(), word::ProcessWordSession(), *m_office);
    afterDocument(done);
}

void TAForm1::Na_PrintClick()
{
    const auto print = [this](const word::Document &document, const QString &file) {
        const QString title = file.isEmpty() ? QStringLiteral("Акт") : QFileInfo(file).completeBaseName();
        return PrintWithPreview(this, document, title, file, &m_printPages);
    };
    const bool done = kv::Na_PrintClick(form(), m_session, progress(), word::ProcessWordSession(), print);
    afterDocument(done);
}

void TAForm1::Pech_OtchClick()
{
    if (!m_lastReport)
        return;
    const PrintOutcome outcome = PrintWithPreview(this, *m_lastReport, QStringLiteral("Отчёт"), {}, &m_printPages);
    if (!outcome.Declined && !outcome.Printed)
        ShowNotice(outcome.Printed.message(), outcome.Printed.Fault->Why != Cause::Cancelled);
}

void TAForm1::afterReport(std::optional<word::Document> &built)
{
    if (built)
        m_lastReport = std::make_unique<word::Document>(std::move(*built));
    progress().end();
    afterDispatcherChange();
    refreshTitle();
    if (QAction *print = action(u"Pech_Otch"))
        print->setEnabled(m_lastReport != nullptr);
}

void TAForm1::afterDocument(bool closeWindow)
{
    // The act was saved (and perhaps cleared); in the act mode the work is done.
    refreshList();
    refreshTitle();
    Timer1Timer();
    keepRecovery();
    if (closeWindow)
        close();
}
void TAForm1::Anal_KMOClick()
{
    kv::Anal_KMOClick(form(), m_session, m_clock->today());
    afterDispatcherChange();
    refreshTitle();
}

void TAForm1::V_AnalKMOClick()
{
    std::optional<word::Document> report;
    kv::V_AnalKMOClick(form(), m_session, progress(), m_clock->today(), *m_office, &report);
    afterReport(report);
}

void TAForm1::V_ProsrClick()
{
    std::optional<word::Document> report;
    DeadlineReportClick(form(), m_session, progress(), m_clock->today(), DeadlineReportMode::Overdue, *m_office,
                        &report);
    afterReport(report);
}

void TAForm1::V_PrClick()
{
    std::optional<word::Document> report;
    DeadlineReportClick(form(), m_session, progress(), m_clock->today(), DeadlineReportMode::DoneLate, *m_office,
                        &report);
    afterReport(report);
}

void TAForm1::Pois_PovtrClick()
{
    std::optional<word::Document> report;
    const QString status =
        kv::Pois_PovtrClick(form(), m_session, progress(), m_clock->today(), *m_office, &report);
    afterReport(report);
    if (!status.isEmpty())
        m_statusPanel1->setText(status);
}

void TAForm1::Vib_SkinClick()
{
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("SelectSkinDialog1"));
    dialog.setWindowTitle(QStringLiteral("Выбор Скина"));
    auto *list = new QListWidget(&dialog);
    list->setObjectName(QStringLiteral("SkinList"));
    for (int i = 0; i < LookCount; ++i)
        list->addItem(QStringLiteral("%1. %2").arg(i).arg(LookName(i)));
    const int current = m_session.State.SkinIndex >= 0 && m_session.State.SkinIndex < LookCount
                            ? m_session.State.SkinIndex
                            : DefaultLook;
    list->setCurrentRow(current);
    auto *buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(QStringLiteral("ОК"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    connect(list, &QListWidget::itemActivated, &dialog, &QDialog::accept);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(list);
    layout->addWidget(buttons);
    dialog.resize(320, 480);
    if (dialog.exec() != QDialog::Accepted || list->currentRow() < 0)
        return;
    m_session.State.SkinIndex = list->currentRow();
    ApplyLook(m_session.State.SkinIndex);
    m_session.State.Modified = true;
    // Kept at once: the look is a setting, not part of the act.
    if (const Result saved = WriteSettings(form(), m_session); !saved)
        ShowNotice(saved.message(), true);
}

QString TAForm1::GuidePath()
{
    const QString app = QCoreApplication::applicationDirPath();
    for (const QString &dir : {app + QStringLiteral("/share/karvelon/guide"),
                               app + QStringLiteral("/../share/karvelon/guide"),
                               app + QStringLiteral("/../../share/karvelon/guide")}) {
        const QString page = QDir::cleanPath(dir + QStringLiteral("/index.html"));
        if (QFileInfo(page).isFile())
            return page;
    }
    return {};
}

namespace {

// The guide's table of keys (its section "keys").
QString KeysPage(const QString &guide)
{
    QUrl url = QUrl::fromLocalFile(guide);
    url.setFragment(QStringLiteral("keys"));
    return url.toString(QUrl::FullyEncoded);
}

} // namespace

void TAForm1::O_mneClick()
{
    QMessageBox box(this);
    box.setObjectName(QStringLiteral("AboutBox"));
    box.setWindowTitle(QStringLiteral("О программе"));
    box.setIconPixmap(LargePicture(style(), QStyle::SP_MessageBoxInformation));
    box.setTextFormat(Qt::RichText);
    const QString guide = GuidePath();
    box.setText(QStringLiteral("<b>%1</b><br><br>Акты комиссионных осмотров пути и стрелочных переводов:<br>"
                               "ввод недостатков, сроки устранения, контроль выполнения, анализ актов.%2")
                    .arg(ProgramTitle().toHtmlEscaped(),
                         guide.isEmpty() ? QString()
                                         : QStringLiteral("<br><br><a href=\"%1\">Руководство пользователя</a>"
                                                          "<br><a href=\"%2\">Клавиши: ввод акта без мыши</a>")
                                               .arg(QUrl::fromLocalFile(guide).toString(QUrl::FullyEncoded),
                                                    KeysPage(guide))));
    box.setTextInteractionFlags(Qt::TextBrowserInteraction);
    box.addButton(QStringLiteral("ОК"), QMessageBox::AcceptRole);
    box.exec();
}

void TAForm1::ButtonLabel2Click()
{
    QApplication::beep();
    const QString guide = GuidePath();
    if (guide.isEmpty() || !QDesktopServices::openUrl(QUrl::fromLocalFile(guide)))
        ShowNotice(guide.isEmpty() ? QStringLiteral("Руководство пользователя не найдено: программа установлена не полностью.")
                                   : QStringLiteral("Не удалось открыть руководство пользователя «%1» в браузере.")
                                         .arg(QDir::toNativeSeparators(guide)),
                   true);
}

void TAForm1::refreshList()
{
    // Records appended or another list: no longer in the order a column click gave.
    if (m_model->rowCount() < int(m_session.Defects.size()) || m_session.Defects.empty())
        m_sortedBy = -1;
    m_model->setRowCount(int(m_session.Defects.size()));
    fitListColumns();
    showSortIndicator();
}

void TAForm1::fitListColumns()
{
    // Every column but the sentence is as wide as its widest text in the
    // list's font, within bounds that leave the sentence room; a text cut
    // all the same shows whole in its tool tip.
    const QFontMetrics list(m_listView->font());
    const QFontMetrics head(m_listView->horizontalHeader()->font());
    const int pad = 2 * (m_listView->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1) + 8;
    auto fit = [&](int column, std::initializer_list<QString> texts, int most) {
        int w = head.horizontalAdvance(RowCaptions()[std::size_t(column)]) + 12;
        for (const QString &t : texts)
            w = std::max(w, list.horizontalAdvance(t) + pad);
        m_listView->setColumnWidth(column, std::min(w, most));
    };
    const auto count = m_session.Defects.size();
    QString widestNumber(QString::number(std::max<std::size_t>(count, 9)).size(), u'0');
    QSet<QString> stations, responsibles;
    for (const DefectRecord &r : m_session.Defects) {
        stations.insert(r.Station);
        responsibles.insert(ResponsibleText(r));
    }
    auto widest = [&](const QSet<QString> &texts) {
        QString out;
        int best = -1;
        for (const QString &t : texts)
            if (const int w = list.horizontalAdvance(t); w > best) {
                best = w;
                out = t;
            }
        return out;
    };
    fit(RowNumber, {widestNumber}, 90);
    fit(RowStation, {widest(stations)}, 220);
    const QString date = QStringLiteral("00.00.0000");
    fit(RowDue, {QStringLiteral("немедленно"), date}, 160);
    fit(RowResponsible, {QStringLiteral("ПДБ"), QStringLiteral("ПД-00"), widest(responsibles)}, 190);
    fit(RowDone, {date}, 160);
    // The sentence keeps at least half the list: a long station or
    // responsible name gives way first, cut with its tool tip.
    // (From the view's own width: hidden, its viewport is not laid out yet.)
    const int half = (m_listView->width() - 2 * m_listView->frameWidth()
                      - m_listView->verticalScrollBar()->sizeHint().width()) / 2;
    int others = 0;
    for (int c = 0; c < RowColumnCount; ++c)
        if (c != RowSentence)
            others += m_listView->columnWidth(c);
    for (int column : {int(RowResponsible), int(RowStation)}) {
        if (others <= half)
            break;
        const int floor = head.horizontalAdvance(RowCaptions()[std::size_t(column)]) / 2 + 24;
        const int width = m_listView->columnWidth(column);
        const int narrower = std::max(floor, width - (others - half));
        m_listView->setColumnWidth(column, narrower);
        others -= width - narrower;
    }
}

void TAForm1::showSortIndicator()
{
    QHeaderView *header = m_listView->horizontalHeader();
    const QSignalBlocker block(header);
    header->setSortIndicatorShown(m_sortedBy >= 0);
    header->setSortIndicator(m_sortedBy, m_sortedDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
    header->viewport()->update();
}

void TAForm1::showListDetail()
{
    const QModelIndex at = m_listView->currentIndex();
    if (!at.isValid() || std::size_t(at.row()) >= m_session.Defects.size() || at.row() >= m_model->rowCount()) {
        m_listDetail->clear();
        return;
    }
    const DefectRecord &r = m_session.Defects[std::size_t(at.row())];
    QString text = QString::number(at.row() + 1) + QStringLiteral(". ") + DefectText(r);
    // The repeat mark in words, for whoever reads the list by keyboard.
    if (const QString repeat = m_model->data(m_model->index(at.row(), 0), Qt::ToolTipRole).toString(); !repeat.isEmpty())
        text += u'\n' + repeat;
    m_listDetail->setText(text);
}

bool TAForm1::listCellFits(int row, int column) const
{
    const QModelIndex at = m_model->index(row, column);
    QStyleOptionViewItem option;
    option.initFrom(m_listView);
    option.font = m_listView->font();
    option.fontMetrics = QFontMetrics(option.font);
    const auto *tips = dynamic_cast<const CutCellTips *>(m_listView->itemDelegate());
    return tips && tips->fits(m_listView, option, at);
}

void TAForm1::Pred_SmotrClick()
{
    if (m_session.State.PreviewShown && !m_session.Defects.empty()) {
        EndPreview();
        return;
    }
    bool selectFirst = false;
    if (!StartPreview(form(), m_session, &selectFirst))
        return;
    markRepeats();
    control(u"Panel1")->raise();
    refreshList();
    if (selectFirst)
        SelectListItem(0);
}

void TAForm1::EndPreview() { kv::EndPreview(form(), m_session); }

void TAForm1::markRepeats()
{
    // Only an act being entered is compared with what is stored; the
    // dispatcher's list is itself what is stored.
    if (m_session.State.ProgramMode != ActMode) {
        m_model->setRepeatLookup({});
        return;
    }
    // Built when first needed, not at start-up, and again only after the acts
    // on disk changed.
    if (!m_repeats || m_repeatsStale) {
        const PathResult acts = GetActsFolder();
        m_repeats = std::make_unique<RepeatIndex>(acts.Fault ? ScanResult{} : ScanActsTree(acts.Path));
        m_repeatsStale = false;
    }
    m_model->setRepeatLookup([this](const DefectRecord &r) {
        const QString own = !m_session.State.CurrentActPath.isEmpty() ? m_session.State.CurrentActPath
                                                                        : m_session.State.SavedActPath;
        // Only an earlier act is repeated: an act of a later date is no reason to mark this one.
        const std::optional<RepeatIndex::Earlier> earlier = m_repeats->Find(r, own, inspectionDate());
        return earlier ? RepeatToolTip(*earlier) : QString();
    });
}

void TAForm1::SelectListItem(int index)
{
    if (index < 0 || index >= m_model->rowCount())
        return;
    const QModelIndex at = m_model->index(index, 0);
    m_listView->scrollTo(at);
    m_listView->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_listView->setFocus(Qt::OtherFocusReason);
}

void TAForm1::ListView1Click()
{
    if (!m_listView->selectionModel()->hasSelection())
        SelectListItem(m_model->rowCount() - 1);
}

void TAForm1::UDal_L1Click()
{
    const QModelIndexList rows = m_listView->selectionModel()->selectedRows();
    if (rows.isEmpty() || !action(u"UDal_L1")->isEnabled())
        return;
    const int next = DeleteDefect(m_session, rows.first().row());
    if (next < 0)
        return;
    refreshList();
    SelectListItem(next);
    keepRecovery();
}

void TAForm1::ListView1ColumnClick(int column)
{
    if (SortByColumn(m_session, column)) {
        // Only the station column reorders; the others leave the order as it was.
        if (column == RowStation) {
            m_sortedBy = column;
            m_sortedDescending = m_session.State.SortDescending;
        }
        m_model->repaint();
    }
    showSortIndicator();
}

void TAForm1::ExittClick()
{
    if (!m_session.State.PreviewShown) {
        // "Выход" marks a non-empty list handled; the close question still
        // comes for defects on no disk, and a cancelled close leaves the mark as it was.
        const bool handled = m_session.State.ListHandled;
        if (!m_session.Defects.empty())
            m_session.State.ListHandled = true;
        if (!close())
            m_session.State.ListHandled = handled;
    }
    EndPreview();
}

bool TAForm1::FormCloseQuery()
{
    // An act that could not be saved keeps the window open, so nothing is lost.
    return ConfirmDropUnsaved(form(), m_session);
}

void TAForm1::New_MenClick()
{
    NewAct(form(), m_session);
    refreshList();
    refreshTitle();
    keepRecovery();
}

void TAForm1::Soh_menClick()
{
    const std::size_t before = m_session.Defects.size();
    SaveState(form(), m_session, false);
    // Added to an existing act: the list now holds that act too.
    if (m_session.Defects.size() != before)
        refreshList();
    refreshTitle();
    keepRecovery();
}

void TAForm1::Otk_FailClick()
{
    // The act on screen is replaced: defects on no disk are asked about first.
    if (!ConfirmDropUnsaved(form(), m_session)) {
        refreshTitle();
        return;
    }
    refreshList();
    const PathResult folder = GetActsFolder();
    if (folder.Fault) {
        ShowNotice(Describe(folder.Fault), true);
        return;
    }
    m_session.State.WorkPath = folder.Path;
    QFileDialog dialog(this, QStringLiteral("Открыть фаил"), folder.Path, QStringLiteral("Акт КМО (*.cod)"));
    dialog.setObjectName(QStringLiteral("OpenDialog1"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // The act is read from where the user picked it.
    m_session.State.WorkPath = dialog.selectedFiles().constFirst();
    OpenAct(form(), m_session, m_session.State.WorkPath);
    m_sortedBy = -1;
    refreshList();
    refreshTitle();
    keepRecovery();
}

void TAForm1::OpenActFile(const QString &path)
{
    if (m_session.State.ProgramMode != ActMode) {
        FileListBox1ListBoxDblClick(path);
        return;
    }
    if (!ConfirmDropUnsaved(form(), m_session)) {
        refreshTitle();
        return;
    }
    m_session.State.WorkPath = path;
    OpenAct(form(), m_session, path);
    m_sortedBy = -1;
    refreshList();
    refreshTitle();
    keepRecovery();
}

void TAForm1::keepRecovery()
{
    // A recovery file that cannot be written costs nothing on screen: said in
    // the status bar, not in a box at every "Далее".
    if (const Result r = KeepRecovery(form(), m_session, QDateTime::currentDateTime()); r.Fault)
        showStatus(Describe(r.Fault));
}

void TAForm1::KeepForShutdown()
{
    m_ending = true;
    if (const Result r = KeepRecovery(form(), m_session, QDateTime::currentDateTime()); r.Fault)
        std::fprintf(stderr, "karvelon: %s\n", qPrintable(Describe(r.Fault)));
}

void TAForm1::OfferRecovery()
{
    const std::optional<Recovery> kept = ReadRecovery();
    if (!kept)
        return;
    QMessageBox box(QMessageBox::Question, QStringLiteral("Внимание"), RecoveryQuestion(*kept),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setObjectName(QStringLiteral("RecoveryQuestion"));
    NameButtonsInRussian(box);
    const int answer = box.exec();
    if (m_ending)
        return;
    if (answer != QMessageBox::Yes) {
        RemoveRecovery();
        return;
    }
    if (m_session.State.ProgramMode != kept->Mode)
        ToggleMode(form(), m_session, m_clock->today());
    RestoreRecovery(form(), m_session, *kept);
    m_sortedBy = -1;
    if (m_session.State.ProgramMode != ActMode)
        afterDispatcherChange();
    refreshList();
    refreshTitle();
    Timer1Timer();
}

void TAForm1::closeEvent(QCloseEvent *event)
{
    // The command that waits still holds the act; «Отменить» ends the wait.
    if (waitingForProgram()) {
        event->ignore();
        return;
    }
    if (FormCloseQuery()) {
        // A clean close: what was not saved was let go by the user's answer.
        RemoveRecovery();
        event->accept();
    } else
        event->ignore();
    refreshTitle();
}

void TAForm1::changeEvent(QEvent *event)
{
    // A fixed window: whatever a window manager offers, it is not maximised.
    if (event->type() == QEvent::WindowStateChange && (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        QTimer::singleShot(0, this, [this] {
            setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowFullScreen));
        });
    QMainWindow::changeEvent(event);
}

bool TAForm1::eventFilter(QObject *watched, QEvent *event)
{
    if (m_listView && watched == m_listView->viewport() && event->type() == QEvent::MouseButtonRelease
        && !m_listView->indexAt(static_cast<QMouseEvent *>(event)->position().toPoint()).isValid())
        // After the view has taken the release itself, which may still change the selection.
        QTimer::singleShot(0, this, [this] { runCommand([this] { ListView1Click(); }); });
    // With a drop-down list open (a box's list, the offered completions, the
    // calendar), Enter belongs to the list: it picks the item and is not also
    // "Далее". Accepting the shortcut override keeps the menu's Enter from
    // firing; the list then takes the key as usual.
    // Ctrl+Z in the dispatcher's emptied number entry (nothing of its own to
    // undo) is «Отменить последний ввод».
    if (event->type() == QEvent::ShortcutOverride && m_session.State.ProgramMode == DispatcherMode
        && static_cast<QKeyEvent *>(event)->matches(QKeySequence::Undo)) {
        auto *edit = qobject_cast<QLineEdit *>(watched);
        if (edit && !edit->isUndoAvailable() && edit->window() == this) {
            event->ignore();
            return true;
        }
    }
    if (event->type() == QEvent::ShortcutOverride && QApplication::activePopupWidget()) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            event->accept();
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace kv
