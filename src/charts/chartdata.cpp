/*
 * Builds each chart's bars, lines and categories from a scan's merged record list, or from one
 * act's defects, keeping the record indices behind every bar. Selection applies a chart's filter:
 * acts inspected within the period, and records of the given station and section. Each builder
 * starts from Begin, adds sets made by MakeSet while ForEach walks the selected records, and then
 * orders and trims its categories with KeepCategories. The Months chart's set of records open at
 * each month's end stores no records, so RecordsOf rebuilds that list from the chart's stored
 * Filter and CategoryEnds.
 */
#include "chartdata.h"

#include "texts/catalogue.h"
#include "texts/rowtexts.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <numeric>
#include <unordered_map>

namespace kv::charts {

namespace {

// Marks an act or day with no usable date; it is smaller than any real month, so std::max over the
// months found passes it over.
constexpr std::int64_t kNoMonth = std::numeric_limits<std::int64_t>::min();

// Months counted from year 0, so that consecutive months differ by one.
std::int64_t MonthOf(Day day)
{
    // NaN and day 0 both mean no date, the same test ActChart makes on its inspection day.
    if (std::isnan(day) || day == 0)
        return kNoMonth;
    const QDate date = DateFromDay(day);
    if (!date.isValid())
        return kNoMonth;
    // Example: March 2024 gives 2024 * 12 + 3 - 1 = 24290, and April 2024 gives 24291.
    return std::int64_t(date.year()) * 12 + date.month() - 1;
}

// Inverse of MonthOf: 24290 / 12 = 2024 and 24290 % 12 = 2, so the result is 1 March 2024.
QDate FirstDayOf(std::int64_t month) { return QDate(int(month / 12), int(month % 12) + 1, 1); }

// The limit a done record is in time by: its due date, or without one the
// day after the inspection (the dispatcher's counts' rule).
bool DoneInTime(const MergedRecord &m, Day inspection) { return m.DoneDate <= (m.DueDate != 0 ? m.DueDate : inspection + 1); }

// Which of the scan's records a chart counts.
class Selection {
public:
    // A missing end becomes plus or minus infinity, so that end of the comparison in ActIn always
    // passes. m_period records whether any end was given, because an undated act (NaN) passes only
    // when no period is set.
    Selection(const ScanResult &scan, const ChartFilter &filter)
        : m_scan(scan), m_from(filter.From ? DayFromDate(*filter.From) : -std::numeric_limits<Day>::infinity()),
          m_to(filter.To ? DayFromDate(*filter.To) : std::numeric_limits<Day>::infinity()),
          m_period(filter.From || filter.To)
    {
        // Texts are turned into ids once, so ForEach compares integers per record instead of
        // strings.
        m_station = TextIdOf(filter.Station);
        m_section = TextIdOf(filter.Section);
    }

    // f(record index, record, act) for every record counted, in list order.
    template <class F>
    void ForEach(F f) const
    {
        const MergedList &list = m_scan.Records;
        for (const ScannedAct &act : m_scan.Acts) {
            // An act with no records is skipped before its date is tested.
            if (act.Count == 0 || !ActIn(act))
                continue;
            // Each act owns the run of merged-list indices [First, First + Count), so `i` is the
            // record's index in scan.Records. That index is what the Records lists and RecordsOf
            // hand back.
            for (std::uint32_t i = act.First; i < act.First + act.Count; ++i) {
                const MergedRecord &m = list[i];
                // A nullopt filter passes every record. A filter text that no record holds has an
                // id past the table, which no record's field equals, so nothing passes.
                if ((m_station && m.Station != *m_station) || (m_section && m.Section != *m_section))
                    continue;
                f(i, m, act);
            }
        }
    }

