// karvelon-tool run as a process on act files.
#include "processes.h"
#include "testenv.h"
#include "files.h"
#include "toolrunner.h"

#include "texts/rowtexts.h"
#include "texts/catalogue.h"
#include "model/actfile.h"
#include "model/dates.h"
#include "model/storage.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>

using namespace kv;
using kvtest::Run;
using kvtest::Snapshot;
using kvtest::Tool;

namespace {


} // namespace

// QtTest suite that starts the built tool at KV_TOOL_PATH through Tool() and checks its exit
// status, its stdout lines and its stderr text. Slots run in declaration order, and some later
// tests depend on earlier ones: documentRefused needs out_ empty, so document() must delete what
// it writes. dir_ is snapshotted in initTestCase and compared in cleanupTestCase, so any test that
// makes the tool write into the acts folder fails the suite at its end.
class TestKarvelonTool : public QObject {
    Q_OBJECT
private slots:
    // Builds both fixture files that later tests read: act_, a copy of the test data, and cut.cod,
    // its truncated copy.
    void initTestCase();
    void list();
    void damagedFile();
    void missingFile();
    void specialFiles_data();
    void specialFiles();
    void listStreamsALargeAct();
    void stats_data();
    void stats();
    void statsOfSeveralActs();
    void mistakes_data();
    void mistakes();
    void help();
    void commandHelp_data();
    void commandHelp();
    void document_data();
    void document();
    void documentRefused_data();
    void documentRefused();
    void documentNeverBesideTheActNorThroughALink_data();
    void documentNeverBesideTheActNorThroughALink();
    void documentInterrupted_data();
    void documentInterrupted();
    void chart_data();
    void chart();
    void cleanupTestCase();

private:
    // Holds the two fixture acts. Its byte snapshot must be the same after every test, so the tool
    // may read here but must never create or change a file.
    QTemporaryDir dir_;
    // Each test that succeeds in writing here either removes its file or runs after every test
    // that lists the folder. document() checks that the folder holds exactly its one file, and
    // documentRefused checks that it holds none.
    QTemporaryDir out_; // what the tool writes, apart from the acts it reads
    // Full path of the fixture copy. documentNeverBesideTheActNorThroughALink builds sibling names
    // from the same stem with .doc or .pdf.
    QString act_;
    // Baseline taken once both fixture files exist; cleanupTestCase compares dir_ against it.
    QByteArray before_;
};

void TestKarvelonTool::initTestCase()
{
    // Fails the whole case at once when the tool binary is absent, instead of every test failing
    // on a process that cannot start.
    QVERIFY(QFile::exists(QStringLiteral(KV_TOOL_PATH)));
    act_ = dir_.filePath(QStringLiteral("ПД-3 05.03.2012.cod"));
    QVERIFY(QFile::copy(QStringLiteral(KV_TEST_DATA "/act-kinds.cod"), act_));
    // cut.cod keeps only the first 300 bytes, so the reader gets four whole defects and then runs
    // out of data. damagedFile expects four rows and statsOfSeveralActs expects a count of 4.
    QFile cut(dir_.filePath(QStringLiteral("cut.cod")));
    QVERIFY(cut.open(QIODevice::WriteOnly));
    QFile whole(act_);
    QVERIFY(whole.open(QIODevice::ReadOnly));
    cut.write(whole.readAll().left(300)); // inside the fifth item
    cut.close();
    // Taken after cut.cod is closed, so both fixtures belong to the baseline that cleanupTestCase
    // checks.
    before_ = Snapshot(dir_.path());
}

// Six tab-separated columns per defect: the same texts as the list view.
void TestKarvelonTool::list()
{
    // A correct file must give exit 0 and an empty stderr, not merely a listing.
    const Run r = Tool({QStringLiteral("list"), act_});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.err, QString());
    const ActReadResult act = ReadActFile(act_);
    // The expected row count comes from the library's own reader of the same file, so the tool and
    // the library must agree on which defects the act holds.
    QCOMPARE(r.lines.size(), qsizetype(act.Defects.size()));
    // RowTexts needs the inspection day to word due dates. It is the day in act_'s file name, here
    // parsed independently of the tool.
    const Day inspection = *ParseDate(QStringLiteral("05.03.2012"));
    for (qsizetype i = 0; i < r.lines.size(); ++i) {
        const DefectRecord &d = act.Defects[std::size_t(i)];
        const auto row = RowTexts(d, i + 1, inspection);
        QCOMPARE(r.lines[i].split(u'\t'), QStringList(row.begin(), row.end()));
    }
    // The first defect is due on the inspection date, the fifth is done.
    QCOMPARE(r.lines[0].split(u'\t')[3], QStringLiteral("немедленно"));
    // Column 4 of the first defect holds the same text as the act's name prefix.
    QCOMPARE(r.lines[0].split(u'\t')[4], QStringLiteral("ПД-3"));
    // The fifth defect (index 4) is done, and column 5 shows its completion date, one day after
    // the inspection.
    QCOMPARE(r.lines[4].split(u'\t')[5], QStringLiteral("06.03.2012"));
    // For the sixth defect, column 4 holds a person's title and name rather than a unit.
    QCOMPARE(r.lines[5].split(u'\t')[4], QStringLiteral("Бригадир Орлов"));
}

// A damaged act still prints every row read before the fault, yet exits with 1 and one message
// naming the path.
void TestKarvelonTool::damagedFile()
{
    const QString path = dir_.filePath(QStringLiteral("cut.cod"));
    const Run r = Tool({QStringLiteral("list"), path});
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.lines.size(), 4);
    // The last row read is defect 4, whose column 1 holds its place text; the cut falls inside
    // defect 5.
    QVERIFY(r.lines[3].startsWith(QStringLiteral("4\tЛужки\t")));
    QVERIFY2(r.err.contains(path) && r.err.contains(QStringLiteral("повреждён")), qPrintable(r.err));
}

