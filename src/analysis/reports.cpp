/*
 * Builds the four reports from a merged list, either as a Word document through a WordSession or
 * as CSV bytes. The Word builders share one pattern: start Word hidden, write a heading, add and
 * format a table, fill it row by row while a Gauge reports progress, then show the document. The
 * CSV builders reuse the same headings and row texts, so both outputs agree cell for cell, and the
 * CSV adds each record's act file. Qualifies decides which records each deadline report takes, and
 * TallyResponsibles and the repeat groups feed the other two reports.
 */
#include "reports.h"

#include "model/dates.h"
#include "texts/catalogue.h"
#include "texts/rowtexts.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace kv {

using word::WordSession;

namespace {

constexpr int kLeft = 0;
constexpr int kCentre = 1;

QString Caption() { return QStringLiteral("Процесс формирования"); }

// The gauge: a value cut to an integer, shown as at most 100. A value equal
// to the one shown is not sent again; the gauge would look the same.
class Gauge {
public:
    // progress.begin shows 0, which is why m_last starts at 0.
    Gauge(Progress &progress, const QString &caption) : m_p(progress) { m_p.begin(caption); }
    void Set(double value)
    {
        // The value is truncated, not rounded: 37.9 shows 37 and 100.7 shows 100; a repeated 37 is
        // not sent again.
        const int shown = value >= 100 ? 100 : int(value);
        if (shown != m_last) {
            m_last = shown;
            m_p.set(shown);
        }
    }
    void End() { m_p.end(); }

private:
    Progress &m_p;
    int m_last = 0; // begin shows 0
};

// The heading of a report and the empty paragraph below it.
void WriteHeading(WordSession &w, Gauge &g, double step, const QString &text)
{
    // The heading is bold and centred at 14 points; the gauge is moved to its second step between
    // the two writes.
    w.WordWriteText(text, 14, kCentre, true, false, true);
    w.WordGoToEnd();
    g.Set(2 * step);
    w.WordCollapseSelection();
    w.WordGoToEnd();
    // A centred empty paragraph below the heading keeps the table apart from it.
    w.WordWriteText(QStringLiteral("\r"), 14, kCentre, true, false, true);
    w.WordGoToEnd();
}

QString ActFileText(const ScanResult &scan, std::size_t record)
{
    // Only the file's name, without its directory.
    return QFileInfo(scan.ActOf(record).File).fileName();
}

// A plain decimal number as we write counts, days and dates we cannot show
// as dates ("12", "-3", "40973.5"): a spreadsheet reads it as a number, never
// as a formula, so its sign stays.
bool IsPlainNumber(const QString &text)
{
    // Compiled once and shared by every call; it accepts "12", "-3" and "40973.5" but not "-3a" or
    // "1e5".
    static const QRegularExpression number(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"));
    return number.match(text).hasMatch();
}

// A cell as a spreadsheet may safely open it. The texts come from acts, which
// anyone can write, so:
// - control characters other than tab, CR and LF (NUL, ESC ...) are dropped:
//   they are no text, and some programs stop or act on them; CR and LF are
//   kept, the quoting holds them;
// - a cell that begins with "=", "+", "-" or "@" (a formula to a spreadsheet)
//   or with a tab or CR (which some programs skip before looking again) gets a
//   single quote in front, which spreadsheets take as "text" and do not show;
//   a plain number such as "-3" is left alone.
QString SafeCell(const QString &text)
{
    const auto control = [](QChar c) {
        const char16_t u = c.unicode();
        return (u < 0x20 && u != u'\t' && u != u'\r' && u != u'\n') || u == 0x7F;
    };
    QString cell = text;
    // Scans first so that a cell with no control characters is not rewritten.
    if (std::any_of(cell.cbegin(), cell.cend(), control))
        cell.removeIf(control);
    // The check runs after the removal, so a cell whose control characters hid a leading "=" is
    // still caught. "=SUM(A1)" becomes "'=SUM(A1)", "-3" stays as it is and "-3a" gets the quote.
    if (!cell.isEmpty() && QStringView(u"=+-@\t\r").contains(cell.front()) && !IsPlainNumber(cell))
        cell.prepend(u'\'');
    return cell;
}

// RFC 4180 fields; the byte-order mark lets spreadsheets see UTF-8.
class Csv {
public:
    // The UTF-8 byte-order mark starts the output, before the first row.
    Csv() { m_out = QByteArrayLiteral("\xEF\xBB\xBF"); }
    template <typename Range>
    void Row(const Range &fields)
    {
        bool first = true;
        for (const QString &field : fields) {
            if (!first)
                m_out += ',';
            first = false;
            // Cells are made safe before quoting, so an added apostrophe ends up inside the
            // quotes.
            const QString f = SafeCell(field);
            // A field holding a comma, quote, CR or LF is wrapped in quotes with inner quotes
            // doubled: a"b is written as "a""b".
            if (f.contains(u',') || f.contains(u'"') || f.contains(u'\n') || f.contains(u'\r')) {
                QString quoted = f;
                quoted.replace(u'"', QStringLiteral("\"\""));
                m_out += '"' + quoted.toUtf8() + '"';
            } else {
                m_out += f.toUtf8();
            }
        }
        // Every row, the last included, ends in CRLF.
        m_out += "\r\n";
    }
    QByteArray Bytes() const { return m_out; }

private:
    QByteArray m_out;
};

// Both deadline modes share the same five headings.
const std::array<QString, 5> &DeadlineHeadings(DeadlineReportMode)
{
    static const std::array<QString, 5> h = {QStringLiteral("№ п/п"), QStringLiteral("Выявленные недостатки"),
                                             QStringLiteral("Срок устранения"),
                                             QStringLiteral("Ответствен. за устранении"),
                                             QStringLiteral("Просрочено, дни")};
    return h;
}

const std::array<QString, 6> &AnalysisHeadings()
{
    // Column 6 begins with the Latin C, as the division's form has it.
    static const std::array<QString, 6> h = {
        QStringLiteral("№ п/п"), QStringLiteral("Ответственный за устранение"),
        QStringLiteral("Общее число недостатков"), QStringLiteral("Устранено недостатков"),
        QStringLiteral("Не устранено недостатков"), QStringLiteral("C истёкшими сроками")};
    return h;
}

const std::array<QString, 3> &RepeatHeadings()
{
    static const std::array<QString, 3> h = {QStringLiteral("Станция"), QStringLiteral("Выявленные недостатки"),
                                             QStringLiteral("Срок устранения")};
    return h;
}

std::array<QString, 6> TallyTexts(const ResponsibleTally &t, std::size_t k)
{
    // The total is done plus open; the overdue count is a part of the open count, not added to it.
    return {QString::number(k), t.Name, QString::number(t.Done + t.Open), QString::number(t.Done),
            QString::number(t.Open), QString::number(t.Overdue)};
}

} // namespace

QString ReportDate(const QDate &day)
{
    // Day zero-padded to two digits and year to four, with the month in the genitive from
    // GenitiveMonthNames.
    return QStringLiteral("%1 %2 %3")
        .arg(day.day(), 2, 10, QChar(u'0'))
        .arg(GenitiveMonthNames()[std::size_t(day.month() - 1)])
        .arg(day.year(), 4, 10, QChar(u'0'));
}

// Overdue takes open records whose due date is before today, so a due date of 0 always qualifies.
// The other mode takes done records finished after their due date: due 100, done 103 qualifies,
// done 100 does not.
bool Qualifies(const MergedRecord &r, DeadlineReportMode mode, Day today)
{
    if (mode == DeadlineReportMode::Overdue)
        return r.DoneDate == 0 && today > r.DueDate;
    return r.DoneDate != 0 && r.DueDate < r.DoneDate;
}

QString DayCountText(const MergedRecord &r, DeadlineReportMode mode, Day today)
{
    // Today 105 and due 100 give 5 days overdue; due 100 and done 103 give 3 days late.
    const Day days = mode == DeadlineReportMode::Overdue ? today - r.DueDate : r.DoneDate - r.DueDate;
    // The general format: a whole number of days without decimals.
    return QString::number(days, 'g', 15);
}

std::array<QString, 5> DeadlineRowTexts(const MergedList &list, std::size_t record, qsizetype number,
                                        DeadlineReportMode mode, Day today)
{
    const DefectRecord r = list.At(record);
    // Columns: running number, defect text, due date, responsible, day count.
    return {QString::number(number), DefectText(r), FormatDate(r.DueDate), ResponsibleText(r),
            DayCountText(list[record], mode, today)};
}

QString DeadlineReportTitle(DeadlineReportMode mode)
{
    return mode == DeadlineReportMode::Overdue ? QStringLiteral("Неисправности с истекшим сроком на ")
                                               : QStringLiteral("Неисправности выполненные не в срок на ");
}

bool BuildDeadlineReport(WordSession &w, Progress &progress, const QDate &today, const MergedList &list,
                         DeadlineReportMode mode)
{
    const Day t = DayFromDate(today);
    const std::size_t n = list.size();
    // Returns false before Word is started, both for an empty list and when nothing qualifies.
    if (n == 0)
        return false;
    std::size_t q = 0;
    std::size_t s = 0;
    // Starting at the empty text means a first qualifying record with an empty station opens no
    // station row.
    TextId last = 0; // the empty text
    for (const MergedRecord &r : list.Records()) {
        if (!Qualifies(r, mode, t))
            continue;
        ++q;
        // Counts runs of one station, not distinct stations: stations A, A, B, A give 3 station
        // rows.
        if (r.Station != last) {
            ++s;
            last = r.Station;
        }
    }
    if (q == 0)
        return false;
    // One header row, one row per station run and one per record: 3 records at stations A, A, B
    // give 1 + 2 + 3 = 6 rows.
    const int rows = int(1 + s + q);
    const double step = 100.0 / double(n + s + 2);

    Gauge g(progress, Caption());
    w.StartWord();
    w.WordNewDocument();
    w.WordSetVisible(false);
    g.Set(1 * step);
    w.WordSetFirstLineIndent(20);
    WriteHeading(w, g, step, DeadlineReportTitle(mode) + ReportDate(today) + QStringLiteral(" года.\r"));
    int table = 0;
    w.WordAddTable(rows, 5, table);
    w.WordEnableBorders(table);
    w.WordSetColumnWidth(table, 1, 28);
    g.Set(3 * step);
    // Column 1 is set to 28 just above; these are columns 2 to 5.
    const double widths[] = {270, 70, 75, 70};
    for (int c = 2; c <= 5; ++c)
        w.WordSetColumnWidth(table, c, widths[c - 2]);
    for (int r = 1; r <= rows; ++r) {
        w.WordCenterRow(table, r);
        w.WordSetRowHeight(table, r, 20);
    }
    g.Set(4 * step);
    w.WordClearPadding(table);
    const auto &headings = DeadlineHeadings(mode);
    for (int c = 1; c <= 5; ++c)
        w.WordSetCell(table, 1, c, 12, kCentre, true, headings[std::size_t(c - 1)]);
    g.Set(5 * step);

    int row = 2;
    qsizetype number = 1;
    // The second pass resets the station tracker so its rows line up with the counts from the
    // first pass.
    last = 0;
    for (std::size_t j = 0; j < n; ++j) {
        const MergedRecord &r = list[j];
        if (Qualifies(r, mode, t)) {
            if (r.Station != last) {
                last = r.Station;
                // A station row carries only the station's name, bold and centred in the defect
                // column.
                w.WordSetCell(table, row, 2, 12, kCentre, true, list.Text(r.Station));
                ++row;
            }
            const auto cells = DeadlineRowTexts(list, j, number, mode, t);
            const int align[] = {kCentre, kLeft, kCentre, kCentre, kCentre};
            for (int c = 1; c <= 5; ++c)
                w.WordSetCell(table, row, c, 12, align[c - 1], false, cells[std::size_t(c - 1)]);
            ++number;
            ++row;
        }
        // The gauge moves for every record, qualifying or not, since the step was sized by the
        // whole list.
        g.Set(double(j + 5) * step);
    }
    w.WordCollapseSelection();
    w.WordGoToEnd();
    g.Set(100);
    w.WordSetVisible(true);
    g.End();
    return true;
}

std::vector<ResponsibleTally> TallyResponsibles(const MergedList &list, Day today)
{
    std::vector<ResponsibleTally> tallies;
    QHash<QString, std::size_t> byName;
    // Records of one act mostly share their responsible: remember the last.
    std::size_t cursor = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const MergedRecord &m = list[i];
        // The responsible's text is built for every record; records that read alike share a tally
        // even when their index or name differ.
        const QString name = ResponsibleText(list.At(i));
        // The cached tally is checked first and the hash only on a change; the empty check covers
        // the first record, when there is no tally yet to compare.
        if (tallies.empty() || tallies[cursor].Name != name) {
            const auto found = byName.constFind(name);
            if (found != byName.cend()) {
                cursor = *found;
            } else {
                cursor = tallies.size();
                byName.insert(name, cursor);
                tallies.push_back({name, 0, 0, 0});
            }
        }
        ResponsibleTally &t = tallies[cursor];
        if (m.DoneDate != 0) {
            ++t.Done;
        } else {
            ++t.Open;
            // The same overdue rule as Qualifies: open and due before today, so an open record
            // without a due date counts as overdue.
            if (today > m.DueDate)
                ++t.Overdue;
        }
    }
    return tallies;
}

