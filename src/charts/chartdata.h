// What each chart of the division's defects counts: one definition per chart,
// its numbers from the merged list of a scan (or from one act), with the
// records behind every bar, so that a click can list them. Plain data: the
// window, the documents, the tool and a server draw it alike (chartdraw.h).
#pragma once

#include "analysis/scan.h"
#include "model/defects.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace kv::charts {

enum class ChartKind : std::uint8_t {
    Months,       // per month: found, done in time, done late, open at its end; overdue as a line
    Responsibles, // per responsible: open, overdue, done late; by overdue
    Kinds,        // the ten defect kinds found most
    Places,       // the ten places with the most repeats
    Act,          // one act: its defects over time to completion
    Divisions,    // the road: per division, open and overdue
};

// The charts over many acts, in the order the tool and the window list them.
inline constexpr std::array<ChartKind, 4> kFolderCharts{ChartKind::Months, ChartKind::Responsibles, ChartKind::Kinds,
                                                       ChartKind::Places};

// The chart's word on the tool's command line: "months", "responsibles",
// "kinds", "places"; "act" for the act's chart.
QString ChartWord(ChartKind kind);
std::optional<ChartKind> ChartOfWord(QStringView word);
// Its title, as the window lists it and the picture shows it.
QString ChartTitle(ChartKind kind);
// The question it answers, for the window's tool tip and the guide.
QString ChartQuestion(ChartKind kind);

// Which defects a chart counts: those of the acts inspected within the
// period (either end open), of the station and the section when given.
struct ChartFilter {
    std::optional<QDate> From, To;
    QString Station; // empty: every station
    QString Section; // empty: every section
    bool operator==(const ChartFilter &) const = default;
};

// The stations and sections the scan's defects name, in name order, for the
// window's filter.
QStringList StationsOf(const ScanResult &scan);
QStringList SectionsOf(const ScanResult &scan);

// A bar set (one colour, one value per category) or a line over the
// categories (Months) or over days (Act: X is the day).
enum class SeriesRole : std::uint8_t { Found, InTime, Late, Open, Overdue };

struct BarSet {
    SeriesRole Role = SeriesRole::Found;
    QString Name;
    std::vector<double> Values; // per category
    // Per category: the records counted, in list order. Left empty where a
    // record counts in many categories (open at each month's end): RecordsOf
    // finds those when asked.
    std::vector<std::vector<std::uint32_t>> Records;
};

struct LinePoint {
    double X = 0; // the category's index, or the day
    double Y = 0;
};

struct Line {
    SeriesRole Role = SeriesRole::Overdue;
    QString Name;
    std::vector<LinePoint> Points;
};

struct ChartData {
    ChartKind Kind = ChartKind::Months;
    QString Title;
    QString Subtitle; // what was counted: the period, the station, the section
    QStringList Categories;
    std::vector<Day> CategoryEnds; // Months: the day each month is counted on (its last, or today)
    ChartFilter Filter;            // what was counted
    std::vector<BarSet> Bars;
    std::vector<Line> Lines;
    bool Stacked = false;    // the bars of a category stand on one another
    bool Horizontal = false; // categories down the left, long names readable
    bool DaysAcross = false; // the lines' X are days (the act's chart), not categories

    bool empty() const;
};

// The charts over a scan; `today` is the day the counts are made on.
ChartData MonthsChart(const ScanResult &scan, Day today, const ChartFilter &filter = {});
ChartData ResponsiblesChart(const ScanResult &scan, Day today, const ChartFilter &filter = {});
ChartData KindsChart(const ScanResult &scan, Day today, const ChartFilter &filter = {});
ChartData PlacesChart(const ScanResult &scan, Day today, const ChartFilter &filter = {});
// Any of the four above (Act gives an empty chart: it needs an act).
ChartData FolderChart(ChartKind kind, const ScanResult &scan, Day today, const ChartFilter &filter = {});

// One act's defects from its inspection to the day the last was done (or
// today while any is open): how many were open, and how many of those past
// their due date, day by day. The records are the act's list, in its order.
ChartData ActChart(const DefectList &defects, Day inspection, Day today, const QString &actName = {});

// The road's divisions as its archive counts them: per division, its open
// defects and those of them past their due date on the day counted.
struct DivisionCount {
    QString Division;
    double Open = 0;
    double Overdue = 0;
};
ChartData DivisionsChart(const std::vector<DivisionCount> &divisions, Day today);

// The records behind one bar (bar set `set`, category `category`), in list
// order: what a click on it lists. `scan` and `today` are those the chart was
// made from.
std::vector<std::uint32_t> RecordsOf(const ChartData &chart, const ScanResult &scan, Day today, std::size_t set,
                                     std::size_t category);

} // namespace kv::charts
