#include "Osnovn_Unit.h"

#include "analysis/scan.h"
#include "app/archivestatus.h"
#include "app/chartswindow.h"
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
#include "entry/actcommands.h"
#include "entry/entryrules.h"
#include "entry/filecommands.h"
#include "entry/recovery.h"
#include "form/formtable.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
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
      m_folderActs(std::make_shared<ActsFolderCache>()),
      m_form(std::make_unique<WidgetForm>(
          *this, m_controls,
          WidgetForm::Hooks{[this](const QString &text, bool warning) { ShowNoticeBox(this, text, warning); },
                            [this](const QString &text) { showStatus(text); }})),
      m_live(std::make_unique<LiveSession>(*m_form, *m_clock)),
      m_waiter(std::make_unique<WindowWaiter>(
          [this](Operation what) {
              m_status->beginWaiting(DescribeWaiting(what),
                                     control(u"ClientArea")->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)
                                         << menuBar());
          },
          [this] {
              m_status->endWaiting();
              Timer1Timer();
          }))
{
    InitResources();
    // The look first: applied later, it would polish every widget again.
    const int look = StoredLook();
    ApplyLook(look);
    QWidget *client = BuildMainWindow(*this, m_controls);

    BuildEntryForm(client, m_controls, *m_form, session(),
                   EntryFormHooks{
                       [this](const std::function<void()> &rule) { runCommand(rule); },
                       [this](const QString &path) { runCommand([this, path] { FileListBox1ListBoxDblClick(path); }); },
                       // Whatever changes in the acts folder may change what repeats.
                       [this] { m_live->actsChangedOnDisk(); },
                       // What a field refuses as it is typed is said, with a beep.
                       [this](const QString &why) {
                           QApplication::beep();
                           showStatus(why);
                       },
                       [this](Command command) { run(command); },
                   });
    m_model = new DefectModel(session(), [this] { return inspectionDate(); }, this);
    m_list = new ListPanel(*m_live, m_model, client,
                           ListPanel::Hooks{[this](const std::function<void()> &rule) { runCommand(rule); },
                                            [this](Command command) { run(command); }});
    m_list->addTo(m_controls);
    BuildCommands(menuBar(), client, m_controls, [this](Command command) { run(command); });
    m_status = new StatusBar(*m_clock, client);
    m_status->addTo(m_controls);
    connect(m_status, &StatusBar::cancelRequested, this, [this] { run(Command::CancelRun); });
    // The road archive's line follows what the last sync left.
    auto *archive = new ArchiveSyncStatus(*m_clock, this);
    connect(archive, &ArchiveSyncStatus::changed, m_status, &StatusBar::showArchive);
    m_status->showArchive(archive->text());
    MakeClientScroll(*this, client, m_status);
    m_docs = std::make_unique<DocumentDesk>(
        this, *m_live, *m_status, *m_waiter,
        DocumentDesk::Hooks{[this] { close(); },
                            [this] { action(u"Pech_Otch")->setEnabled(m_docs->hasReport()); },
                            [this](const QString &text) { m_status->showText(text); }});
    followSession();

    runCommand([this] {
        if (const PathResult acts = m_live->start(QDateTime::currentDateTime()); !acts.Fault)
            fileList()->setFolder(acts.Path);
    });
    // «Сроки», «Графики» and the finder's counts follow the folder as the file list does.
    connect(fileList(), &FileListBox::folderChanged, this, [this] {
        if (m_keys)
            m_keys->forgetUsage();
        if (m_deadlines)
            m_deadlines->refreshSoon();
        if (m_charts)
            m_charts->refreshSoon();
    });
    if (session().State.SkinIndex != look)
        ApplyLook(session().State.SkinIndex);

    auto *timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("Timer1"));
    // The clock's tick reads the session; it changes nothing there.
    connect(timer, &QTimer::timeout, this, &TAForm1::Timer1Timer);
    timer->start(500);
    Timer1Timer();

    setFixedSize(FittedWindowSize(*this, QSize(ClientWidth, ClientHeight), screen()));
    m_keys = new EntryKeys(this, form(), session(),
                           EntryKeys::Hooks{[this](QStringView name) { return control(name); },
                                            [this] { return waitingForProgram(); },
                                            [this] { ChooseChecklist(form()); },
                                            [this](const std::function<void()> &rule) { runCommand(rule); },
                                            [this](const QString &text) { showStatus(text); }});
    // The cursor starts where an act is entered: in the place.
    form().setFocus(u"Edit1");
}

TAForm1::~TAForm1()
{
    // The keys go first: closing the window moves the focus, and the form
    // they would consult is already gone.
    delete std::exchange(m_keys, nullptr);
    // Controls destroyed after this body may still fire (a drop-down losing
    // the focus is "activated"); nothing is run on a window being destroyed.
    m_tearingDown = true;
}

