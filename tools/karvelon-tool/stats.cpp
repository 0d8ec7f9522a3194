/*
 * Prints counts of defects either for each named act file or summed over the acts of one folder.
 * StatsCommand::run picks the path: with --acts it goes to StatsOfFolder, which scans the folder's
 * own acts and adds up each act's statistics. Without --acts it goes to StatsOfActs, which reads
 * the files one by one and prints a block for each. Both return Ok, or Damaged when something
 * could not be read whole; StatsOfFolder returns Failed when the folder cannot be scanned at all.
 */
#include "commands.h"

#include "folders.h"

#include "model/actfile.h"
#include "model/clock.h"
#include "model/dates.h"
#include "model/statistics.h"
#include "model/storage.h"

#include <QFileInfo>

#include <cstdio>
#include <limits>

namespace tool {

namespace {

// The six count lines of the dispatcher panel for each act; with several acts
// each block follows a line with the file's name.
int StatsOfActs(const QStringList &files, const QDate &today)
{
    // The status only ever drops to Damaged, and the loop goes on past a faulty file, so every
    // readable act still gets its block.
    int status = Ok;
    for (const QString &path : files) {
        const kv::ActReadResult act = kv::ReadActFile(path);
        if (act.Fault) {
            Say(act.message());
            status = Damaged;
            // With the header read, the counts of the defects that were read are still printed;
            // without it, the act is skipped.
            if (!act.HeaderRead)
                continue;
        }
        // A missing or unparsable inspection date does not stop the act: it becomes NaN and is
        // passed on as the inspection day.
        const kv::Day inspection = kv::ParseDate(act.Header.Texts[kv::HeaderField::Date])
                                       .value_or(std::numeric_limits<double>::quiet_NaN());
        const kv::ActStatistics s = kv::ComputeActStatistics(act.Defects, kv::DayFromDate(today), inspection);
        QString out;
        // The name line is printed only with two or more files, so a single file prints nothing
        // but its count lines.
        if (files.size() > 1)
            out += path + u'\n';
        for (const QString &line : kv::StatisticsLines(s))
            out += line + u'\n';
        Print(stdout, out);
    }
    // Output is flushed before the status is returned, so a caller sees every block before the
    // exit status.
    std::fflush(stdout);
    return status;
}

// The counts "Анализ актов" shows over the folder, and how many acts they are.
int StatsOfFolder(const QString &folder, const QDate &today, bool all)
{
    // False keeps the scan to the folder's own acts, not its subfolders.
    const std::optional<FolderScan> read = ScanFolder(folder, false);
    if (!read)
        return Failed;
    const kv::ScanResult &scan = read->Scan;
    // The window archives a worked-out act before it counts: such an act is
    // left out here as well, unless it would stay (a copy kept beside it of
    // an earlier, incomplete reading makes archiving refuse it).
    const kv::Day day = kv::DayFromDate(today);
    kv::ActStatistics counts;
    std::size_t counted = 0;
    for (const kv::ScannedAct &act : scan.Acts) {
        if (!all && kv::IsWorkedOut(act, scan.Records) && !QFileInfo::exists(act.File + kv::KeptCopyMark()))
            continue;
        // The per-act statistics add up through +=, so counts is the sum of every act that was not
        // skipped.
        counts += kv::StatisticsOf(scan, act, day);
        ++counted;
    }
    QString out;
    for (const QString &line : kv::StatisticsLines(counts))
        out += line + u'\n';
    // With --all no act is skipped, so counted equals the number read; otherwise, for example, 10
    // acts with 3 skipped as worked out print "7 из 10".
    out += all ? QStringLiteral("Актов в счёте: %1 (все прочитанные).\n").arg(counted)
               : QStringLiteral("Актов в счёте: %1 из %2 (отработанные не считаются).\n")
                     .arg(counted)
                     .arg(scan.Acts.size());
    Print(stdout, out);
    std::fflush(stdout);
    // Lost acts make the result Damaged even though the counts are printed.
    return read->Lost ? Damaged : Ok;
}

} // namespace

StatsCommand::StatsCommand()
{
    Name = QStringLiteral("stats");
    Summary = {"счётчики режима «Диспетчер» по актам или по папке актов.",
               "the dispatcher's counts over acts or over an acts folder."};
    Synopsis = {{"[--today ДД.ММ.ГГГГ] ФАЙЛ.cod...", "[--today DD.MM.YYYY] FILE.cod..."},
                {"--acts ПАПКА [--today ДД.ММ.ГГГГ] [--all]", "--acts DIR [--today DD.MM.YYYY] [--all]"}};
    Description = {"С файлами актов: шесть строк счётчиков режима «Диспетчер» для каждого акта\n"
                   "(всего, в срок, не в срок, выполненных, не выполненных, с истёкшим сроком)\n"
                   "на указанный день; для нескольких актов перед каждым блоком строка с именем\n"
                   "файла. Повреждённый акт: сообщение, счётчики прочитанного, код выхода 1.\n"
                   "\n"
                   "С --acts: шесть строк счётчиков, которые показывает «Анализ актов», по\n"
                   "актам папки (без вложенных папок), и строка с числом этих актов.\n"
                   "Отработанные акты, прочитанные целиком, не считаются: окно перенесло бы\n"
                   "их в «Отработанные». Папка не читается: одна строка сообщения, код 3.",
                   "With act files: the six count lines of the dispatcher panel for each act\n"
                   "(total, in time, late, done, open, overdue) for the given day; with several\n"
                   "acts each block follows a line with the file's name. A damaged act: a\n"
                   "message, the counts of what was read, exit status 1.\n"
                   "\n"
                   "With --acts: the six counts \"Анализ актов\" shows over the acts of the\n"
                   "folder (not its subfolders), and a line naming how many acts that is.\n"
                   "Worked-out acts read whole are left out, as the window would move them into\n"
                   "\"Отработанные\". A folder that cannot be read: one line, exit status 3."};
    Options = {ActsOption({"папка актов, вместо файлов.", "an acts folder, instead of files."}),
               TodayOption(),
               Option{{QStringLiteral("all")},
                      {},
                      {"с --acts: считать все прочитанные акты, и отработанные.",
                       "with --acts: count every act read, worked-out ones too."},
                      {},
                      false}};
    Arguments = {Completion::Files, {QStringLiteral("cod")}};
}

int StatsCommand::run(const Invocation &call) const
{
    const QStringList files = call.arguments();
    if (call.isSet(QStringLiteral("acts"))) {
        // Act files and --acts cannot be given together.
        if (!files.isEmpty())
            return call.usageError(
                QStringLiteral("с --acts файлы актов не указываются, а указан «%1»").arg(files.front()));
        return StatsOfFolder(call.value(QStringLiteral("acts")), call.today(), call.isSet(QStringLiteral("all")));
    }
    // --all only changes which acts of a folder are counted, so it is refused without --acts.
    if (call.isSet(QStringLiteral("all")))
        return call.usageError(QStringLiteral("«--all» считает акты папки и указывается только с --acts ПАПКА"));
    if (files.isEmpty())
        return call.usageError(QStringLiteral("не указаны файлы актов (ФАЙЛ.cod) или папка (--acts ПАПКА)"));
    return StatsOfActs(files, call.today());
}

} // namespace tool
