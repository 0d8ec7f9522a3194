/*
 * Implements the "sync" and archive "report" commands against the road's PostgreSQL archive. Parse
 * requires --db and collects every non-empty --division in order. Sync loads one folder tree into
 * the archive as exactly one division's acts, then prints how many acts were added, replaced,
 * unchanged, restored or moved, and marked deleted. ArchiveReport loads per-division scans from
 * the database and feeds them to the same CSV and Word report builders used for folders. Several
 * divisions, or none at all, are allowed only for CSV output: the tables are then re-read with
 * CsvRows and joined by MergeTables, which puts the division in front of every row.
 */
#include "archive.h"

#include "analysis/reports.h"
#include "database/roadarchive.h"
#include "model/clock.h"
#include "model/dates.h"
#include "options.h"
#include "output.h"
#include "word/session.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <cstdio>
#include <optional>

namespace tool {

const char kArchiveHelpRu[] =
    "  sync --acts ПАПКА --division ИМЯ --db АДРЕС\n"
    "                  загружает все акты папки (с «Отработанные» и вложенными\n"
    "                  папками) в архив дороги в PostgreSQL как акты подразделения\n"
    "                  ИМЯ. Акт заменяется, только если его файл изменился; акты,\n"
    "                  которых в папке больше нет, помечаются удалёнными.\n"
    "                  Повреждённые акты загружаются насколько прочитаны (код 1).\n"
    "                  АДРЕС — адрес libpq (postgresql://… или host=… dbname=…)\n"
    "                  без пароля: пароль берётся из файла служб PostgreSQL или\n"
    "                  PGPASSFILE. Ошибка базы или папки: код выхода 3.\n"
    "  report overdue|late|analysis|repeats --db АДРЕС [--division ИМЯ]...\n"
    "         [--today ДД.ММ.ГГГГ] -o|--output ФАЙЛ\n"
    "                  те же отчёты по архиву: для одного подразделения — точно\n"
    "                  такие, как по его папке; без --division или с несколькими —\n"
    "                  по всем указанным, таблица .csv с подразделением в каждой строке.\n";

const char kArchiveHelpEn[] =
    "  sync --acts DIR --division NAME --db ADDRESS\n"
    "                  loads every act of the folder tree into the road's PostgreSQL\n"
    "                  archive as the division's acts; an act is replaced only when\n"
    "                  its file changed, acts gone from the folder are marked deleted.\n"
    "                  ADDRESS is a libpq address without a password (the service\n"
    "                  file or PGPASSFILE holds it).\n"
    "  report overdue|late|analysis|repeats --db ADDRESS [--division NAME]...\n"
    "         [--today DD.MM.YYYY] -o|--output OUT\n"
    "                  the reports from the archive: for one division exactly those\n"
    "                  of its folder; over several (or all, without --division) a\n"
    "                  .csv table with the division in every row.\n";

namespace {

// Divisions keeps each --division in the order given. Acts is required by sync and refused by the
// archive report.
struct Options {
    QString Acts;
    QString Database;
    QStringList Divisions;
    QDate Today;
    QString Out;
    QStringList Rest;
    QString Error;
};

// Unlike the folder command, --acts is optional here. Database is required instead, and the two
// commands then check Acts in opposite ways.
Options Parse(const QStringList &args)
{
    Options o;
    o.Today = kv::SystemClock().today();
    o.Error = ParseOptions(
        args,
        {QStringLiteral("--acts"), QStringLiteral("--db"), QStringLiteral("--division"), QStringLiteral("--today"),
         QStringLiteral("-o"), QStringLiteral("--output")},
        [&o](const QString &option, const QString &value) {
            if (option == u"--acts") {
                o.Acts = value;
            } else if (option == u"--db") {
                o.Database = value;
            } else if (option == u"--division") {
                // A blank or whitespace-only division name is refused at parse time, so Divisions
                // never holds one.
                if (value.trimmed().isEmpty())
                    return QStringLiteral("--division: пустое имя подразделения / empty division name");
                o.Divisions << value;
            } else if (option == u"--today") {
                return ParseToday(value, o.Today);
            } else {
                o.Out = value;
            }
            return QString();
        },
        o.Rest);
    if (o.Error.isEmpty() && o.Database.isEmpty())
        o.Error = QStringLiteral("не указан адрес базы (--db) / no database given (--db)");
    return o;
}

// Splits CSV bytes (after the byte-order mark) into rows of raw fields,
// quotes kept: a quoted field may hold line breaks.
std::vector<std::vector<QByteArray>> CsvRows(const QByteArray &csv)
{
    // Each quote character flips the quoted state, so a doubled quote flips it twice and leaves it
    // unchanged. Quotes stay in the field. A row ends only at CRLF outside quotes, and a lone CR
    // or LF stays inside the field. Bytes after the last CRLF are never added as a row.
    std::vector<std::vector<QByteArray>> rows;
    std::vector<QByteArray> row;
    QByteArray field;
    bool quoted = false;
    // A UTF-8 byte-order mark is skipped, so it cannot stick to the first heading field.
    const qsizetype start = csv.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    for (qsizetype i = start; i < csv.size(); ++i) {
        const char c = csv[i];
        if (c == '"')
            quoted = !quoted;
        if (!quoted && c == ',') {
            row.push_back(field);
            field.clear();
        } else if (!quoted && c == '\r' && i + 1 < csv.size() && csv[i + 1] == '\n') {
            row.push_back(field);
            field.clear();
            rows.push_back(std::move(row));
            row.clear();
            ++i;
        } else {
            // For example, the bytes a,"b,c" followed by CRLF give one row with the two fields a
            // and "b,c", quotes included.
            field += c;
        }
    }
    return rows;
}

// A cell as the reports write theirs: a formula-like start gets a quote,
// control characters go, and quoting where needed.
QByteArray CsvCell(const QString &text)
{
    QString cell = text;
    // Control characters, line breaks among them, are removed first, so a cell never needs quoting
    // just for a line break.
    cell.removeIf([](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
    // A leading =, +, - or @ gets an apostrophe, so "-5" is written as '-5.
    if (!cell.isEmpty() && QStringView(u"=+-@").contains(cell.front()))
        cell.prepend(u'\'');
    // For example, the text a"b becomes "a""b", and x,y becomes "x,y".
    if (cell.contains(u',') || cell.contains(u'"')) {
        cell.replace(u'"', QStringLiteral("\"\""));
        return '"' + cell.toUtf8() + '"';
    }
    return cell.toUtf8();
}

// Several divisions' tables as one: the division first in every row, the
// heading once, the first column's numbers (rows, groups) running on.
QByteArray MergeTables(const std::vector<std::pair<QString, QByteArray>> &tables)
{
    // The output starts with a byte-order mark, and the heading comes only from the first table
    // that has any rows, with "Подразделение" put in front. The heading rows of later tables are
    // dropped.
    QByteArray out = "\xEF\xBB\xBF";
    bool heading = false;
    qint64 offset = 0;
    // The pattern is anchored, so a blank, quoted or non-numeric first field is copied unchanged
    // and keeps no number.
    static const QRegularExpression number(QStringLiteral("^[0-9]+$"));
    for (const auto &[division, csv] : tables) {
        const auto rows = CsvRows(csv);
        if (rows.empty())
            continue;
        // last holds the last purely numeric first field of this table, not its largest.
        qint64 last = 0;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            std::vector<QByteArray> fields = rows[r];
            QByteArray line;
            if (r == 0) {
                if (heading)
                    continue;
                heading = true;
                line = CsvCell(QStringLiteral("Подразделение"));
            } else {
                line = CsvCell(division);
                if (!fields.empty() && number.match(QString::fromLatin1(fields[0])).hasMatch()) {
                    last = fields[0].toLongLong();
                    fields[0] = QByteArray::number(last + offset);
                }
            }
            // The fields are raw and keep their quotes, so they are written back exactly as read.
            for (const QByteArray &f : fields)
                line += ',' + f;
            out += line + "\r\n";
        }
        // For example, if table A numbers its rows 1 to 3 and table B numbers its rows 1 to 2, B's
        // rows become 4 and 5.
        offset += last;
    }
    // If no table had a row, the result is empty, so the caller writes no file.
    return heading ? out : QByteArray();
}

} // namespace

int Sync(QStringList args)
{
    const Options o = Parse(args);
    if (!o.Error.isEmpty())
        return UsageError(o.Error);
    // Sync takes no output and no extra words. It also needs the folder and exactly one division,
    // because the acts are stored under that name.
    if (!o.Rest.isEmpty() || !o.Out.isEmpty())
        return UsageError(QStringLiteral("неверные аргументы / bad arguments"));
    if (o.Acts.isEmpty())
        return UsageError(QStringLiteral("не указана папка актов (--acts) / no acts folder given (--acts)"));
    if (o.Divisions.size() != 1)
        return UsageError(QStringLiteral("укажите одно подразделение (--division) / give one division (--division)"));
    kv::NoProgress progress;
    const kv::db::SyncOutcome s = kv::db::SyncActsFolder(o.Database, o.Acts, o.Divisions.front(), progress);
    bool lost = false;
    // Damaged acts are printed before the database fault is checked, so they are reported even
    // when the sync fails.
    for (const kv::Failure &f : s.Damaged) {
        Print(stderr, kv::Describe(f) + u'\n');
        lost = lost || f.What != kv::Operation::ActDate;
    }
    // A database or folder fault outranks damaged acts when the exit status is chosen.
    if (s.Fault)
        return FailedWith(*s.Fault);
    Print(stdout, QStringLiteral("Добавлено актов: %1\nЗаменено: %2\nБез изменений: %3\nВозвращено или переставлено: "
                                 "%4\nПомечено удалёнными: %5\n")
                      .arg(s.Added)
                      .arg(s.Replaced)
                      .arg(s.Unchanged)
                      .arg(s.Updated)
                      .arg(s.Deleted));
    std::fflush(stdout);
    return lost ? Damaged : Ok;
}

int ArchiveReport(QStringList args)
{
    const Options o = Parse(args);
    if (!o.Error.isEmpty())
        return UsageError(o.Error);
    // Reports here come only from the database, so giving a folder as well is a usage error.
    if (!o.Acts.isEmpty())
        return UsageError(QStringLiteral("--acts и --db вместе не указываются / --acts and --db exclude each other"));
    QString suffix;
    if (const QString refused = CheckReportRequest(o.Rest, o.Out, suffix); !refused.isEmpty())
        return UsageError(refused);
    // A count other than one, including zero (all divisions, as the help says), is allowed only
    // for a .csv table.
    if (o.Divisions.size() != 1 && suffix != u"csv")
        return UsageError(QStringLiteral("отчёт по нескольким подразделениям пишется только в таблицу .csv / "
                                         "a report over several divisions is written as .csv only"));
    // An empty acts folder is passed, so only the link and path checks of CheckOutput apply.
    if (const kv::Problem refused = CheckOutput(o.Out, {}))
        return FailedWith(*refused);

    const QString &kind = o.Rest[0];
    const bool repeats = kind == u"repeats";
    const kv::DeadlineReportMode mode =
        kind == u"late" ? kv::DeadlineReportMode::DoneLate : kv::DeadlineReportMode::Overdue;
    // Each kind loads only what its builder needs: repeat groups, whole folders, or the deadline
    // records for the chosen mode and day.
    const kv::db::LoadOutcome loaded =
        repeats               ? kv::db::LoadRepeats(o.Database, o.Divisions)
        : kind == u"analysis" ? kv::db::LoadFolders(o.Database, o.Divisions)
                              : kv::db::LoadDeadlines(o.Database, o.Divisions, mode, kv::DayFromDate(o.Today));
    if (loaded.Fault)
        return FailedWith(*loaded.Fault);

    bool made = true;
    if (suffix == u"csv") {
        std::vector<std::pair<QString, QByteArray>> tables;
        for (const kv::db::DivisionScan &d : loaded.Divisions)
            tables.emplace_back(d.Division, repeats               ? kv::RepeatReportCsv(d.Scan, d.Repeats)
                                            : kind == u"analysis" ? kv::AnalysisReportCsv(d.Scan, o.Today)
                                                                  : kv::DeadlineReportCsv(d.Scan, o.Today, mode));
        // With a single division its table is written as it is, with no division column, the same
        // as the folder report.
        const QByteArray csv = o.Divisions.size() == 1 ? tables.front().second : MergeTables(tables);
        made = !csv.isEmpty();
        if (made) {
            if (const kv::Result written = WriteOutput(o.Out, csv, {}); !written)
                return FailedWith(*written.Fault);
        }
    } else {
        // Word output is reached only with exactly one division, so the first loaded scan is the
        // one reported.
        const kv::db::DivisionScan &d = loaded.Divisions.front();
        kv::word::WordSession word;
        kv::Result saved;
        word.SetShowHook([&](const kv::word::Document &document, const QString &) {
            saved = SaveOutput(document, o.Out, {});
        });
        kv::NoProgress progress;
        try {
            if (repeats)
                kv::BuildRepeatReport(word, progress, o.Today, d.Scan.Records, d.Repeats);
            else if (kind == u"analysis")
                made = kv::BuildAnalysisReport(word, progress, o.Today, d.Scan.Records);
            else
                made = kv::BuildDeadlineReport(word, progress, o.Today, d.Scan.Records, mode);
        } catch (const kv::word::WordError &e) {
            Print(stderr, QStringLiteral("karvelon-tool: ") + e.Message() + u'\n');
            return Failed;
        }
        if (!saved)
            return FailedWith(*saved.Fault);
    }
    // Unlike the folder report, an empty result is only announced here, and the command still
    // returns Ok.
    if (!made)
        Print(stderr, QStringLiteral("karvelon-tool: отчёт не составлен: в актах нет подходящих замечаний / "
                                     "no report: no defect to list\n"));
    return Ok;
}

} // namespace tool
