#include "app/windowbuild.h"

#include "app/widgetform.h"
#include "app/widgets.h"
#include "entry/fieldrules.h"
#include "form/formtable.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QIconEngine>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QToolButton>

#include <memory>

namespace kv {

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

QIcon Picture(const char *themeName, QStyle::StandardPixmap fallback)
{
    return QIcon(new LazyIconEngine(QString::fromLatin1(themeName), fallback));
}

} // namespace

void BuildEntryForm(QWidget *client, Controls &controls, const EntryFormHooks &hooks)
{
    // Starting states are set while the form is built; no rule runs before every control exists.
    auto building = std::make_shared<bool>(true);
    auto *validator = new Cp1251Validator(client);
    for (const ControlSpec &ctl : FormControls()) {
        const QString name = QString::fromLatin1(ctl.name);
        const QString caption = QString::fromUtf8(ctl.caption ? ctl.caption : "");
        QWidget *parent = ctl.parent ? controls.widget(QString::fromLatin1(ctl.parent)) : client;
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
            QObject::connect(c, &ComboBox::closedUp, client, [closeUp = hooks.closeUp, name] { closeUp(name); });
            QObject::connect(c, &QComboBox::editTextChanged, client,
                             [changed = hooks.textChanged, building, name] {
                                 if (!*building)
                                     changed(name);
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
            QObject::connect(b, &QCheckBox::clicked, client, [click = hooks.click, name] { click(name); });
            w = b;
            height = 17;
            break;
        }
        case ControlKind::RadioBox: {
            auto *b = new QRadioButton(caption, parent);
            QObject::connect(b, &QRadioButton::toggled, client,
                             [click = hooks.click, ruleTicks = hooks.ruleTicks, building, name](bool on) {
                                 if (on && !ruleTicks() && !*building)
                                     click(name);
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
            QObject::connect(list, &FileListBox::folderChanged, client, hooks.actsChanged);
            QObject::connect(list, &FileListBox::fileChosen, client, hooks.fileChosen);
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
            QObject::connect(edit, &QLineEdit::inputRejected, client,
                             [refused = hooks.fieldRefused, edit, fieldValidator] {
                                 if (edit->hasFocus() && !fieldValidator->lastRefusal().isEmpty())
                                     refused(fieldValidator->lastRefusal());
                             });
        }
        const int width = ctl.w > 0 ? ctl.w : w->sizeHint().width();
        w->setGeometry(ctl.x, ctl.y, width, ctl.h > 0 ? ctl.h : height);
        if (auto *b = qobject_cast<QAbstractButton *>(w))
            b->setChecked(ctl.flags & Ticked);
        w->setEnabled(!(ctl.flags & Disabled));
        w->setVisible(!(ctl.flags & Hidden));
        controls.add(w);
    }
    // The context menu of the extra defect offers "Удалить".
    auto *dop = qobject_cast<ComboBox *>(controls.widget(u"ComboBox_Dop"));
    auto *menu = new QMenu(dop);
    menu->setObjectName(QStringLiteral("PopupMenu_Dop"));
    auto *remove = menu->addAction(QStringLiteral("Удалить"));
    remove->setObjectName(QStringLiteral("MenuItem1"));
    controls.add(remove);
    QObject::connect(remove, &QAction::triggered, client, [command = hooks.command] { command("MenuItem1"); });
    dop->lineEdit()->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(dop->lineEdit(), &QWidget::customContextMenuRequested, client,
                     [dop, menu](const QPoint &at) { menu->popup(dop->lineEdit()->mapToGlobal(at)); });

    *building = false;

    // The dispatcher panel: numbers are typed centred, the act's name stands out.
    qobject_cast<QLineEdit *>(controls.widget(u"Edit155"))->setAlignment(Qt::AlignCenter);
    QFont title = controls.widget(u"Label157")->font();
    title.setBold(true);
    title.setPointSize(10);
    controls.widget(u"Label157")->setFont(title);

    QWidget *previous = nullptr;
    for (const char *name : TabOrder()) {
        QWidget *w = controls.widget(QString::fromLatin1(name));
        if (w && previous)
            QWidget::setTabOrder(previous, w);
        if (w)
            previous = w;
    }
}

void BuildCommands(QMenuBar *menus, QWidget *client, Controls &controls, const std::function<void(const char *)> &run)
{
    using S = QStyle;
    const auto addMenuItem = [&](QMenu *menu, const char *name, const QString &caption, const char *themeName,
                                 QStyle::StandardPixmap fallback) {
        auto *a = menu->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        a->setIcon(Picture(themeName, fallback));
        QObject::connect(a, &QAction::triggered, client, [run, name] { run(name); });
        controls.add(a);
        return a;
    };
    const auto addButton = [&](const char *name, const QString &caption, QRect geometry, const char *themeName,
                               QStyle::StandardPixmap fallback) {
        auto *b = new QToolButton(client);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(caption);
        b->setIcon(Picture(themeName, fallback));
        b->setIconSize(QSize(20, 20));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setGeometry(geometry);
        b->setFocusPolicy(Qt::TabFocus);
        QObject::connect(b, &QToolButton::clicked, client, [run, name] { run(name); });
        controls.add(b);
        return b;
    };
    auto *fail = menus->addMenu(QStringLiteral("  Фаил  "));
    fail->setObjectName(QStringLiteral("Fail"));
    addMenuItem(fail, "New_Men", QStringLiteral("  Новый "), "document-new", S::SP_FileIcon)
        ->setShortcut(Qt::Key_F2);
    addMenuItem(fail, "Otk_Fail", QStringLiteral("  Открыть"), "document-open",
                S::SP_DialogOpenButton)
        ->setShortcut(Qt::Key_F3);
    addMenuItem(fail, "Soh_men", QStringLiteral("  Сохранить"), "document-save",
                S::SP_DialogSaveButton)
        ->setShortcut(Qt::Key_F4);
    addMenuItem(fail, "Vib_Skin", QStringLiteral("  Выбор Скина"),
                "preferences-desktop-theme", S::SP_DesktopIcon);
    addMenuItem(fail, "Vihod", QStringLiteral("  Выход"), "application-exit",
                S::SP_DialogCloseButton);

    auto *rezim = menus->addMenu(QStringLiteral("  Режим  "));
    rezim->setObjectName(QStringLiteral("Rezim_Men"));
    addMenuItem(rezim, "Ak_MO", QStringLiteral("АКТ"), "document-edit",
                S::SP_FileDialogDetailedView);
    addMenuItem(rezim, "Disp_Men", QStringLiteral("Диспетчер"), "view-list-details",
                S::SP_FileDialogListView);

    auto *rabot = menus->addMenu(QStringLiteral("  Работа  "));
    rabot->setObjectName(QStringLiteral("rabot"));
    addMenuItem(rabot, "Dalle", QStringLiteral("  Далее"), "go-next", S::SP_ArrowForward)
        ->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    addMenuItem(rabot, "V_Wd", QStringLiteral("  В Word"), "x-office-document",
                S::SP_FileDialogDetailedView)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    addMenuItem(rabot, "N_Prt", QStringLiteral("  На Принтер"), "document-print",
                S::SP_DriveFDIcon)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    addMenuItem(rabot, "Pred_Smotr", QStringLiteral("  Просмотр"), "document-preview",
                S::SP_FileDialogContentsView)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    addMenuItem(rabot, "Anal_KMO", QStringLiteral("  Анализ актов"), "view-statistics",
                S::SP_FileDialogInfoView);
    addMenuItem(rabot, "V_AnalKMO", QStringLiteral("  Вывести анализ акта"),
                "x-office-spreadsheet", S::SP_FileDialogInfoView);
    addMenuItem(rabot, "V_Prosr", QStringLiteral("  Вывести с истекшим сроком"),
                "appointment-missed", S::SP_MessageBoxWarning);
    addMenuItem(rabot, "V_Pr", QStringLiteral("  Вывести выполненные не в срок"),
                "appointment-soon", S::SP_BrowserReload);
    addMenuItem(rabot, "Pois_Povtr", QStringLiteral("  Поиск повторений"), "edit-find",
                S::SP_FileDialogContentsView);
    addMenuItem(rabot, "Sroki", QStringLiteral("Сроки"), "appointment-new",
                S::SP_FileDialogInfoView)
        ->setShortcut(Qt::Key_F6);
    addMenuItem(rabot, "Otm_Vvod", QStringLiteral("Отменить последний ввод"), "edit-undo",
                S::SP_ArrowBack)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));

    auto *pomos = menus->addMenu(QStringLiteral("  Помощь  "));
    pomos->setObjectName(QStringLiteral("Pomos"));
    // F1 opens the guide, as in the desktop's other programs; "О программе" stays in the menu.
    addMenuItem(pomos, "Rukovodstvo", QStringLiteral("  Руководство пользователя"),
                "help-contents", S::SP_DialogHelpButton)
        ->setShortcut(Qt::Key_F1);
    addMenuItem(pomos, "O_mne", QStringLiteral("  О программе"), "help-about",
                S::SP_MessageBoxInformation);

    addButton("Na_Print", QStringLiteral("На принтер"), QRect(8, 568, 81, 49), "document-print", S::SP_DriveFDIcon);
    addButton("V_Word", QStringLiteral("В Word"), QRect(104, 568, 81, 49), "x-office-document", S::SP_FileDialogDetailedView);
    addButton("Dalee", QStringLiteral("Следующее место"), QRect(272, 568, 313, 49), "go-next", S::SP_ArrowForward);
    addButton("Dispr", QStringLiteral("Диспетчер"), QRect(688, 568, 81, 49), "view-list-details", S::SP_FileDialogListView);
    addButton("Exitt", QStringLiteral("Выход"), QRect(784, 568, 81, 49), "application-exit", S::SP_DialogCloseButton);

    // The picture button at the end of the place row opens the user guide.
    auto *guide = new QToolButton(client);
    guide->setObjectName(QStringLiteral("ButtonLabel2"));
    guide->setGeometry(822, 77, 40, 40);
    guide->setIcon(Picture("help-contents", S::SP_DialogHelpButton));
    guide->setIconSize(QSize(32, 32));
    guide->setAutoRaise(true);
    guide->setToolTip(QStringLiteral("Руководство пользователя"));
    guide->setFocusPolicy(Qt::NoFocus);
    QObject::connect(guide, &QToolButton::clicked, client, [run] { run("ButtonLabel2"); });
    controls.add(guide);
}

} // namespace kv
