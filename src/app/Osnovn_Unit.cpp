#include "Osnovn_Unit.h"

#include "app/deadlineswindow.h"
#include "app/documentdesk.h"
#include "app/defectmodel.h"
#include "app/entrykeys.h"
#include "app/listpanel.h"
#include "app/looks.h"
#include "app/questions.h"
#include "app/screenfit.h"
#include "app/statusbar.h"
#include "app/widgets.h"
#include "app/windowbuild.h"
#include "dispatch/analysiscommands.h"
#include "dispatch/dispatcher.h"
#include "dispatch/entryundo.h"
#include "entry/actcommands.h"
#include "entry/entryrules.h"
#include "entry/filecommands.h"
#include "entry/recovery.h"
#include "form/formtable.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>
#include <QTimer>

#include <cstdio>
#include <cstring>

// The window's resources live in a static library: registered by hand (the
// icon the window shows when the desktop has none).
static void InitResources() { Q_INIT_RESOURCE(karvelon); }

namespace kv {

TAForm1::TAForm1(QWidget *parent) : TAForm1(std::make_unique<SystemClock>(), nullptr, parent) {}

TAForm1::TAForm1(const Clock &clock, QWidget *parent) : TAForm1(nullptr, &clock, parent) {}

TAForm1::TAForm1(std::unique_ptr<Clock> own, const Clock *clock, QWidget *parent)
    : QMainWindow(parent), m_ownClock(std::move(own)), m_clock(clock ? clock : m_ownClock.get()),
      m_form(std::make_unique<WidgetForm>(
          *this, m_controls,
          WidgetForm::Hooks{[this](const QString &text, bool warning) { ShowNoticeBox(this, text, warning); },
                            [this](const QString &text) { showStatus(text); }})),
      m_waiter(std::make_unique<WindowWaiter>(
          [this](Operation what) {
              m_status->beginWaiting(DescribeWaiting(what),
                                     control(u"ClientArea")->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)
                                         << menuBar());
          },
          [this] {
              m_status->endWaiting();
              Timer1Timer();
          })),
      m_entries(std::make_unique<EntryHistory>())
{
    m_session.LockClock = m_clock;
    InitResources();
    // The look first: applied later, it would polish every widget again.
    const int look = StoredLook();
    ApplyLook(look);
    QWidget *client = BuildMainWindow(*this, m_controls);

    BuildEntryForm(client, m_controls, *m_form, m_session,
                   EntryFormHooks{
                       [this](const std::function<void()> &rule) { runCommand(rule); },
                       [this](const QString &path) { runCommand([this, path] { FileListBox1ListBoxDblClick(path); }); },
                       // Whatever changes in the acts folder may change what repeats.
                       [this] { m_repeats.Invalidate(); },
                       // What a field refuses as it is typed is said, with a beep.
                       [this](const QString &why) {
                           QApplication::beep();
                           showStatus(why);
                       },
                       [this](const char *name) { runNamed(name); },
                   });
    m_model = new DefectModel(m_session, [this] { return inspectionDate(); }, this);
    m_list = new ListPanel(*m_form, m_session, *m_clock, m_model, client,
                           ListPanel::Hooks{[this](const std::function<void()> &command) { runCommand(command); },
                                            [this] { afterDispatcherChange(); }, [this] { keepRecovery(); }});
    m_list->addTo(m_controls);
    BuildCommands(menuBar(), client, m_controls, [this](const char *name) { runNamed(name); });
    m_status = new StatusBar(*m_clock, client);
    m_status->addTo(m_controls);
    connect(m_status, &StatusBar::cancelRequested, this, [this] { m_waiter->Cancel(); });
    MakeClientScroll(*this, client, m_status);
    m_docs = std::make_unique<DocumentDesk>(
        this, form(), m_session, *m_status, *m_clock, *m_waiter,
        DocumentDesk::Hooks{[this](bool closeWindow) { afterDocument(closeWindow); },
                            [this] {
                                afterDispatcherChange();
                                action(u"Pech_Otch")->setEnabled(m_docs->hasReport());
                            },
                            [this](const QString &text) { m_status->showText(text); }});

    runCommand([this] {
        if (const PathResult acts = StartProgram(form(), m_session, m_clock->today(), QDateTime::currentDateTime());
            !acts.Fault)
            fileList()->setFolder(acts.Path);
    });
    // «Сроки» follows the folder as the file list does.
    connect(fileList(), &FileListBox::folderChanged, this, [this] { refreshDeadlines(); });
    if (m_session.State.SkinIndex != look)
        ApplyLook(m_session.State.SkinIndex);

    auto *timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("Timer1"));
    connect(timer, &QTimer::timeout, this, [this] { runCommand([this] { Timer1Timer(); }); });
    timer->start(500);
    Timer1Timer();

    setFixedSize(FittedWindowSize(*this, QSize(ClientWidth, ClientHeight), screen()));
    m_keys = new EntryKeys(this, m_session,
                           EntryKeys::Hooks{[this](QStringView name) { return control(name); },
                                            [this] { return waitingForProgram(); },
                                            [this] { ChooseChecklist(form()); }});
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

