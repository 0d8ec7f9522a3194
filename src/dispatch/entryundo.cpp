#include "entryundo.h"

#include "dispatch/numberentry.h"
#include "entry/compose.h"
#include "entry/filecommands.h"
#include "model/actlock.h"
#include "model/actnames.h"
#include "model/archive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kv {

namespace {

bool SameFile(const QString &a, const QString &b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    if (a == b)
        return true;
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

// Shows the act of the file as opening it from the list does, but without the
// recount: its marks are to be cleared first, or a worked-out act would be
// archived again at once.
// The act shown until now is written back first, as opening another does.
bool SaveShownAct(Form &form, Session &s, const QString &path)
{
    if (SameFile(s.State.CurrentActPath, path) || s.Defects.empty() || s.State.CurrentActPath == MergedListMarker)
        return true;
    return SaveState(form, s, true);
}

bool ShowAct(Form &form, Session &s, const QString &path)
{
    if (SameFile(s.State.CurrentActPath, path))
        return true;
    if (!LoadActFile(form, s, path, true))
        return false;
    EnableNumberEntry(form);
    return true;
}

} // namespace

bool UndoLastEntry(Form &form, Session &s, const QDate &today, EntryHistory &history)
{
    if (history.Empty()) {
        form.showStatus(QStringLiteral("Отменять нечего: в этом сеансе номера не вводились."));
        return false;
    }
    const NumberEntryStep &step = history.Last();
    // An act read from outside the acts folder is bound to no file: its
    // entry is taken back on the list shown.
    const bool inMemory = step.ActPath.isEmpty() && !step.Archive.Moved;
    // Before anything moves: an act that cannot be saved keeps the entry.
    if (!inMemory && !SaveShownAct(form, s, step.ActPath))
        return false;
    if (step.Archive.Moved) {
        // Only the act this entry moved, as it moved it, and never one another
        // program holds there: a name alone may now be another act's.
        const QString archived = QDir(step.Archive.ActsFolder)
                                     .filePath(ArchiveFolderName() + u'/' + QFile::decodeName(step.Archive.Name));
        const FileStamp now = StampOf(archived);
        const FileStamp &was = step.Archive.Identity;
        if (now.Missing || now.Size != was.Size || now.Hash != was.Hash) {
            form.showStatus(QStringLiteral("Ввод не отменён: акт %1 в папке «%2» уже не тот, что перенёс этот ввод.")
                                .arg(QFile::decodeName(step.Archive.Name), ArchiveFolderName()));
            // Nothing of it can be taken back; the earlier entries stay reachable.
            history.Pop();
            return false;
        }
        if (const std::optional<LockHolder> holder = HeldByOther(archived, s.State.LockToken)) {
            form.showStatus(QStringLiteral("Ввод не отменён: акт %1 открыт у %2.")
                                .arg(QFile::decodeName(step.Archive.Name),
                                     HolderText(*holder, s.LockClock ? s.LockClock->now() : QDateTime())));
            return false;
        }
        const ArchiveResult back = MoveActOutOfArchive(step.Archive.ActsFolder, step.Archive.Name, step.Archive.Kept);
        if (!back) {
            form.showNotice(Describe(back.Fault), true);
            return false;
        }
        if (back.Leftover)
            form.showNotice(Describe(back.Leftover), true);
    }
    if (!inMemory && !ShowAct(form, s, step.ActPath)) {
        // The act is gone or cannot be read (that was told): nothing of this
        // entry can be taken back, and the earlier ones must stay reachable.
        history.Pop();
        return false;
    }
    // Each record the entry marked, found by its content (the list may have
    // been sorted since) and only while it still carries the entry's date.
    std::vector<bool> taken(s.Defects.size());
    std::vector<int> cleared;
    for (const DefectRecord &before : step.Marked) {
        for (std::size_t i = 0; i < s.Defects.size(); ++i) {
            DefectRecord &r = s.Defects[i];
            if (taken[i] || r.DoneDate != step.Date)
                continue;
            DefectRecord open = r;
            open.DoneDate = 0;
            if (open == before) {
                r.DoneDate = 0;
                taken[i] = true;
                cleared.push_back(int(i + 1));
                break;
            }
        }
    }
    history.Pop();
    if (!cleared.empty())
        s.State.Modified = true;
    RefreshDispatcherSummary(form, s, today);
    form.showStatus(cleared.empty() ? QStringLiteral("Ввод отменён: его отметки уже сняты.")
                                    : QStringLiteral("Ввод отменён: сняты отметки ") + NumberRanges(cleared) + u'.');
    return true;
}

bool CanClearCompletionMark(const Session &s, int index)
{
    return s.State.CurrentActPath != MergedListMarker && index >= 0 && std::size_t(index) < s.Defects.size()
        && s.Defects[std::size_t(index)].DoneDate != 0;
}

bool ClearCompletionMark(Form &form, Session &s, int index, const QDate &today)
{
    if (!CanClearCompletionMark(s, index))
        return false;
    s.Defects[std::size_t(index)].DoneDate = 0;
    s.State.Modified = true;
    RefreshDispatcherSummary(form, s, today);
    form.showStatus(QStringLiteral("Снята отметка о выполнении №%1.").arg(index + 1));
    return true;
}

DaleeOutcome DaleeCommand(Form &form, Session &s, const QDate &today, EntryHistory &entries)
{
    if (s.State.PreviewShown)
        return DaleeOutcome::Nothing;
    if (s.State.ProgramMode == ActMode)
        return DaleeClickAct(form, s) ? DaleeOutcome::Added : DaleeOutcome::Refused;
    NumberEntryStep step;
    DispatcherDalee(form, s, today, &step);
    if (!step.Marked.empty())
        entries.Push(std::move(step));
    return DaleeOutcome::Dispatched;
}

bool UndoCommand(Form &form, Session &s, const QDate &today, EntryHistory &entries)
{
    if (s.State.ProgramMode != DispatcherMode || s.State.PreviewShown)
        return false;
    UndoLastEntry(form, s, today, entries);
    return true;
}

bool SwitchModeCommand(Form &form, Session &s, const QDate &today)
{
    if (!ConfirmDropUnsaved(form, s))
        return false;
    ToggleMode(form, s, today);
    return true;
}

} // namespace kv