    bool ActIn(const ScannedAct &act) const
    {
        if (!m_period)
            return true;
        // An act without a date belongs to no period; NaN compares false.
        return act.Inspection >= m_from && act.Inspection <= m_to;
    }

private:
    // The text's number in the list; a text no record holds matches nothing
    // (its number is past the table). No text: every record.
    std::optional<TextId> TextIdOf(const QString &text) const
    {
        if (text.isEmpty())
            return std::nullopt;
        const MergedList &list = m_scan.Records;
        // Linear search through the text table, done twice per Selection (station and section) and
        // never per record.
        for (std::size_t id = 0; id < list.TextCount(); ++id)
            if (list.Text(TextId(id)) == text)
                return TextId(id);
        return TextId(list.TextCount());
    }

    // Kept by reference, so a Selection must not outlive the scan it was built on.
    const ScanResult &m_scan;
    Day m_from, m_to;
    bool m_period;
    std::optional<TextId> m_station, m_section;
};

QString SubtitleOf(const ChartFilter &filter)
{
    QStringList parts;
    // The period part comes first, then the station, then the section, joined with commas. With no
    // filter at all, a fixed text for all acts is used.
    if (filter.From && filter.To)
        parts << QStringLiteral("с %1 по %2").arg(FormatDate(*filter.From), FormatDate(*filter.To));
    else if (filter.From)
        parts << QStringLiteral("с %1").arg(FormatDate(*filter.From));
    else if (filter.To)
        parts << QStringLiteral("по %1").arg(FormatDate(*filter.To));
    if (!filter.Station.isEmpty())
        parts << QStringLiteral("станция %1").arg(filter.Station);
    if (!filter.Section.isEmpty())
        parts << QStringLiteral("участок %1").arg(filter.Section);
    return parts.isEmpty() ? QStringLiteral("Все акты") : QStringLiteral("Акты: ") + parts.join(QStringLiteral(", "));
}

// The head shared by every chart. The filter is kept in the chart so that RecordsOf can rebuild
// the same Selection later.
ChartData Begin(ChartKind kind, const ChartFilter &filter)
{
    ChartData c;
    c.Kind = kind;
    c.Title = ChartTitle(kind);
    c.Subtitle = SubtitleOf(filter);
    c.Filter = filter;
    return c;
}

// Builders that grow their categories as they meet them pass 0 here and push one value and one
// record list per new category. Passing withRecords = false leaves Records empty, which RecordsOf
// reads as "compute when asked".
BarSet MakeSet(SeriesRole role, const QString &name, std::size_t categories, bool withRecords = true)
{
    BarSet set;
    set.Role = role;
    set.Name = name;
    set.Values.assign(categories, 0);
    if (withRecords)
        set.Records.resize(categories);
    return set;
}

// A long defect phrase cut for an axis: the chart must keep room for its bars.
QString AxisLabel(QString text)
{
    // Whitespace is collapsed and trailing full stops are dropped before the length is measured.
    text = text.simplified();
    while (text.endsWith(u'.'))
        text.chop(1);
    constexpr qsizetype kLongest = 48;
    // Example: a 60-character phrase keeps its first 47 characters, trimmed, plus an ellipsis, so
    // it is at most 48 characters long.
    if (text.size() > kLongest)
        text = text.left(kLongest - 1).trimmed() + QChar(0x2026);
    return text;
}

// Keeps the categories in `order` (at most `count`), each set's values and
// records following.
void KeepCategories(ChartData &c, const std::vector<std::size_t> &order, std::size_t count)
{
    // The names, every set's values and its records are cut the same way, so category k means the
    // same thing in all of them.
    const std::size_t kept = std::min(count, order.size());
    QStringList categories;
    for (std::size_t k = 0; k < kept; ++k)
        categories << c.Categories[qsizetype(order[k])];
    c.Categories = categories;
    for (BarSet &set : c.Bars) {
        std::vector<double> values;
        std::vector<std::vector<std::uint32_t>> records;
        for (std::size_t k = 0; k < kept; ++k) {
            values.push_back(set.Values[order[k]]);
            // A set made without records stays without them, so RecordsOf still knows to compute
            // its lists.
            if (!set.Records.empty())
                records.push_back(std::move(set.Records[order[k]]));
        }
        set.Values = std::move(values);
        set.Records = std::move(records);
    }
}

// Categories by the first set's value, largest first; ties keep their order.
std::vector<std::size_t> ByFirstSet(const ChartData &c)
{
    std::vector<std::size_t> order(std::size_t(c.Categories.size()));
    std::iota(order.begin(), order.end(), std::size_t(0));
    // Requires at least one bar set; the callers assign c.Bars just before calling.
    const std::vector<double> &v = c.Bars.front().Values;
    // A stable sort with > keeps equal values in category order. Example: values {3, 5, 3} give
    // the order {1, 0, 2}.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return v[a] > v[b]; });
    return order;
}

// The number of categories the Kinds and Places charts keep.
constexpr std::size_t kTop = 10;

// The categories of a chart of who is late (responsibles, divisions): the
// most by the first set first, ties broken by the next sets, and by name at
// last, so that the folder and the archive, which meet the names in another
// order, agree.
std::vector<std::size_t> MostOverdueFirst(const QStringList &categories, std::initializer_list<const BarSet *> sets)
{
    std::vector<std::size_t> order(std::size_t(categories.size()));
    std::iota(order.begin(), order.end(), std::size_t(0));
    // Sets are compared in the order given, and names decide only when every set is equal.
    // Example: overdue 2 against 2, then open 5 against 3, puts the one with 5 first.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        for (const BarSet *set : sets)
            if (set->Values[a] != set->Values[b])
                return set->Values[a] > set->Values[b];
        return categories[qsizetype(a)] < categories[qsizetype(b)];
    });
    return order;
}

} // namespace