void TAForm1::runNamed(const char *name)
{
    // The menu items and buttons by name; a menu item and a button may give the same command.
    using W = TAForm1;
    static const struct {
        const char *names; // separated by blanks
        void (*run)(W &);
    } commands[] = {
        {"New_Men", [](W &w) { w.New_MenClick(); }},
        {"Otk_Fail", [](W &w) { w.Otk_FailClick(); }},
        {"Soh_men", [](W &w) { w.Soh_menClick(); }},
        {"Vib_Skin", [](W &w) { w.Vib_SkinClick(); }},
        {"Vihod Exitt", [](W &w) { w.ExittClick(); }},
        {"Ak_MO Disp_Men Dispr", [](W &w) { w.DisprClick(); }},
        {"Dalle Dalee", [](W &w) { w.DaleeClick(); }},
        {"V_Wd V_Word", [](W &w) { w.m_docs->actToWord(); }},
        {"N_Prt Na_Print", [](W &w) { w.m_docs->actToPrinter(); }},
        {"Pred_Smotr", [](W &w) { w.Pred_SmotrClick(); }},
        {"Anal_KMO", [](W &w) { w.Anal_KMOClick(); }},
        {"V_AnalKMO", [](W &w) { w.m_docs->buildReport(ReportKind::Analysis); }},
        {"V_Prosr", [](W &w) { w.m_docs->buildReport(ReportKind::Overdue); }},
        {"V_Pr", [](W &w) { w.m_docs->buildReport(ReportKind::DoneLate); }},
        {"Pois_Povtr", [](W &w) { w.m_docs->buildReport(ReportKind::Repeats); }},
        {"Pech_Otch", [](W &w) { w.m_docs->printReport(); }},
        {"Sroki", [](W &w) { w.SrokiClick(); }},
        {"Otm_Vvod", [](W &w) { w.Otm_VvodClick(); }},
        {"Rukovodstvo ButtonLabel2", [](W &w) { OpenGuide(&w); }},
        {"O_mne", [](W &w) { ShowAboutBox(&w, GuidePage()); }},
    };
    if (std::strcmp(name, "MenuItem1") == 0) {
        runCommand([this] { MenuItem1Click(form(), m_session); });
        return;
    }
    for (const auto &c : commands)
        if (QByteArray(c.names).split(' ').contains(QByteArray(name))) {
            if (!waitingForProgram())
                runCommand([this, run = c.run] { run(*this); });
            return;
        }
    Q_ASSERT_X(false, "runNamed", name);
}

bool TAForm1::waitingForProgram() const { return m_waiter->Waiting(); }

Progress &TAForm1::progress() { return *m_status; }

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
        ShowErrorBox(this, QString::fromUtf8(e.what()));
    }
    refreshTitle();
}

void TAForm1::showStatus(const QString &text) { m_status->showMessage(text); }

void TAForm1::Timer1Timer()
{
    m_status->tick(m_session.Defects.size(), waitingForProgram());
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
    const std::size_t before = m_session.Defects.size();
    switch (DaleeCommand(form(), m_session, m_clock->today(), *m_entries)) {
    case DaleeOutcome::Nothing: return;
    case DaleeOutcome::Refused: break;
    case DaleeOutcome::Added:
        // New defects end a message: the count shows at once.
        if (m_session.Defects.size() != before)
            m_status->endMessage();
        m_list->refresh();
        Timer1Timer();
        break;
    case DaleeOutcome::Dispatched: afterDispatcherChange(); break;
    }
    refreshTitle();
    keepRecovery();
}

void TAForm1::Otm_VvodClick()
{
    if (!UndoCommand(form(), m_session, m_clock->today(), *m_entries))
        return;
    // Whatever happened, the act may have come back or been saved.
    m_model->repaint();
    afterDispatcherChange();
}

void TAForm1::SrokiClick()
{
    if (!m_deadlines) {
        m_deadlines = new DeadlinesWindow(*m_clock, this);
        connect(m_deadlines, &DeadlinesWindow::actChosen, this, [this](const QString &path) {
            runCommand([this, path] {
                if (OpenActFromDeadlines(form(), m_session, path, m_clock->today())) {
                    afterDispatcherChange();
                    activateWindow();
                }
            });
        });
        connect(m_deadlines, &DeadlinesWindow::said, this, &TAForm1::showStatus);
    }
    m_deadlines->open();
}

DeadlinesWindow *TAForm1::deadlinesWindow() const { return m_deadlines; }