bool BuildAnalysisReport(WordSession &w, Progress &progress, const QDate &today, const MergedList &list,
                         const std::vector<word::Picture> &pictures)
{
    if (list.empty())
        return false;
    const std::vector<ResponsibleTally> tallies = TallyResponsibles(list, DayFromDate(today));
    const auto count = tallies.size();
    // One step for each tally row, plus steps for starting Word, the heading and the header row.
    const double step = 100.0 / double(count + 3);

    Gauge g(progress, Caption());
    w.StartWord();
    w.WordNewDocument();
    w.WordSetVisible(false);
    g.Set(1 * step);
    w.WordSetFirstLineIndent(40);
    WriteHeading(w, g, step, QStringLiteral("Анализ актов на ") + ReportDate(today) + QStringLiteral(" года.\r"));
    int table = 0;
    // One header row and one row per responsible.
    const int rows = int(count + 1);
    w.WordAddTable(rows, 6, table);
    w.WordEnableBorders(table);
    g.Set(3 * step);
    const double widths[] = {28, 120, 80, 80, 80, 80};
    for (int c = 1; c <= 6; ++c)
        w.WordSetColumnWidth(table, c, widths[c - 1]);
    for (int r = 1; r <= rows; ++r) {
        w.WordCenterRow(table, r);
        w.WordSetRowHeight(table, r, 25);
    }
    g.Set(4 * step);
    w.WordClearPadding(table);
    for (int c = 1; c <= 6; ++c)
        w.WordSetCell(table, 1, c, 12, kCentre, true, AnalysisHeadings()[std::size_t(c - 1)]);
    g.Set(5 * step);
    for (std::size_t k = 1; k <= count; ++k) {
        const auto cells = TallyTexts(tallies[k - 1], k);
        for (int c = 1; c <= 6; ++c)
            w.WordSetCell(table, int(k + 1), c, 12, kCentre, true, cells[std::size_t(c - 1)]);
        g.Set(double(k + 4) * step);
    }
    w.WordCollapseSelection();
    w.WordGoToEnd();
    // Each picture goes after the table, preceded by its own centred empty paragraph.
    for (const word::Picture &picture : pictures) {
        // A blank line apart from what stands above, centred like the table.
        w.WordWriteText(QStringLiteral("\r"), 12, kCentre, false, false, true);
        w.WordGoToEnd();
        w.WordAddPicture(picture);
        w.WordGoToEnd();
    }
    g.Set(100);
    w.WordSetVisible(true);
    g.End();
    return true;
}

