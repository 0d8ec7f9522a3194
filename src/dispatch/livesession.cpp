#include "dispatch/livesession.h"

#include "dispatch/analysiscommands.h"
#include "dispatch/dispatcher.h"
#include "entry/actcommands.h"
#include "entry/entryrules.h"
#include "entry/filecommands.h"
#include "entry/sharedacts.h"
#include "model/storage.h"

namespace kv {

LiveSession::LiveSession(Form &form, const Clock &clock, QObject *parent)
    : QObject(parent), m_form(form), m_clock(clock)
{
    m_session.LockClock = &m_clock;
    m_seen.Title = WindowTitle(m_session);
}

LiveSession::~LiveSession() { ReleaseAct(m_session); }

void LiveSession::begin() { ++m_depth; }

void LiveSession::end()
{
    if (--m_depth > 0)
        return;
    const ProgramState &st = m_session.State;
    // Compared with what subscribers last saw, not with the command's start:
    // a change made outside a run is told at the next one.
    Seen &seen = m_seen;
    // The list is copied only when it changed: its texts are shared, but a
    // merged list holds many records.
    const bool list = seen.List != m_session.Defects;
    ActHeader header = HeaderFromForm(m_form);
    const bool newHeader = seen.Header != header;
    const bool mode = seen.Mode != st.ProgramMode;
    const bool act = seen.ActPath != st.CurrentActPath || seen.SavedPath != st.SavedActPath;
    const bool stamp = seen.StampedPath != st.StampedPath || seen.Stamp != st.ReadStamp;
    const bool flags = seen.Modified != st.Modified || seen.Handled != st.ListHandled || seen.Open != st.ActOpen;
    QString title = WindowTitle(m_session);
    const bool titled = seen.Title != title;

    QStringList stored;
    if (stamp || act)
        for (const QString *path : std::initializer_list<const QString *>{&seen.ActPath, &st.CurrentActPath, &seen.SavedPath, &st.SavedActPath,
                                    &seen.StampedPath, &st.StampedPath})
            if (!path->isEmpty() && *path != MergedListMarker && !stored.contains(*path))
                stored << *path;
    const bool folder = std::exchange(m_folderTouched, false);

    if (list)
        seen.List = m_session.Defects;
    seen.Header = std::move(header);
    seen.Mode = st.ProgramMode;
    seen.ActPath = st.CurrentActPath;
    seen.SavedPath = st.SavedActPath;
    seen.Title = title;
    seen.StampedPath = st.StampedPath;
    seen.Stamp = st.ReadStamp;
    seen.Modified = st.Modified;
    seen.Handled = st.ListHandled;
    seen.Open = st.ActOpen;

    if (folder || !stored.isEmpty())
        m_repeats.Invalidate();
    // The recovery file first: whatever a subscriber does next, the work is
    // kept. Just restored from it, the file holds what is on screen, and its
    // time stays the time the work was done.
    if ((list || newHeader || mode || act || flags || stamp) && !std::exchange(m_restored, false))
        keepRecovery();
    if (mode)
        Q_EMIT modeChanged();
    if (act)
        Q_EMIT actChanged();
    if (list)
        Q_EMIT listChanged();
    if (newHeader)
        Q_EMIT headerChanged();
    if (titled)
        Q_EMIT titleChanged(title);
    if (folder)
        Q_EMIT storedChanged({});
    else if (!stored.isEmpty())
        Q_EMIT storedChanged(stored);
}

void LiveSession::keepRecovery()
{
    // A recovery file that cannot be written costs nothing on screen: said in
    // the status bar, not in a box at every "Далее".
    if (const Result r = keepForShutdown(); r.Fault)
        m_form.showStatus(Describe(r.Fault));
}

PathResult LiveSession::start(const QDateTime &realNow)
{
    return run([&] { return StartProgram(m_form, m_session, m_clock.today(), realNow); });
}

DaleeOutcome LiveSession::dalee()
{
    return run([&] { return DaleeCommand(m_form, m_session, m_clock.today(), m_entries); });
}

bool LiveSession::undo()
{
    return run([&] { return UndoCommand(m_form, m_session, m_clock.today(), m_entries); });
}

bool LiveSession::switchMode()
{
    return run([&] { return SwitchModeCommand(m_form, m_session, m_clock.today()); });
}

void LiveSession::newAct()
{
    run([&] { NewAct(m_form, m_session); });
}

void LiveSession::save()
{
    run([&] { SaveState(m_form, m_session, false); });
}

bool LiveSession::confirmDrop()
{
    return run([&] { return ConfirmDropUnsaved(m_form, m_session); });
}

void LiveSession::openAt(const QString &path)
{
    run([&] { OpenActAt(m_form, m_session, path); });
}

void LiveSession::openFromList(const QString &path)
{
    run([&] { OpenActFromList(m_form, m_session, path, m_clock.today()); });
}

bool LiveSession::openFromDeadlines(const QString &path)
{
    return run([&] { return OpenActFromDeadlines(m_form, m_session, path, m_clock.today()); });
}

void LiveSession::analyse()
{
    run([&] {
        // Acts of the folder may move into "Отработанные".
        actsMayMove();
        Anal_KMOClick(m_form, m_session, m_clock.today());
    });
}

PreviewOutcome LiveSession::preview(bool *selectFirst)
{
    return run([&] { return PreviewCommand(m_form, m_session, selectFirst); });
}

void LiveSession::endPreview()
{
    run([&] { EndPreview(m_form, m_session); });
}

int LiveSession::deleteRow(int row)
{
    return run([&] { return DeleteDefect(m_session, row); });
}

bool LiveSession::makeDueToday(int row)
{
    return run([&] { return MakeDueToday(m_form, m_session, row, m_clock.today()); });
}

bool LiveSession::clearMark(int row)
{
    return run([&] { return ClearCompletionMark(m_form, m_session, row, m_clock.today()); });
}

void LiveSession::deleteExtraDefect()
{
    run([&] { MenuItem1Click(m_form, m_session); });
}

void LiveSession::exit(const std::function<bool()> &closeWindow)
{
    run([&] { ExitCommand(m_form, m_session, closeWindow); });
}

bool LiveSession::close()
{
    return run([&] {
        if (!ConfirmDropUnsaved(m_form, m_session))
            return false;
        if (m_recoveryOwned)
            RemoveRecovery();
        // Nothing is kept after a clean close, whatever the run's end sees.
        m_recoveryOwned = false;
        return true;
    });
}

bool LiveSession::offerRecovery(const std::function<std::optional<bool>(const QString &question)> &ask)
{
    return run([&] {
        const RecoveryOffer offer = OfferRecovery(m_form, m_session, m_clock.today(), ask);
        // Unanswered or unread, the file stays for the next start: this run never touches it.
        m_recoveryOwned = offer.Settled;
        m_restored = offer.Restored;
        return offer.Restored;
    });
}

Result LiveSession::keepForShutdown()
{
    if (!m_recoveryOwned)
        return {};
    return KeepRecovery(m_form, m_session, m_clock.now());
}

bool LiveSession::repeatsApply() { return m_repeats.Prepare(m_session); }

QString LiveSession::repeatMark(const DefectRecord &r, Day inspection) const
{
    return m_repeats.Mark(m_session, r, inspection);
}

void LiveSession::actsChangedOnDisk()
{
    m_repeats.Invalidate();
    followLock();
}

void LiveSession::followLock()
{
    if (m_session.State.HeldBy.isEmpty() && m_session.State.LockedActPath.isEmpty())
        return;
    run([&] {
        if (const PathResult acts = GetActsFolder(); !acts.Fault)
            FollowActLock(m_form, m_session, acts.Path);
    });
}

} // namespace kv
