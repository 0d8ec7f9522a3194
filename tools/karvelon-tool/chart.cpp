/*
 * Makes one chart picture from inspection acts that come either from an acts folder or from the
 * road's archive, for the `chart` command. The constructor builds the command's help and option
 * list from `kFolderCharts`, so the kinds listed, completed and accepted are the same set. `run`
 * checks the command line first: the kind, then the source, then the output's suffix, then the
 * dates. Next it checks the output path and reads the acts, joining the archive's per-division
 * scans into one with `Merge`. It then builds the chart data, writes nothing when it is empty, and
 * writes the rendered picture last.
 */
#include "commands.h"

#include "folders.h"
#include "output.h"

#include "charts/chartdata.h"
#include "charts/chartdraw.h"
#include "database/roadarchive.h"
#include "model/dates.h"

#include <QFileInfo>

#include <algorithm>
#include <optional>

namespace tool {

namespace {

// The chart words in `kFolderCharts` order, used both for bash completion of the argument and for
// the error messages.
QStringList ChartNames()
{
    // Filled by streaming each kind's word, so a kind's position here matches its position in
    // `kFolderCharts`.
    QStringList names;
    for (kv::charts::ChartKind kind : kv::charts::kFolderCharts)
        names << kv::charts::ChartWord(kind);
    return names;
}

// "months, responsibles, kinds или places"
QString ChartWords()
{
    // Joins every word but the last with commas and puts " или " before the last, so four words a,
    // b, c, d read "a, b, c или d".
    const QStringList names = ChartNames();
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" или ") + names.back();
}

// The check behind --from and --to: an empty text means the value is accepted. Any other text is
// the reason that `ValueMistake` prints after the option and its value.
QString RefuseDate(const QString &value)
{
    return kv::ParseDate(value) ? QString() : QStringLiteral("это не дата ДД.ММ.ГГГГ");
}

// Several divisions' records as one scan: each act's first record moved on
// by the records before it.
kv::ScanResult Merge(std::vector<kv::db::DivisionScan> &parts)
{
    // With a single division there are no offsets to apply, so its scan is moved out whole.
    // `parts` is left moved-from in both branches.
    if (parts.size() == 1)
        return std::move(parts.front().Scan);
    kv::ScanResult all;
    for (kv::db::DivisionScan &part : parts) {
        // Each act's `First` indexes into its own division's records. Adding the count of records
        // already appended turns it into an index into `all.Records`. For example, if the first
        // part holds 5 records, an act of the second part with `First` 2 becomes 7.
        const auto offset = std::uint32_t(all.Records.size());
        all.Records.AppendFrom(part.Scan.Records, 0, part.Scan.Records.size());
        for (kv::ScannedAct &act : part.Scan.Acts) {
            act.First += offset;
            all.Acts.push_back(std::move(act));
        }
    }
    return all;
}

} // namespace