std::size_t BuildRepeatReport(WordSession &w, Progress &progress, const QDate &today, const MergedList &list,
                              const RepeatGroups &groups)
{
    const std::size_t n = list.size();
    // 100 / n²; with no record there is no head and nothing to step through.
    const double step = n ? 100.0 / (double(n) * double(n)) : 0.0;
    Gauge g(progress, QStringLiteral("Процесс поиска"));
    w.StartWord();
    w.WordNewDocument();
    w.WordSetVisible(false);
    w.WordSetFirstLineIndent(20);
    w.WordWriteText(QStringLiteral("Повторяющиеся неисправности на ") + ReportDate(today) +
                        QStringLiteral(" года.\r\r"),
                    14, kCentre, true, false, true);
    w.WordGoToEnd();
    const double widths[] = {140, 300, 70};
    int table = 0;
    // The first table holds only the header row; each group below gets a table of its own.
    w.WordAddTable(1, 3, table);
    w.WordEnableBorders(table);
    for (int c = 1; c <= 3; ++c)
        w.WordSetColumnWidth(table, c, widths[c - 1]);
    w.WordCenterRow(table, 1);
    w.WordSetRowHeight(table, 1, 20);
    w.WordClearPadding(table);
    for (int c = 1; c <= 3; ++c)
        w.WordSetCell(table, 1, c, 12, kCentre, true, RepeatHeadings()[std::size_t(c - 1)]);

    // The heads in list order, as the search visits them: after each, the
    // gauge shows heads visited × records still in the list × step.
    std::size_t group = 0;
    std::size_t left = n;
    // Walks every head, singletons included, so the gauge advances once per head; a group index
    // advances only for heads of two or more, matching the order of groups.Group.
    for (std::size_t k = 1; k <= groups.HeadSizes.size(); ++k) {
        const std::uint32_t size = groups.HeadSizes[k - 1];
        if (size >= 2) {
            const auto members = groups.Group(group++);
            const DefectRecord head = list.At(members[0]);
            w.WordCollapseSelection();
            w.WordGoToEnd();
            w.WordWriteText(QStringLiteral("\r"), 14, kCentre, true, false, true);
            w.WordGoToEnd();
            w.WordAddTable(int(size), 3, table);
            w.WordEnableBorders(table);
            for (int c = 1; c <= 3; ++c)
                w.WordSetColumnWidth(table, c, widths[c - 1]);
            for (int r = 1; r <= int(size); ++r) {
                w.WordCenterRow(table, r);
                w.WordSetRowHeight(table, r, 20);
                // Every row of a group repeats the head's station, since all members share it.
                w.WordSetCell(table, r, 1, 12, kCentre, false, head.Station);
            }
            w.WordClearPadding(table);
            for (std::size_t r = 1; r <= members.size(); ++r) {
                // The head is already converted, so only the later members are read through At.
                const DefectRecord member = r == 1 ? head : list.At(members[r - 1]);
                w.WordSetCell(table, int(r), 2, 12, kLeft, false, DefectText(member));
                w.WordSetCell(table, int(r), 3, 12, kCentre, false, FormatDate(member.DueDate));
            }
            // All but the head leave the list: with 10 records, a group of 3 leaves 8. The value
            // returned is the count of records left, as RepeatStatusText shows it.
            left -= size - 1;
        }
        // k × left × step never passes 100, since k and left are each at most n.
        g.Set(double(k) * double(left) * step);
    }
    g.Set(100);
    w.WordSetVisible(true);
    g.End();
    return left;
}

