#include "app/windowbuild.h"

#include "app/widgetform.h"
#include "app/widgets.h"
#include "entry/entryrules.h"
#include "entry/fieldrules.h"
#include "form/formtable.h"
#include "model/version.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QIconEngine>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QToolButton>

#include <cstring>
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

QWidget *BuildMainWindow(QMainWindow &window, Controls &controls)
{
    window.setWindowTitle(ProgramTitle());
    // The installed icon when the desktop has it, the one built in otherwise.
    QIcon icon(QStringLiteral(":/karvelon/karvelon-48.png"));
    icon.addFile(QStringLiteral(":/karvelon/karvelon-256.png"));
    window.setWindowIcon(QIcon::fromTheme(QStringLiteral("karvelon"), icon));
    // The form's positions are laid out for a small sans font (8 points, Arial metrics).
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSize(8);
    window.setFont(font);
    // A fixed frame: no minimise or maximise; closing still asks about saving.
    window.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto *client = new QWidget(&window);
    client->setObjectName(QStringLiteral("ClientArea"));
    controls.add(client);
    client->setFixedSize(ClientWidth, ClientHeight);
    window.setCentralWidget(client);
    return client;
}

void BuildEntryForm(QWidget *client, Controls &controls, WidgetForm &form, Session &session,
                    const EntryFormHooks &hooks)
{
    const auto closeUp = [&form, &session, run = hooks.run](const QString &name) {
        run([&form, &session, name] { OnCloseUp(form, session, name); });
    };
    const auto textChanged = [&form, &session, run = hooks.run](const QString &name) {
        run([&form, &session, name] { OnTextChanged(form, session, name); });
    };
    const auto click = [&form, run = hooks.run](const QString &name) { run([&form, name] { OnClick(form, name); }); };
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
            QObject::connect(c, &ComboBox::closedUp, client, [closeUp, name] { closeUp(name); });
            QObject::connect(c, &QComboBox::editTextChanged, client,
                             [textChanged, building, name] {
                                 if (!*building)
                                     textChanged(name);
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
            QObject::connect(b, &QCheckBox::clicked, client, [click, name] { click(name); });
            w = b;
            height = 17;
            break;
        }
        case ControlKind::RadioBox: {
            auto *b = new QRadioButton(caption, parent);
            QObject::connect(b, &QRadioButton::toggled, client,
                             // A radio box a rule ticks is run by that rule itself.
                             [click, &form, building, name](bool on) {
                                 if (on && !form.logicSets() && !*building)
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
    auto *remove = menu->addAction(CommandCaption(u"MenuItem1"));
    remove->setObjectName(QStringLiteral("MenuItem1"));
    controls.add(remove);
    QObject::connect(remove, &QAction::triggered, client,
                     [command = hooks.command] { command(FindCommand(u"MenuItem1")->command); });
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

namespace {

// How a command looks: its picture (the desktop theme's name, Qt's own
// otherwise) and, for a button, its place.
struct CommandLook {
    const char *name;
    const char *theme;
    QStyle::StandardPixmap fallback;
    QRect place;
};

using S = QStyle;
const CommandLook Looks[] = {
    {"New_Men", "document-new", S::SP_FileIcon, {}},
    {"Otk_Fail", "document-open", S::SP_DialogOpenButton, {}},
    {"Soh_men", "document-save", S::SP_DialogSaveButton, {}},
    {"Vib_Skin", "preferences-desktop-theme", S::SP_DesktopIcon, {}},
    {"Vihod", "application-exit", S::SP_DialogCloseButton, {}},
    {"Ak_MO", "document-edit", S::SP_FileDialogDetailedView, {}},
    {"Disp_Men", "view-list-details", S::SP_FileDialogListView, {}},
    {"Dalle", "go-next", S::SP_ArrowForward, {}},
    {"V_Wd", "x-office-document", S::SP_FileDialogDetailedView, {}},
    {"N_Prt", "document-print", S::SP_DriveFDIcon, {}},
    {"Pred_Smotr", "document-preview", S::SP_FileDialogContentsView, {}},
    {"Anal_KMO", "view-statistics", S::SP_FileDialogInfoView, {}},
    {"V_AnalKMO", "x-office-spreadsheet", S::SP_FileDialogInfoView, {}},
    {"V_Prosr", "appointment-missed", S::SP_MessageBoxWarning, {}},
    {"V_Pr", "appointment-soon", S::SP_BrowserReload, {}},
    {"Pois_Povtr", "edit-find", S::SP_FileDialogContentsView, {}},
    {"Pech_Otch", "document-print", S::SP_DriveFDIcon, {}},
    {"Sroki", "appointment-new", S::SP_FileDialogInfoView, {}},
    {"Grafiki", "x-office-presentation", S::SP_FileDialogContentsView, {}},
    {"Otm_Vvod", "edit-undo", S::SP_ArrowBack, {}},
    // F1 opens the guide, as in the desktop's other programs; "О программе" stays in the menu.
    {"Rukovodstvo", "help-contents", S::SP_DialogHelpButton, {}},
    {"O_mne", "help-about", S::SP_MessageBoxInformation, {}},
    {"Na_Print", "document-print", S::SP_DriveFDIcon, QRect(8, 568, 81, 49)},
    {"V_Word", "x-office-document", S::SP_FileDialogDetailedView, QRect(104, 568, 81, 49)},
    {"Dalee", "go-next", S::SP_ArrowForward, QRect(272, 568, 313, 49)},
    {"Dispr", "view-list-details", S::SP_FileDialogListView, QRect(688, 568, 81, 49)},
    {"Exitt", "application-exit", S::SP_DialogCloseButton, QRect(784, 568, 81, 49)},
    // The picture button at the end of the place row opens the user guide.
    {"ButtonLabel2", "help-contents", S::SP_DialogHelpButton, QRect(822, 77, 40, 40)},
};

const CommandLook *LookOf(const char *name)
{
    for (const CommandLook &look : Looks)
        if (std::strcmp(look.name, name) == 0)
            return &look;
    return nullptr;
}

} // namespace

void BuildCommands(QMenuBar *menus, QWidget *client, Controls &controls, const std::function<void(Command)> &run)
{
    // The menus of the menu bar, their items and the buttons, as the command
    // table names them; context menus and panels are built with what holds them.
    QHash<QString, QMenu *> barMenus;
    for (const CommandSpec &c : FormCommands()) {
        const QString name = QString::fromLatin1(c.name);
        const QString caption = QString::fromUtf8(c.caption);
        const CommandLook *look = LookOf(c.name);
        if (c.kind == CommandKind::Menu && !c.parent) {
            QMenu *menu = menus->addMenu(caption);
            menu->setObjectName(name);
            barMenus.insert(name, menu);
        } else if (c.kind == CommandKind::MenuItem && c.parent && barMenus.contains(QString::fromLatin1(c.parent))) {
            QAction *a = barMenus.value(QString::fromLatin1(c.parent))->addAction(caption);
            a->setObjectName(name);
            if (look)
                a->setIcon(Picture(look->theme, look->fallback));
            if (c.shortcut)
                a->setShortcuts(QKeySequence::listFromString(QString::fromLatin1(c.shortcut)));
            a->setEnabled(!(c.flags & Disabled));
            QObject::connect(a, &QAction::triggered, client, [run, command = c.command] { run(command); });
            controls.add(a);
        } else if (c.kind == CommandKind::Button && !c.parent && look) {
            auto *b = new QToolButton(client);
            b->setObjectName(name);
            b->setGeometry(look->place);
            b->setIcon(Picture(look->theme, look->fallback));
            if (caption.isEmpty()) {
                // A picture alone, named by its tool tip.
                b->setIconSize(QSize(32, 32));
                b->setAutoRaise(true);
                b->setToolTip(CommandCaption(u"Rukovodstvo"));
                b->setFocusPolicy(Qt::NoFocus);
            } else {
                b->setText(caption);
                b->setIconSize(QSize(20, 20));
                b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
                b->setFocusPolicy(Qt::TabFocus);
            }
            QObject::connect(b, &QToolButton::clicked, client, [run, command = c.command] { run(command); });
            controls.add(b);
        }
    }
}

} // namespace kv