void TAForm1::refreshDeadlines()
{
    if (m_deadlines)
        m_deadlines->refresh();
}

FileListBox *TAForm1::fileList() const { return qobject_cast<FileListBox *>(control(u"FileListBox1")); }

void TAForm1::afterDispatcherChange()
{
    m_repeats.Invalidate();
    // Archiving may have moved the act away; the list and the count follow.
    fileList()->reread();
    m_list->refresh();
    Timer1Timer();
    refreshDeadlines();
}

void TAForm1::DisprClick()
{
    if (!SwitchModeCommand(form(), m_session, m_clock->today())) {
        refreshTitle();
        return;
    }
    // «Сроки» belongs to the dispatcher mode.
    if (m_deadlines && m_session.State.ProgramMode != DispatcherMode)
        m_deadlines->hide();
    afterDispatcherChange();
}

void TAForm1::FileListBox1ListBoxDblClick(const QString &path)
{
    OpenActFromList(form(), m_session, path, m_clock->today());
    afterDispatcherChange();
}

void TAForm1::afterDocument(bool closeWindow)
{
    // The act was saved (and perhaps cleared); in the act mode the work is done.
    m_list->refresh();
    Timer1Timer();
    keepRecovery();
    if (closeWindow)
        close();
}

void TAForm1::Anal_KMOClick()
{
    kv::Anal_KMOClick(form(), m_session, m_clock->today());
    afterDispatcherChange();
}

void TAForm1::Vib_SkinClick()
{
    const std::optional<int> look = AskLook(this, m_session.State.SkinIndex);
    if (!look)
        return;
    ApplyLook(*look);
    if (const Result saved = ChooseLook(form(), m_session, *look); !saved)
        ShowNoticeBox(this, saved.message(), true);
}

void TAForm1::Pred_SmotrClick()
{
    bool selectFirst = false;
    if (PreviewCommand(form(), m_session, &selectFirst) != PreviewOutcome::Started)
        return;
    markRepeats();
    control(u"Panel1")->raise();
    m_list->refresh();
    if (selectFirst)
        m_list->selectRow(0);
}

void TAForm1::EndPreview() { kv::EndPreview(form(), m_session); }

void TAForm1::markRepeats()
{
    if (m_repeats.Prepare(m_session))
        m_model->setRepeatLookup([this](const DefectRecord &r) { return m_repeats.Mark(m_session, r, inspectionDate()); });
    else
        m_model->setRepeatLookup({});
}

void TAForm1::ExittClick()
{
    ExitCommand(form(), m_session, [this] { return close(); });
}

bool TAForm1::FormCloseQuery()
{
    // An act that could not be saved keeps the window open, so nothing is lost.
    return ConfirmDropUnsaved(form(), m_session);
}

void TAForm1::New_MenClick()
{
    NewAct(form(), m_session);
    afterActChange();
}

void TAForm1::Soh_menClick()
{
    const std::size_t before = m_session.Defects.size();
    SaveState(form(), m_session, false);
    // Added to an existing act: the list now holds that act too.
    if (m_session.Defects.size() != before)
        m_list->refresh();
    afterActChange();
}

void TAForm1::Otk_FailClick()
{
    // The act on screen is replaced: defects on no disk are asked about first.
    if (!ConfirmDropUnsaved(form(), m_session)) {
        refreshTitle();
        return;
    }
    m_list->refresh();
    const QString folder = OpenDialogFolder(form(), m_session);
    if (folder.isEmpty())
        return;
    if (const QString path = AskActToOpen(this, folder); !path.isEmpty())
        openAct(path);
}

void TAForm1::OpenActFile(const QString &path)
{
    if (m_session.State.ProgramMode != ActMode) {
        FileListBox1ListBoxDblClick(path);
        return;
    }
    if (ConfirmDropUnsaved(form(), m_session))
        openAct(path);
    refreshTitle();
}

void TAForm1::openAct(const QString &path)
{
    OpenActAt(form(), m_session, path);
    m_list->resetOrder();
    afterActChange();
}

void TAForm1::afterActChange()
{
    m_list->refresh();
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
    const auto ask = [this](const QString &question) -> std::optional<bool> {
        const bool restore = AskRecovery(this, question);
        return m_ending ? std::nullopt : std::optional<bool>(restore);
    };
    if (!kv::OfferRecovery(form(), m_session, m_clock->today(), ask))
        return;
    m_list->resetOrder();
    if (m_session.State.ProgramMode != ActMode)
        afterDispatcherChange();
    m_list->refresh();
    Timer1Timer();
}

void TAForm1::closeEvent(QCloseEvent *event)
{
    // The command that waits still holds the act; «Отменить» ends the wait.
    if (waitingForProgram()) {
        event->ignore();
        return;
    }
    event->setAccepted(CloseCommand(form(), m_session));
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

} // namespace kv
