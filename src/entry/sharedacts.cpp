/*
 * Keeps acts in a shared folder from being written by two sessions at once or written over changes
 * made elsewhere, using lock files and file stamps held in Session::State. TakeActForEditing runs
 * after an act is read: it remembers the read stamp and tries the lock, leaving the act read-only
 * (HeldBy set) when another holds it. A save calls CheckBeforeSave first, which follows the lock,
 * refuses held acts and resolves stamp conflicts, then writes, then calls AfterActWritten to stamp
 * and lock the written file. FollowActLock can also run alone to notice a lock that was released
 * or taken over.
 */
#include "sharedacts.h"

#include "model/actnames.h"
#include "entry/filecommands.h"
#include "model/actfile.h"
#include "model/actmerge.h"
#include "model/storage.h"
#include "form/formtable.h"

#include <QFileInfo>

namespace kv {

namespace {

// Every lock call and holder text takes its time from the session's LockClock; without a clock a
// null QDateTime is passed on.
QDateTime LockTime(const Session &s) { return s.LockClock ? s.LockClock->now() : QDateTime(); }

// The token is made on first use, so every lock this session takes carries the same token and can
// be recognised as its own later.
const QString &TokenOf(Session &s)
{
    if (s.State.LockToken.isEmpty())
        s.State.LockToken = NewLockToken();
    return s.State.LockToken;
}

// StampedPath and ReadStamp always change together: CheckBeforeSave compares stamps only when
// StampedPath equals the save target.
void Remember(Session &s, const QString &path, const FileStamp &stamp)
{
    s.State.StampedPath = path;
    s.State.ReadStamp = stamp;
}

} // namespace

// The stamp is remembered before the lock is tried, so an act opened read-only still has the stamp
// its later save will compare with.
void TakeActForEditing(Form &form, Session &s, const QString &path, const QString &actsFolder, const FileStamp &read)
{
    Remember(s, path, read);
    LockAttempt got = AcquireActLock(path, actsFolder, TokenOf(s), LockTime(s));
    // Only a HeldAway result is offered to the user for take-over, by a second attempt with the
    // forcing argument; a HeldHere result goes straight to read-only.
    if (got.State == LockAttempt::State::HeldAway) {
        const QString holder = HolderText(got.Holder, LockTime(s));
        if (form.askTakeOverLock(QFileInfo(path).fileName(), holder))
            got = AcquireActLock(path, actsFolder, TokenOf(s), LockTime(s), true);
    }
    // Any result but Taken leaves HeldBy non-empty, which is what makes the act read-only
    // elsewhere in this file.
    switch (got.State) {
    case LockAttempt::State::Taken:
        s.State.LockedActPath = path;
        return;
    case LockAttempt::State::HeldHere:
    case LockAttempt::State::HeldAway: {
        s.State.HeldBy = HolderText(got.Holder, LockTime(s));
        form.showNotice(QStringLiteral("Акт открыт у %1.\n\nЗдесь он открыт только для чтения: сохранить в него "
                                       "изменения нельзя, пока его не закроют там.")
                            .arg(s.State.HeldBy),
                        false);
        return;
    }
    case LockAttempt::State::Failed:
        // A failed attempt names no holder, yet the act still opens read-only, with "?" shown as
        // the holder.
        s.State.HeldBy = QStringLiteral("?");
        form.showNotice(Describe(got.Fault), true);
        return;
    }
}

// The act suffix is split off so the copy marker goes before it: "a.cod" gives "a (копия).cod",
// then "a (копия 2).cod" when that exists. The symlink test is needed because QFileInfo::exists
// follows links and reports a dangling link as missing. The loop ends only at a free name; a name
// taken between this check and the write is handled by the caller's retry.
QString CopyNameBeside(const QString &actPath)
{
    const QFileInfo info(actPath);
    QString base = info.fileName();
    QString suffix;
    // A name without the act suffix keeps no suffix, and the marker is appended at its very end.
    if (HasActSuffix(base)) {
        suffix = base.right(ActSuffix().size());
        base.chop(ActSuffix().size());
    }
    for (int n = 1;; ++n) {
        const QString name = base + (n == 1 ? QStringLiteral(" (копия)") : QStringLiteral(" (копия %1)").arg(n))
            + suffix;
        const QString path = info.path() + u'/' + name;
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
            return path;
    }
}

// Two cases: a read-only session on a real act file tries to take the lock the holder has
// released; a session that holds a lock reads it back to see whether another program took it over.
// A lock file that vanished is made again quietly and counts as no change.
bool FollowActLock(Form &form, Session &s, const QString &actsFolder)
{
    const QString name = QFileInfo(s.State.StampedPath).fileName();
    // A StampedPath equal to MergedListMarker is not treated as an act file here, so no lock is
    // tried for it.
    if (!s.State.HeldBy.isEmpty() && !s.State.StampedPath.isEmpty() && s.State.StampedPath != MergedListMarker) {
        const QString &path = s.State.StampedPath;
        // The act stays read-only while its file is missing or another still holds it;
        // AcquireActLock is tried only after both checks pass.
        if (!QFileInfo::exists(path) || HeldByOther(path, TokenOf(s)))
            return false;
        if (AcquireActLock(path, actsFolder, TokenOf(s), LockTime(s)).State != LockAttempt::State::Taken)
            return false;
        s.State.LockedActPath = path;
        s.State.HeldBy.clear();
        form.showStatus(QStringLiteral("Акт %1 больше не открыт в другой программе: его можно изменять и сохранять.")
                            .arg(name));
        return true;
    }
    if (s.State.LockedActPath.isEmpty())
        return false;
    // Reached only when this session holds a lock; it is compared by token with what is on disk
    // now.
    const std::optional<LockHolder> there = ReadActLock(s.State.LockedActPath);
    if (!there) {
        // The lock file went (removed by hand, or a cache that lost it): made again.
        if (QFileInfo::exists(s.State.LockedActPath))
            AcquireActLock(s.State.LockedActPath, actsFolder, TokenOf(s), LockTime(s));
        return false;
    }
    // A stale lock of another program is not taken as a take-over: the session keeps LockedActPath
    // and stays writable.
    if (there->Token == s.State.LockToken || IsStale(*there))
        return false;
    // Taken over by another program: from now on it is theirs.
    s.State.HeldBy = HolderText(*there, LockTime(s));
    // With LockedActPath cleared, CheckBeforeSave's holder test falls back to HeldBy and refuses
    // saves to this file.
    s.State.LockedActPath.clear();
    form.showNotice(QStringLiteral("Акт %1 теперь открыт у %2.\n\nЗдесь он открыт только для чтения: изменения "
                                   "остались на экране, сохранить их в этот файл нельзя, пока его не закроют там.")
                        .arg(QFileInfo(s.State.StampedPath).fileName(), s.State.HeldBy),
                    false);
    return true;
}

// The loop at the end repeats after a merge, so a file changed again while the user answered is
// asked about again rather than written over. Return values: Write lets the caller write the list,
// Done means the copy was already written or nothing needs writing, Stop means nothing is written.
SaveCheck CheckBeforeSave(Form &form, Session &s, const QString &target, const QString &actsFolder)
{
    FollowActLock(form, s, actsFolder);
    // Held by another program (or opened read-only here): nothing is written over it.
    QString holder = s.State.LockedActPath == target ? QString() : s.State.HeldBy;
    // A lock found on the target right now overrides the session's own notion of the holder.
    if (const std::optional<LockHolder> other = HeldByOther(target, TokenOf(s)))
        holder = HolderText(*other, LockTime(s));
    // A held holder text refuses only a target that is the act read here or an existing file;
    // saving under a new name while read-only elsewhere goes on.
    if (!holder.isEmpty() && (s.State.StampedPath == target || QFileInfo::exists(target))) {
        // Nothing changed here: nothing to refuse either (another act may be opened).
        if (!s.State.Modified && s.State.StampedPath == target)
            return SaveCheck::Done;
        form.showNotice(Describe(Failure{Operation::WriteAct, target, Cause::Held, holder}), true);
        return SaveCheck::Stop;
    }
    // Only a file this session read or wrote is compared with what it was.
    if (s.State.StampedPath != target)
        return SaveCheck::Write;
    // Each pass re-stamps the target; equal content since the read means no conflict.
    for (;;) {
        const FileStamp now = StampOf(target);
        if (SameContent(now, s.State.ReadStamp))
            return SaveCheck::Write;
        // Worked out and moved by another program meanwhile: written back, it
        // would be an act twice, with its last marks lost.
        const QString archived = QFileInfo(target).absolutePath() + u'/' + ArchiveFolderName() + u'/'
            + QFileInfo(target).fileName();
        // A missing target with a same-named file in the archive folder means the act was worked
        // out and moved, so it is never recreated in the acts folder.
        if (now.Missing && QFileInfo::exists(archived)) {
            form.showNotice(QStringLiteral("Акт %1 тем временем перенесён другой программой в папку «%2»: все его "
                                           "замечания выполнены. Он не записан снова в папку актов; изменения "
                                           "остались на экране.")
                                .arg(QFileInfo(target).fileName(), ArchiveFolderName()),
                            true);
            return SaveCheck::Stop;
        }
        // Changed there and not here: the file is newer than the list, and
        // writing the list would only undo the other's work.
        if (!s.State.Modified)
            return SaveCheck::Done;
        // The dialog is told whether the file is missing so it can phrase the conflict; each
        // answer either returns or, for a merge, loops back.
        switch (form.askSaveConflict(QFileInfo(target).fileName(), now.Missing)) {
        case SaveConflictAnswer::Cancel:
            return SaveCheck::Stop;
        case SaveConflictAnswer::SaveCopy: {
            // At most 100 tries: a write that fails with Cause::Exists means the chosen name was
            // taken meanwhile, so a fresh name is asked for; after 100 the save stops with an
            // Exists notice.
            for (int attempt = 0; attempt < 100; ++attempt) {
                const QString copy = CopyNameBeside(target);
                const Result saved =
                    WriteActFile(copy, HeaderFromForm(form), s.Defects, ActWrite{false, actsFolder});
                if (!saved && saved.Fault->Why == Cause::Exists)
                    continue;
                if (!saved) {
                    form.showNotice(saved.message(), true);
                    return SaveCheck::Stop;
                }
                // The copy is this act's file from now on; the other stays theirs.
                ReleaseAct(s);
                // An act that had its own file now has the copy as that file; a new act instead
                // records the copy as SavedActPath. AfterActWritten then stamps and locks the
                // copy.
                if (!s.State.CurrentActPath.isEmpty())
                    s.State.CurrentActPath = copy;
                s.State.SavedActPath = s.State.CurrentActPath.isEmpty() ? copy : QString();
                s.State.WorkPath = copy;
                s.State.KeepOriginalOf.clear();
                AfterActWritten(s, copy, actsFolder);
                s.State.Modified = false;
                form.showStatus(QStringLiteral("Акт сохранён как копия: ") + QFileInfo(copy).fileName());
                return SaveCheck::Done;
            }
            form.showNotice(Describe(Failure{Operation::WriteAct, target, Cause::Exists, {}}), true);
            return SaveCheck::Stop;
        }
        case SaveConflictAnswer::Merge: {
            // With the file gone there is nothing to merge: the missing stamp is remembered so the
            // next pass sees no change and returns Write.
            if (now.Missing) {
                // Nothing to take from: the list is written as it is, anew.
                Remember(s, target, now);
                return SaveCheck::Write;
            }
            DefectList theirs;
            const ActReadResult read = ReadActFile(target, theirs);
            // A file that does not read exactly stops the save; with no fault reported a Damaged
            // read failure is assumed, relabelled as an append.
            if (!read.Exact()) {
                Failure f = read.Fault.value_or(Failure{Operation::ReadAct, target, Cause::Damaged, {}});
                f.What = Operation::AppendAct;
                form.showNotice(Describe(f), true);
                return SaveCheck::Stop;
            }
            s.Defects = MergeDefects(theirs, s.Defects);
            s.State.Modified = true;
            // The file's header stays, as «Добавить» keeps it: what the other
            // program changed there is not undone unseen.
            const ActHeader mine = HeaderFromForm(form);
            // When any header field differs, every header control is overwritten from the file's
            // header, not just the differing ones.
            if (const QStringList differ = DifferingHeaderFields(read.Header, mine); !differ.isEmpty()) {
                for (int i = 0; i < HeaderField::Count; ++i)
                    form.setText(HeaderControl(i), read.Header.Texts[std::size_t(i)]);
                form.showNotice(QStringLiteral("Заголовок акта %1 в файле изменён другой программой (%2): оставлен "
                                               "заголовок из файла.")
                                    .arg(QFileInfo(target).fileName(), differ.join(QStringLiteral(", "))),
                                false);
            }
            // Read as it was at `now`; written meanwhile, it is asked about again.
            Remember(s, target, now);
            // This break leaves only the switch; the loop re-stamps the file and returns Write if
            // it still matches `now`.
            break;
        }
        }
    }
}

// The stamp is always taken from the file as now written. The lock is not taken when the session
// already holds this target or is read-only; FollowActLock handles the latter.
void AfterActWritten(Session &s, const QString &target, const QString &actsFolder)
{
    Remember(s, target, StampOf(target));
    if (s.State.LockedActPath == target || !s.State.HeldBy.isEmpty())
        return;
    // A new act is this session's from its first save.
    if (AcquireActLock(target, actsFolder, TokenOf(s), LockTime(s)).State == LockAttempt::State::Taken) {
        // After a successful take, a lock still held on another path (the act saved under a new
        // name) is released so the session holds one lock. If the take fails the act stays
        // unlocked without notice.
        if (!s.State.LockedActPath.isEmpty() && s.State.LockedActPath != target)
            ReleaseActLock(s.State.LockedActPath, s.State.LockToken);
        s.State.LockedActPath = target;
    }
}

} // namespace kv