// An absent file yields no rows at all, exit 1, and an open-failure message that names the path.
void TestKarvelonTool::missingFile()
{
    const QString path = dir_.filePath(QStringLiteral("нет такого.cod"));
    const Run r = Tool({QStringLiteral("list"), path});
    QCOMPARE(r.exitCode, 1);
    QVERIFY(r.lines.isEmpty());
    QVERIFY2(r.err.contains(path) && r.err.contains(QStringLiteral("Не удалось открыть")), qPrintable(r.err));
}

// The special-file table for the tool: nothing but a regular file is read, a
// pipe never freezes it, /dev/zero never eats its memory, and a file larger
// than any act the program writes is refused, the limit said. A link out of
// the acts folder is read like any file: the tool never writes.
void TestKarvelonTool::specialFiles_data()
{
    // kind selects how the path is made in specialFiles, rows is checked for list only, and words
    // is the fragment stderr must hold (empty means stderr must be empty).
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("words");
    QTest::newRow("fifo") << QStringLiteral("fifo") << 1 << 0 << QStringLiteral("это не обычный файл");
    QTest::newRow("link to /dev/zero") << QStringLiteral("zero") << 1 << 0 << QStringLiteral("это не обычный файл");
    QTest::newRow("/dev/null") << QStringLiteral("null") << 1 << 0 << QStringLiteral("это не обычный файл");
    QTest::newRow("folder") << QStringLiteral("folder") << 1 << 0 << QStringLiteral("это папка");
    QTest::newRow("larger than 64 MB") << QStringLiteral("huge") << 1 << 0
                                      << QStringLiteral("файл больше 64 МБ, а программа таких файлов не создаёт");
    // Through the link the tool reads the fixture's seven defects with exit 0, since it only
    // reads.
    QTest::newRow("link to an act elsewhere") << QStringLiteral("link") << 0 << 7 << QString();
    QTest::newRow("link to itself") << QStringLiteral("loop") << 1 << 0 << QStringLiteral("символические ссылки ведут по кругу");
    // All seven rows still print, but the trailing bytes make the file faulty, so the status is 1.
    QTest::newRow("more bytes than its count") << QStringLiteral("extra") << 1 << 7
                                               << QStringLiteral("больше данных, чем указано в нём");
}

// Every kind is made at a path named like an act, so only the file's type, size or contents can
// set it apart.
void TestKarvelonTool::specialFiles()
{
    QFETCH(QString, kind);
    QFETCH(int, exitCode);
    QFETCH(int, rows);
    QFETCH(QString, words);
    // Not in dir_: its snapshot reads every file, which a pipe would block.
    QTemporaryDir special;
    QString path = special.filePath(QStringLiteral("ПД-3 05.03.2012.cod"));
    if (kind == u"fifo") {
        // Nothing ever writes to this pipe. A tool that opened it for reading would wait forever,
        // and the 10000 passed to Tool in this test only is meant to bound that.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
    } else if (kind == u"zero") {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    } else if (kind == u"null") {
        // The real /dev/null path is used rather than a link, so the message must name /dev/null
        // itself.
        path = QStringLiteral("/dev/null");
    } else if (kind == u"folder") {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == u"huge") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // resize extends the file to MaxFileSize + 1 bytes without the test writing them. The tool
        // must refuse it by its size rather than by reading it.
        QVERIFY(f.resize(MaxFileSize + 1));
    } else if (kind == u"link") {
        // The link target lies in dir_, outside this temporary folder, so a write through it would
        // also show in cleanupTestCase's snapshot.
        QVERIFY(QFile::link(act_, path));
    } else if (kind == u"loop") {
        // A link that points at its own path cannot be resolved; the expected message says the
        // links go round in a circle.
        QVERIFY(QFile::link(path, path));
    } else if (kind == u"extra") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QFile whole(act_);
        QVERIFY(whole.open(QIODevice::ReadOnly));
        // The whole act followed by four extra bytes: every record parses, and the surplus is what
        // the tool must report.
        f.write(whole.readAll() + "tail");
    }
    // list and stats open files the same way, so both must give the same status and message for
    // each kind. Only list's line count is compared with rows, because stats prints panel lines
    // instead.
    for (const QString &command : {QStringLiteral("list"), QStringLiteral("stats")}) {
        const Run r = Tool({command, path}, 10000);
        QCOMPARE(r.exitCode, exitCode);
        if (command == u"list")
            QCOMPARE(r.lines.size(), rows);
        if (words.isEmpty()) {
            QCOMPARE(r.err, QString());
        } else {
            QVERIFY2(r.err.contains(path) && r.err.contains(words), qPrintable(r.err));
            // One newline in stderr means exactly one message line per failing file, with nothing
            // else appended.
            QCOMPARE(r.err.count(u'\n'), 1);
        }
    }
}

