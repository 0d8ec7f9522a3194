// The session of one window that says what changed. It owns the act on
// screen (the session), this run's number entries for undo and the repeat
// marks' index, runs the commands and the controls' rules over the form, and
// after each one compares what subscribers last saw with what is there now:
// the list, the act's header, the mode, the act shown, what was stored. The
// recovery file is one of its subscribers, as the window's list, title,
// status bar and «Сроки» are; no command picks whom to tell.
#pragma once

#include "dispatch/defectlist.h"
#include "dispatch/entryundo.h"
#include "dispatch/startup.h"
#include "entry/recovery.h"
#include "form/form.h"
#include "model/actfile.h"
#include "model/clock.h"
#include "model/defects.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>
#include <type_traits>

namespace kv {

class LiveSession : public QObject {
    Q_OBJECT
public:
    // The form and the clock must outlive the session.
    LiveSession(Form &form, const Clock &clock, QObject *parent = nullptr);
    // The act open here is free for others again.
    ~LiveSession() override;
    LiveSession(const LiveSession &) = delete;
    LiveSession &operator=(const LiveSession &) = delete;

    Session &state() { return m_session; }
    const Session &state() const { return m_session; }
    Form &form() { return m_form; }
    const Clock &clock() const { return m_clock; }
    const EntryHistory &entries() const { return m_entries; }

    // Runs a rule over the form and the session, then says what changed. A
    // run inside a run says it once, when the outer one ends; an exception
    // still says what changed before it leaves.
    template <class F>
    decltype(auto) run(F &&rule)
    {
        begin();
        try {
            if constexpr (std::is_void_v<std::invoke_result_t<F>>) {
                std::forward<F>(rule)();
                end();
            } else {
                decltype(auto) result = std::forward<F>(rule)();
                end();
                return result;
            }
        } catch (...) {
            end();
            throw;
        }
    }

    // The commands, as the buttons, menus, keys and lists give them.
    // Start-up (StartProgram): the acts folder, or why there is none.
    PathResult start(const QDateTime &realNow);
    DaleeOutcome dalee();
    bool undo();
    bool switchMode();
    void newAct();
    void save();
    // The close question before the act on screen is replaced.
    bool confirmDrop();
    // "Открыть" once the file is picked (or an act named on the command line).
    void openAt(const QString &path);
    void openFromList(const QString &path);
    bool openFromDeadlines(const QString &path);
    void analyse();
    PreviewOutcome preview(bool *selectFirst);
    void endPreview();
    // The list's row commands; the row is the list's index.
    int deleteRow(int row);
    bool makeDueToday(int row);
    bool clearMark(int row);
    // The extra defect's «Удалить».
    void deleteExtraDefect();
    // "Выход": `closeWindow` asks the window to close (and its close question).
    void exit(const std::function<bool()> &closeWindow);
    // The window is closing: true when nothing is lost or the user let it go;
    // such a clean close removes the recovery file.
    bool close();

    // Start-up, after a run that did not end cleanly: the recovery question
    // through `ask` (no answer: the session ended meanwhile, the file stays).
    bool offerRecovery(const std::function<std::optional<bool>(const QString &question)> &ask);
    // SIGTERM or the end of the desktop session: the unsaved act is kept now.
    // A recovery file whose question is still open is left as it is.
    Result keepForShutdown();

    // The repeat marks of the act being entered (only in the act mode).
    bool repeatsApply();
    QString repeatMark(const DefectRecord &r, Day inspection) const;
    // The acts folder changed on disk (another program, or this one): what
    // repeats is looked up again, and the act's lock followed.
    void actsChangedOnDisk();
    // The act's lock followed (FollowActLock): a holder that let the act go
    // ends read-only here; one that took it over begins it. The window asks
    // every few seconds while the act is read-only: a network folder tells
    // nobody of a change.
    void followLock();
    // Within a run: the rule may archive acts of the folder (an analysis or a
    // report), so any act of it may have changed when the run ends.
    void actsMayMove() { m_folderTouched = true; }

signals:
    // The records of the list (added, removed, marked, reordered).
    void listChanged();
    // Another act, or none, is on screen: orders and selections no longer hold.
    void actChanged();
    // A field of the act's header.
    void headerChanged();
    // The act mode or the dispatcher mode was entered.
    void modeChanged();
    // The window's title (the act's name, "*" for unsaved changes).
    void titleChanged(const QString &title);
    // Act files that this session wrote, moved or read anew; empty: any act
    // of the folder may have changed (an analysis archived some).
    void storedChanged(const QStringList &paths);

private:
    struct Seen {
        DefectList List;
        ActHeader Header;
        std::uint8_t Mode = ActMode;
        QString ActPath, SavedPath;
        QString Title;
        QString StampedPath;
        FileStamp Stamp;
        bool Modified = false, Handled = false, Open = false;
    };
    void begin();
    void end();
    void keepRecovery();

    Form &m_form;
    const Clock &m_clock;
    Session m_session;
    EntryHistory m_entries;
    RepeatMarks m_repeats;
    Seen m_seen;
    int m_depth = 0;
    bool m_folderTouched = false;
    // The recovery file belongs to this run once its question was settled
    // (or there was none): before that, nothing here writes or removes it.
    bool m_recoveryOwned = false;
    bool m_restored = false;
};

} // namespace kv