// Each word maps back to its kind through ChartOfWord. The empty result after the switch covers a
// value outside the enum.
QString ChartWord(ChartKind kind)
{
    switch (kind) {
    case ChartKind::Months: return QStringLiteral("months");
    case ChartKind::Responsibles: return QStringLiteral("responsibles");
    case ChartKind::Kinds: return QStringLiteral("kinds");
    case ChartKind::Places: return QStringLiteral("places");
    case ChartKind::Act: return QStringLiteral("act");
    case ChartKind::Divisions: return QStringLiteral("divisions");
    }
    return {};
}

std::optional<ChartKind> ChartOfWord(QStringView word)
{
    // Exact, case-sensitive match against each kind's word; an unknown word gives nullopt.
    for (ChartKind kind : {ChartKind::Months, ChartKind::Responsibles, ChartKind::Kinds, ChartKind::Places,
                           ChartKind::Act, ChartKind::Divisions})
        if (word == ChartWord(kind))
            return kind;
    return std::nullopt;
}

QString ChartTitle(ChartKind kind)
{
    switch (kind) {
    case ChartKind::Months: return QStringLiteral("Недостатки по месяцам");
    case ChartKind::Responsibles: return QStringLiteral("Недостатки по ответственным");
    case ChartKind::Kinds: return QStringLiteral("Десять недостатков, выявляемых чаще всего");
    case ChartKind::Places: return QStringLiteral("Десять мест с наибольшим числом повторений");
    case ChartKind::Act: return QStringLiteral("Недостатки акта до устранения");
    case ChartKind::Divisions: return QStringLiteral("Недостатки по подразделениям");
    }
    return {};
}

QString ChartQuestion(ChartKind kind)
{
    switch (kind) {
    case ChartKind::Months: return QStringLiteral("Успеваем устранять недостатки или отстаём?");
    case ChartKind::Responsibles: return QStringLiteral("Кто больше всех опаздывает?");
    case ChartKind::Kinds: return QStringLiteral("Какие недостатки встречаются чаще всего?");
    case ChartKind::Places: return QStringLiteral("Где недостатки возвращаются снова и снова?");
    case ChartKind::Act: return QStringLiteral("Как устранялись недостатки этого акта?");
    case ChartKind::Divisions: return QStringLiteral("Где на дороге больше всего просроченного?");
    }
    return {};
}

