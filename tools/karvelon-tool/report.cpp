#include "commands.h"

#include "folders.h"
#include "output.h"

#include "analysis/reportkind.h"
#include "analysis/reports.h"
#include "charts/chartdraw.h"
#include "database/roadarchive.h"
#include "model/clock.h"
#include "model/dates.h"
#include "word/session.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <array>
#include <optional>
#include <vector>

namespace tool {

namespace {

// Splits CSV bytes (after the byte-order mark) into rows of raw fields,
// quotes kept: a quoted field may hold line breaks.
std::vector<std::vector<QByteArray>> CsvRows(const QByteArray &csv)
{
    std::vector<std::vector<QByteArray>> rows;
    std::vector<QByteArray> row;
    QByteArray field;
    bool quoted = false;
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
    cell.removeIf([](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
    if (!cell.isEmpty() && QStringView(u"=+-@").contains(cell.front()))
        cell.prepend(u'\'');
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
    QByteArray out = "\xEF\xBB\xBF";
    bool heading = false;
    qint64 offset = 0;
    static const QRegularExpression number(QStringLiteral("^[0-9]+$"));
    for (const auto &[division, csv] : tables) {
        const auto rows = CsvRows(csv);
        if (rows.empty())
            continue;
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
            for (const QByteArray &f : fields)
                line += ',' + f;
            out += line + "\r\n";
        }
        offset += last;
    }
    return heading ? out : QByteArray();
}

// The road's total under an analysis over several divisions: the counts of
// every division's rows added up.
QByteArray RoadTotal(const std::vector<std::pair<QString, QByteArray>> &tables)
{
    std::array<qint64, 4> sums{};
    for (const auto &[division, csv] : tables) {
        const auto rows = CsvRows(csv);
        for (std::size_t r = 1; r < rows.size(); ++r)
            for (std::size_t c = 0; c < sums.size() && c + 2 < rows[r].size(); ++c)
                sums[c] += rows[r][c + 2].toLongLong();
    }
    QByteArray line = CsvCell(QStringLiteral("Итого по дороге")) + ",,";
    for (const qint64 sum : sums)
        line += ',' + QByteArray::number(sum);
    return line + "\r\n";
}

// What a report is made of, from a folder or from the archive: one part per
// division (a folder is one part without a name); a table is made of each
// part as it comes, so that the parts need not be held together.
struct Source {
    std::vector<kv::db::DivisionScan> Parts;           // for a document: the one part
    std::vector<std::pair<QString, QByteArray>> Tables; // for a table: each part's, in order
    bool Lost = false;  // an act was missed or cut short, or the archive's last sync did not finish
    bool Merged = false; // several divisions, or all: one table with the division in every row
};

QByteArray TableOf(kv::ReportKind kind, const kv::db::DivisionScan &part, const QDate &today)
{
    switch (kind) {
    case kv::ReportKind::Overdue:
    case kv::ReportKind::DoneLate: return kv::DeadlineReportCsv(part.Scan, today, *kv::DeadlineModeOf(kind));
    case kv::ReportKind::Analysis: return kv::AnalysisReportCsv(part.Scan, today);
    case kv::ReportKind::Repeats: return kv::RepeatReportCsv(part.Scan, part.Repeats);
    }
    return {};
}

// Takes a part for the report: its table made now, or the part kept for the document.
void Take(Source &source, kv::ReportKind kind, kv::db::DivisionScan &&part, const QDate &today, bool table)
{
    if (table)
        source.Tables.emplace_back(part.Division, TableOf(kind, part, today));
    else
        source.Parts.push_back(std::move(part));
}

QString Moment(const QDateTime &t)
{
    return t.toLocalTime().toString(QStringLiteral("dd.MM.yyyy hh:mm"));
}

// What the archive says of a division beside its records: the acts read
// incompletely or not at all, as the folder's reports tell them, a sync
// that did not finish (both on stderr), and the sync the records are from
// (on stdout). True when a report from them would not be the folder's.
bool TellArchive(const kv::db::DivisionScan &part)
{
    bool lost = TellFailures(part.Scan.Failures);
    for (const QString &unread : part.Unread) {
        Say(unread);
        lost = true;
    }
    if (const auto &u = part.Unfinished) {
        const QString state = u->Running           ? QStringLiteral("идёт сейчас")
                              : u->Finished.isValid() ? QStringLiteral("остановлена ошибкой")
                                                      : QStringLiteral("прервана");
        Say(QStringLiteral("последняя загрузка подразделения %1 в архив не завершена (начата %2 на компьютере %3, %4): "
                           "отчёт может расходиться с папкой актов%5")
                .arg(part.Division, Moment(u->Started), u->Computer, state,
                     u->Running ? QString() : QStringLiteral("; запустите sync ещё раз")));
        lost = true;
    }
    if (const auto &f = part.LastFinished)
        Print(stdout, QStringLiteral("Архив подразделения %1: загрузка %2 (компьютер %3, папка %4).\n")
                          .arg(part.Division, Moment(f->Finished), f->Computer, f->Folder));
    else
        Print(stdout, QStringLiteral("Архив подразделения %1: ни одна загрузка не завершена.\n").arg(part.Division));
    return lost;
}

// The builders end by showing the document: here that means writing it.
// Throws the builders' WordError.
bool BuildDocument(kv::ReportKind kind, const kv::db::DivisionScan &part, const QDate &today,
                   kv::word::WordSession &word)
{
    kv::NoProgress progress;
    switch (kind) {
    case kv::ReportKind::Overdue:
    case kv::ReportKind::DoneLate:
        return kv::BuildDeadlineReport(word, progress, today, part.Scan.Records, *kv::DeadlineModeOf(kind));
    case kv::ReportKind::Analysis:
        return kv::BuildAnalysisReport(word, progress, today, part.Scan.Records,
                                       part.Scan.Records.empty() ? std::vector<kv::word::Picture>{}
                                                                 : kv::charts::AnalysisReportPictures(
                                                                       part.Scan, kv::DayFromDate(today)));
    case kv::ReportKind::Repeats:
        // Made even when nothing repeats: its heading says so, as the window's does.
        kv::BuildRepeatReport(word, progress, today, part.Scan.Records, part.Repeats);
        return true;
    }
    return false;
}

// The report written as OUT, the same way whatever its source.
int WriteReport(kv::ReportKind kind, const Source &source, const QDate &today, const QString &out,
                const QString &notWithin)
{
    bool made = false;
    if (QFileInfo(out).suffix().compare(u"csv", Qt::CaseInsensitive) == 0) {
        QByteArray csv = source.Merged ? MergeTables(source.Tables)
                         : source.Tables.empty() ? QByteArray()
                                                 : source.Tables.front().second;
        made = !csv.isEmpty();
        if (made && source.Merged && kind == kv::ReportKind::Analysis)
            csv += RoadTotal(source.Tables);
        if (made) {
            if (const kv::Result written = WriteOutput(out, csv, notWithin); !written)
                return FailedWith(*written.Fault);
        }
    } else if (!source.Parts.empty()) {
        kv::word::WordSession word;
        kv::Result saved;
        word.SetShowHook([&](const kv::word::Document &document, const QString &) {
            saved = SaveOutput(document, out, notWithin);
        });
        try {
            made = BuildDocument(kind, source.Parts.front(), today, word);
        } catch (const kv::word::WordError &e) {
            Say(e.Message());
            return Failed;
        }
        if (!saved)
            return FailedWith(*saved.Fault);
    }
    // An empty report is no success: a script must not take the missing file for a written one.
    if (!made) {
        Say(QStringLiteral("отчёт не составлен: в актах нет подходящих замечаний, файл не записан"));
        return Nothing;
    }
    return source.Lost ? Damaged : Ok;
}

QStringList KindNames()
{
    QStringList names;
    for (kv::ReportKind kind : kv::kReportKinds)
        names << kv::ReportKindWord(kind);
    return names;
}

// "overdue, late, analysis или repeats"
QString KindWords()
{
    const QStringList names = KindNames();
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" или ") + names.back();
}

} // namespace

ReportCommand::ReportCommand()
{
    Name = QStringLiteral("report");
    Summary = {"отчёт меню «Работа» по папке актов или по архиву дороги.",
               "a report of the \"Работа\" menu over an acts folder or the road's archive."};
    Synopsis = {{"ВИД --acts ПАПКА [--today ДД.ММ.ГГГГ] -o ВЫХОД", "KIND --acts DIR [--today DD.MM.YYYY] -o OUT"},
                {"ВИД --db АДРЕС [--division ИМЯ]...\n[--today ДД.ММ.ГГГГ] -o ВЫХОД",
                 "KIND --db ADDRESS [--division NAME]...\n[--today DD.MM.YYYY] -o OUT"}};
    // Each kind with what it lists (a kind added to the vocabulary makes the switch warn).
    QString listRu, listEn;
    for (kv::ReportKind kind : kv::kReportKinds) {
        Words what;
        switch (kind) {
        case kv::ReportKind::Overdue: what = {"неисправности с истекшим сроком;", "open defects past their due date;"}; break;
        case kv::ReportKind::DoneLate: what = {"выполненные не в срок;", "defects done late;"}; break;
        case kv::ReportKind::Analysis: what = {"анализ по ответственным;", "the analysis per responsible;"}; break;
        case kv::ReportKind::Repeats:
            what = {"поиск повторений, по всему дереву папок, с «Отработанные».",
                    "the repeated defects, over the whole tree, \"Отработанные\" included."};
            break;
        }
        const QString word = kv::ReportKindWord(kind).leftJustified(10);
        listRu += QStringLiteral("  ") + word + what.Ru + u'\n';
        listEn += QStringLiteral("  ") + word + what.En + u'\n';
    }
    Description = {QStringLiteral("ВИД - отчёт меню «Работа»:\n") + listRu +
                       QStringLiteral(
                           "ВЫХОД .doc или .docx - документ, .csv - таблица отчёта (UTF-8, с именем\n"
                           "файла акта), .pdf - PDF. Пишется только ВЫХОД, не в папку актов и не через\n"
                           "символическую ссылку; акты только читаются. ВЫХОД не записан: код 3.\n"
                           "Нечего перечислить: файл не записывается, код 4.\n"
                           "\n"
                           "С --acts - по папке актов. С --db - по архиву дороги (его наполняет sync):\n"
                           "для одного подразделения - точно такой, как по его папке; без --division\n"
                           "или с несколькими - по всем указанным, только таблица .csv с\n"
                           "подразделением в каждой строке. АДРЕС - адрес libpq без пароля."),
                   QStringLiteral("KIND is a report of the \"Работа\" menu:\n") + listEn +
                       QStringLiteral(
                           "OUT .doc or .docx: the document; .csv: the report's table (UTF-8, with the\n"
                           "act file); .pdf: a PDF. Only OUT is written, never into the acts folder nor\n"
                           "through a symbolic link; the acts are only read. OUT not written: exit\n"
                           "status 3. Nothing to list: no file is written, exit status 4.\n"
                           "\n"
                           "With --acts: over an acts folder. With --db: over the road's archive (which\n"
                           "sync fills): for one division exactly the report of its folder; over\n"
                           "several (or all, without --division) a .csv table only, with the division\n"
                           "in every row. ADDRESS is a libpq address without a password.")};
    Options = {ActsOption({"папка актов.", "the acts folder."}),
               ArchiveOption({"архив дороги: адрес libpq без пароля.", "the road's archive: a libpq address, no password."}),
               DivisionsOption(),
               TodayOption(),
               OutputOption({"отчёт: .doc, .docx, .pdf или .csv.", "the report: .doc, .docx, .pdf or .csv."},
                            {QStringLiteral("doc"), QStringLiteral("docx"), QStringLiteral("pdf"),
                             QStringLiteral("csv")})};
    Arguments = {Completion::Choices, KindNames()};
}

int ReportCommand::run(const Invocation &call) const
{
    const QStringList arguments = call.arguments();
    if (arguments.isEmpty())
        return call.usageError(QStringLiteral("не указан вид отчёта: %1").arg(KindWords()));
    const std::optional<kv::ReportKind> kind = kv::ReportKindOfWord(arguments.front());
    if (!kind)
        return call.usageError(
            QStringLiteral("неизвестный вид отчёта «%1»: ждётся %2").arg(arguments.front(), KindWords()));
    if (arguments.size() > 1)
        return call.usageError(QStringLiteral("лишний аргумент «%1»: отчёт делается один").arg(arguments[1]));
    if (const QString mistake = SourceMistake(call, QStringLiteral("отчёт")); !mistake.isEmpty())
        return call.usageError(mistake);
    const bool folder = call.isSet(QStringLiteral("acts"));
    const bool archive = call.isSet(QStringLiteral("db"));
    const QStringList divisions = call.values(QStringLiteral("division"));
    const QString out = call.value(QStringLiteral("output"));
    const QString suffix = QFileInfo(out).suffix().toLower();
    if (suffix != u"doc" && suffix != u"docx" && suffix != u"pdf" && suffix != u"csv")
        return call.usageError(QStringLiteral("ВЫХОД «%1» должен оканчиваться на .doc, .docx, .pdf или .csv").arg(out));
    if (archive && divisions.size() != 1 && suffix != u"csv")
        return call.usageError(QStringLiteral("«-o %1»: отчёт по нескольким подразделениям пишется только в "
                                              "таблицу .csv")
                                   .arg(out));
    const QDate today = call.today();
    // Never among the acts, never through a link: refused before anything is read.
    const QString notWithin = folder ? call.value(QStringLiteral("acts")) : QString();
    if (const kv::Problem refused = CheckOutput(out, notWithin))
        return FailedWith(*refused);

    Source source;
    const bool table = suffix == u"csv";
    if (folder) {
        std::optional<FolderScan> read = ScanFolder(notWithin, kv::ReadsWholeTree(*kind));
        if (!read)
            return Failed;
        kv::RepeatGroups groups = *kind == kv::ReportKind::Repeats ? kv::FindRepeats(read->Scan.Records)
                                                                   : kv::RepeatGroups{};
        Take(source, *kind, kv::db::DivisionScan{QString(), std::move(read->Scan), std::move(groups), {}, {}, {}},
             today, table);
        source.Lost = read->Lost;
    } else {
        const QString address = call.value(QStringLiteral("db"));
        const std::optional<kv::DeadlineReportMode> mode = kv::DeadlineModeOf(*kind);
        const kv::db::DivisionSink each = [&](kv::db::DivisionScan &&part) -> kv::Problem {
            source.Lost = TellArchive(part) || source.Lost;
            Take(source, *kind, std::move(part), today, table);
            return std::nullopt;
        };
        const kv::Problem fault =
            mode                                ? kv::db::LoadDeadlines(address, divisions, *mode, kv::DayFromDate(today), each)
            : *kind == kv::ReportKind::Repeats ? kv::db::LoadRepeats(address, divisions, each)
                                               : kv::db::LoadFolders(address, divisions, each);
        if (fault)
            return FailedWith(*fault);
        source.Merged = divisions.size() != 1;
    }
    return WriteReport(*kind, source, today, out, notWithin);
}

} // namespace tool