void TAForm1::followSession()
{
    // Each part of the window follows what it shows, whichever command changed it.
    connect(m_live.get(), &LiveSession::titleChanged, this, [this](const QString &title) { setWindowTitle(title); });
    setWindowTitle(WindowTitle(session()));
    connect(m_live.get(), &LiveSession::listChanged, this, [this] { m_status->tick(session().Defects.size(), waitingForProgram()); });
    connect(m_live.get(), &LiveSession::storedChanged, this, [this](const QStringList &paths) {
        // Archiving may have moved the act away, a save made a new file.
        fileList()->reread();
        if (m_keys)
            m_keys->forgetUsage();
        if (m_deadlines)
            m_deadlines->refreshSoon(paths);
        if (m_charts)
            m_charts->refreshSoon(paths);
    });
    connect(m_live.get(), &LiveSession::modeChanged, this, [this] {
        // «Сроки» belongs to the dispatcher mode.
        if (m_deadlines && session().State.ProgramMode != DispatcherMode)
            m_deadlines->hide();
        if (m_charts && session().State.ProgramMode != DispatcherMode)
            m_charts->hide();
    });
    // The act's own chart follows the act on screen.
    connect(m_live.get(), &LiveSession::listChanged, this, [this] {
        if (m_charts)
            m_charts->actChanged();
    });
}

constexpr TAForm1::Handler TAForm1::HandlerOf(Command command)
{
    using W = TAForm1;
    switch (command) {
    case Command::NewAct: return [](W &w) { w.New_MenClick(); };
    case Command::OpenAct: return [](W &w) { w.Otk_FailClick(); };
    case Command::SaveAct: return [](W &w) { w.Soh_menClick(); };
    case Command::ChooseLook: return [](W &w) { w.Vib_SkinClick(); };
    case Command::Exit: return [](W &w) { w.ExittClick(); };
    case Command::SwitchMode: return [](W &w) { w.DisprClick(); };
    case Command::Next: return [](W &w) { w.DaleeClick(); };
    case Command::ActToWord: return [](W &w) { w.m_docs->actToWord(); };
    case Command::ActToPrinter: return [](W &w) { w.m_docs->actToPrinter(); };
    case Command::Preview: return [](W &w) { w.Pred_SmotrClick(); };
    case Command::Analyse: return [](W &w) { w.Anal_KMOClick(); };
    case Command::ReportAnalysis: return [](W &w) { w.m_docs->buildReport(ReportKind::Analysis); };
    case Command::ReportOverdue: return [](W &w) { w.m_docs->buildReport(ReportKind::Overdue); };
    case Command::ReportDoneLate: return [](W &w) { w.m_docs->buildReport(ReportKind::DoneLate); };
    case Command::ReportRepeats: return [](W &w) { w.m_docs->buildReport(ReportKind::Repeats); };
    case Command::PrintReport: return [](W &w) { w.m_docs->printReport(); };
    case Command::Deadlines: return [](W &w) { w.SrokiClick(); };
    case Command::Charts: return [](W &w) { w.GrafikiClick(); };
    case Command::UndoEntry: return [](W &w) { w.Otm_VvodClick(); };
    case Command::Guide: return [](W &w) { OpenGuide(&w); };
    case Command::About: return [](W &w) { ShowAboutBox(&w, GuidePage()); };
    case Command::DeleteExtraDefect: return [](W &w) { w.m_live->deleteExtraDefect(); };
    case Command::DeleteRow: return [](W &w) { w.m_list->UDal_L1Click(); };
    case Command::ClearMark: return [](W &w) { w.m_list->Snyat_OtmClick(); };
    case Command::CancelRun: return [](W &w) { w.m_waiter->Cancel(); };
    case Command::None:
    case Command::Count: return nullptr;
    }
    return nullptr;
}

constexpr bool TAForm1::EveryCommandHandled()
{
    for (int c = int(Command::None) + 1; c < int(Command::Count); ++c)
        if (!HandlerOf(Command(c)))
            return false;
    return true;
}
void TAForm1::run(Command command)
{
    static_assert(EveryCommandHandled(), "every command of the command table has its handler");
    // While a program runs for a command, the form is disabled; a shortcut
    // or a context menu still reaching here starts nothing but the cancel.
    if (waitingForProgram() && command != Command::CancelRun)
        return;
    if (const Handler handler = HandlerOf(command))
        runCommand([this, handler] { handler(*this); });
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
    if (m_tearingDown)
        return;
    try {
        m_live->run(command);
    } catch (const std::exception &e) {
        ShowErrorBox(this, QString::fromUtf8(e.what()));
    }
}

void TAForm1::showStatus(const QString &text) { m_status->showMessage(text); }

void TAForm1::Timer1Timer()
{
    // Read-only until its holder lets the act go: looked at every few seconds.
    if (++m_ticks % 4 == 0 && !session().State.HeldBy.isEmpty() && !waitingForProgram())
        runCommand([this] { m_live->followLock(); });
    m_status->tick(session().Defects.size(), waitingForProgram());
    if (session().State.ProgramMode == ActMode)
        ChooseChecklist(form());
}