namespace {
// The names a field of the records holds, each once, in the order a list shows them.
template <class Field>
QStringList NamesOf(const ScanResult &scan, Field field)
{
    // Indexed by TextId, so `field` must return an id below TextCount.
    std::vector<bool> seen(scan.Records.TextCount());
    for (const MergedRecord &m : scan.Records.Records())
        seen[field(m)] = true;
    QStringList names;
    for (std::size_t id = 0; id < seen.size(); ++id)
        if (seen[id] && !scan.Records.Text(TextId(id)).isEmpty())
            names << scan.Records.Text(TextId(id));
    names.sort(Qt::CaseInsensitive);
    return names;
}
} // namespace

QStringList StationsOf(const ScanResult &scan)
{
    return NamesOf(scan, [](const MergedRecord &m) { return m.Station; });
}

QStringList SectionsOf(const ScanResult &scan)
{
    return NamesOf(scan, [](const MergedRecord &m) { return m.Section; });
}

// A Months chart with any categories always has points on its overdue line. Such a chart is
// therefore empty only when no dated record was selected.
bool ChartData::empty() const
{
    for (const BarSet &set : Bars)
        for (double v : set.Values)
            if (v != 0)
                return false;
    for (const Line &line : Lines)
        if (!line.Points.empty())
            return false;
    return true;
}