// The listing streams: a large act of the shortest items is printed whole
// while the tool holds little more than the file (it once built the whole
// output as one string, three times the file and more).
void TestKarvelonTool::listStreamsALargeAct()
{
    QTemporaryDir big;
    const QString path = big.filePath(QStringLiteral("ПД-3 05.03.2012.cod"));
    // Only Kind and ResponsibleIndex are set; every other field keeps its default, so the item
    // encodes as short as the encoder allows and the file holds as many items as possible.
    DefectRecord shortest;
    shortest.Kind = 5;
    shortest.ResponsibleIndex = 1;
    // An act with no defects encodes to the header alone. The bytes after that header in a
    // one-defect act are therefore exactly one encoded item.
    const QByteArray head = EncodeAct({}, {});
    const QByteArray item = EncodeAct({}, {shortest}).mid(head.size());
    // Enough items to fill 24 MiB: 24 << 20 = 25165824 bytes divided by the item size. An item of
    // 24 bytes, for example, gives 1048576 records.
    const qint64 records = (qint64(24) << 20) / item.size();
    QByteArray bytes = head;
    qToLittleEndian<std::int32_t>(std::int32_t(records - 1), bytes.data() + bytes.size() - 4);
    bytes += item.repeated(records);
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
    f.close();
    // This frees only the test's own copy. The peak measured below belongs to child processes, not
    // to this one.
    bytes.clear();

    QProcess p;
    // Sending stdout to the null device keeps the test from buffering the tool's listing, and the
    // tool never stalls on a full pipe.
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(QStringLiteral(KV_TOOL_PATH), {QStringLiteral("list"), path});
    QVERIFY(p.waitForFinished(120000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    rusage children{};
    // RUSAGE_CHILDREN reports the largest resident size among every child this test process has
    // waited for, the earlier small Tool runs included. Those are far below the bound, so the
    // figure is this run's.
    QCOMPARE(getrusage(RUSAGE_CHILDREN, &children), 0);
    // ru_maxrss is reported in kilobytes on Linux, hence the factor of 1024.
    const qint64 peak = qint64(children.ru_maxrss) * 1024;
    if (peak == 0)
        QSKIP("the system does not tell the children's peak memory");
    const qint64 size = QFileInfo(path).size();
    // The bound is twice the file plus 64 MiB. For the 24 MiB file that is at most 112 MiB.
    QVERIFY2(peak < 2 * size + (qint64(64) << 20),
             qPrintable(QStringLiteral("peak %1 MB for a file of %2 MB").arg(peak >> 20).arg(size >> 20)));
}

// The six lines of the dispatcher panel for the given day. Of the fixture's seven
// defects two are done in time; the open ones are due 05.03 (the inspection
// day), 06.03, 07.03, 08.03 and 12.03.2012.
void TestKarvelonTool::stats_data()
{
    QTest::addColumn<QString>("today");
    QTest::addColumn<int>("overdue");
    // A task due on the day itself is not yet overdue. On 07.03 only the 05.03 and 06.03 dues have
    // passed, giving 2; on 09.03 those two plus 07.03 and 08.03 give 4; a year later all five open
    // ones count.
    QTest::newRow("inspection day") << "05.03.2012" << 0;
    QTest::newRow("two days later") << "07.03.2012" << 2;
    QTest::newRow("four days later") << "09.03.2012" << 4;
    QTest::newRow("a year later") << "01.01.2013" << 5;
}

void TestKarvelonTool::stats()
{
    QFETCH(QString, today);
    QFETCH(int, overdue);
    // "--today DAY" and "--today=DAY" alike.
    for (const QStringList &option : {QStringList{QStringLiteral("--today"), today}, QStringList{QStringLiteral("--today=") + today}}) {
        const Run r = Tool(QStringList{QStringLiteral("stats")} + option + QStringList{act_});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.err, QString());
        // The first five lines do not depend on the day; only the overdue count follows the data
        // row.
        QCOMPARE(r.lines, (QStringList{QStringLiteral("Количество неисправностей: 7"),
                                       QStringLiteral("Выполненных в срок: 2"),
                                       QStringLiteral("Выполненных не в срок: 0"),
                                       QStringLiteral("Выполненных: 2"),
                                       QStringLiteral("Не выполненных: 5"),
                                       QStringLiteral("С истёкшим сроком: %1").arg(overdue)}));
    }
}

// Several acts: each block after its file's name; a damaged one counts what was read.
void TestKarvelonTool::statsOfSeveralActs()
{
    const QString cut = dir_.filePath(QStringLiteral("cut.cod"));
    // --today comes after the files, so options may follow the positional arguments.
    const Run r = Tool({QStringLiteral("stats"), act_, cut, QStringLiteral("--today"), QStringLiteral("09.03.2012")});
    // Status 1 because one of the two acts is damaged, even though the other is read in full.
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(cut) && r.err.contains(QStringLiteral("повреждён")), qPrintable(r.err));
    // Two blocks of seven lines each: the file's name followed by the six panel lines.
    QCOMPARE(r.lines.size(), 14);
    QCOMPARE(r.lines[0], act_);
    // The last line of the first block: on 09.03.2012 the fixture has 4 overdue, as in stats_data.
    QCOMPARE(r.lines[6], QStringLiteral("С истёкшим сроком: 4"));
    QCOMPARE(r.lines[7], cut);
    // The cut act counts the four defects read before its fault.
    QCOMPARE(r.lines[8], QStringLiteral("Количество неисправностей: 4"));
}