QString RepeatStatusText(std::size_t remaining)
{
    return QStringLiteral("Неисправностей: ") + QString::number(remaining);
}

QByteArray DeadlineReportCsv(const ScanResult &scan, const QDate &today, DeadlineReportMode mode)
{
    const MergedList &list = scan.Records;
    const Day t = DayFromDate(today);
    Csv csv;
    // The Word headings plus a column for the act file each row was read from.
    std::vector<QString> row(DeadlineHeadings(mode).begin(), DeadlineHeadings(mode).end());
    row.push_back(QStringLiteral("Файл акта"));
    csv.Row(row);
    qsizetype number = 1;
    TextId last = 0;
    for (std::size_t j = 0; j < list.size(); ++j) {
        const MergedRecord &r = list[j];
        if (!Qualifies(r, mode, t))
            continue;
        if (r.Station != last) {
            last = r.Station;
            // A station row has the station's name in the defect column and the other five cells
            // empty, matching the Word table.
            csv.Row(std::array<QString, 6>{QString(), list.Text(r.Station), {}, {}, {}, {}});
        }
        const auto cells = DeadlineRowTexts(list, j, number++, mode, t);
        row.assign(cells.begin(), cells.end());
        row.push_back(ActFileText(scan, j));
        csv.Row(row);
    }
    // No qualifying record leaves number at 1, and then the result is empty bytes rather than a
    // header-only file.
    return number == 1 ? QByteArray() : csv.Bytes();
}

