#include "dispatch/startup.h"

#include "analysis/scan.h"
#include "dispatch/dispatcher.h"
#include "entry/filecommands.h"
#include "model/dates.h"
#include "texts/catalogue.h"

namespace kv {

PathResult StartProgram(Form &form, Session &s, const QDate &today, const QDateTime &realNow)
{
    // The catalogue is built before anything renders a record.
    Phrases();
    s.State = ProgramState{};
    form.setText(u"DateEdit1", FormatDate(today));
    form.setText(u"ComboBox17", form.item(u"ComboBox17", int(SectionMasterIndex)));
    RemoveLeftoversOfSaves(realNow.addSecs(-2));
    PathResult acts = GetActsFolder();
    if (acts.Fault)
        form.showNotice(acts.message(), true);
    else
        for (const QString &folder : {acts.Path, acts.Path + u'/' + ArchiveFolderName()})
            RemoveOwnStaleLocks(folder);
    ReadSettings(form, s);
    EnterStoredMode(form, s, today);
    return acts;
}

void RestoreInMode(Form &form, Session &s, const Recovery &kept, const QDate &today)
{
    if (s.State.ProgramMode != kept.Mode)
        ToggleMode(form, s, today);
    RestoreRecovery(form, s, kept);
    // The dispatcher's act is counted and open for numbers, as when it was opened.
    if (kept.Mode == DispatcherMode && !s.Defects.empty()) {
        EnableNumberEntry(form);
        ShowDispatcherCounts(form, s, today);
    }
}

RecoveryOffer OfferRecovery(Form &form, Session &s, const QDate &today,
                            const std::function<std::optional<bool>(const QString &question)> &ask)
{
    RecoveryRead read = ReadRecoveryFile();
    if (read.Missing)
        return {};
    if (read.Fault) {
        const QString aside = SetRecoveryAside();
        form.showNotice(aside.isEmpty() ? Describe(read.Fault) : DescribeRecoveryKeptAside(*read.Fault, aside), true);
        // Still there, unread: nothing of this run may write over it.
        if (aside.isEmpty())
            return {false, false};
        if (!read.Kept)
            return {};
    }
    const std::optional<bool> restore = ask(RecoveryQuestion(*read.Kept));
    if (!restore)
        return {false, false};
    if (!*restore) {
        RemoveRecovery();
        return {};
    }
    RestoreInMode(form, s, *read.Kept, today);
    return {true, true};
}

bool RepeatMarks::Prepare(const Session &s)
{
    if (s.State.ProgramMode != ActMode)
        return false;
    if (!m_index || m_stale) {
        const PathResult acts = GetActsFolder();
        m_index = std::make_unique<RepeatIndex>(acts.Fault ? ScanResult{} : ScanActsTree(acts.Path));
        m_stale = false;
    }
    return true;
}

QString RepeatMarks::Mark(const Session &s, const DefectRecord &r, Day inspection) const
{
    if (!m_index)
        return {};
    const QString own = !s.State.CurrentActPath.isEmpty() ? s.State.CurrentActPath : s.State.SavedActPath;
    // Only an earlier act is repeated: an act of a later date is no reason to mark this one.
    const std::optional<RepeatIndex::Earlier> earlier = m_index->Find(r, own, inspection);
    return earlier ? RepeatToolTip(*earlier) : QString();
}

} // namespace kv