ChartData MonthsChart(const ScanResult &scan, Day today, const ChartFilter &filter)
{
    ChartData c = Begin(ChartKind::Months, filter);
    const Selection selection(scan, filter);
    // The months run from the first inspection counted to today's (or the
    // period's end), and on to the last inspection if any lies beyond.
    std::int64_t first = std::numeric_limits<std::int64_t>::max(), lastFound = kNoMonth;
    // Each act's month is computed once, not once per record.
    std::vector<std::int64_t> actMonth(scan.Acts.size(), kNoMonth);
    for (std::size_t a = 0; a < scan.Acts.size(); ++a)
        actMonth[a] = MonthOf(scan.Acts[a].Inspection);
    // ForEach passes references into scan.Acts, so the address difference is the act's index
    // there.
    const auto indexOf = [&](const ScannedAct &act) { return std::size_t(&act - scan.Acts.data()); };
    // The first pass only finds the range of months.
    selection.ForEach([&](std::uint32_t, const MergedRecord &, const ScannedAct &act) {
        const std::int64_t month = actMonth[indexOf(act)];
        if (month == kNoMonth)
            return;
        first = std::min(first, month);
        lastFound = std::max(lastFound, month);
    });
    // When no selected record has a dated act, the chart keeps no categories, bars or lines.
    if (lastFound == kNoMonth)
        return c;
    const std::int64_t todayMonth = MonthOf(today);
    std::int64_t last = todayMonth;
    // Example: records in 01.2024 to 03.2024, today in 06.2024 and To in 04.2024 give last =
    // min(06, 04) = 04, then max(04, 03) = 04, so the categories are 01 to 04.
    if (filter.To)
        last = std::min(last, MonthOf(DayFromDate(*filter.To)));
    last = std::max(last, lastFound);
    // At least 1, since first <= lastFound <= last.
    const auto count = std::size_t(last - first + 1);
    for (std::int64_t m = first; m <= last; ++m) {
        const QDate start = FirstDayOf(m);
        c.Categories << start.toString(QStringLiteral("MM.yyyy"));
        const Day end = DayFromDate(start.addMonths(1).addDays(-1));
        // The current month is counted on today, not on its last day. CategoryEnds ascend, which
        // the binary searches below require.
        c.CategoryEnds.push_back(m == todayMonth ? std::min(end, today) : end);
    }
    BarSet found = MakeSet(SeriesRole::Found, QStringLiteral("Выявлено"), count);
    BarSet inTime = MakeSet(SeriesRole::InTime, QStringLiteral("Устранено в срок"), count);
    BarSet late = MakeSet(SeriesRole::Late, QStringLiteral("Устранено не в срок"), count);
    // This set has no records because a record counts in every month it stays open; RecordsOf
    // finds those records when asked.
    BarSet open = MakeSet(SeriesRole::Open, QStringLiteral("Не устранено на конец месяца"), count, false);
    // A record is open over a run of months: counted by the run's ends.
    std::vector<std::int64_t> openRuns(count + 1), overdueRuns(count + 1);
    const std::vector<Day> &ends = c.CategoryEnds;
    selection.ForEach([&](std::uint32_t i, const MergedRecord &m, const ScannedAct &act) {
        const std::int64_t month = actMonth[indexOf(act)];
        if (month == kNoMonth)
            return;
        const auto at = std::size_t(month - first);
        found.Values[at] += 1;
        found.Records[at].push_back(i);
        if (m.DoneDate != 0) {
            // A done date before the first month shown is booked in the first month. A done date
            // after the last month is not booked as done at all.
            const std::int64_t doneMonth = std::max(MonthOf(m.DoneDate), first);
            if (doneMonth != kNoMonth && doneMonth <= last) {
                BarSet &into = DoneInTime(m, act.Inspection) ? inTime : late;
                into.Values[std::size_t(doneMonth - first)] += 1;
                into.Records[std::size_t(doneMonth - first)].push_back(i);
            }
        }
        // Open at a month's end: found by then and not done by then.
        std::size_t from = at;
        // Only in the current month can the inspection fall after the counting day (an inspection
        // later than today); the record then counts as open from the next month on.
        if (act.Inspection > ends[from])
            ++from;
        // The first month whose counting day is on or after the done date. Example: with ends
        // {31.01, 29.02, 31.03}, a record done 15.02 gives to = 1, so it is open only at January's
        // end. One done on 31.01 gives to = 0, so it is not open at January's end.
        const std::size_t to = m.DoneDate != 0
                                   ? std::size_t(std::lower_bound(ends.begin(), ends.end(), m.DoneDate) - ends.begin())
                                   : count; // one past the last month open
        // A record done before the end of the month it was found in adds nothing to the runs.
        if (from >= to)
            return;
        ++openRuns[from];
        --openRuns[to];
        // Overdue from the first month whose end is past the due date.
        const std::size_t overdueFrom =
            std::max(from, m.DueDate == 0 ? std::size_t(0)
                                          : std::size_t(std::upper_bound(ends.begin(), ends.end(), m.DueDate) -
                                                        ends.begin()));
        if (overdueFrom < to) {
            ++overdueRuns[overdueFrom];
            --overdueRuns[to];
        }
    });
    Line overdue;
    overdue.Role = SeriesRole::Overdue;
    overdue.Name = QStringLiteral("С истёкшим сроком");
    std::int64_t openNow = 0, overdueNow = 0;
    for (std::size_t k = 0; k < count; ++k) {
        openNow += openRuns[k];
        overdueNow += overdueRuns[k];
        open.Values[k] = double(openNow);
        overdue.Points.push_back({double(k), double(overdueNow)});
    }
    // RecordsOf's `set` indexes this order, so the open set is set 3.
    c.Bars = {std::move(found), std::move(inTime), std::move(late), std::move(open)};
    c.Lines = {std::move(overdue)};
    c.Stacked = true;
    return c;
}

