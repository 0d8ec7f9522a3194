// karvelon-tool: looks into act files from the command line. It only reads
// acts: none is ever written, moved or deleted ("report" writes its own file).
#include "analysis.h"
#include "archive.h"
#include "model/statistics.h"
#include "model/clock.h"
#include "texts/rowtexts.h"
#include "model/actfile.h"
#include "model/dates.h"
#include "model/version.h"
#include "model/storage.h"
#include "word/actdocument.h"
#include "word/office.h"
#include "options.h"
#include "output.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <limits>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

// The usage, one text for --help and the manual pages (packaging/man/toolman.cmake
// makes them from this output): the Russian part in full, then the English one.
const char kHelpRu[] =
    "Использование: karvelon-tool list ФАЙЛ.cod\n"
    "               karvelon-tool stats [--today ДД.ММ.ГГГГ] ФАЙЛ.cod...\n"
    "               karvelon-tool document ФАЙЛ.cod -o|--output ВЫХОД\n"
    "               karvelon-tool stats --acts ПАПКА [--today ДД.ММ.ГГГГ]\n"
    "               karvelon-tool report ВИД --acts ПАПКА [--today ДД.ММ.ГГГГ] -o|--output ФАЙЛ\n"
    "\n"
    "  list ФАЙЛ.cod   выводит замечания акта, по одному в строке, поля через\n"
    "                  табуляцию (UTF-8): №, станция, текст замечания, срок\n"
    "                  («немедленно», если он совпадает с датой проверки),\n"
    "                  ответственный, дата устранения (пусто, если не устранено).\n"
    "                  Если файл повреждён или в нём больше данных, чем\n"
    "                  указано, выводятся прочитанные строки, сообщение уходит\n"
    "                  в поток ошибок, код выхода 1. Читаются только обычные\n"
    "                  файлы не больше %1 (больше программа не пишет).\n"
    "  stats [--today ДД.ММ.ГГГГ] ФАЙЛ.cod...\n"
    "                  шесть строк счётчиков режима «Диспетчер» для каждого акта\n"
    "                  (всего, в срок, не в срок, выполненных, не выполненных,\n"
    "                  с истёкшим сроком) на указанный день (по умолчанию сегодня);\n"
    "                  для нескольких актов перед каждым блоком строка с именем файла.\n"
    "  document ФАЙЛ.cod -o ВЫХОД\n"
    "                  записывает документ акта таким, каким его делает «В Word»:\n"
    "                  ВЫХОД с расширением .doc или .docx получает документ,\n"
    "                  с расширением .pdf - PDF, сделанный LibreOffice. Списки,\n"
    "                  настройки и акты не меняются. Неполная шапка акта или\n"
    "                  повреждённый файл: сообщение в поток ошибок, код выхода 1.\n"
    "                  ВЫХОД не пишется в папку акта и через символическую ссылку;\n"
    "                  если он не записан: сообщение, код выхода 3.\n"
    "  --help, -h      эта справка (также после команды).\n"
    "  --version       версия программы.\n";

const char kHelpRuEnd[] =
    "\n"
    "Параметры (-o, --output, --acts, --today) можно давать в любом порядке,\n"
    "до и после файла.\n"
    "\n"
    "Программа только читает акты: не записывает, не переносит и не удаляет их;\n"
    "document записывает только ВЫХОД.\n"
    "\n"
    "Коды выхода: 0 - успешно; 1 - акт не прочитан, повреждён или проверка\n"
    "акта не пройдена; 2 - неверные аргументы; 3 - ВЫХОД (ФАЙЛ) не записан;\n"
    "4 - отчёту нечего перечислить, файл не записан.\n";

const char kHelpEn[] =
    "Usage: karvelon-tool list FILE.cod\n"
    "       karvelon-tool stats [--today DD.MM.YYYY] FILE.cod...\n"
    "       karvelon-tool document FILE.cod -o|--output OUT\n"
    "       karvelon-tool stats --acts DIR [--today DD.MM.YYYY]\n"
    "       karvelon-tool report KIND --acts DIR [--today DD.MM.YYYY] -o|--output OUT\n"
    "\n"
    "  list FILE.cod   prints the act's defects, one per line, tab-separated\n"
    "                  (UTF-8): number, station, defect text, due date\n"
    "                  (\"немедленно\" when it is the inspection date), responsible,\n"
    "                  done date (empty while open). A damaged file, or one\n"
    "                  holding more than its count, prints the rows read, a\n"
    "                  message on stderr, and exits with 1. Only regular files\n"
    "                  of at most %1 MiB are read (the program writes no larger).\n"
    "  stats [--today DD.MM.YYYY] FILE.cod...\n"
    "                  the six count lines of the dispatcher panel for each act, for\n"
    "                  the given day (default: today); with several acts each block\n"
    "                  follows a line with the file's name.\n"
    "  document FILE.cod -o OUT\n"
    "                  writes the act's document as \"В Word\" builds it: OUT\n"
    "                  ending in .doc or .docx gets the document, .pdf a PDF made\n"
    "                  by LibreOffice. No list, setting or act is changed. An\n"
    "                  incomplete header or a damaged file: a message on stderr,\n"
    "                  exit status 1. OUT is never written into the act's folder\n"
    "                  nor through a symbolic link; when it cannot be written: a\n"
    "                  message, exit status 3.\n"
    "  --help, -h      this help (also after a command).\n"
    "  --version       the program's version.\n";