// Sets up the name, summary, synopses, help text and options. `Command::execute` and `help` then
// read these fields as they are.
ChartCommand::ChartCommand()
{
    Name = QStringLiteral("chart");
    Summary = {"график по папке актов или по архиву дороги: картинка PNG, SVG или PDF.",
               "a chart over an acts folder or the road's archive: a PNG, SVG or PDF picture."};
    Synopsis = {{"ВИД --acts ПАПКА [ОТБОР] [--today ДД.ММ.ГГГГ] -o ВЫХОД",
                 "KIND --acts DIR [FILTER] [--today DD.MM.YYYY] -o OUT"},
                {"ВИД --db АДРЕС [--division ИМЯ]... [ОТБОР]\n[--today ДД.ММ.ГГГГ] -o ВЫХОД",
                 "KIND --db ADDRESS [--division NAME]... [FILTER]\n[--today DD.MM.YYYY] -o OUT"}};
    QString listRu, listEn;
    // One help row per folder chart, in `kFolderCharts` order. The Russian and English lists are
    // built side by side so the two help texts match row for row.
    for (kv::charts::ChartKind kind : kv::charts::kFolderCharts) {
        Words what;
        switch (kind) {
        case kv::charts::ChartKind::Months:
            what = {"по месяцам: выявлено, устранено в срок и не в срок, не устранено\n"
                    "            на конец месяца; линия - с истёкшим сроком;",
                    "per month: found, done in time, done late, open at the month's end;\n"
                    "            the line: overdue;"};
            break;
        case kv::charts::ChartKind::Responsibles:
            what = {"по ответственным: не устранено, с истёкшим сроком, устранено\n"
                    "            не в срок; по числу с истёкшим сроком;",
                    "per responsible: open, overdue, done late; by overdue;"};
            break;
        case kv::charts::ChartKind::Kinds:
            what = {"десять недостатков, выявляемых чаще всего;", "the ten defect kinds found most;"};
            break;
        case kv::charts::ChartKind::Places:
            what = {"десять мест с наибольшим числом повторений, по всему дереву\n"
                    "            папок, с «Отработанные».",
                    "the ten places with the most repeats, over the whole tree,\n"
                    "            \"Отработанные\" included."};
            break;
        // These kinds leave `what` empty, so if one of them were in `kFolderCharts` its row would
        // show only the word.
        case kv::charts::ChartKind::Act:
        case kv::charts::ChartKind::Divisions: break;
        }
        // Padded to 12 characters so the descriptions start in one column. `leftJustified` does
        // not truncate, so a longer word would push its description to the right.
        const QString word = kv::charts::ChartWord(kind).leftJustified(12);
        listRu += QStringLiteral("  ") + word + what.Ru + u'\n';
        listEn += QStringLiteral("  ") + word + what.En + u'\n';
    }
    Description = {QStringLiteral("ВИД - график:\n") + listRu +
                       QStringLiteral("ВЫХОД .png, .svg или .pdf. ОТБОР: --from и --to - акты, осмотренные\n"
                                      "в эти дни; --station, --section - станция и участок. Пишется только\n"
                                      "ВЫХОД; акты только читаются. ВЫХОД не записан: код 3.\n"
                                      "Нечего показать: файл не записывается, код 4."),
                   QStringLiteral("KIND is a chart:\n") + listEn +
                       QStringLiteral("OUT .png, .svg or .pdf. FILTER: --from and --to, the acts inspected\n"
                                      "within those days; --station, --section. Only OUT is written; the acts\n"
                                      "are only read. OUT not written: exit status 3. Nothing to show: no\n"
                                      "file is written, exit status 4.")};
    // The order here is the order of the rows in the command's help table.
    Options = {ActsOption({"папка актов.", "the acts folder."}),
               ArchiveOption({"архив дороги: адрес libpq без пароля.", "the road's archive: a libpq address, no password."}),
               DivisionsOption(),
               Option{{QStringLiteral("from")},
                      {"ДД.ММ.ГГГГ", "DD.MM.YYYY"},
                      {"акты, осмотренные не раньше этого дня.", "the acts inspected on this day or later."},
                      {Completion::Date, {}},
                      false,
                      RefuseDate},
               Option{{QStringLiteral("to")},
                      {"ДД.ММ.ГГГГ", "DD.MM.YYYY"},
                      {"акты, осмотренные не позже этого дня.", "the acts inspected on this day or earlier."},
                      {Completion::Date, {}},
                      false,
                      RefuseDate},
               Option{{QStringLiteral("station")}, {"СТАНЦИЯ", "STATION"}, {"только эта станция.", "this station only."},
                      {}, false},
               Option{{QStringLiteral("section")}, {"УЧАСТОК", "SECTION"}, {"только этот участок.", "this section only."},
                      {}, false},
               TodayOption(),
               OutputOption({"картинка: .png, .svg или .pdf.", "the picture: .png, .svg or .pdf."},
                            {QStringLiteral("png"), QStringLiteral("svg"), QStringLiteral("pdf")})};
    // Bash offers the chart words for the positional argument.
    Arguments = {Completion::Choices, ChartNames()};
}