ChartData ResponsiblesChart(const ScanResult &scan, Day today, const ChartFilter &filter)
{
    ChartData c = Begin(ChartKind::Responsibles, filter);
    // Categories start empty and grow as responsibles are met.
    BarSet open = MakeSet(SeriesRole::Open, QStringLiteral("Не устранено"), 0);
    BarSet overdue = MakeSet(SeriesRole::Overdue, QStringLiteral("С истёкшим сроком"), 0);
    BarSet late = MakeSet(SeriesRole::Late, QStringLiteral("Устранено не в срок"), 0);
    // The responsible's text is made once per kind of record, not per record.
    std::unordered_map<std::uint64_t, std::size_t> byKey;
    QHash<QString, std::size_t> byName;
    const MergedList &list = scan.Records;
    Selection(scan, filter).ForEach([&](std::uint32_t i, const MergedRecord &m, const ScannedAct &act) {
        // The key stands for what the responsible's text is made from: the index, plus the name's
        // text id when the responsible has a name, or the record's section for SectionMasterIndex.
        const std::uint64_t key = std::uint64_t(m.ResponsibleIndex) << 56 ^
                                  (ResponsibleHasName(m.ResponsibleIndex) ? std::uint64_t(m.ResponsibleName)
                                   : m.ResponsibleIndex == SectionMasterIndex ? std::uint64_t(m.Section)
                                                                              : 0);
        auto known = byKey.find(key);
        if (known == byKey.end()) {
            // The text is made only for the first record of each key. Different keys that give the
            // same text share one category through byName.
            const QString name = ResponsibleText(list.At(i));
            auto named = byName.constFind(name);
            std::size_t at = 0;
            if (named != byName.cend()) {
                at = *named;
            } else {
                at = std::size_t(c.Categories.size());
                byName.insert(name, at);
                c.Categories << name;
                for (BarSet *set : {&open, &overdue, &late}) {
                    set->Values.push_back(0);
                    set->Records.emplace_back();
                }
            }
            known = byKey.emplace(key, at).first;
        }
        const std::size_t at = known->second;
        // An open record is counted, and also counted as overdue when today is past its due date.
        // A record done in time counts in no set.
        if (m.DoneDate == 0) {
            open.Values[at] += 1;
            open.Records[at].push_back(i);
            if (today > m.DueDate) {
                overdue.Values[at] += 1;
                overdue.Records[at].push_back(i);
            }
        } else if (!DoneInTime(m, act.Inspection)) {
            late.Values[at] += 1;
            late.Records[at].push_back(i);
        }
    });
    // The order is worked out from the local sets before they are moved into c.Bars. Every
    // category is kept, sorted by overdue, then open, then done late, then name.
    const std::vector<std::size_t> order = MostOverdueFirst(c.Categories, {&overdue, &open, &late});
    c.Bars = {std::move(open), std::move(overdue), std::move(late)};
    KeepCategories(c, order, order.size());
    c.Horizontal = true;
    return c;
}

ChartData KindsChart(const ScanResult &scan, Day, const ChartFilter &filter)
{
    ChartData c = Begin(ChartKind::Kinds, filter);
    // One category per kind code from 0 to 255, indexed directly by m.Kind.
    BarSet found = MakeSet(SeriesRole::Found, QStringLiteral("Выявлено"), 256);
    Selection(scan, filter).ForEach([&](std::uint32_t i, const MergedRecord &m, const ScannedAct &) {
        found.Values[m.Kind] += 1;
        found.Records[m.Kind].push_back(i);
    });
    for (int kind = 0; kind < 256; ++kind) {
        const QString phrase = Phrase(kind);
        // Kind 0 is free text. A code with no phrase is labelled with its number.
        c.Categories << (kind == 0             ? QStringLiteral("Свой текст")
                         : !phrase.isEmpty()   ? AxisLabel(phrase)
                                               : QStringLiteral("Неизвестный недостаток (код %1)").arg(kind));
    }
    c.Bars = {std::move(found)};
    std::vector<std::size_t> order = ByFirstSet(c);
    // After the descending sort, the zero categories form the tail; erasing them drops every kind
    // not found before the top ten are kept.
    const auto none = std::find_if(order.begin(), order.end(), [&](std::size_t k) { return c.Bars[0].Values[k] == 0; });
    order.erase(none, order.end());
    KeepCategories(c, order, kTop);
    c.Horizontal = true;
    return c;
}