// The command line as the tool reads it: every mistake is one line on
// stderr, with the tool's prefix, that names the argument at fault and says
// where the help is; nothing goes to stdout.
void TestKarvelonTool::mistakes_data()
{
    QTest::addColumn<QStringList>("args");
    // A fragment the stderr line must contain, not the whole message.
    QTest::addColumn<QString>("named"); // what the line says of the argument
    QTest::addColumn<QString>("help");  // where it points
    const QString act = act_;
    const QString out = out_.filePath(QStringLiteral("a.doc"));
    const QString folder = dir_.path();
    // tool is the general help pointer; of(command) builds the pointer to one command's help, used
    // once a command has been recognised.
    const QString tool = QStringLiteral("karvelon-tool --help");
    const auto of = [](const char *command) { return QStringLiteral("karvelon-tool help ") + QLatin1String(command); };
    // Each row holds its name, the full argument list, the expected fragment and the help pointer.
    // A single table keeps every case's three values side by side.
    const struct {
        const char *name;
        QStringList args;
        QString named;
        QString help;
    } rows[] = {
        {"nothing", {}, QStringLiteral("не указана команда"), tool},
        {"unknown command", {QStringLiteral("remove"), act}, QStringLiteral("неизвестная команда «remove»"), tool},
        {"unknown option before the command", {QStringLiteral("--frob")}, QStringLiteral("«--frob»"), tool},
        {"--version with more", {QStringLiteral("--version"), QStringLiteral("list")}, QStringLiteral("«list»"), tool},
        {"help of no command", {QStringLiteral("help"), QStringLiteral("frob")}, QStringLiteral("неизвестная команда «frob»"), tool},
        {"list without a file", {QStringLiteral("list")}, QStringLiteral("не указан файл акта"), of("list")},
        {"list of two files", {QStringLiteral("list"), act, act}, QStringLiteral("лишний аргумент «%1»").arg(act), of("list")},
        {"unknown option, --opt=value", {QStringLiteral("list"), QStringLiteral("--acts=") + folder, act},
         QStringLiteral("у команды list нет параметра «--acts»"), of("list")},
        {"unknown short option", {QStringLiteral("list"), QStringLiteral("-x"), act}, QStringLiteral("«-x»"), of("list")},
        {"stats without a file", {QStringLiteral("stats")}, QStringLiteral("не указаны файлы актов"), of("stats")},
        {"missing value", {QStringLiteral("stats"), act, QStringLiteral("--today")},
         QStringLiteral("параметру «--today» нужно значение ДД.ММ.ГГГГ"), of("stats")},
        {"today not a date", {QStringLiteral("stats"), QStringLiteral("--today"), QStringLiteral("31.02.2012"), act},
         QStringLiteral("«--today 31.02.2012»: это не дата"), of("stats")},
        {"today not a date, --opt=value", {QStringLiteral("stats"), QStringLiteral("--today=31.02.2012"), act},
         QStringLiteral("«--today 31.02.2012»: это не дата"), of("stats")},
        {"empty value", {QStringLiteral("stats"), QStringLiteral("--acts=")}, QStringLiteral("у параметра «--acts» пустое значение"), of("stats")},
        {"value for a switch", {QStringLiteral("stats"), QStringLiteral("--acts"), folder, QStringLiteral("--all=yes")},
         QStringLiteral("параметр «--all» не принимает значения"), of("stats")},
        {"--all without --acts", {QStringLiteral("stats"), QStringLiteral("--all"), act}, QStringLiteral("«--all»"), of("stats")},
        {"files with --acts", {QStringLiteral("stats"), QStringLiteral("--acts"), folder, act},
         QStringLiteral("с --acts файлы актов не указываются, а указан «%1»").arg(act), of("stats")},
        {"document without -o", {QStringLiteral("document"), act}, QStringLiteral("не указан ВЫХОД (-o ВЫХОД)"), of("document")},
        {"document, two acts", {QStringLiteral("document"), act, act, QStringLiteral("-o"), out},
         QStringLiteral("лишний аргумент «%1»").arg(act), of("document")},
        {"document, -o without a value", {QStringLiteral("document"), act, QStringLiteral("-o")},
         QStringLiteral("параметру «-o» нужно значение ВЫХОД"), of("document")},
        {"document, other extension", {QStringLiteral("document"), act, QStringLiteral("--output=") + out_.filePath(QStringLiteral("a.txt"))},
         QStringLiteral("ВЫХОД «%1» должен оканчиваться на .doc, .docx или .pdf").arg(out_.filePath(QStringLiteral("a.txt"))), of("document")},
        {"document, two outputs", {QStringLiteral("document"), act, QStringLiteral("-o"), out, QStringLiteral("--output=") + out},
         QStringLiteral("параметр «-o, --output» указан больше одного раза"), of("document")},
        {"report of no kind", {QStringLiteral("report"), QStringLiteral("--acts"), folder, QStringLiteral("-o"), out},
         QStringLiteral("не указан вид отчёта: overdue, late, analysis или repeats"), of("report")},
        {"report of an unknown kind", {QStringLiteral("report"), QStringLiteral("all"), QStringLiteral("--acts"), folder, QStringLiteral("-o"), out},
         QStringLiteral("неизвестный вид отчёта «all»"), of("report")},
        {"report from nowhere", {QStringLiteral("report"), QStringLiteral("late"), QStringLiteral("-o"), out},
         QStringLiteral("--acts ПАПКА или --db АДРЕС"), of("report")},
        {"report from both", {QStringLiteral("report"), QStringLiteral("late"), QStringLiteral("--acts"), folder, QStringLiteral("--db=service=road"), QStringLiteral("-o"), out},
         QStringLiteral("--acts и --db вместе не указываются"), of("report")},
        {"division of a folder", {QStringLiteral("report"), QStringLiteral("late"), QStringLiteral("--acts"), folder, QStringLiteral("--division=ПЧ-1"), QStringLiteral("-o"), out},
         QStringLiteral("«--division ПЧ-1» указывается только с --db"), of("report")},
        {"sync without a division", {QStringLiteral("sync"), QStringLiteral("--acts"), folder, QStringLiteral("--db"), QStringLiteral("service=road")},
         QStringLiteral("не указано подразделение (--division ИМЯ)"), of("sync")},
        {"sync of two divisions", {QStringLiteral("sync"), QStringLiteral("--acts"), folder, QStringLiteral("--division=А"), QStringLiteral("--division=Б"), QStringLiteral("--db"), QStringLiteral("service=road")},
         QStringLiteral("параметр «--division» указан больше одного раза"), of("sync")},
        {"chart of no kind", {QStringLiteral("chart"), QStringLiteral("--acts"), folder, QStringLiteral("-o"), out},
         QStringLiteral("не указан вид графика"), of("chart")},
        {"chart of an unknown kind", {QStringLiteral("chart"), QStringLiteral("act"), QStringLiteral("--acts"), folder,
                                      QStringLiteral("-o"), QStringLiteral("a.png")},
         QStringLiteral("неизвестный вид графика «act»"), of("chart")},
        {"chart as a document", {QStringLiteral("chart"), QStringLiteral("months"), QStringLiteral("--acts"), folder,
                                 QStringLiteral("-o"), out},
         QStringLiteral("должен оканчиваться на .png, .svg или .pdf"), of("chart")},
        {"chart from a day that is none", {QStringLiteral("chart"), QStringLiteral("months"), QStringLiteral("--acts"), folder,
                                           QStringLiteral("--from"), QStringLiteral("31.02.2012"), QStringLiteral("-o"),
                                           QStringLiteral("a.png")},
         QStringLiteral("это не дата"), of("chart")},
        {"sync of a folder without --acts", {QStringLiteral("sync"), folder, QStringLiteral("--division=А"), QStringLiteral("--db=service=road")},
         QStringLiteral("лишний аргумент «%1»").arg(folder), of("sync")},
    };
    // The row name doubles as the QtTest data tag, so each name must be unique.
    for (const auto &row : rows)
        QTest::newRow(row.name) << row.args << row.named << row.help;
}

