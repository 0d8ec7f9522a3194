/*
 * Finds records that repeat one another by sorting every record of a merged list into classes of
 * equal compared fields in one hashed pass, then laying each class's records out contiguously.
 * FindRepeats keeps the classes of two or more records for the reports. RepeatIndex keeps every
 * class of a scan, keyed by a hash of its texts, so a defect still being entered can be matched by
 * its strings alone. Classify must run before Collect, which relies on its class numbers and
 * sizes.
 */
#include "repeats.h"

#include "model/dates.h"
#include "model/text.h"

#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <array>
#include <cmath>

namespace kv {

namespace {

// What two records must share to repeat each other: the kind, place and
// station, and the section for a catalogue kind or the text for kind 0.
// The relation is an equivalence, so the groups are its classes.
std::array<std::uint32_t, 4> Key(const MergedRecord &m)
{
    // Within one list equal texts have equal TextIds, so comparing ids here agrees with comparing
    // strings in Repeats.
    return {m.Kind, m.Place, m.Station, m.Kind != 0 ? m.Section : m.Detail};
}

// Classify feeds it TextIds and RepeatIndex feeds it text hashes, so one record gets two different
// values. Only the text-hash form is stored and searched.
std::uint64_t Mix(std::uint64_t kind, std::uint64_t a, std::uint64_t b, std::uint64_t c)
{
    std::uint64_t h = a * 0x9E3779B97F4A7C15ull;
    h ^= (b + (kind << 40)) * 0xC2B2AE3D27D4EB4Full;
    h ^= c * 0x165667B19E3779F9ull;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    return h ^ (h >> 32);
}

// The class of every record, classes numbered in the order of their first
// records, and the size of each.
void Classify(const MergedList &list, std::vector<std::uint32_t> &classOf, std::vector<std::uint32_t> &sizes)
{
    const std::size_t n = list.size();
    classOf.resize(n);
    sizes.clear();
    std::vector<std::array<std::uint32_t, 4>> keys;
    // The smallest power of two, at least 16, that is at least twice the record count, so the
    // table is at most half full and every probe finds an empty slot: 10 records give 32 slots and
    // 0 records give 16.
    std::size_t capacity = 16;
    while (capacity < 2 * n)
        capacity *= 2;
    std::vector<std::uint32_t> buckets(capacity, 0); // class + 1
    const std::size_t mask = capacity - 1;
    for (std::size_t i = 0; i < n; ++i) {
        const auto key = Key(list[i]);
        std::size_t at = std::size_t(Mix(key[0], key[1], key[2], key[3])) & mask;
        for (;;) {
            const std::uint32_t slot = buckets[at];
            // An empty slot means an unseen key: the new class takes the next number, so classes
            // are numbered by their first record.
            if (slot == 0) {
                buckets[at] = std::uint32_t(keys.size() + 1);
                classOf[i] = std::uint32_t(keys.size());
                keys.push_back(key);
                sizes.push_back(1);
                break;
            }
            // Same key, so same class; a different key in this slot is a hash collision, and the
            // probe moves to the next slot.
            if (keys[slot - 1] == key) {
                classOf[i] = slot - 1;
                ++sizes[slot - 1];
                break;
            }
            at = (at + 1) & mask;
        }
    }
}

// The records of every class chosen by `take`, class after class, each in
// list order (a counting sort by class).
void Collect(const std::vector<std::uint32_t> &classOf, const std::vector<std::uint32_t> &sizes,
             const std::vector<bool> &take, std::vector<std::uint32_t> &members,
             std::vector<std::uint32_t> &starts, std::vector<std::uint32_t> &startOfClass)
{
    // For sizes {3, 1, 2} with only classes 0 and 2 taken: startOfClass becomes {0, 0, 3}, starts
    // becomes {0, 3, 5} and members gets 5 slots. Untaken classes keep an offset of 0 that is
    // never used.
    startOfClass.assign(sizes.size(), 0);
    starts.assign(1, 0);
    std::uint32_t at = 0;
    for (std::size_t c = 0; c < sizes.size(); ++c) {
        if (!take[c])
            continue;
        startOfClass[c] = at;
        at += sizes[c];
        starts.push_back(at);
    }
    members.resize(at);
    // A working copy of the offsets, advanced as each record is placed, so records land in list
    // order within their class.
    std::vector<std::uint32_t> fill = startOfClass;
    for (std::size_t i = 0; i < classOf.size(); ++i)
        if (take[classOf[i]])
            members[fill[classOf[i]]++] = std::uint32_t(i);
}

// Whether a stored act was inspected before that day; an act whose header
// date does not read as a date is not known to be earlier.
bool EarlierAct(const ScannedAct &act, Day day)
{
    // The header's date text is parsed afresh on every call; an unreadable date gives false, which
    // excludes the act whenever a date filter applies.
    const std::optional<Day> its = ParseDate(act.Header.Texts[HeaderField::Date]);
    return its && *its < day;
}

// NaN or a day at or below zero is not treated as a date, so Find then applies no date filter.
bool IsValidDay(Day day) { return !std::isnan(day) && day > 0; }

} // namespace

bool Repeats(const DefectRecord &head, const DefectRecord &later)
{
    // The head's kind decides which rule applies: a catalogue head needs the same kind and
    // section, and a free-text head needs a free-text later record with the same detail.
    if (head.Kind != 0)
        return later.Place == head.Place && later.Kind == head.Kind && later.Station == head.Station &&
               later.Section == head.Section;
    return later.Kind == 0 && later.Place == head.Place && later.Station == head.Station &&
           later.Detail == head.Detail;
}

RepeatGroups FindRepeats(const MergedList &list)
{
    RepeatGroups g;
    std::vector<std::uint32_t> classOf;
    Classify(list, classOf, g.HeadSizes);
    // Singletons keep their place in HeadSizes for the report's progress, but only classes of two
    // or more get member ranges.
    std::vector<bool> take(g.HeadSizes.size());
    for (std::size_t c = 0; c < take.size(); ++c)
        take[c] = g.HeadSizes[c] >= 2;
    std::vector<std::uint32_t> startOfClass;
    Collect(classOf, g.HeadSizes, take, g.Members, g.Starts, startOfClass);
    // One record per class survives once repetitions are removed, so the class count is the
    // records left.
    g.Remaining = g.HeadSizes.size();
    return g;
}

RepeatIndex::RepeatIndex(ScanResult scan) : m_scan(std::move(scan))
{
    const MergedList &list = m_scan.Records;
    // One hash per distinct text, with seed 0, the same seed Find uses on strings, so a stored key
    // and a new record's key hash alike.
    m_textHash.resize(list.TextCount());
    for (std::size_t t = 0; t < m_textHash.size(); ++t)
        m_textHash[t] = std::uint32_t(qHash(list.Text(TextId(t)), 0));
    std::vector<std::uint32_t> classOf;
    std::vector<std::uint32_t> sizes;
    Classify(list, classOf, sizes);
    std::vector<std::uint32_t> startOfClass;
    // Every class is taken, singletons included, since a new defect may repeat a single stored
    // record.
    Collect(classOf, sizes, std::vector<bool>(sizes.size(), true), m_members, m_starts, startOfClass);
    m_byHash.reserve(sizes.size());
    for (std::size_t c = 0; c < sizes.size(); ++c)
        m_byHash.emplace_back(KeyHash(list[m_members[m_starts[c]]]), std::uint32_t(c));
    // Sorted by hash, then class, so Find can binary-search by hash.
    std::sort(m_byHash.begin(), m_byHash.end());
}

std::uint64_t RepeatIndex::KeyHash(const MergedRecord &m) const
{
    const auto key = Key(m);
    return Mix(key[0], m_textHash[key[1]], m_textHash[key[2]], m_textHash[key[3]]);
}

std::optional<RepeatIndex::Earlier> RepeatIndex::Find(const DefectRecord &record, const QString &skipFile,
                                                      std::optional<Day> actDate) const
{
    // The texts are hashed and compared as Bounded returns them, not as the caller passed them.
    const DefectRecord r = Bounded(record);
    const QString &other = r.Kind != 0 ? r.Section : r.Detail;
    // This repeats KeyHash's arithmetic on strings: qHash truncated to 32 bits, fed to Mix in the
    // same argument order.
    const std::uint64_t hash = Mix(r.Kind, std::uint32_t(qHash(r.Place, 0)), std::uint32_t(qHash(r.Station, 0)),
                                   std::uint32_t(qHash(other, 0)));
    // Compares hashes only, so the range holds every class whose key hash equals this one.
    const auto range = std::equal_range(m_byHash.begin(), m_byHash.end(), std::make_pair(hash, std::uint32_t(0)),
                                        [](const auto &a, const auto &b) { return a.first < b.first; });
    for (auto it = range.first; it != range.second; ++it) {
        const std::uint32_t c = it->second;
        // Classes that merely share the hash are skipped by checking the class's head with
        // Repeats.
        if (!Repeats(m_scan.Records.At(m_members[m_starts[c]]), r))
            continue;
        std::optional<Earlier> found;
        for (std::uint32_t k = m_starts[c]; k < m_starts[c + 1]; ++k) {
            const ScannedAct &act = m_scan.ActOf(m_members[k]);
            if (!skipFile.isEmpty() && act.File == skipFile)
                continue;
            // With a valid date given, acts whose own date is missing, unreadable or not earlier
            // are left out.
            if (actDate && IsValidDay(*actDate) && !EarlierAct(act, *actDate))
                continue;
            // File and Date come from the first member, in list order, that passes both filters;
            // Times counts every member that passes.
            if (!found)
                found = Earlier{act.File, act.Header.Texts[HeaderField::Date], 0};
            ++found->Times;
        }
        // Returns at the first class that matches even if no member passed the filters, giving
        // nullopt. No other class can match, since classes have distinct keys.
        return found;
    }
    return std::nullopt;
}

QString RepeatToolTip(const RepeatIndex::Earlier &earlier)
{
    // The file is shown without directory or last suffix; the total is added only when more than
    // one stored record is repeated.
    QString tip = QStringLiteral("Повтор: такое же замечание уже записано в акте «%1» от %2")
                      .arg(QFileInfo(earlier.File).completeBaseName(), earlier.Date);
    if (earlier.Times > 1)
        tip += QStringLiteral(" (всего в сохранённых актах: %1)").arg(earlier.Times);
    return tip;
}

} // namespace kv