ChartData PlacesChart(const ScanResult &scan, Day, const ChartFilter &filter)
{
    ChartData c = Begin(ChartKind::Places, filter);
    BarSet repeats = MakeSet(SeriesRole::Found, QStringLiteral("Повторений"), 0);
    const MergedList &list = scan.Records;
    // The repetition search's rule (FindRepeats), counted in one pass: a
    // record repeats the first one counted with the same kind, place,
    // station and section (a free-text one: the same text, any section).
    // Equal texts have equal numbers, so the key is numbers only, kept in a
    // table of open addressing: the search's groups and their order are not
    // needed here, and over a million records it costs a fraction of them.
    // Each slot holds a record (its index + 1) and its key's hash: a small
    // table, mostly in cache; the key itself is read from the record.
    std::size_t capacity = 1024;
    // The capacity is a power of two, at least 1024 and at least 1.5 times the list size. The mask
    // `capacity - 1` then works as a modulo, and the table is never more than two-thirds full, so
    // probing always reaches an empty slot.
    while (capacity < list.size() + list.size() / 2)
        capacity *= 2;
    // A slot stores index + 1, so 0 marks an empty slot.
    std::vector<std::uint32_t> heads(capacity), hashes(capacity);
    // For free text (kind 0), the detail text is compared instead of the section.
    const auto same = [](const MergedRecord &a, const MergedRecord &b) {
        return a.Kind == b.Kind && a.Place == b.Place && a.Station == b.Station &&
               (a.Kind == 0 ? a.Detail == b.Detail : a.Section == b.Section);
    };
    std::unordered_map<std::uint64_t, std::size_t> byPlace;
    Selection(scan, filter).ForEach([&](std::uint32_t i, const MergedRecord &m, const ScannedAct &) {
        // Mixes exactly the fields `same` compares, so equal records hash alike.
        std::uint64_t h = (std::uint64_t(m.Place) << 32 | m.Station) * 0x9E3779B97F4A7C15ull ^
                          (std::uint64_t(m.Kind) << 32 | (m.Kind == 0 ? m.Detail : m.Section)) * 0xBF58476D1CE4E5B9ull;
        h ^= h >> 29;
        // The high half is kept as a quick check before `same` is called; the low bits choose the
        // slot.
        const auto hash = std::uint32_t(h >> 32);
        std::size_t at = std::size_t(h) & (capacity - 1);
        // Linear probing: the search steps to the next slot until it finds the same record or an
        // empty slot.
        while (heads[at] != 0 && (hashes[at] != hash || !same(list[heads[at] - 1], m)))
            at = (at + 1) & (capacity - 1);
        if (heads[at] == 0) { // the first found is no repetition
            heads[at] = i + 1;
            hashes[at] = hash;
            return;
        }
        // A bar is a station and place, not the full key, so repeats of different kinds at one
        // place add to one bar. The records listed are the repeats only, never the first record
        // found.
        const std::uint64_t placeKey = std::uint64_t(m.Station) << 32 | m.Place;
        auto place = byPlace.find(placeKey);
        if (place == byPlace.end()) {
            const QString station = list.Text(m.Station), text = list.Text(m.Place);
            // The label is "station, place", or the place alone when the station is empty.
            c.Categories << AxisLabel(station.isEmpty() ? text : station + QStringLiteral(", ") + text);
            repeats.Values.push_back(0);
            repeats.Records.emplace_back();
            place = byPlace.emplace(placeKey, repeats.Values.size() - 1).first;
        }
        repeats.Values[place->second] += 1;
        repeats.Records[place->second].push_back(i);
    });
    c.Bars = {std::move(repeats)};
    // The ten places with the most repeats; ties keep the order in which places were first met.
    KeepCategories(c, ByFirstSet(c), kTop);
    c.Horizontal = true;
    return c;
}

ChartData FolderChart(ChartKind kind, const ScanResult &scan, Day today, const ChartFilter &filter)
{
    switch (kind) {
    case ChartKind::Months: return MonthsChart(scan, today, filter);
    case ChartKind::Responsibles: return ResponsiblesChart(scan, today, filter);
    case ChartKind::Kinds: return KindsChart(scan, today, filter);
    case ChartKind::Places: return PlacesChart(scan, today, filter);
    // These charts need other input, so they get only the head (title, subtitle, filter) with no
    // data.
    case ChartKind::Act:
    case ChartKind::Divisions: break;
    }
    return Begin(kind, filter);
}

