#include "analysis.h"

#include "analysis/reports.h"
#include "analysis/scan.h"
#include "model/clock.h"
#include "model/dates.h"
#include "word/docx.h"
#include "word/office.h"
#include "word/session.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>

#include <cstdio>
#include <optional>

namespace tool {

const char kAnalysisHelp[] =
    "\n"
    "  stats --acts ПАПКА [--today ДД.ММ.ГГГГ]\n"
    "                  шесть строк счётчиков «Анализ актов» по всем актам папки\n"
    "                  (без вложенных папок).\n"
    "  report overdue|late|analysis|repeats --acts ПАПКА [--today ДД.ММ.ГГГГ] -o ФАЙЛ\n"
    "                  отчёт меню «Работа»: overdue — с истекшим сроком, late —\n"
    "                  выполненные не в срок, analysis — анализ по ответственным,\n"
    "                  repeats — поиск повторений (по всем вложенным папкам).\n"
    "                  ФАЙЛ .doc или .docx — документ, .csv — таблица отчёта\n"
    "                  (UTF-8, с именем файла акта), .pdf — PDF. Пишется только ФАЙЛ,\n"
    "                  и не в папку актов; акты только читаются.\n"
    "\n"
    "  stats --acts DIR [--today DD.MM.YYYY]\n"
    "                  the six counts of \"Анализ актов\" over the acts of the folder\n"
    "                  (not its subfolders).\n"
    "  report overdue|late|analysis|repeats --acts DIR [--today DD.MM.YYYY] -o OUT\n"
    "                  a report of the \"Работа\" menu: overdue, done late, per\n"
    "                  responsible, repeated defects (over the whole tree). OUT .doc or\n"
    "                  .docx: the document; .csv: the report's table (UTF-8, with the\n"
    "                  act file); .pdf: a PDF. Only OUT is written, never into the\n"
    "                  acts folder; the acts are only read.\n";

namespace {

enum Exit { Ok = 0, Damaged = 1, Usage = 2, Failed = 3 };

void Print(std::FILE *to, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), to);
}

int UsageError(const QString &what)
{
    Print(stderr, QStringLiteral("karvelon-tool: ") + what + QStringLiteral("\nkarvelon-tool --help\n"));
    return Usage;
}

struct Options {
    QString Acts;
    QDate Today;
    QString Out;
    QStringList Rest;
    QString Error; // empty when the options are sound
};

Options Parse(const QStringList &args)
{
    Options o;
    o.Today = kv::SystemClock().today();
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        const bool valued = a == u"--acts" || a == u"--today" || a == u"-o";
        if (!valued) {
            o.Rest << a;
            continue;
        }
        if (i + 1 >= args.size()) {
            o.Error = a + QStringLiteral(": нет значения / no value");
            return o;
        }
        const QString &value = args[++i];
        if (a == u"--acts") {
            o.Acts = value;
        } else if (a == u"-o") {
            o.Out = value;
        } else {
            const std::optional<kv::Day> day = kv::ParseDate(value);
            if (!day) {
                o.Error = QStringLiteral("--today ждёт дату дд.мм.гггг / --today needs DD.MM.YYYY");
                return o;
            }
            o.Today = kv::DateFromDay(*day);
        }
    }
    if (o.Acts.isEmpty())
        o.Error = QStringLiteral("не указана папка актов (--acts) / no acts folder given (--acts)");
    return o;
}

// Tells what could not be read; true when an act was missed or cut short.
bool TellFailures(const std::vector<kv::Failure> &failures)
{
    bool lost = false;
    for (const kv::Failure &f : failures) {
        Print(stderr, kv::Describe(f) + u'\n');
        lost = lost || f.What != kv::Operation::ActDate;
    }
    return lost;
}

// Whether `path` lies in `folder` or below it.
bool Inside(const QString &path, const QString &folder)
{
    const QString dir = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
    const QString root = QFileInfo(folder).canonicalFilePath();
    return !dir.isEmpty() && !root.isEmpty() && (dir == root || dir.startsWith(root + u'/'));
}

bool WriteBytes(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || file.write(bytes) != bytes.size() ||
        !file.commit()) {
        *error = QStringLiteral("не удалось записать файл «%1» (%2)").arg(QDir::toNativeSeparators(path), file.errorString());
        return false;
    }
    return true;
}