QByteArray AnalysisReportCsv(const ScanResult &scan, const QDate &today)
{
    // An empty list gives empty bytes, as the Word builder returns false for it.
    if (scan.Records.empty())
        return {};
    Csv csv;
    csv.Row(AnalysisHeadings());
    const auto tallies = TallyResponsibles(scan.Records, DayFromDate(today));
    for (std::size_t k = 1; k <= tallies.size(); ++k)
        csv.Row(TallyTexts(tallies[k - 1], k));
    return csv.Bytes();
}

QByteArray RepeatReportCsv(const ScanResult &scan, const RepeatGroups &groups)
{
    const MergedList &list = scan.Records;
    Csv csv;
    // Unlike the other two, this one writes its header row even when there are no groups.
    csv.Row(std::array<QString, 5>{QStringLiteral("Группа"), RepeatHeadings()[0], RepeatHeadings()[1],
                                   RepeatHeadings()[2], QStringLiteral("Файл акта")});
    for (std::size_t g = 0; g < groups.Count(); ++g) {
        const auto members = groups.Group(g);
        // The station is the head's, repeated on each member's row; groups are numbered from 1 in
        // head order.
        const QString station = list.Text(list[members[0]].Station);
        for (const std::uint32_t m : members) {
            const DefectRecord r = list.At(m);
            csv.Row(std::array<QString, 5>{QString::number(g + 1), station, DefectText(r), FormatDate(r.DueDate),
                                           ActFileText(scan, m)});
        }
    }
    return csv.Bytes();
}

} // namespace kv