const char kHelpEnEnd[] =
    "\n"
    "Options (-o, --output, --acts, --today) may come in any order, before or\n"
    "after the file.\n"
    "\n"
    "The tool only reads acts: it never writes, moves or deletes them; document\n"
    "writes OUT and nothing else.\n"
    "\n"
    "Exit status: 0 success; 1 an act could not be read, is damaged or failed\n"
    "its check; 2 bad arguments; 3 OUT was not written; 4 a report has nothing\n"
    "to list, no file was written.\n";

using tool::Damaged;
using tool::Failed;
using tool::Ok;
using tool::Print;
using tool::Usage;

// One field of a line: tabs and line breaks from a damaged or odd file must
// not break the columns.
QString Field(QString text)
{
    for (QChar &c : text)
        if (c.unicode() < 0x20)
            c = u' ';
    return text;
}


// Streams the rows: each line is written as its item is read, so the tool
// holds the file's bytes and one record, never the list nor the whole output.
int List(const QString &path)
{
    qsizetype number = 0;
    bool first = true;
    kv::Day inspection = 0;
    QString line;
    const kv::ActReadResult act = kv::ReadActFile(path, [&](const kv::ActHeader &header, const kv::DefectRecord &r) {
        if (first) {
            // Not a date: the due dates are then all shown as dates.
            inspection = kv::ParseDate(header.Texts[kv::HeaderField::Date])
                             .value_or(std::numeric_limits<double>::quiet_NaN());
            first = false;
        }
        const auto fields = kv::RowTexts(r, ++number, inspection);
        line.clear();
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (i)
                line += u'\t';
            line += Field(fields[i]);
        }
        line += u'\n';
        Print(stdout, line);
    });
    std::fflush(stdout);
    if (act.Fault) {
        Print(stderr, act.message() + u'\n');
        return Damaged;
    }
    return Ok;
}

// "--today DD.MM.YYYY" anywhere among the arguments: the day the counts are
// made for. Removed from the list; the system date when absent.
std::optional<QDate> TakeToday(QStringList &args, bool *bad)
{
    *bad = false;
    const qsizetype at = args.indexOf(QStringLiteral("--today"));
    if (at < 0)
        return kv::SystemClock().today();
    const std::optional<kv::Day> day = at + 1 < args.size() ? kv::ParseDate(args[at + 1]) : std::nullopt;
    args.remove(at, std::min<qsizetype>(2, args.size() - at));
    if (!day) {
        *bad = true;
        return std::nullopt;
    }
    return kv::DateFromDay(*day);
}

// The six count lines of the dispatcher panel for each act; with several acts
// each block follows a line with the file's name.
int Stats(QStringList args)
{
    bool bad = false;
    const std::optional<QDate> today = TakeToday(args, &bad);
    if (bad || args.isEmpty()) {
        std::fputs(bad ? "karvelon-tool: --today ждёт дату дд.мм.гггг / --today needs DD.MM.YYYY\n"
                       : "karvelon-tool: не указан файл акта / no act file given\n",
                   stderr);
        std::fputs("karvelon-tool --help\n", stderr);
        return Usage;
    }
    const kv::FixedClock clock(*today);
    int status = Ok;
    for (const QString &path : args) {
        const kv::ActReadResult act = kv::ReadActFile(path);
        if (act.Fault) {
            Print(stderr, act.message() + u'\n');
            status = Damaged;
            if (!act.HeaderRead)
                continue;
        }
        const kv::Day inspection = kv::ParseDate(act.Header.Texts[kv::HeaderField::Date])
                                       .value_or(std::numeric_limits<double>::quiet_NaN());
        const kv::ActStatistics s =
            kv::ComputeActStatistics(act.Defects, kv::DayFromDate(clock.today()), inspection);
        QString out;
        if (args.size() > 1)
            out += path + u'\n';
        for (const QString &line : kv::StatisticsLines(s))
            out += line + u'\n';
        Print(stdout, out);
    }
    std::fflush(stdout);
    return status;
}

