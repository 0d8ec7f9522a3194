#include "defects.h"

#include "text.h"

namespace kv {

bool HasUnsavedWork(const Session &s)
{
    const ProgramState &st = s.State;
    if (st.CurrentActPath == MergedListMarker)
        return false; // a merged list is never saved
    // An empty list loses something only when rows of an act on disk were
    // deleted: the look, a "Далее" that recorded nothing or a list already
    // dropped leave nothing to ask about.
    if (s.Defects.empty())
        return st.Modified && (!st.CurrentActPath.isEmpty() || !st.SavedActPath.isEmpty());
    // "Выход" marks the list handled and "Новый" ends the open act, yet places
    // entered since are on no disk.
    return !st.ListHandled || st.Modified;
}

DefectRecord &DefectAt(Session &s, std::size_t index) { return s.Defects.at(index); }

void ReleaseAct(Session &s)
{
    ReleaseActLock(s.State.LockedActPath, s.State.LockToken);
    s.State.LockedActPath.clear();
    s.State.HeldBy.clear();
    s.State.StampedPath.clear();
    s.State.ReadStamp = {};
}

void ClearDefects(Session &s)
{
    ReleaseAct(s);
    s.Defects.clear();
    s.State.ActOpen = false;
    s.State.ActReadFault.reset();
}

DefectRecord Bounded(const DefectRecord &r)
{
    DefectRecord out = r;
    out.Place = Cut(r.Place, Cap::Place);
    out.Detail = Cut(r.Detail, Cap::Detail);
    out.ResponsibleName = Cut(r.ResponsibleName, Cap::ResponsibleName);
    out.Station = Cut(r.Station, Cap::Station);
    out.Section = Cut(r.Section, Cap::Section);
    return out;
}

void AppendDefect(Session &s) { s.Defects.push_back(Bounded(s.PendingDefect)); }

void AppendDefectOfKind(Session &s, std::uint8_t kind)
{
    s.PendingDefect.Kind = kind;
    s.PendingDefect.DoneDate = 0;
    AppendDefect(s);
}

} // namespace kv
