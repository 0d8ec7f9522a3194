/*
 * Merges two defect lists: all of theirs stay in order, and each of mine pairs with the first
 * still unpaired equal defect of theirs, or is appended when none is left.
 */
#include "actmerge.h"

#include <QHash>

namespace kv {

namespace {

bool HasDate(Day d) { return d != 0; }

// Every field but the completion date, as one key.
QString KeyOf(const DefectRecord &r)
{
    // The separator keeps fields from running together ("ab"+"c" differs from "a"+"bc"); 17
    // significant digits keep close due dates apart.
    return r.Place + u'\x1f' + QString::number(r.Kind) + u'\x1f' + r.Detail + u'\x1f' + QString::number(r.DueDate, 'g', 17)
        + u'\x1f' + QString::number(r.ResponsibleIndex) + u'\x1f' + r.ResponsibleName + u'\x1f' + r.Station + u'\x1f'
        + r.Section;
}

} // namespace

DefectList MergeDefects(const DefectList &theirs, const DefectList &mine)
{
    DefectList out = theirs;
    // Their unpaired defects by key, in order.
    QHash<QString, QList<std::size_t>> open;
    for (std::size_t i = 0; i < out.size(); ++i)
        open[KeyOf(out[i])].append(i);
    for (const DefectRecord &r : mine) {
        auto it = open.find(KeyOf(r));
        if (it == open.end() || it->isEmpty()) {
            out.push_back(r);
            continue;
        }
        // takeFirst uses the pairing up: if theirs has two equal defects and mine three, the third
        // is appended, giving three.
        DefectRecord &their = out[it->takeFirst()];
        // Zero means no date: theirs 0 and mine 5 gives 5; theirs 7 and mine 5 gives 5.
        if (HasDate(r.DoneDate) && (!HasDate(their.DoneDate) || r.DoneDate < their.DoneDate))
            their.DoneDate = r.DoneDate;
    }
    return out;
}

} // namespace kv
