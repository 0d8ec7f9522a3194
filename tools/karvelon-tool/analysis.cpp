/*
 * Implements the "stats" and "report" commands over one acts folder. Both start with Parse, which
 * takes today from the system clock unless --today overrides it and requires --acts. StatsOfFolder
 * scans the folder without its subfolders, prints every read failure, leaves out worked-out acts
 * unless --all is given or a kept copy lies beside the act, and adds up each act's statistics.
 * Report checks the kind and the output path before scanning, then either writes CSV bytes or
 * builds a Word document whose show hook saves it to the output. The exit status is Damaged
 * whenever a read failure other than an act-date one occurred, and this outranks Nothing.
 */
#include "analysis.h"

#include "analysis/reports.h"
#include "analysis/scan.h"
#include "model/clock.h"
#include "model/dates.h"
#include "model/storage.h"
#include "options.h"
#include "output.h"
#include "word/session.h"

#include <QFileInfo>

#include <cstdio>
#include <optional>

namespace tool {

const char kAnalysisHelpRu[] =
    "\n"
    "  stats --acts ПАПКА [--today ДД.ММ.ГГГГ] [--all]\n"
    "                  шесть строк счётчиков, которые показывает «Анализ актов», по\n"
    "                  актам папки (без вложенных папок), и строка с числом этих\n"
    "                  актов. Отработанные акты, прочитанные целиком, не считаются:\n"
    "                  окно перенесло бы их в «Отработанные». С --all считаются все\n"
    "                  прочитанные акты.\n"
    "  report overdue|late|analysis|repeats --acts ПАПКА [--today ДД.ММ.ГГГГ] -o|--output ФАЙЛ\n"
    "                  отчёт меню «Работа»: overdue — с истекшим сроком, late —\n"
    "                  выполненные не в срок, analysis — анализ по ответственным,\n"
    "                  repeats — поиск повторений (по всем вложенным папкам).\n"
    "                  ФАЙЛ .doc или .docx — документ, .csv — таблица отчёта\n"
    "                  (UTF-8, с именем файла акта), .pdf — PDF. Пишется только ФАЙЛ,\n"
    "                  не в папку актов и не через символическую ссылку; акты\n"
    "                  только читаются. ФАЙЛ не записан: код выхода 3.\n";

// The same in English.
const char kAnalysisHelpEn[] =
    "\n"
    "  stats --acts DIR [--today DD.MM.YYYY] [--all]\n"
    "                  the six counts \"Анализ актов\" shows over the acts of the\n"
    "                  folder (not its subfolders), and a line naming how many acts\n"
    "                  that is. Worked-out acts read whole are left out, as the window\n"
    "                  would move them into \"Отработанные\"; --all counts every act read.\n"
    "  report overdue|late|analysis|repeats --acts DIR [--today DD.MM.YYYY] -o|--output OUT\n"
    "                  a report of the \"Работа\" menu: overdue, done late, per\n"
    "                  responsible, repeated defects (over the whole tree). OUT .doc or\n"
    "                  .docx: the document; .csv: the report's table (UTF-8, with the\n"
    "                  act file); .pdf: a PDF. Only OUT is written, never into the\n"
    "                  acts folder nor through a symbolic link; the acts are only\n"
    "                  read. OUT not written: exit status 3.\n";

namespace {

// Rest gathers the words that are neither an option nor its value, such as the report kind or
// --all.
struct Options {
    QString Acts;
    QDate Today;
    QString Out;
    QStringList Rest;
    QString Error; // empty when the options are sound
};

// Today is set before parsing, so --today only overrides the clock. The first non-empty string the
// callback returns becomes Error.
Options Parse(const QStringList &args)
{
    Options o;
    o.Today = kv::SystemClock().today();
    o.Error = ParseOptions(
        args, {QStringLiteral("--acts"), QStringLiteral("--today"), QStringLiteral("-o"), QStringLiteral("--output")},
        [&o](const QString &option, const QString &value) {
            // The last branch takes whatever is neither --acts nor --today, that is -o or
            // --output, so whichever of those comes later wins.
            if (option == u"--acts")
                o.Acts = value;
            else if (option == u"--today")
                return ParseToday(value, o.Today);
            else
                o.Out = value;
            return QString();
        },
        o.Rest);
    // The missing --acts message is added only when parsing itself succeeded, so a parse error is
    // the one reported.
    if (o.Error.isEmpty() && o.Acts.isEmpty())
        o.Error = QStringLiteral("не указана папка актов (--acts) / no acts folder given (--acts)");
    return o;
}

// Tells what could not be read; true when an act was missed or cut short.
bool TellFailures(const std::vector<kv::Failure> &failures)
{
    // Every failure is printed, but one whose operation is ActDate does not mark the run as lost;
    // any other operation does.
    bool lost = false;
    for (const kv::Failure &f : failures) {
        Print(stderr, kv::Describe(f) + u'\n');
        lost = lost || f.What != kv::Operation::ActDate;
    }
    return lost;
}

} // namespace

int StatsOfFolder(QStringList args)
{
    const Options o = Parse(args);
    if (!o.Error.isEmpty())
        return UsageError(o.Error);
    QStringList rest = o.Rest;
    // removeAll returns how many copies it dropped, so a repeated --all is accepted.
    const bool all = rest.removeAll(QStringLiteral("--all")) > 0;
    // After --all is removed, any leftover word or an output option is a usage error, because
    // stats prints to stdout only.
    if (!rest.isEmpty() || !o.Out.isEmpty())
        return UsageError(QStringLiteral("неверные аргументы / bad arguments"));
    // ScanActsFolder reads only this folder, so acts in subfolders never enter the counts.
    const kv::ScanResult scan = kv::ScanActsFolder(o.Acts);
    const bool lost = TellFailures(scan.Failures);
    // The window archives a worked-out act before it counts: such an act is
    // left out here as well, unless it would stay (a copy kept beside it of
    // an earlier, incomplete reading makes archiving refuse it).
    const kv::Day today = kv::DayFromDate(o.Today);
    kv::ActStatistics counts;
    std::size_t counted = 0;
    // For example, with three scanned acts of which one is worked out and has no kept copy, two
    // are summed and the last line reads "2 из 3".
    for (const kv::ScannedAct &act : scan.Acts) {
        if (!all && kv::IsWorkedOut(act, scan.Records) && !QFileInfo::exists(act.File + kv::KeptCopyMark()))
            continue;
        counts += kv::StatisticsOf(scan, act, today);
        ++counted;
    }
    QString out;
    for (const QString &line : kv::StatisticsLines(counts))
        out += line + u'\n';
    // With --all the total of scanned acts is not printed, since counted already equals every act
    // that was read.
    out += all ? QStringLiteral("Актов в счёте: %1 (все прочитанные).\n").arg(counted)
               : QStringLiteral("Актов в счёте: %1 из %2 (отработанные не считаются).\n")
                     .arg(counted)
                     .arg(scan.Acts.size());
    Print(stdout, out);
    std::fflush(stdout);
    // Read failures turn an otherwise complete count into Damaged.
    return lost ? Damaged : Ok;
}

// The order matters: options, then the kind and suffix check, then the output path check against
// the acts folder. Only then is anything scanned.
int Report(QStringList args)
{
    const Options o = Parse(args);
    if (!o.Error.isEmpty())
        return UsageError(o.Error);
    QString suffix;
    if (const QString refused = CheckReportRequest(o.Rest, o.Out, suffix); !refused.isEmpty())
        return UsageError(refused);
    // Never among the acts, never through a link: refused before the scan.
    if (const kv::Problem refused = CheckOutput(o.Out, o.Acts))
        return FailedWith(*refused);

    // The first remaining word is read as the report kind once CheckReportRequest has accepted the
    // request.
    const QString &kind = o.Rest[0];
    const bool repeats = kind == u"repeats";
    // Only repeats reads the whole tree. The other reports see just the folder, as the help says.
    const kv::ScanResult scan = repeats ? kv::ScanActsTree(o.Acts) : kv::ScanActsFolder(o.Acts);
    const bool lost = TellFailures(scan.Failures);
    // The mode matters only to the deadline reports. Any kind other than "late" maps to Overdue.
    const kv::DeadlineReportMode mode =
        kind == u"late" ? kv::DeadlineReportMode::DoneLate : kv::DeadlineReportMode::Overdue;
    // Groups are computed only for repeats. The other kinds get an empty set.
    const kv::RepeatGroups groups = repeats ? kv::FindRepeats(scan.Records) : kv::RepeatGroups{};

    bool made = true;
    if (suffix == u"csv") {
        const QByteArray csv = repeats             ? kv::RepeatReportCsv(scan, groups)
                               : kind == u"analysis" ? kv::AnalysisReportCsv(scan, o.Today)
                                                     : kv::DeadlineReportCsv(scan, o.Today, mode);
        // An empty CSV means nothing to list, so no file is written and made becomes false.
        made = !csv.isEmpty();
        if (made) {
            if (const kv::Result written = WriteOutput(o.Out, csv, o.Acts); !written)
                return FailedWith(*written.Fault);
        }
    } else {
        // The show hook stores the save result in saved. Its failure is returned after the build
        // has finished.
        kv::word::WordSession word;
        kv::Result saved;
        // The builders end by showing the document: here that means writing it.
        word.SetShowHook([&](const kv::word::Document &document, const QString &) {
            saved = SaveOutput(document, o.Out, o.Acts);
        });
        kv::NoProgress progress;
        try {
            // The result of BuildRepeatReport is not taken, so made stays true for repeats.
            if (repeats)
                kv::BuildRepeatReport(word, progress, o.Today, scan.Records, groups);
            else if (kind == u"analysis")
                made = kv::BuildAnalysisReport(word, progress, o.Today, scan.Records);
            else
                made = kv::BuildDeadlineReport(word, progress, o.Today, scan.Records, mode);
        } catch (const kv::word::WordError &e) {
            // A Word error ends the command with Failed before saved is looked at.
            Print(stderr, QStringLiteral("karvelon-tool: ") + e.Message() + u'\n');
            return Failed;
        }
        if (!saved)
            return FailedWith(*saved.Fault);
    }
    // An empty report is no success: a script must not take the missing file for a written one.
    if (!made) {
        Print(stderr, QStringLiteral("karvelon-tool: отчёт не составлен: в актах нет подходящих замечаний, "
                                     "файл не записан / no report: no defect to list, no file written\n"));
        // When acts were lost as well, Damaged is returned instead of Nothing.
        return lost ? Damaged : Nothing;
    }
    return lost ? Damaged : Ok;
}

} // namespace tool
