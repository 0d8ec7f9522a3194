// The reports over the merged list, built through the Word operations as new
// documents and left shown to the user, unsaved: the deadline reports, the
// per-responsible analysis and the repetition list. Each can also be written
// as its table in CSV for a spreadsheet.
//
// The builders let the unguarded operations' WordError through, as Word's
// errors leave a command: the window shows it, the gauge stays as it was.
#pragma once

#include "analysis/repeats.h"
#include "analysis/scan.h"
#include "model/clock.h"
#include "word/session.h"

#include <QByteArray>
#include <QDate>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace kv {

// The date of a report heading: "05 марта 2010".
QString ReportDate(const QDate &day);

enum class DeadlineReportMode { Overdue = 1, DoneLate = 2 };

// Listed by the report: open past its due date (Overdue), or done after it
// (DoneLate); a record without a due date is listed in both modes.
bool Qualifies(const MergedRecord &r, DeadlineReportMode mode, Day today);
// Days overdue, or days done late, as the report writes them ("1", "40973").
QString DayCountText(const MergedRecord &r, DeadlineReportMode mode, Day today);
// The five cells of a defect row: number, sentence, due date, responsible, days.
std::array<QString, 5> DeadlineRowTexts(const MergedList &list, std::size_t record, qsizetype number,
                                        DeadlineReportMode mode, Day today);

// "Неисправности с истекшим сроком на " or "Неисправности выполненные не в срок на ".
QString DeadlineReportTitle(DeadlineReportMode mode);

// The report of the records that qualify, with a station row before each run
// of one station. Returns false, without starting the document, when the
// list is empty or nothing qualifies.
bool BuildDeadlineReport(word::WordSession &word, Progress &progress, const QDate &today, const MergedList &list,
                         DeadlineReportMode mode);

// One row of the analysis report: the records of one responsible as
// ResponsibleText reads it. Counts are 64-bit: no archive wraps them.
struct ResponsibleTally {
    QString Name;
    std::int64_t Done = 0;
    std::int64_t Open = 0;
    std::int64_t Overdue = 0; // open and past the due date
    bool operator==(const ResponsibleTally &) const = default;
};
// In the order of first appearance in the list.
std::vector<ResponsibleTally> TallyResponsibles(const MergedList &list, Day today);

// The pictures the analysis report shows after its table, made from the
// scan it counts (the charts are drawn above this library).
using ReportPictures = std::function<std::vector<word::Picture>(const ScanResult &scan, Day today)>;

// The per-responsible report, the pictures below its table, each in a
// paragraph of its own. Returns false, without starting the document, when
// the list is empty.
bool BuildAnalysisReport(word::WordSession &word, Progress &progress, const QDate &today, const MergedList &list,
                         const std::vector<word::Picture> &pictures = {});

// The repetition list: one table per group. An empty list gives the heading
// and the heading table only, as a list where nothing repeats does. Returns
// the records left once the repetitions are taken out.
std::size_t BuildRepeatReport(word::WordSession &word, Progress &progress, const QDate &today,
                              const MergedList &list, const RepeatGroups &groups);
// The status line after the search: "Неисправностей: " + the records left.
QString RepeatStatusText(std::size_t remaining);

// The tables as CSV (UTF-8 with a byte-order mark, comma-separated, quoted
// where needed): the report's columns and, where a row comes from one
// record, the act file it came from. Empty when the report would not be made.
QByteArray DeadlineReportCsv(const ScanResult &scan, const QDate &today, DeadlineReportMode mode);
QByteArray AnalysisReportCsv(const ScanResult &scan, const QDate &today);
QByteArray RepeatReportCsv(const ScanResult &scan, const RepeatGroups &groups);

} // namespace kv