ChartData DivisionsChart(const std::vector<DivisionCount> &divisions, Day today)
{
    // A chart with no filter, whose subtitle names the counting day instead.
    ChartData c = Begin(ChartKind::Divisions, {});
    c.Subtitle = QStringLiteral("Открытые замечания папок актов на %1").arg(FormatDate(today));
    // No records are kept here, and the kind is not Months, so RecordsOf gives an empty list for
    // these bars.
    BarSet open = MakeSet(SeriesRole::Open, QStringLiteral("Не устранено"), 0, false);
    BarSet overdue = MakeSet(SeriesRole::Overdue, QStringLiteral("С истёкшим сроком"), 0, false);
    for (const DivisionCount &d : divisions) {
        c.Categories << d.Division;
        open.Values.push_back(d.Open);
        overdue.Values.push_back(d.Overdue);
    }
    const std::vector<std::size_t> order = MostOverdueFirst(c.Categories, {&overdue, &open});
    c.Bars = {std::move(open), std::move(overdue)};
    KeepCategories(c, order, order.size());
    c.Horizontal = true;
    return c;
}

ChartData ActChart(const DefectList &defects, Day inspection, Day today, const QString &actName)
{
    ChartData c = Begin(ChartKind::Act, {});
    c.Subtitle = actName;
    c.DaysAcross = true;
    // No defects or no inspection date gives a chart with its head and no lines.
    if (defects.empty() || std::isnan(inspection) || inspection == 0)
        return c;
    // To the day the last defect was done, or today while any is open.
    Day end = inspection;
    bool anyOpen = false;
    for (const DefectRecord &r : defects) {
        if (r.DoneDate == 0)
            anyOpen = true;
        else
            end = std::max(end, r.DoneDate);
    }
    if (anyOpen)
        end = std::max(end, today);
    Line open, overdue;
    open.Role = SeriesRole::Open;
    open.Name = QStringLiteral("Не устранено");
    overdue.Role = SeriesRole::Overdue;
    overdue.Name = QStringLiteral("С истёкшим сроком");
    // One point per day, inspection to end inclusive, each counting over all defects. Example:
    // inspection on day 100 and one defect due 102, done 104, give open 1 on days 100 to 103 and 0
    // on day 104; it is overdue on day 103 only. The points have X from 0 to 4.
    for (Day day = inspection; day <= end; day += 1) {
        double openCount = 0, overdueCount = 0;
        for (const DefectRecord &r : defects) {
            // A defect done on a given day is not open that day, the same rule as the Months
            // chart's lower_bound.
            if (r.DoneDate != 0 && r.DoneDate <= day)
                continue;
            openCount += 1;
            if (day > r.DueDate)
                overdueCount += 1;
        }
        open.Points.push_back({day - inspection, openCount});
        overdue.Points.push_back({day - inspection, overdueCount});
    }
    c.Lines = {std::move(open), std::move(overdue)};
    return c;
}

std::vector<std::uint32_t> RecordsOf(const ChartData &chart, const ScanResult &scan, Day, std::size_t set,
                                     std::size_t category)
{
    // A set or category out of range gives an empty list.
    if (set >= chart.Bars.size() || category >= std::size_t(chart.Categories.size()))
        return {};
    const BarSet &bars = chart.Bars[set];
    // A stored list is returned as it is.
    if (!bars.Records.empty())
        return bars.Records[category];
    // Open at the month's end: found by its end, not done by its end.
    std::vector<std::uint32_t> records;
    // Only the Months chart's open set is computed. Any other set without records gives an empty
    // list.
    if (chart.Kind != ChartKind::Months || category >= chart.CategoryEnds.size())
        return records;
    const Day end = chart.CategoryEnds[category];
    // Rebuilds the Selection from the chart's own Filter; `scan` must be the one the chart was
    // made from, since the results are its list indices. The test repeats the open-run rule:
    // inspected by the month's counting day, and not done by it.
    Selection(scan, chart.Filter).ForEach([&](std::uint32_t i, const MergedRecord &m, const ScannedAct &act) {
        if (act.Inspection <= end && (m.DoneDate == 0 || m.DoneDate > end))
            records.push_back(i);
    });
    return records;
}

} // namespace kv::charts
