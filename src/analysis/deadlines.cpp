/*
 * Turns a folder scan into per-responsible lists of open defects that are overdue, due today or
 * due soon, and keeps the "soon" horizon in a small settings file of its own. BuildDueOverview
 * walks each act's slice of the merged list and sorts every open record into one of the three
 * bands against today and a horizon from AddWorkingDays. It files the record under a group, found
 * first by a cached key and then by the responsible's text. DueWorkingDays and SetDueWorkingDays
 * read and write the same key line, so a value written is the value read back.
 */
#include "deadlines.h"

#include "model/storage.h"
#include "texts/rowtexts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <cstdint>
#include <unordered_map>

namespace kv {

// A day is working exactly when NextWorkingDay returns it unchanged.
bool IsWorkingDay(Day day) { return NextWorkingDay(day) == day; }

// Moves one calendar day at a time and counts only the days IsWorkingDay accepts, so `from` itself
// never counts; a count of zero or less leaves the loop unentered and returns `from`.
Day AddWorkingDays(Day from, int count)
{
    Day day = from;
    for (int left = count; left > 0;) {
        day += 1;
        if (IsWorkingDay(day))
            --left;
    }
    return day;
}

DueOverview BuildDueOverview(const ScanResult &scan, Day today, int workingDays)
{
    DueOverview out;
    out.Today = today;
    out.WorkingDays = workingDays;
    out.Horizon = AddWorkingDays(today, workingDays);
    // The responsible's text is built once per distinct (index, name,
    // section): a folder has a handful, and most records are not due at all.
    struct Key {
        // The responsible index in the high 32 bits and the name's TextId in the low 32, so one
        // comparison covers both.
        std::uint64_t IndexAndName;
        // Nonzero only for records whose index is SectionMasterIndex; for any other index, records
        // with equal index and name share a key whatever their section.
        std::uint32_t Section;
        bool operator==(const Key &) const = default;
    };
    struct KeyHash {
        // Folds the two fields into one 64-bit value before hashing; equality still compares both
        // fields, so a fold collision only costs a probe.
        std::size_t operator()(const Key &k) const { return std::hash<std::uint64_t>()(k.IndexAndName * 31 + k.Section); }
    };
    std::unordered_map<Key, std::size_t, KeyHash> groupOf;
    QHash<QString, std::size_t> byName;
    const MergedList &list = scan.Records;
    // A one-entry cache of the previous record's key and group; SIZE_MAX marks "no group yet", so
    // the all-zero starting key is never taken as a hit.
    Key lastKey{0, 0};
    std::size_t lastGroup = SIZE_MAX;
    for (std::uint32_t a = 0; a < scan.Acts.size(); ++a) {
        const ScannedAct &act = scan.Acts[a];
        for (std::uint32_t i = act.First; i < act.First + act.Count; ++i) {
            const MergedRecord &m = list[i];
            // A record with a done date is finished and never due, whatever its due date.
            if (m.DoneDate != 0)
                continue;
            DueWhen when;
            // With today 100 and a horizon of 103: due 99 is Overdue, due 100 is Today, due 103 is
            // Soon and due 104 is skipped; a due date of 0 is always Overdue.
            if (today > m.DueDate)
                when = DueWhen::Overdue;
            else if (m.DueDate == today)
                when = DueWhen::Today;
            else if (m.DueDate <= out.Horizon)
                when = DueWhen::Soon;
            else
                continue;
            // This is the same key layout as the Key struct above: index shifted into the high
            // word, name id in the low word, section only for the section master.
            const Key key{(std::uint64_t(m.ResponsibleIndex) << 32) | m.ResponsibleName,
                          m.ResponsibleIndex == SectionMasterIndex ? m.Section : 0};
            // Neighbouring records mostly share their responsible.
            if (lastGroup != SIZE_MAX && key == lastKey) {
                DueGroup &g = out.Groups[lastGroup];
                (when == DueWhen::Overdue ? g.Overdue : when == DueWhen::Today ? g.Today : g.Soon) += 1;
                g.Entries.push_back(DueEntry{when, m.DueDate, i, a});
                continue;
            }
            // Cache miss: look the key up in the map, and only for a new key build the
            // responsible's text.
            auto found = groupOf.find(key);
            if (found == groupOf.end()) {
                // Different records may read as the same responsible.
                const QString name = ResponsibleText(list.At(i));
                auto named = byName.find(name);
                if (named == byName.end()) {
                    // byName gives each distinct text one group, so two keys that read as the same
                    // responsible add to the same group and no two groups share a name.
                    named = byName.insert(name, out.Groups.size());
                    out.Groups.push_back(DueGroup{name, 0, 0, 0, {}});
                }
                found = groupOf.emplace(key, named.value()).first;
            }
            lastKey = key;
            lastGroup = found->second;
            DueGroup &g = out.Groups[found->second];
            (when == DueWhen::Overdue ? g.Overdue : when == DueWhen::Today ? g.Today : g.Soon) += 1;
            g.Entries.push_back(DueEntry{when, m.DueDate, i, a});
        }
    }
    // Stable, so entries equal in band and due date keep the order they were pushed in: act order,
    // then record order within the act.
    for (DueGroup &g : out.Groups)
        std::stable_sort(g.Entries.begin(), g.Entries.end(), [](const DueEntry &x, const DueEntry &y) {
            // DueWhen's declared order puts Overdue first, then Today, then Soon.
            if (x.When != y.When)
                return x.When < y.When;
            return x.Due < y.Due;
        });
    // Group names are distinct (see byName above), so this unstable sort still gives one fixed
    // order.
    std::sort(out.Groups.begin(), out.Groups.end(),
              [](const DueGroup &x, const DueGroup &y) { return x.Responsible.localeAwareCompare(y.Responsible) < 0; });
    return out;
}

QString DueSettingsPath() { return QFileInfo(SettingsPath()).dir().filePath(QStringLiteral("Сроки.ini")); }

namespace {
const char kKey[] = "РабочихДней=";
}

int DueWorkingDays()
{
    QFile file(DueSettingsPath());
    // A file that cannot be opened, or one larger than 4 KiB, is not read at all and gives the
    // default.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 4096)
        return DefaultDueWorkingDays;
    const QByteArray key(kKey);
    // Each line is trimmed and matched by its raw bytes against kKey, the same bytes
    // SetDueWorkingDays writes. The first line holding a valid value wins, and lines with other
    // content, such as the section header, are passed over.
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (!trimmed.startsWith(key))
            continue;
        bool ok = false;
        const int days = trimmed.mid(key.size()).toInt(&ok);
        // A value out of range or not a number does not end the search: "РабочихДней=0" is skipped
        // and a later valid line can still count.
        if (ok && days >= 1 && days <= 30)
            return days;
    }
    return DefaultDueWorkingDays;
}

Result SetDueWorkingDays(int days)
{
    const QString path = DueSettingsPath();
    // Creates the settings directory if needed, so the write does not fail on a first run.
    QDir().mkpath(QFileInfo(path).path());
    // Writes the whole file afresh, section header and one key line, with the value clamped: 45 is
    // stored as 30 and 0 as 1.
    const QByteArray bytes = QByteArray("[Сроки]\n") + kKey + QByteArray::number(std::clamp(days, 1, 30)) + '\n';
    return WriteFileAtomically(path, bytes, Operation::WriteSettings);
}

} // namespace kv