// Returns an `Exit` status. It is Usage for command-line mistakes, Failed when a check, read or
// write refuses, Nothing for an empty chart, Damaged when a folder scan reports lost acts, and Ok
// otherwise.
int ChartCommand::run(const Invocation &call) const
{
    const QStringList arguments = call.arguments();
    if (arguments.isEmpty())
        return call.usageError(QStringLiteral("не указан вид графика: %1").arg(ChartWords()));
    const std::optional<kv::charts::ChartKind> kind = kv::charts::ChartOfWord(arguments.front());
    // The word must both parse and be a folder chart. A kind that `ChartOfWord` knows but that is
    // not in `kFolderCharts` is refused with the same message as an unknown word.
    if (!kind || std::find(kv::charts::kFolderCharts.begin(), kv::charts::kFolderCharts.end(), *kind) ==
                     kv::charts::kFolderCharts.end())
        return call.usageError(
            QStringLiteral("неизвестный вид графика «%1»: ждётся %2").arg(arguments.front(), ChartWords()));
    // Only the kind is positional; a second argument is refused rather than ignored.
    if (arguments.size() > 1)
        return call.usageError(QStringLiteral("лишний аргумент «%1»: график делается один").arg(arguments[1]));
    if (const QString mistake = SourceMistake(call, QStringLiteral("график")); !mistake.isEmpty())
        return call.usageError(mistake);
    // Whether the acts come from the folder or from the archive is decided by --acts alone.
    // `SourceMistake` has just checked the source options.
    const bool folder = call.isSet(QStringLiteral("acts"));
    const QStringList divisions = call.values(QStringLiteral("division"));
    const QString out = call.value(QStringLiteral("output"));
    // The format comes from the output's suffix.
    const std::optional<kv::charts::PictureFormat> format = kv::charts::PictureFormatOf(out);
    if (!format)
        return call.usageError(QStringLiteral("ВЫХОД «%1» должен оканчиваться на .png, .svg или .pdf").arg(out));
    kv::charts::ChartFilter filter;
    if (call.isSet(QStringLiteral("from")))
        filter.From = kv::DateFromDay(*kv::ParseDate(call.value(QStringLiteral("from"))));
    if (call.isSet(QStringLiteral("to")))
        filter.To = kv::DateFromDay(*kv::ParseDate(call.value(QStringLiteral("to"))));
    // Equal days pass as a one-day period; only a --from later than --to is refused.
    if (filter.From && filter.To && *filter.From > *filter.To)
        return call.usageError(QStringLiteral("--from позже --to: в такой период нет ни одного дня"));
    filter.Station = call.value(QStringLiteral("station"));
    filter.Section = call.value(QStringLiteral("section"));
    const QDate today = call.today();
    // The acts folder when reading a folder, and empty with --db. It is handed to both
    // `CheckOutput` and `WriteOutput`.
    const QString notWithin = folder ? call.value(QStringLiteral("acts")) : QString();
    // The output is checked before any acts are read, so a bad output path fails without the cost
    // of a scan.
    if (const kv::Problem refused = CheckOutput(out, notWithin))
        return FailedWith(*refused);

    // The same acts as the report of the same question reads.
    const bool wholeTree = *kind == kv::charts::ChartKind::Places;
    kv::ScanResult scan;
    bool lost = false;
    if (folder) {
        // `wholeTree` is passed on to the scan, so Places reads a different set of acts than the
        // other kinds.
        std::optional<FolderScan> read = ScanFolder(notWithin, wholeTree);
        if (!read)
            return Failed;
        scan = std::move(read->Scan);
        // Read but not fatal: the chart is still drawn, and the exit status becomes Damaged at the
        // end.
        lost = read->Lost;
    } else {
        const QString address = call.value(QStringLiteral("db"));
        std::vector<kv::db::DivisionScan> parts;
        // The sink keeps every division's scan and accepts each one by returning no problem.
        // `Merge` joins them once loading is done.
        const kv::db::DivisionSink each = [&](kv::db::DivisionScan &&part) -> kv::Problem {
            parts.push_back(std::move(part));
            return std::nullopt;
        };
        // Places reads the archive through `LoadRepeats`; every other kind reads through
        // `LoadFolders`.
        if (const kv::Problem fault = wholeTree ? kv::db::LoadRepeats(address, divisions, each)
                                                : kv::db::LoadFolders(address, divisions, each))
            return FailedWith(*fault);
        scan = Merge(parts);
    }
    // Today, as a day number, is what the chart's deadline-based counts are measured against.
    const kv::charts::ChartData chart = kv::charts::FolderChart(*kind, scan, kv::DayFromDate(today), filter);
    // An empty picture is no success: a script must not take it for a chart.
    if (chart.empty()) {
        // Stated on stderr, and nothing is written, so no earlier file at `out` is replaced.
        Say(QStringLiteral("график не построен: в актах нет подходящих замечаний, файл не записан"));
        return Nothing;
    }
    // The picture's size is computed from the chart data itself.
    if (const kv::Result written =
            WriteOutput(out, kv::charts::RenderChart(chart, *format, kv::charts::PictureSize(chart)), notWithin);
        !written)
        return FailedWith(*written.Fault);
    // `lost` is only ever set on the folder path, so a chart drawn from the archive ends with Ok.
    return lost ? Damaged : Ok;
}

} // namespace tool