void TestKarvelonTool::mistakes()
{
    QFETCH(QStringList, args);
    QFETCH(QString, named);
    QFETCH(QString, help);
    const Run r = Tool(args);
    // Status 2 marks a command-line mistake. Other tests expect 1 for a file fault, 3 for a
    // refused output path and 4 for nothing to show.
    QCOMPARE(r.exitCode, 2);
    QCOMPARE(r.lines, QStringList());
    // Exactly one newline: the whole complaint is a single line starting with the tool's prefix.
    QVERIFY2(r.err.startsWith(QStringLiteral("karvelon-tool: ")) && r.err.count(u'\n') == 1, qPrintable(r.err));
    QVERIFY2(r.err.contains(named), qPrintable(r.err));
    // The line ends with the help pointer in parentheses, so a command-level mistake must point at
    // that command's help, not at the general one.
    QVERIFY2(r.err.endsWith(QStringLiteral(" (справка: %1)\n").arg(help)), qPrintable(r.err));
}

// The tool's help names every command, in Russian alone; "help" says the same.
void TestKarvelonTool::help()
{
    const Run dashed = Tool({QStringLiteral("--help")});
    QCOMPARE(dashed.exitCode, 0);
    QCOMPARE(dashed.err, QString());
    // The pattern wants two spaces, the command name, spaces and then text. A name that appears
    // only inside prose does not count as listed.
    for (const char *command : {"list", "stats", "document", "report", "chart", "sync", "help"})
        QVERIFY2(!dashed.lines.filter(QRegularExpression(QStringLiteral("^  %1 +\\S").arg(QLatin1String(command)))).isEmpty(),
                 command);
    // The help also carries the exit-status table; this is the line for status 4.
    QVERIFY(dashed.lines.contains(QStringLiteral("  4   отчёту нечего перечислить, файл не записан.")));
    // No English usage heading may appear anywhere in the text.
    QVERIFY(!dashed.lines.join(u'\n').contains(QStringLiteral("Usage")));
    // -h and the help command must print exactly the same lines as --help.
    for (const QStringList &same : {QStringList{QStringLiteral("-h")}, QStringList{QStringLiteral("help")}}) {
        const Run r = Tool(same);
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.lines, dashed.lines);
    }
}

// A command's help, however it is asked for, is that command's alone: its
// own usage, none of another command's, in Russian.
void TestKarvelonTool::commandHelp_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("option"); // an option its help names
    QTest::newRow("list") << QStringLiteral("list") << QStringLiteral("-h, --help");
    QTest::newRow("stats") << QStringLiteral("stats") << QStringLiteral("--all");
    QTest::newRow("document") << QStringLiteral("document") << QStringLiteral("-o, --output ВЫХОД");
    QTest::newRow("report") << QStringLiteral("report") << QStringLiteral("--division ИМЯ");
    QTest::newRow("chart") << QStringLiteral("chart") << QStringLiteral("--station СТАНЦИЯ");
    QTest::newRow("sync") << QStringLiteral("sync") << QStringLiteral("--db АДРЕС");
    QTest::newRow("help") << QStringLiteral("help") << QStringLiteral("-h, --help");
}