// The one place a document becomes a PDF. The office runner that converts
// documents is not part of this build yet.
// The report saved as a document in a temporary folder, then turned into PDF
// by LibreOffice.
bool SavePdf(const kv::word::Document &document, const QString &path, QString *error)
{
    QTemporaryDir work;
    const QString docx = work.filePath(QStringLiteral("report.docx"));
    kv::word::SaveDocx(document, docx);
    if (const kv::Result converted = kv::word::Office().ConvertToPdf(docx, path); !converted) {
        *error = converted.message();
        return false;
    }
    return true;
}

} // namespace

int StatsOfFolder(QStringList args)
{
    const Options o = Parse(args);
    if (!o.Error.isEmpty())
        return UsageError(o.Error);
    if (!o.Rest.isEmpty() || !o.Out.isEmpty())
        return UsageError(QStringLiteral("неверные аргументы / bad arguments"));
    const kv::ScanResult scan = kv::ScanActsFolder(o.Acts);
    const bool lost = TellFailures(scan.Failures);
    QString out;
    for (const QString &line : kv::StatisticsLines(kv::MergedStatistics(scan, kv::DayFromDate(o.Today))))
        out += line + u'\n';
    Print(stdout, out);
    std::fflush(stdout);
    return lost ? Damaged : Ok;
}

int Report(QStringList args)
{
    const Options o = Parse(args);
    if (!o.Error.isEmpty())
        return UsageError(o.Error);
    static const QStringList kinds{QStringLiteral("overdue"), QStringLiteral("late"), QStringLiteral("analysis"),
                                   QStringLiteral("repeats")};
    if (o.Rest.size() != 1 || !kinds.contains(o.Rest[0]))
        return UsageError(QStringLiteral("ждётся вид отчёта: overdue, late, analysis или repeats / "
                                         "expected a report: overdue, late, analysis or repeats"));
    if (o.Out.isEmpty())
        return UsageError(QStringLiteral("не указан файл отчёта (-o) / no output file given (-o)"));
    const QString suffix = QFileInfo(o.Out).suffix().toLower();
    if (suffix != u"doc" && suffix != u"docx" && suffix != u"pdf" && suffix != u"csv")
        return UsageError(QStringLiteral("файл отчёта должен оканчиваться на .doc, .docx, .pdf или .csv / "
                                         "OUT must end in .doc, .docx, .pdf or .csv"));
    if (Inside(o.Out, o.Acts))
        return UsageError(QStringLiteral("файл отчёта нельзя записывать в папку актов / "
                                         "OUT must not be inside the acts folder"));

    const QString &kind = o.Rest[0];
    const bool repeats = kind == u"repeats";
    const kv::ScanResult scan = repeats ? kv::ScanActsTree(o.Acts) : kv::ScanActsFolder(o.Acts);
    const bool lost = TellFailures(scan.Failures);
    const kv::DeadlineReportMode mode =
        kind == u"late" ? kv::DeadlineReportMode::DoneLate : kv::DeadlineReportMode::Overdue;
    const kv::RepeatGroups groups = repeats ? kv::FindRepeats(scan.Records) : kv::RepeatGroups{};

    QString error;
    bool made = true;
    if (suffix == u"csv") {
        const QByteArray csv = repeats             ? kv::RepeatReportCsv(scan, groups)
                               : kind == u"analysis" ? kv::AnalysisReportCsv(scan, o.Today)
                                                     : kv::DeadlineReportCsv(scan, o.Today, mode);
        made = !csv.isEmpty();
        if (made && !WriteBytes(o.Out, csv, &error)) {
            Print(stderr, QStringLiteral("karvelon-tool: ") + error + u'\n');
            return Failed;
        }
    } else {
        kv::word::WordSession word;
        // The builders end by showing the document: here that means writing it.
        word.SetShowHook([&](const kv::word::Document &document, const QString &) {
            if (suffix == u"pdf") {
                if (!SavePdf(document, o.Out, &error))
                    throw kv::word::WordError(error);
            } else {
                kv::word::SaveDocx(document, o.Out);
            }
        });
        kv::NoProgress progress;
        try {
            if (repeats)
                kv::BuildRepeatReport(word, progress, o.Today, scan.Records, groups);
            else if (kind == u"analysis")
                made = kv::BuildAnalysisReport(word, progress, o.Today, scan.Records);
            else
                made = kv::BuildDeadlineReport(word, progress, o.Today, scan.Records, mode);
        } catch (const kv::word::WordError &e) {
            Print(stderr, QStringLiteral("karvelon-tool: ") + e.Message() + u'\n');
            return Failed;
        }
    }
    if (!made)
        Print(stderr, QStringLiteral("karvelon-tool: отчёт не составлен: в актах нет подходящих замечаний / "
                                     "no report: no defect to list\n"));
    return lost ? Damaged : Ok;
}

} // namespace tool
