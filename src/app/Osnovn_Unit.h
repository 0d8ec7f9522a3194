// TAForm1, the program's one window: the entry form built from the control table,
// the work-area panels, the command buttons, menus and status bar. Commands
// read the controls by name, call the core and write back.
#pragma once

#include "app/widgetform.h"
#include "dispatch/livesession.h"
#include "form/form.h"
#include "form/formtable.h"
#include "model/clock.h"
#include "model/defects.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>

class QAction;

namespace kv {

class DefectModel;
class DocumentDesk;
class EntryKeys;
class FileListBox;
class ActsFolderCache;
class DeadlinesWindow;
class ChartsWindow;
class ListPanel;
class StatusBar;
class WindowWaiter;

class TAForm1 : public QMainWindow {
    Q_OBJECT
public:
    // The system clock gives "today" to every rule.
    explicit TAForm1(QWidget *parent = nullptr);
    // A clock of the caller's (tests fix the day); it must outlive the window.
    explicit TAForm1(const Clock &clock, QWidget *parent = nullptr);
    ~TAForm1() override;

    Form &form() { return *m_form; }
    // The session on screen, which says what changed; the window follows it.
    LiveSession &live() { return *m_live; }
    Session &session() { return m_live->state(); }
    const Clock &clock() const { return *m_clock; }
    // The status bar's gauge, for long jobs.
    Progress &progress();
    // Any named control, menu item, button or panel; nullptr for an unknown name.
    QWidget *control(QStringView name) const { return m_controls.widget(name); }
    QAction *action(QStringView name) const { return m_controls.action(name); }
    // The defect list's panel: its table, detail line, order and selection.
    ListPanel &list() { return *m_list; }

    // Runs a rule through the session; an error that escapes it is shown in
    // a message box and the program goes on.
    void runCommand(const std::function<void()> &command);
    // A command of the command table, as its menu item or button gives it;
    // nothing but «Отменить» while a program runs for a command.
    void run(Command command);

    // The act and the reports handed to paper and other programs; their
    // programs' runs are waited for through the status bar.
    DocumentDesk &documents() { return *m_docs; }
    // While LibreOffice or the print system runs for a command, the window
    // goes on painting and its clock ticks, but the form is disabled, no
    // command starts, and the status bar offers «Отменить».
    bool waitingForProgram() const;

    // The commands, as the buttons, menus and keys give them.
    void DaleeClick();
    void Pred_SmotrClick();
    void EndPreview();
    void ExittClick();
    void New_MenClick();
    void Otk_FailClick();
    void Soh_menClick();
    void Timer1Timer();
    void DisprClick();
    void FileListBox1ListBoxDblClick(const QString &path);
    void Anal_KMOClick();
    void Vib_SkinClick();
    // An act named on the command line or handed over by a second start: opened
    // as "Открыть" opens it (with its close question), or through the
    // dispatcher's file list in the dispatcher mode.
    void OpenActFile(const QString &path);
    // Start-up: a recovery file left by a run that did not end cleanly leads
    // to one question, and "Да" puts that act back on screen, still unsaved.
    void OfferRecovery();
    // The end of the session or SIGTERM: the unsaved act is kept for the next
    // start (nothing is asked and no act file is written).
    void KeepForShutdown();
    // «Отменить последний ввод» (Ctrl+Z) and «Сроки».
    void Otm_VvodClick();
    void SrokiClick();
    // «Графики»: the charts' window, over the acts folder and the act on screen.
    void GrafikiClick();

    bool FormCloseQuery();

    // A short message in the status bar's first panel (StatusBar::showMessage).
    void showStatus(const QString &text);


protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    TAForm1(std::unique_ptr<Clock> own, const Clock *clock, QWidget *parent);
    // The handler of each command of the command table; one missing does not compile.
    using Handler = void (*)(TAForm1 &);
    static constexpr Handler HandlerOf(Command command);
    static constexpr bool EveryCommandHandled();
    void followSession();
    void openAct(const QString &path);
    FileListBox *fileList() const;
    void markRepeats();
    Day inspectionDate() const;

    std::unique_ptr<Clock> m_ownClock;
    const Clock *m_clock;
    // The acts folder as «Сроки» and «Графики» read it, kept once for both.
    std::shared_ptr<ActsFolderCache> m_folderActs;
    Controls m_controls;
    std::unique_ptr<WidgetForm> m_form;
    std::unique_ptr<LiveSession> m_live;
    StatusBar *m_status = nullptr;
    std::unique_ptr<WindowWaiter> m_waiter;
    std::unique_ptr<DocumentDesk> m_docs;
    QPointer<DeadlinesWindow> m_deadlines;
    QPointer<ChartsWindow> m_charts;
    DefectModel *m_model = nullptr;
    ListPanel *m_list = nullptr;
    EntryKeys *m_keys = nullptr;
    // SIGTERM or the end of the session came: a question it ended is no answer.
    bool m_ending = false;
    bool m_tearingDown = false;
    unsigned m_ticks = 0;
};

} // namespace kv