void TestKarvelonTool::commandHelp()
{
    QFETCH(QString, command);
    QFETCH(QString, option);
    const Run asked = Tool({QStringLiteral("help"), command});
    QCOMPARE(asked.exitCode, 0);
    QCOMPARE(asked.err, QString());
    // The first line must be this command's usage. The trailing space keeps, for example, a longer
    // command name from passing.
    QVERIFY(asked.lines.front().startsWith(QStringLiteral("Использование: karvelon-tool ") + command + u' '));
    const QString text = asked.lines.join(u'\n');
    QVERIFY2(text.contains(option), qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral("Usage")));
    // Another command's usage string, such as "karvelon-tool stats ", must not appear. Any help
    // pointer of the form "karvelon-tool help ..." in a non-help command's text would fail this
    // check as well.
    for (const char *other : {"list", "stats", "document", "report", "chart", "sync", "help"})
        if (command != QLatin1String(other))
            QVERIFY2(!text.contains(QStringLiteral("karvelon-tool %1 ").arg(QLatin1String(other))), other);
    // After the command, with other arguments, or before it: the same help.
    for (const QStringList &args : {QStringList{command, QStringLiteral("--help")},
                                    QStringList{command, QStringLiteral("-h")},
                                    QStringList{command, act_, QStringLiteral("--help")},
                                    QStringList{QStringLiteral("--help"), command}}) {
        // Even with an act given, a help flag wins: exit 0 and the same lines as "help COMMAND".
        const Run r = Tool(args);
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.lines, asked.lines);
    }
}

// The act's document, as a document or through LibreOffice as a PDF. That it
// is the very document "В Word" builds is checked beside the window's commands.
void TestKarvelonTool::document_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("magic");
    QTest::addColumn<QString>("option"); // given before the act unless it is -o
    // magic is the leading bytes the written file must start with for that output name.
    QTest::newRow(".doc") << QStringLiteral("ПД-3 05.03.2012.doc") << QByteArray("PK\x03\x04") << QStringLiteral("-o");
    QTest::newRow(".docx, --output first") << QStringLiteral("акт.docx") << QByteArray("PK\x03\x04")
                                           << QStringLiteral("--output");
    QTest::newRow(".pdf") << QStringLiteral("акт.pdf") << QByteArray("%PDF") << QStringLiteral("-o");
    QTest::newRow(".doc, --output=OUT first") << QStringLiteral("акт.doc") << QByteArray("PK\x03\x04")
                                              << QStringLiteral("--output=");
}

void TestKarvelonTool::document()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, magic);
    QFETCH(QString, option);
    const QString out = out_.filePath(name);
    // "--output=" is joined with the path into one argument; "-o" and "--output" take it as the
    // next argument.
    const QStringList output = option.endsWith(u'=') ? QStringList{option + out} : QStringList{option, out};
    // With -o the output follows the act; the other spellings put it before the act, so both
    // orders are parsed.
    const Run r = Tool(option == u"-o" ? QStringList{QStringLiteral("document"), act_} + output
                                       : QStringList{QStringLiteral("document")} + output + QStringList{act_});
    // Comparing stderr first means a failing run shows the tool's own message.
    QCOMPARE(r.err, QString());
    QCOMPARE(r.exitCode, 0);
    QFile f(out);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readAll().startsWith(magic));
    f.close();
    // Nothing but OUT: no temporary file is left beside it.
    QCOMPARE(QDir(out_.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
    if (magic == "%PDF") {
        // The rendered text holds the title, the section, the signatures and
        // every word of every sentence (long ones wrap inside their cells).
        QProcess p;
        // Needs pdftotext from poppler-utils on PATH; "-" sends the extracted text to stdout.
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), out, QStringLiteral("-")});
        QVERIFY2(p.waitForFinished(60000) && p.exitCode() == 0, "pdftotext (poppler-utils) did not run");
        // simplified() turns line breaks and runs of spaces into single spaces, so text wrapped in
        // table cells still matches.
        const QString text = QString::fromUtf8(p.readAllStandardOutput()).simplified();
        QStringList expected = {QStringLiteral("АКТ от 05 марта 2012 года."), QStringLiteral("на 3 околотке."),
                                QStringLiteral("Под председательством:")};
        const ActReadResult act = ReadActFile(act_);
        // Defect texts are checked word by word, because wrapping may split a sentence across
        // lines in the extracted text.
        for (const DefectRecord &d : act.Defects)
            expected << DefectText(d).simplified().split(u' ');
        // The three commission names and the track master must appear as the header stores them.
        for (int field : {HeaderField::ChairName, HeaderField::Member1Name, HeaderField::Member2Name,
                          HeaderField::Master})
            expected << act.Header.Texts[std::size_t(field)];
        for (const QString &e : expected)
            QVERIFY2(text.contains(e), qPrintable(e + QStringLiteral(" not in: ") + text));
    }
    // Removing the file leaves out_ empty for the next data row and for documentRefused.
    QVERIFY(f.remove());
}

void TestKarvelonTool::documentRefused_data()
{
    // -1 leaves the header as it is, and -2 uses the damaged cut.cod unchanged instead of a
    // modified copy.
    QTest::addColumn<int>("field"); // the header text to change, or -1
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("noDefects");
    QTest::addColumn<QString>("message");
    QTest::newRow("no track master") << int(HeaderField::Master) << QString() << false
                                     << QStringLiteral("Не указано полностью место проверки.");
    QTest::newRow("no chairman") << int(HeaderField::ChairName) << QString() << false
                                 << QStringLiteral("Не все проверяющие указаны.");
    QTest::newRow("repeated member") << int(HeaderField::Member2Name) << QStringLiteral("Иванов И.И.") << false
                                     << QStringLiteral("Повтор проверяющих.");
    QTest::newRow("date that is no date")
        << int(HeaderField::Date) << QStringLiteral("05.13.2012") << false
        << QStringLiteral("Дата проверки «05.13.2012» не является датой. Укажите её в виде дд.мм.гггг.");
    QTest::newRow("no defects") << -1 << QString() << true << QStringLiteral("В акте нет замечаний.");
    QTest::newRow("damaged act") << -2 << QString() << false << QStringLiteral("повреждён");
}