void TAForm1::DaleeClick()
{
    const std::size_t before = session().Defects.size();
    // New defects end a message: the count shows at once.
    if (m_live->dalee() == DaleeOutcome::Added && session().Defects.size() != before) {
        m_status->endMessage();
        Timer1Timer();
    }
}

void TAForm1::Otm_VvodClick()
{
    m_live->undo();
}

void TAForm1::SrokiClick()
{
    if (!m_deadlines) {
        m_deadlines = new DeadlinesWindow(*m_clock, m_folderActs, this);
        connect(m_deadlines, &DeadlinesWindow::actChosen, this, [this](const QString &path) {
            runCommand([this, path] {
                if (m_live->openFromDeadlines(path))
                    activateWindow();
            });
        });
        connect(m_deadlines, &DeadlinesWindow::said, this, &TAForm1::showStatus);
    }
    m_deadlines->open();
}

void TAForm1::GrafikiClick()
{
    if (!m_charts) {
        const auto act = [this]() -> std::optional<ChartsWindow::ActOnScreen> {
            const ProgramState &st = session().State;
            if (st.CurrentActPath.isEmpty() || st.CurrentActPath == MergedListMarker || session().Defects.empty())
                return std::nullopt;
            return ChartsWindow::ActOnScreen{session().Defects, inspectionDate(),
                                             QFileInfo(st.CurrentActPath).completeBaseName()};
        };
        m_charts = new ChartsWindow(*m_clock, m_folderActs, act, this);
        connect(m_charts, &ChartsWindow::said, this, &TAForm1::showStatus);
    }
    m_charts->open();
}

FileListBox *TAForm1::fileList() const { return qobject_cast<FileListBox *>(control(u"FileListBox1")); }

void TAForm1::DisprClick()
{
    m_live->switchMode();
}

void TAForm1::FileListBox1ListBoxDblClick(const QString &path)
{
    m_live->openFromList(path);
}

void TAForm1::Anal_KMOClick()
{
    m_live->analyse();
}

void TAForm1::Vib_SkinClick()
{
    const std::optional<int> look = AskLook(this, session().State.SkinIndex);
    if (!look)
        return;
    ApplyLook(*look);
    if (const Result saved = m_live->run([&] { return ChooseLook(form(), session(), *look); }); !saved)
        ShowNoticeBox(this, saved.message(), true);
}

void TAForm1::Pred_SmotrClick()
{
    bool selectFirst = false;
    if (m_live->preview(&selectFirst) != PreviewOutcome::Started)
        return;
    markRepeats();
    control(u"Panel1")->raise();
    m_list->refresh();
    m_list->shown(selectFirst);
}

void TAForm1::EndPreview() { m_live->endPreview(); }

void TAForm1::markRepeats()
{
    if (m_live->repeatsApply())
        m_model->setRepeatLookup([this](const DefectRecord &r) { return m_live->repeatMark(r, inspectionDate()); });
    else
        m_model->setRepeatLookup({});
}

void TAForm1::ExittClick()
{
    m_live->exit([this] { return close(); });
}

bool TAForm1::FormCloseQuery()
{
    // An act that could not be saved keeps the window open, so nothing is lost.
    return m_live->confirmDrop();
}

void TAForm1::New_MenClick()
{
    m_live->newAct();
}

void TAForm1::Soh_menClick()
{
    m_live->save();
}

void TAForm1::Otk_FailClick()
{
    // The act on screen is replaced: defects on no disk are asked about first.
    if (!m_live->confirmDrop())
        return;
    const QString folder = m_live->run([this] { return OpenDialogFolder(form(), session()); });
    if (folder.isEmpty())
        return;
    if (const QString path = AskActToOpen(this, folder); !path.isEmpty())
        openAct(path);
}

void TAForm1::OpenActFile(const QString &path)
{
    if (session().State.ProgramMode != ActMode) {
        FileListBox1ListBoxDblClick(path);
        return;
    }
    if (m_live->confirmDrop())
        openAct(path);
}

void TAForm1::openAct(const QString &path)
{
    m_live->openAt(path);
}

void TAForm1::KeepForShutdown()
{
    m_ending = true;
    if (const Result r = m_live->keepForShutdown(); r.Fault)
        std::fprintf(stderr, "karvelon: %s\n", qPrintable(Describe(r.Fault)));
}

void TAForm1::OfferRecovery()
{
    const auto ask = [this](const QString &question) -> std::optional<bool> {
        const bool restore = AskRecovery(this, question);
        return m_ending ? std::nullopt : std::optional<bool>(restore);
    };
    m_live->offerRecovery(ask);
}

void TAForm1::closeEvent(QCloseEvent *event)
{
    // The command that waits still holds the act; «Отменить» ends the wait.
    if (waitingForProgram()) {
        event->ignore();
        return;
    }
    event->setAccepted(m_live->close());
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
