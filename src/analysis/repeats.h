// Defects found again: the same defect at the same place of the same station
// in several records. Records are grouped by their compared fields in one
// pass, which gives the groups, their order and their rows of the rule that
// tests every record against every later one, without its square cost.
#pragma once

#include "analysis/scan.h"
#include "model/defects.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kv {

// Whether `later` repeats `head`. A catalogue defect repeats one of the same
// kind at an equal place, station and section; a free-text defect (kind 0)
// repeats a free-text one at an equal place and station with an equal text,
// whatever the section. Texts compare exactly; dates and the responsible
// never count, nor a measurement's text for a catalogue kind.
bool Repeats(const DefectRecord &head, const DefectRecord &later);

struct RepeatGroups {
    // The groups of two or more records, in the order of their first
    // records, one after another: group g is Members[Starts[g], Starts[g+1]),
    // its first record (the head) first, the repetitions in list order.
    std::vector<std::uint32_t> Members;
    std::vector<std::uint32_t> Starts{0};
    // The size of every group in the order of their heads, single records
    // included: the search's progress follows the heads.
    std::vector<std::uint32_t> HeadSizes;
    // Records left once every repetition is taken out of the list.
    std::size_t Remaining = 0;

    std::size_t Count() const { return Starts.size() - 1; }
    std::span<const std::uint32_t> Group(std::size_t g) const
    {
        return {Members.data() + Starts[g], Members.data() + Starts[g + 1]};
    }
};

RepeatGroups FindRepeats(const MergedList &list);

// Which stored defect a new one repeats: built once from a scan of the acts
// tree, then asked for each defect of the act being entered.
class RepeatIndex {
public:
    RepeatIndex() = default;
    explicit RepeatIndex(ScanResult scan);

    struct Earlier {
        QString File;         // the act it was found in first, in reading order
        QString Date;         // that act's inspection date as its header holds it
        std::size_t Times = 0; // how many stored records it repeats
    };
    // The stored records the defect repeats, leaving out those read from
    // `skipFile` (the act being entered, when it is already saved). Given the
    // date of the act the defect belongs to, only acts of an earlier date
    // count: a defect repeats what was found before it, never what came after.
    std::optional<Earlier> Find(const DefectRecord &record, const QString &skipFile = {},
                                std::optional<Day> actDate = std::nullopt) const;

    std::size_t size() const { return m_scan.Records.size(); }

private:
    std::uint64_t KeyHash(const MergedRecord &m) const;

    ScanResult m_scan;
    std::vector<std::uint32_t> m_textHash; // by TextId
    // Every class of equal records: its records, and its key's hash.
    std::vector<std::uint32_t> m_members;
    std::vector<std::uint32_t> m_starts;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> m_byHash; // sorted
};

// The tool tip of a repeated defect in the act's preview list.
QString RepeatToolTip(const RepeatIndex::Earlier &earlier);

} // namespace kv