void TestKarvelonTool::documentRefused()
{
    QFETCH(int, field);
    QFETCH(QString, value);
    QFETCH(bool, noDefects);
    QFETCH(QString, message);
    QTemporaryDir acts;
    QString path = dir_.filePath(QStringLiteral("cut.cod"));
    // For every row but the damaged one, a changed copy of the fixture is written into a fresh
    // folder under the act's name.
    if (field != -2) {
        ActReadResult act = ReadActFile(act_);
        QVERIFY(!act.Fault);
        // The "repeated member" row sets Member2 to this same name, so this check proves that row
        // really repeats a member.
        QCOMPARE(act.Header.Texts[HeaderField::ChairName], QStringLiteral("Иванов И.И."));
        if (field >= 0)
            act.Header.Texts[std::size_t(field)] = value;
        if (noDefects)
            act.Defects.clear();
        path = acts.filePath(QStringLiteral("ПД-3 05.03.2012.cod"));
        // Written through the library, so the only fault in the file is the one this row puts into
        // its content.
        QVERIFY(WriteActFile(path, act.Header, act.Defects).ok());
    }
    const QString out = out_.filePath(QStringLiteral("акт.doc"));
    const Run r = Tool({QStringLiteral("document"), path, QStringLiteral("-o"), out});
    // Status 1: the act is refused for its content, not for the command line or the output path.
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QVERIFY(!QFile::exists(out));
    // Neither the output nor any temporary file may remain in out_.
    QCOMPARE(QDir(out_.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// OUT that is a link (to the act itself, to a file elsewhere, to nothing
// beside the act) or that lies in the act's folder is refused with exit
// status 3 and the cause, before anything is built: the act once became the
// document, with success. Nothing is written anywhere; the act's folder is
// checked whole at the end of the run.
void TestKarvelonTool::documentNeverBesideTheActNorThroughALink_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("cause");
    const QString link = QStringLiteral("на этом месте символическая ссылка, а программа не пишет через ссылки");
    const QString inside = QStringLiteral("файл оказался бы в папке актов, а туда пишет только программа");
    for (const char *suffix : {"doc", "pdf"}) {
        QTest::addRow("link to the act, .%s", suffix) << QStringLiteral("act") << QString::fromLatin1(suffix) << link;
        QTest::addRow("link to a file elsewhere, .%s", suffix) << QStringLiteral("file") << QString::fromLatin1(suffix) << link;
        QTest::addRow("link to nothing beside the act, .%s", suffix) << QStringLiteral("dangling") << QString::fromLatin1(suffix) << link;
        QTest::addRow("in the act's folder, .%s", suffix) << QStringLiteral("beside") << QString::fromLatin1(suffix) << inside;
    }
}

void TestKarvelonTool::documentNeverBesideTheActNorThroughALink()
{
    QFETCH(QString, kind);
    QFETCH(QString, suffix);
    QFETCH(QString, cause);
    QTemporaryDir here;
    // By default OUT sits in a fresh folder, away from the acts, so only the link makes it
    // dangerous.
    QString out = here.filePath(QStringLiteral("акт.") + suffix);
    QString target;
    if (kind == u"act") {
        target = act_;
    } else if (kind == u"file") {
        target = here.filePath(QStringLiteral("личное"));
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write("private") == 7);
    } else if (kind == u"dangling") {
        // No file with this name exists in dir_. Following the link would create one there, which
        // cleanupTestCase's snapshot would also catch.
        target = dir_.filePath(QStringLiteral("ПД-3 05.03.2012.") + suffix);
    } else {
        // Here OUT itself lies in the acts folder, with no link involved.
        out = dir_.filePath(QStringLiteral("ПД-3 05.03.2012.") + suffix);
    }
    if (!target.isEmpty())
        QVERIFY(QFile::link(target, out));
    // Taken after setup, so the link and the private file are part of the baseline.
    const QByteArray before = Snapshot(here.path());
    const Run r = Tool({QStringLiteral("document"), act_, QStringLiteral("-o"), out});
    QCOMPARE(r.exitCode, 3);
    // The whole of stderr is fixed: prefix, message, path and cause on a single line.
    QCOMPARE(r.err, QStringLiteral("karvelon-tool: Документ не сохранён: не удалось записать файл «%1»: %2.\n").arg(out, cause));
    // The private file in this folder and the link itself must be byte for byte unchanged.
    QCOMPARE(Snapshot(here.path()), before);
    if (!target.isEmpty())
        QCOMPARE(QFileInfo(out).symLinkTarget(), target);
    else
        QVERIFY(!QFileInfo::exists(out));
}

// Whatever it was asked, the tool changed no file.
void TestKarvelonTool::documentInterrupted_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("Ctrl+C") << int(SIGINT);
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void TestKarvelonTool::documentInterrupted()
{
    // LibreOffice runs in a process group of its own, out of reach of the
    // terminal's Ctrl+C: the tool, ended by a signal while it converts,
    // takes the whole group along and writes nothing.
    QFETCH(int, signal);
    // This folder is put first on PATH, so the tool starts this script in place of LibreOffice's
    // soffice.
    QTemporaryDir programs;
    const QByteArray dir = programs.path().toUtf8();
    QFile soffice(programs.filePath(QStringLiteral("soffice")));
    QVERIFY(soffice.open(QIODevice::WriteOnly));
    // The script starts a background sleep and records its pid in "child". It then writes its own
    // pid to a .part file and renames it, so "pid" never holds half a number, and waits for the
    // sleep.
    soffice.write("#!/bin/sh\n"
                  "sleep 120 &\n"
                  "echo $! > '" + dir + "/child'\n"
                  "echo $$ > '" + dir + "/pid.part' && mv '" + dir + "/pid.part' '" + dir + "/pid'\n"
                  "wait\n");
    soffice.close();
    QVERIFY(soffice.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // Returns 0 while the file is absent or empty, which the waiting loop below reads as "not
    // yet".
    const auto read = [&](const char *name) {
        QFile f(programs.filePath(QLatin1String(name)));
        return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLongLong() : 0;
    };

    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PATH"), programs.path() + u':' + env.value(QStringLiteral("PATH")));
    tool.setProcessEnvironment(env);
    const QString out = out_.filePath(QStringLiteral("прерван.pdf"));
    tool.start(QStringLiteral(KV_TOOL_PATH), {QStringLiteral("document"), act_, QStringLiteral("-o"), out});
    // Both pids present means the tool has reached the conversion step and the script is running.
    QTRY_VERIFY_WITH_TIMEOUT(read("pid") > 0 && read("child") > 0, 60000);
    // The script's pid is used as a process-group id, so this requires the script to lead a group
    // of its own.
    QVERIFY(kvtest::GroupAlive(read("pid")));
    // The signal goes to the tool's process alone, not to the group, as a terminal would deliver
    // it if the group were apart.
    QVERIFY(::kill(pid_t(tool.processId()), signal) == 0);
    QVERIFY(tool.waitForFinished(60000));
    // CrashExit means the tool ended by the signal itself rather than returning an exit status.
    QCOMPARE(tool.exitStatus(), QProcess::CrashExit);
    // The group was signalled on the way out; its processes end a moment later.
    QTRY_VERIFY_WITH_TIMEOUT(!kvtest::GroupAlive(read("pid")), 10000);
    // The background sleep shares the group, so it must end too; otherwise it would outlive the
    // test by two minutes.
    QTRY_VERIFY_WITH_TIMEOUT(!kvtest::ProcessAlive(read("child")), 10000);
    // The interrupted conversion leaves no output file behind.
    QVERIFY(!QFile::exists(out));
}

// Each chart of the folder as a picture of the format OUT names; the folder's
// cut act is told, and the chart made of what could be read (exit status 1).
void TestKarvelonTool::chart_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QStringList>("filter");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("begins");
    // Every chart row expects status 1, because cut.cod in the acts folder is damaged and must be
    // reported.
    QTest::newRow("months") << QStringLiteral("months") << QStringLiteral("месяцы.svg") << QStringList() << 1
                            << QByteArray("<?xml");
    // The uppercase .PNG extension must be accepted like a lowercase one.
    QTest::newRow("responsibles") << QStringLiteral("responsibles") << QStringLiteral("кто.PNG")
                                  << QStringList{QStringLiteral("--from"), QStringLiteral("01.03.2012")} << 1
                                  << QByteArray("\x89PNG");
    QTest::newRow("kinds") << QStringLiteral("kinds") << QStringLiteral("виды.pdf") << QStringList() << 1
                           << QByteArray("%PDF");
    QTest::newRow("places") << QStringLiteral("places") << QStringLiteral("места.png") << QStringList() << 1
                            << QByteArray("\x89PNG");
    // Nothing to show is no picture.
    QTest::newRow("no station of that name") << QStringLiteral("kinds") << QStringLiteral("нигде.png")
                                             << QStringList{QStringLiteral("--station"), QStringLiteral("Нигде")} << 4
                                             << QByteArray();
    QTest::newRow("a period before the acts") << QStringLiteral("months") << QStringLiteral("раньше.png")
                                              << QStringList{QStringLiteral("--to"), QStringLiteral("01.01.2012")} << 4
                                              << QByteArray();
}

// The acts folder is dir_ itself, holding act_ and cut.cod, and the day is fixed at 20.03.2012 so
// the result does not depend on when the test runs.
void TestKarvelonTool::chart()
{
    QFETCH(QString, kind);
    QFETCH(QString, out);
    QFETCH(QStringList, filter);
    QFETCH(int, status);
    QFETCH(QByteArray, begins);
    const QString file = out_.filePath(out);
    const Run r = Tool(QStringList{QStringLiteral("chart"), kind, QStringLiteral("--acts"), dir_.path(),
                                   QStringLiteral("--today"), QStringLiteral("20.03.2012"), QStringLiteral("-o"), file} +
                       filter);
    // On a wrong status, the failure shows the status and stderr.
    QVERIFY2(r.exitCode == status, qPrintable(QString::number(r.exitCode) + u' ' + r.err));
    // Charts go only to the file; nothing may appear on stdout.
    QCOMPARE(r.lines, QStringList());
    if (begins.isEmpty()) {
        // With nothing to draw, no file is written and stderr says no chart was built.
        QVERIFY(!QFile::exists(file));
        QVERIFY2(r.err.contains(QStringLiteral("график не построен")), qPrintable(r.err));
        return;
    }
    // The damaged act is named in stderr, while the chart is still drawn from what could be read.
    QVERIFY2(r.err.contains(QStringLiteral("cut.cod")), qPrintable(r.err));
    QVERIFY(kvtest::ReadAll(file).startsWith(begins));
}

// Any file the tool created or changed in the acts folder during any test, including through a
// link, fails here.
void TestKarvelonTool::cleanupTestCase() { QCOMPARE(Snapshot(dir_.path()), before_); }

KV_TEST_MAIN(TestKarvelonTool, QCoreApplication)
#include "tst_karvelontool.moc"