// The act's document as "В Word" builds it, into OUT: the document itself,
// or a PDF of it made by LibreOffice. The learned lists are taught only in a
// session of this run, so nothing of the user's changes.
int Document(const QString &act, const QString &out)
{
    const QString suffix = QFileInfo(out).suffix().toLower();
    const bool pdf = suffix == u"pdf";
    if (!pdf && suffix != u"doc" && suffix != u"docx") {
        std::fputs("karvelon-tool: ВЫХОД должен оканчиваться на .doc, .docx или .pdf / "
                   "OUT must end in .doc, .docx or .pdf\n",
                   stderr);
        std::fputs("karvelon-tool --help\n", stderr);
        return Usage;
    }
    auto failed = [](const kv::Failure &f) {
        Print(stderr, kv::Describe(f) + u'\n');
        return Failed;
    };
    const kv::ActReadResult read = kv::ReadActFile(act);
    if (read.Fault) {
        // A document of part of an act would pass for the whole act.
        Print(stderr, read.message() + u'\n');
        return Damaged;
    }
    // Never beside the act it is made of (where it really lies), nor through a link.
    const QString actFolder = QFileInfo(QFileInfo(act).canonicalFilePath()).absolutePath();
    if (const kv::Problem refused = tool::CheckOutput(out, actFolder))
        return failed(*refused);
    kv::Session session;
    session.Defects = read.Defects;
    session.State.CurrentActPath = act;
    kv::ActHeader header = read.Header;
    if (const auto refusal = kv::word::CheckActDocument(header, session)) {
        Print(stderr, refusal->Notice.isEmpty() ? QStringLiteral("В акте нет замечаний.\n") : refusal->Notice + u'\n');
        return Damaged;
    }
    kv::word::PrepareActDocument(header, session);

    // A PDF is made from the document saved in a folder of our own.
    std::optional<QTemporaryDir> work;
    if (pdf) {
        work.emplace();
        if (!work->isValid())
            return failed(kv::Failure{kv::Operation::ConvertDocument, out, kv::Cause::Other, work->errorString()});
    }
    const QString doc = pdf ? work->filePath(QStringLiteral("document.docx")) : out;
    kv::word::WordSession w;
    kv::NoProgress progress;
    const kv::WriteOptions save{true, {}, pdf ? QString() : actFolder};
    if (!kv::word::WriteActDocument(w, header, session.Defects, doc, false, progress, save)) {
        kv::Failure f = w.LastSaveFailure().value_or(kv::Failure{kv::Operation::WriteDocument, {}, kv::Cause::Other, {}});
        f.File = out;
        return failed(f);
    }
    if (pdf) {
        if (const kv::Result converted = tool::PdfOutput(doc, out, actFolder); !converted)
            return failed(*converted.Fault);
    }
    return Ok;
}

} // namespace

int main(int argc, char **argv)
{
    // Past a file-size limit (ulimit -f) the system would kill the tool with
    // SIGXFSZ in the middle of writing OUT, without a word. Ignored, the write
    // fails with EFBIG instead, and the tool says so (exit status 3).
    std::signal(SIGXFSZ, SIG_IGN);
    QCoreApplication app(argc, argv);
    // Ctrl+C must not leave a LibreOffice of a PDF conversion behind.
    kv::word::EndProgramRunsOnSignals();
    const QStringList args = app.arguments().mid(1);
    // "--help" alone, or after a command ("list --help"): the usage, which
    // covers every command.
    if (args.contains(u"--help"_s) || args.contains(u"-h"_s)) {
        Print(stdout, QString::fromUtf8(kHelpRu).arg(kv::MaxFileSizeText()));
        std::fputs(tool::kAnalysisHelpRu, stdout);
        std::fputs(tool::kArchiveHelpRu, stdout);
        std::fputs(kHelpRuEnd, stdout);
        std::fputs("\n", stdout);
        Print(stdout, QString::fromUtf8(kHelpEn).arg(kv::MaxFileSize / (1024 * 1024)));
        std::fputs(tool::kAnalysisHelpEn, stdout);
        std::fputs(tool::kArchiveHelpEn, stdout);
        std::fputs(kHelpEnEnd, stdout);
        return Ok;
    }
    if (args.size() == 1 && args[0] == u"--version") {
        Print(stdout, u"karvelon-tool "_s + kv::ProgramVersion() + u'\n');
        return Ok;
    }
    if (args.size() == 2 && args[0] == u"list")
        return List(args[1]);
    if (!args.isEmpty() && args[0] == u"stats")
        return args.contains(QStringLiteral("--acts")) ? tool::StatsOfFolder(args.mid(1)) : Stats(args.mid(1));
    if (!args.isEmpty() && args[0] == u"document") {
        // The act and "-o OUT" (or "--output OUT") in either order.
        QString act, out;
        bool sound = true;
        for (qsizetype i = 1; i < args.size() && sound; ++i) {
            if (args[i] == u"-o" || args[i] == u"--output") {
                sound = out.isEmpty() && i + 1 < args.size();
                if (sound)
                    out = args[++i];
            } else {
                sound = act.isEmpty();
                act = args[i];
            }
        }
        if (sound && !act.isEmpty() && !out.isEmpty())
            return Document(act, out);
    }
    if (!args.isEmpty() && args[0] == u"report")
        return args.contains(u"--db"_s) ? tool::ArchiveReport(args.mid(1)) : tool::Report(args.mid(1));
    if (!args.isEmpty() && args[0] == u"sync")
        return tool::Sync(args.mid(1));
    std::fputs(args.isEmpty() ? "karvelon-tool: не указана команда / no command given\n"
                              : "karvelon-tool: неверные аргументы / bad arguments\n",
               stderr);
    std::fputs("karvelon-tool --help\n", stderr);
    return Usage;
}
