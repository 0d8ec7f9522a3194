// karvelon-tool's analyses run as processes on act folders: the counts and
// the reports, and no act touched by any of them.
#include "testenv.h"
#include "files.h"
#include "filesizelimit.h"
#include "toolrunner.h"
#include "docxreader.h"

#include "analysis/repeats.h"
#include "analysis/reports.h"
#include "analysis/scan.h"
#include "model/actfile.h"
#include "model/dates.h"
#include "texts/catalogue.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <csignal>

using namespace kv;
using kvtest::ReadAll;
using kvtest::Run;
using kvtest::Snapshot;
using kvtest::Tool;

namespace {


// Builds one defect whose other fields are always the same, so rows differ only in place, dates
// and station. A done day of 0 leaves the defect open, and that is how the overdue fixtures below
// are made.
DefectRecord Record(const QString &place, Day due, Day done, const QString &station)
{
    DefectRecord r;
    r.Place = place;
    r.Kind = 7;
    r.DueDate = due;
    r.DoneDate = done;
    r.ResponsibleIndex = 1;
    r.Station = station;
    r.Section = QStringLiteral("3");
    return r;
}

// Writes an act whose header carries only the date text. The parent folder is made first, which is
// what creates the "Отработанные" subfolder. A failed QVERIFY here returns only from this helper:
// the calling test is marked failed, but its next lines still run.
void WriteAct(const QString &path, const QString &date, const DefectList &list)
{
    ActHeader h;
    h.Texts[HeaderField::Date] = date;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QVERIFY(WriteActFile(path, h, list).ok());
}

// Every run passes this date as --today, and every due and done day is an offset from it, so
// counts and reports do not depend on the real clock.
const QString kToday = QStringLiteral("20.03.2012");

} // namespace

class TestAnalysisTool : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Without the tool binary every later case would fail when its process starts; checking
        // here makes the cause plain.
        QVERIFY(QFile::exists(QStringLiteral(KV_TOOL_PATH)));
        const Day t = *ParseDate(kToday);
        // The same place is used in ПД-1 and ПД-2, so the repeats report groups their defects
        // together.
        const QString a = QStringLiteral("Стрелочный перевод № 1");
        // A worked-out act beside open ones: the tool moves nothing.
        WriteAct(acts() + QStringLiteral("/ПД-1 01.03.2012.cod"), QStringLiteral("01.03.2012"),
                 {Record(a, t - 3, 0, QStringLiteral("Лужки")), Record(a, t - 3, t - 1, QStringLiteral("Лужки"))});
        // ПД-2's only defect was done on day t, before its due day t + 3. With every record done,
        // it is the worked-out act that stats without --all leaves out.
        WriteAct(acts() + QStringLiteral("/ПД-2 02.03.2012.cod"), QStringLiteral("02.03.2012"),
                 {Record(a, t + 3, t, QStringLiteral("Лужки"))});
        // ПД-3 holds one open defect due yesterday. It gives the second overdue row, under station
        // Мга.
        WriteAct(acts() + QStringLiteral("/ПД-3 03.03.2012.cod"), QStringLiteral("03.03.2012"),
                 {Record(QStringLiteral("Путь 2"), t - 1, 0, QStringLiteral("Мга"))});
        // ПД-0 lies in the subfolder. Stats reads 3 acts, not 4, and the overdue and late reports
        // do not list it. Repeats does find it, beside ПД-3, for the same place.
        WriteAct(acts() + QStringLiteral("/Отработанные/ПД-0 01.02.2012.cod"), QStringLiteral("01.02.2012"),
                 {Record(QStringLiteral("Путь 2"), t - 30, t - 31, QStringLiteral("Мга"))});
        // This non-act file beside the acts must survive every run. The refused cases use it both
        // as a forbidden output and as a file given where a folder is expected.
        QFile doc(acts() + QStringLiteral("/ПД-2 02.03.2012.doc"));
        QVERIFY(doc.open(QIODevice::WriteOnly));
        doc.write("document");
        doc.close();
        // out() lies outside the acts folder, so reports written there leave before_ valid.
        QVERIFY(QDir().mkpath(out()));
        // Links that lead round in a circle: a folder and an act.
        QVERIFY(QDir().mkpath(loops()));
        // The link name and the link target are the same path, so resolving it never ends.
        QVERIFY(QFile::link(loops() + QStringLiteral("/петля"), loops() + QStringLiteral("/петля")));
        QVERIFY(QFile::link(loops() + QStringLiteral("/ПД-9 01.03.2012.cod"), loops() + QStringLiteral("/ПД-9 01.03.2012.cod")));
        // The snapshot is taken after all fixtures exist. Tests compare against it to show the
        // tool changed nothing under the acts folder, the .doc and the subfolder included.
        before_ = Snapshot(acts());
    }

    // The counts "Анализ актов" shows: the worked-out act ПД-2 is left out,
    // as the window moves it away first; --all counts it too.
    void stats_data()
    {
        QTest::addColumn<bool>("all");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("acts");
        // Trace without --all: ПД-1's two defects plus ПД-3's one give 3, from 2 of the 3 acts
        // read. With --all, ПД-2's single defect makes 4, from all 3 acts.
        QTest::newRow("as the window counts") << false << QStringLiteral("Количество неисправностей: 3")
                                              << QStringLiteral("Актов в счёте: 2 из 3 (отработанные не считаются).");
        QTest::newRow("--all") << true << QStringLiteral("Количество неисправностей: 4")
                               << QStringLiteral("Актов в счёте: 3 (все прочитанные).");
    }
    void stats()
    {
        QFETCH(bool, all);
        QFETCH(QString, total);
        QFETCH(QString, acts);
        // The expected lines come from the library's own scan, filter and sums. The tool is
        // therefore checked against that code rather than against a copied list.
        const ScanResult scan = ScanActsFolder(this->acts());
        ActStatistics counts;
        for (const ScannedAct &act : scan.Acts)
            if (all || !IsWorkedOut(act, scan.Records))
                counts += StatisticsOf(scan, act, *ParseDate(kToday));
        const auto lines = StatisticsLines(counts);
        // "--acts DIR" and "--acts=DIR" alike.
        for (const QStringList &folder : {QStringList{QStringLiteral("--acts"), this->acts()},
                                          QStringList{QStringLiteral("--acts=") + this->acts()}}) {
            // Both spellings get the same arguments otherwise, so any difference in output comes
            // from the option form alone.
            QStringList args = QStringList{QStringLiteral("stats")} + folder + QStringList{QStringLiteral("--today"), kToday};
            if (all)
                args << QStringLiteral("--all");
            const Run r = Tool(args);
            QCOMPARE(r.exitCode, 0);
            QCOMPARE(r.err, QString());
            // The tool prints the statistics lines and then one more line saying how many acts
            // were counted. The data row supplies that last line.
            QCOMPARE(r.lines, QStringList(lines.begin(), lines.end()) << acts);
            // This pins the wording of the total line apart from StatisticsLines, so a change made
            // to both would still be caught.
            QCOMPARE(r.lines.front(), total);
        }
        // Checked after both runs: two complete scans left the acts folder as it was.
        QCOMPARE(Snapshot(this->acts()), before_);
    }

    // The document is the one the window's command builds.
    void reportDocuments_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::newRow("overdue") << QStringLiteral("overdue") << QStringLiteral("просрочка.docx");
        QTest::newRow("late") << QStringLiteral("late") << QStringLiteral("поздно.doc");
        QTest::newRow("analysis") << QStringLiteral("analysis") << QStringLiteral("анализ.docx");
        QTest::newRow("repeats") << QStringLiteral("repeats") << QStringLiteral("повторы.docx");
    }
    void reportDocuments()
    {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        // Each row writes its own file under out(), outside the acts folder.
        const QString path = out() + u'/' + name;
        const Run r = Tool({QStringLiteral("report"), kind, QStringLiteral("--acts"), acts(), QStringLiteral("--today"),
                            kToday, QStringLiteral("-o"), path});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.err, QString());
        const QByteArray bytes = ReadAll(path);
        // This holds for all four rows, the late report named .doc included. The output is a zip
        // package whatever the suffix says.
        QVERIFY(bytes.startsWith("PK")); // a zip package
        QCOMPARE(Snapshot(acts()), before_);
    }

    // A PDF made by a real LibreOffice from the same document.
    void reportPdf()
    {
        // Same overdue report as the .docx row, but the .pdf suffix makes the tool convert it.
        const QString path = out() + QStringLiteral("/просрочка.pdf");
        const Run r = Tool({QStringLiteral("report"), QStringLiteral("overdue"), QStringLiteral("--acts"), acts(),
                            QStringLiteral("--today"), kToday, QStringLiteral("-o"), path});
        QCOMPARE(r.exitCode, 0);
        QVERIFY(ReadAll(path).startsWith("%PDF"));
        // Passing "-" as the output makes pdftotext print the text to standard output. pdftotext
        // must be found on PATH.
        QProcess text;
        text.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
        // The wait gives up after 60 seconds, so a missing or hung pdftotext fails the test here.
        QVERIFY(text.waitForFinished(60000));
        const QString printed = QString::fromUtf8(text.readAllStandardOutput());
        // Мга is the station of ПД-3's overdue defect, so finding it shows the table reached the
        // PDF. The failure message shows all the printed text.
        QVERIFY2(printed.contains(QStringLiteral("Мга")), qPrintable(printed));
        QVERIFY(QFile::remove(path));
        QCOMPARE(Snapshot(acts()), before_);
    }

    void reportCsv_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("rows"); // after the heading row
        const Day t = *ParseDate(kToday);
        // Numbering runs across stations: 1 under Лужки, 2 under Мга, each after a station line
        // whose other cells are empty. The number after "ПД-3" is today minus the due day: 3 for
        // due t - 3, and 1 for due t - 1. The sibling in ПД-1 done at t - 1 and ПД-2's defect are
        // not overdue.
        QTest::newRow("overdue") << QStringLiteral("overdue")
                                 << QStringList{QStringLiteral(",Лужки,,,,"),
                                                QStringLiteral("1,%1,%2,ПД-3,3,ПД-1 01.03.2012.cod").arg(sentence(QStringLiteral("Стрелочный перевод № 1")), FormatDate(t - 3)),
                                                QStringLiteral(",Мга,,,,"),
                                                QStringLiteral("2,%1,%2,ПД-3,1,ПД-3 03.03.2012.cod").arg(sentence(QStringLiteral("Путь 2")), FormatDate(t - 1))};
        // Only ПД-1's second record was done after its due day: done t - 1 minus due t - 3 gives
        // the 2. The date column still shows the due day.
        QTest::newRow("late") << QStringLiteral("late")
                              << QStringList{QStringLiteral(",Лужки,,,,"),
                                             QStringLiteral("1,%1,%2,ПД-3,2,ПД-1 01.03.2012.cod").arg(sentence(QStringLiteral("Стрелочный перевод № 1")), FormatDate(t - 3))};
        QTest::newRow("analysis") << QStringLiteral("analysis") << QStringList{QStringLiteral("1,ПД-3,4,2,2,2")};
        // The tree: "Отработанные" takes part.
        QTest::newRow("repeats") << QStringLiteral("repeats")
                                 << QStringList{
                                        QStringLiteral("1,Лужки,%1,%2,ПД-1 01.03.2012.cod").arg(sentence(QStringLiteral("Стрелочный перевод № 1")), FormatDate(t - 3)),
                                        QStringLiteral("1,Лужки,%1,%2,ПД-1 01.03.2012.cod").arg(sentence(QStringLiteral("Стрелочный перевод № 1")), FormatDate(t - 3)),
                                        QStringLiteral("1,Лужки,%1,%2,ПД-2 02.03.2012.cod").arg(sentence(QStringLiteral("Стрелочный перевод № 1")), FormatDate(t + 3)),
                                        QStringLiteral("2,Мга,%1,%2,ПД-3 03.03.2012.cod").arg(sentence(QStringLiteral("Путь 2")), FormatDate(t - 1)),
                                        QStringLiteral("2,Мга,%1,%2,ПД-0 01.02.2012.cod").arg(sentence(QStringLiteral("Путь 2")), FormatDate(t - 30))};
    }
    void reportCsv()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, rows);
        // The file is named after the kind, so the four rows never overwrite each other.
        const QString path = out() + QStringLiteral("/%1.csv").arg(kind);
        const Run r = Tool({QStringLiteral("report"), kind, QStringLiteral("--acts"), acts(), QStringLiteral("--today"),
                            kToday, QStringLiteral("-o"), path});
        QCOMPARE(r.exitCode, 0);
        const QByteArray bytes = ReadAll(path);
        // The file must begin with the UTF-8 byte order mark. Its three bytes are dropped before
        // decoding.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        // Rows end in CRLF. SkipEmptyParts drops the empty piece after the last terminator.
        QStringList got = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        // The heading row is removed, so only the data rows are compared.
        got.removeFirst();
        QCOMPARE(got, rows);
        QCOMPARE(Snapshot(acts()), before_);
    }

    void refused_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("said");
        // o is a valid output path under out(). Rows that use it fail for some other reason, and
        // refused checks that nothing was written there.
        const QString o = out() + QStringLiteral("/x.docx");
        // Refused before the scan, by the writer's own rule: a failure to write (3).
        QTest::newRow("into the acts folder") << QStringList{QStringLiteral("report"), QStringLiteral("overdue"), QStringLiteral("--acts"), acts(), QStringLiteral("-o"), acts() + QStringLiteral("/ПД-2 02.03.2012.doc")}
                                              << 3 << QStringLiteral("«%1»: файл оказался бы в папке актов").arg(acts() + QStringLiteral("/ПД-2 02.03.2012.doc"));
        // Exit 2 marks a usage error. The message only has to mention "overdue", one of the
        // accepted kinds.
        QTest::newRow("unknown report") << QStringList{QStringLiteral("report"), QStringLiteral("all"), QStringLiteral("--acts"), acts(), QStringLiteral("-o"), o}
                                        << 2 << QStringLiteral("overdue");
        // Without -o or --output the report has nowhere to go. The refusal names the option.
        QTest::newRow("no output") << QStringList{QStringLiteral("report"), QStringLiteral("late"), QStringLiteral("--acts"), acts()}
                                   << 2 << QStringLiteral("-o");
        // A .txt suffix selects no format, so the refusal must mention .csv.
        QTest::newRow("other suffix") << QStringList{QStringLiteral("report"), QStringLiteral("late"), QStringLiteral("--acts"), acts(), QStringLiteral("-o"), out() + QStringLiteral("/x.txt")}
                                      << 2 << QStringLiteral(".csv");
        // 31 February is not a calendar date, so --today is rejected as a usage error.
        QTest::newRow("bad today") << QStringList{QStringLiteral("stats"), QStringLiteral("--acts"), acts(), QStringLiteral("--today"), QStringLiteral("31.02.2012")}
                                   << 2 << QStringLiteral("--today");
        // A folder that cannot be read: one line, and neither counts of nothing
        // nor a report of nothing.
        const QString missing = QStringLiteral("karvelon-tool: Не удалось прочитать папку «%1/нет»: папка не существует.\n").arg(acts());
        // A folder that does not exist is a read failure (3). This row and the next two share one
        // exact line, whatever the command and the option spelling.
        QTest::newRow("missing folder") << QStringList{QStringLiteral("stats"), QStringLiteral("--acts"), acts() + QStringLiteral("/нет")}
                                        << 3 << missing;
        // Same refusal through the --acts= and --output= spellings.
        QTest::newRow("report of a missing folder")
            << QStringList{QStringLiteral("report"), QStringLiteral("overdue"), QStringLiteral("--acts=") + acts() + QStringLiteral("/нет"), QStringLiteral("--output=") + o}
            << 3 << missing;
        QTest::newRow("repeats of a missing folder")
            << QStringList{QStringLiteral("report"), QStringLiteral("repeats"), QStringLiteral("--acts"), acts() + QStringLiteral("/нет"), QStringLiteral("-o"), o}
            << 3 << missing;
        // The .doc beside ПД-2 is given where a folder is expected.
        QTest::newRow("a file for the folder") << QStringList{QStringLiteral("stats"), QStringLiteral("--acts"), acts() + QStringLiteral("/ПД-2 02.03.2012.doc")}
                                               << 3 << QStringLiteral("«%1»: это файл, а не папка.").arg(acts() + QStringLiteral("/ПД-2 02.03.2012.doc"));
        // The folder path is itself the self-link, so nothing at all can be read, and the exit
        // code is 3.
        QTest::newRow("a link loop for the folder") << QStringList{QStringLiteral("stats"), QStringLiteral("--acts"), loops() + QStringLiteral("/петля")}
                                                    << 3 << QStringLiteral("«%1/петля»: символические ссылки ведут по кругу.").arg(loops());
        // Here the folder can be read and only one act inside it loops. That act is reported, the
        // scan goes on, and the exit code is 1.
        QTest::newRow("an act that is a link loop") << QStringList{QStringLiteral("stats"), QStringLiteral("--acts"), loops()}
                                                    << 1 << QStringLiteral("«%1/ПД-9 01.03.2012.cod»: символические ссылки ведут по кругу.").arg(loops());
    }
    void refused()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, said);
        const Run r = Tool(args);
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2(r.err.contains(said), qPrintable(r.err));
        // Each refusal must be exactly one stderr line with the program prefix.
        QVERIFY2(r.err.startsWith(QStringLiteral("karvelon-tool: ")) && r.err.count(u'\n') == 1, qPrintable(r.err));
        // Only an act that could not be read leaves counts of the others.
        if (exitCode != 1)
            QCOMPARE(r.lines, QStringList());
        // Neither x.pdf nor x.docx may appear under out(), including for rows that never name o.
        QVERIFY(!QFile::exists(out() + QStringLiteral("/x.pdf")));
        QVERIFY(!QFile::exists(out() + QStringLiteral("/x.docx")));
        QCOMPARE(Snapshot(acts()), before_);
    }

    // OUT is a link: the report is never written through it, whatever it
    // leads to (an act once became CSV, Word or PDF, with success). The
    // target stays as it was, the link stays a link, nothing new appears.
    void outputThroughALink_data()
    {
        QTest::addColumn<QString>("target"); // where the link leads; "self": to itself
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("cause");
        // Every link kind but the folder one ends its message with this cause.
        const QString link = QStringLiteral("на этом месте символическая ссылка, а программа не пишет через ссылки");
        const struct {
            const char *name;
            QString target;
            QString cause;
        } kinds[] = {
            {"link to an act", acts() + QStringLiteral("/ПД-1 01.03.2012.cod"), link},
            {"link to an act's document", acts() + QStringLiteral("/ПД-2 02.03.2012.doc"), link},
            {"link to a file outside", QStringLiteral("private"), link},
            {"link to nothing in the acts folder", acts() + QStringLiteral("/новый.csv"), link},
            {"link to itself", QStringLiteral("self"), link},
            {"link to a device", QStringLiteral("/dev/null"), link},
            {"folder linked into the acts folder", QStringLiteral("folder"),
             QStringLiteral("файл оказался бы в папке актов, а туда пишет только программа")},
        };
        // Seven link kinds times three suffixes give 21 rows. The suffix picks the CSV, Word or
        // PDF writer.
        for (const auto &k : kinds)
            for (const char *suffix : {"csv", "docx", "pdf"})
                QTest::addRow("%s, .%s", k.name, suffix) << k.target << QString::fromLatin1(suffix) << k.cause;
    }
    void outputThroughALink()
    {
        QFETCH(QString, target);
        QFETCH(QString, suffix);
        QFETCH(QString, cause);
        QTemporaryDir here;
        // Each row works in a fresh temporary folder, so links left by one row cannot reach
        // another.
        QString path = here.filePath(QStringLiteral("отчёт.") + suffix);
        if (target == u"private") {
            // "private" becomes a 7-byte file outside the acts folder. The here snapshot must keep
            // its content.
            target = here.filePath(QStringLiteral("личное"));
            QFile f(target);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write("private") == 7);
        } else if (target == u"self") {
            // "self" makes OUT a link that points at its own path.
            target = path;
        } else if (target == u"folder") {
            // "folder" adds a link named акты that leads to the acts folder, and OUT goes through
            // it. No link is made at OUT itself, and the refusal cause is the acts-folder one.
            QVERIFY(QFile::link(acts(), here.filePath(QStringLiteral("акты"))));
            path = here.filePath(QStringLiteral("акты/отчёт.") + suffix);
        }
        // For every other kind, OUT itself is the symbolic link to target.
        if (!path.contains(QStringLiteral("/акты/")))
            QVERIFY(QFile::link(target, path));
        // The snapshot is taken after the link exists. Comparing it later shows the link and any
        // private file kept their state and no temporary file was left.
        const QByteArray hereBefore = Snapshot(here.path());
        const Run r = Tool({QStringLiteral("report"), QStringLiteral("overdue"), QStringLiteral("--acts"), acts(),
                            QStringLiteral("--today"), kToday, QStringLiteral("-o"), path});
        QCOMPARE(r.exitCode, 3);
        // The whole stderr is compared: it names OUT as given, never the place the link leads to.
        QCOMPARE(r.err, QStringLiteral("karvelon-tool: Документ не сохранён: не удалось записать файл «%1»: %2.\n")
                            .arg(path, cause));
        QCOMPARE(Snapshot(acts()), before_);
        QCOMPARE(Snapshot(here.path()), hereBefore);
        if (!path.contains(QStringLiteral("/акты/")))
            QCOMPARE(QFileInfo(path).symLinkTarget(), QFileInfo(target).absoluteFilePath());
        // Writing through a link to /dev/null must not have removed or replaced the device.
        QVERIFY(QFileInfo(QStringLiteral("/dev/null")).exists());
    }

    // Past a file-size limit (ulimit -f) the tool is no longer killed
    // midway without a word: it says the file is too large, exits with 3,
    // and the old OUT stays whole, with nothing left beside it.
    void fileSizeLimit_data()
    {
        // Each row's args end with -o, so OUT can be appended.
        QTest::addColumn<QStringList>("args"); // OUT follows
        QTest::addColumn<QString>("name");
        QTest::newRow("report as CSV") << QStringList{QStringLiteral("report"), QStringLiteral("overdue"), QStringLiteral("--acts"), acts(), QStringLiteral("--today"), kToday, QStringLiteral("-o")}
                                       << QStringLiteral("отчёт.csv");
        QTest::newRow("report as a document") << QStringList{QStringLiteral("report"), QStringLiteral("analysis"), QStringLiteral("--acts"), acts(), QStringLiteral("--today"), kToday, QStringLiteral("-o")}
                                              << QStringLiteral("отчёт.docx");
        // This row is not a report: the act-document command must keep to the same limit.
        QTest::newRow("act document") << QStringList{QStringLiteral("document"), QStringLiteral(KV_TEST_DATA "/act-kinds.cod"), QStringLiteral("-o")}
                                      << QStringLiteral("акт.doc");
    }
    void fileSizeLimit()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, name);
        QTemporaryDir here;
        const QString path = here.filePath(name);
        {
            QFile old(path);
            // OUT already exists with three known bytes. The tool must not cut or replace them.
            QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
        }
        Run r;
        {
            // The limit exists only for the length of this block, so the tool runs under it and
            // the checks below do not.
            kvtest::FileSizeLimit limit(100);
            QVERIFY(limit.ok());
            // The limit passes to the tool; the signal's disposition is put back
            // to the default, which kills, so that only the tool's own choice counts.
            r = Tool(args << path, 120000, [] { std::signal(SIGXFSZ, SIG_DFL); });
        }
        // Exit 3 means the tool noticed the failed write itself. The default disposition of
        // SIGXFSZ would have killed it without an exit code.
        QCOMPARE(r.exitCode, 3);
        // The text up to the opening parenthesis is fixed. Whatever follows it is not checked.
        QVERIFY2(r.err.contains(QStringLiteral("Документ не сохранён: не удалось записать файл «%1»: файл слишком велик "
                                               "для диска (").arg(path)),
                 qPrintable(r.err));
        QCOMPARE(ReadAll(path), QByteArray("old"));
        // Hidden files are listed too, so a leftover temporary file beside OUT would show up here.
        QCOMPARE(QDir(here.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
    }

    // More rows than a 16-bit count holds: 10 acts of 5,000 overdue defects
    // each, one station per act, give a table of 1 + 10 + 50,000 rows.
    void reportOfFiftyThousandRows()
    {
        // The large acts get their own folder, so the shared fixtures and before_ are not touched.
        QTemporaryDir many;
        const Day t = *ParseDate(kToday);
        for (int a = 0; a < 10; ++a) {
            DefectList list;
            // k % 30 cycles the due day from t - 1 to t - 30, so every defect is at least one day
            // overdue. Each place name carries a and k, so no two are alike.
            for (int k = 0; k < 5000; ++k)
                list.push_back(Record(QStringLiteral("Путь %1, пикет %2").arg(a).arg(k), t - 1 - k % 30, 0,
                                      QStringLiteral("Станция %1").arg(a)));
            WriteAct(many.filePath(QStringLiteral("ПД-%1 01.03.2012.cod").arg(a)), QStringLiteral("01.03.2012"), list);
        }
        const QString path = out() + QStringLiteral("/много.docx");
        const Run r = Tool({QStringLiteral("report"), QStringLiteral("overdue"), QStringLiteral("--acts"), many.path(),
                            QStringLiteral("--today"), kToday, QStringLiteral("-o"), path}, 240000);
        QCOMPARE(r.err, QString());
        QCOMPARE(r.exitCode, 0);
        // Read as a stream: the body is some 80 MB of XML.
        const QByteArray xml = kvtest::Unzip(ReadAll(path)).value(QStringLiteral("word/document.xml"));
        // The large file is deleted right away. The XML bytes are already in memory.
        QFile::remove(path);
        QXmlStreamReader x(xml);
        // Counters for tables, rows, and cells within the current row.
        int tables = 0, rows = 0, cellsInRow = 0;
        QString firstCell, lastNumber;
        bool inText = false;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement()) {
                if (x.qualifiedName() == u"w:tbl")
                    ++tables;
                else if (x.qualifiedName() == u"w:tr")
                    ++rows, cellsInRow = 0, firstCell.clear();
                else if (x.qualifiedName() == u"w:tc")
                    ++cellsInRow;
                // Every start element sets or clears inText, so characters count only directly
                // after a w:t start.
                inText = x.qualifiedName() == u"w:t";
            } else if (x.isCharacters() && inText && cellsInRow == 1) {
                // A cell's text may be split over several runs, so the pieces are joined.
                firstCell += x.text();
            } else if (x.isEndElement() && x.qualifiedName() == u"w:tr" && !firstCell.isEmpty()) {
                lastNumber = firstCell;
            }
        }
        QVERIFY2(!x.hasError(), qPrintable(x.errorString()));
        QCOMPARE(tables, 1);
        // The rows are one heading row, ten station rows and 50,000 defect rows.
        QCOMPARE(rows, 1 + 10 + 50000);
        QCOMPARE(lastNumber, QStringLiteral("50000"));
    }

    // Without LibreOffice no PDF is made: the message names OUT, never the
    // temporary document the conversion would have worked on.
    void pdfWithoutWordProcessor_data()
    {
        QTest::addColumn<QStringList>("args"); // OUT follows
        QTest::newRow("report") << QStringList{QStringLiteral("report"), QStringLiteral("overdue"), QStringLiteral("--acts"), acts(), QStringLiteral("--today"), kToday, QStringLiteral("-o")};
        QTest::newRow("act document") << QStringList{QStringLiteral("document"), QStringLiteral(KV_TEST_DATA "/act-kinds.cod"), QStringLiteral("-o")};
    }
    void pdfWithoutWordProcessor()
    {
        QFETCH(QStringList, args);
        // noPrograms is an empty folder that becomes the whole PATH, so no converter can be found.
        QTemporaryDir here, noPrograms;
        const QString path = here.filePath(QStringLiteral("отчёт.pdf"));
        // The tool is started directly here so that its environment can be replaced.
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PATH"), noPrograms.path());
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(KV_TOOL_PATH), args << path);
        QVERIFY(p.waitForFinished(60000));
        // NormalExit means the tool ended by itself rather than crashing, so its exit code is
        // meaningful.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 3);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(err.endsWith(QStringLiteral("Документ «%1» не преобразован в PDF: не установлен LibreOffice Writer.\n")
                                  .arg(path)),
                 qPrintable(err));
        // The refusal is a single line.
        QCOMPARE(err.count(u'\n'), 1);
        // The temporary .docx made for conversion must not leak into the message.
        QVERIFY(!err.contains(QStringLiteral(".docx")));
        // Neither a PDF nor the intermediate document may be left in here.
        QVERIFY(QDir(here.path()).isEmpty());
        QCOMPARE(Snapshot(acts()), before_);
}

    // An act that holds more than its count declares is reported by every
    // scan of the tool, which then ends as for a damaged act (as "list" does);
    // a report with nothing to list in what was read ends with 4, no file.
    void moreThanTheCountDeclares_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<int>("exitCode");
        // Counts of what could be read are still printed, but the damaged act makes the exit code
        // 1.
        QTest::newRow("stats") << QStringList{QStringLiteral("stats")} << 1;
        // Only the first record is read, and it is not overdue, so there is nothing to list: 4.
        QTest::newRow("report overdue") << QStringList{QStringLiteral("report"), QStringLiteral("overdue"),
                                                      QStringLiteral("-o"), QStringLiteral("просрочка.csv")}
                                        << 4;
        // Repeats ends as for a damaged act, with 1.
        QTest::newRow("report repeats") << QStringList{QStringLiteral("report"), QStringLiteral("repeats"),
                                                      QStringLiteral("-o"), QStringLiteral("повторы.csv")}
                                        << 1;
    }

    void moreThanTheCountDeclares()
    {
        QFETCH(QStringList, command);
        QFETCH(int, exitCode);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("ПД-7 07.03.2012.cod"));
        const Day t = *ParseDate(kToday);
        DefectList list;
        // The first record is due t - 5 and done t - 6, so it is neither overdue nor late.
        list.push_back(Record(QStringLiteral("Путь 1"), t - 5, t - 6, QStringLiteral("Мга")));
        // 99 open records follow, all overdue, making 100 in all.
        for (int i = 0; i < 99; ++i)
            list.push_back(Record(QStringLiteral("Путь %1").arg(i + 2), t - 5, 0, QStringLiteral("Мга")));
        ActHeader h;
        h.Texts[HeaderField::Date] = QStringLiteral("07.03.2012");
        QByteArray bytes = EncodeAct(h, list);
        // The header encoded with an empty list ends in the four bytes of LastIndex. at points to
        // them within the full encoding.
        const qsizetype at = EncodeAct(h, {}).size() - 4;
        const qint32 one = 0; // LastIndex: one record declared
        // Zero has the same bytes in either byte order, so copying the host's representation is
        // enough.
        bytes.replace(at, 4, reinterpret_cast<const char *>(&one), 4);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        file.close();
        const QByteArray before = Snapshot(folder.path());

        // Relative .csv names are made absolute under out(), so the report never lands in the
        // test's working folder.
        for (QString &arg : command)
            if (arg.endsWith(QStringLiteral(".csv")))
                arg = out() + u'/' + arg;
        const Run r = Tool(command + QStringList{QStringLiteral("--acts"), folder.path(), QStringLiteral("--today"), kToday});
        // The list command on the same act serves as the reference for how a damaged act ends.
        const Run listed = Tool({QStringLiteral("list"), path});
        QCOMPARE(listed.exitCode, 1);
        QCOMPARE(r.exitCode, exitCode);
        // The library's message for this act. The tool must print the same text.
        const QString said = ReadActFile(path).message();
        QVERIFY2(said.contains(QStringLiteral("больше данных, чем указано в нём")), qPrintable(said));
        QVERIFY2(r.err.contains(said), qPrintable(r.err));
        if (command[0] == u"stats")
            QCOMPARE(r.lines.value(0), QStringLiteral("Количество неисправностей: 1"));
        // Nothing is written next to the act, and the act itself is not rewritten.
        QCOMPARE(Snapshot(folder.path()), before);
    }

    // Nothing to list: no file, a sentence on stderr, and a status a script
    // can tell from success (4), a damaged act beside or not; the options in
    // any order, -o, --output or --output=OUT.
    void nothingToReport_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("outputFirst");
        QTest::addColumn<QString>("option");
        QTest::addColumn<bool>("damaged"); // an act cut short lies in the folder
        QTest::newRow("overdue -o last") << QStringLiteral("overdue") << false << QStringLiteral("-o") << false;
        QTest::newRow("late --output first") << QStringLiteral("late") << true << QStringLiteral("--output") << false;
        QTest::newRow("analysis -o first") << QStringLiteral("analysis") << true << QStringLiteral("-o") << false;
        QTest::newRow("overdue --output=OUT, a damaged act") << QStringLiteral("overdue") << false << QStringLiteral("--output=") << true;
    }
    void nothingToReport()
    {
        QFETCH(QString, kind);
        QFETCH(bool, outputFirst);
        QFETCH(QString, option);
        QFETCH(bool, damaged);
        QTemporaryDir empty;
        if (damaged) {
            // Nothing overdue in what could be read: still nothing to list.
            const QString cut = empty.filePath(QStringLiteral("ПД-5 05.03.2012.cod"));
            // Two records: one due five days from now, and one five days overdue.
            WriteAct(cut, QStringLiteral("05.03.2012"), {Record(QStringLiteral("Путь 1"), *ParseDate(kToday) + 5, 0, QStringLiteral("Мга")),
                                                         Record(QStringLiteral("Путь 2"), *ParseDate(kToday) - 5, 0, QStringLiteral("Мга"))});
            QFile f(cut);
            // Cutting off the last 5 bytes leaves only the first, not-overdue record readable.
            QVERIFY(f.resize(f.size() - 5));
        }
        const QString path = out() + QStringLiteral("/пусто.docx");
        // "--output=" takes OUT in the same argument. The other options take it as the next
        // argument.
        const QStringList output = option.endsWith(u'=') ? QStringList{option + path} : QStringList{option, path};
        const QStringList rest{QStringLiteral("report"), kind, QStringLiteral("--acts"), empty.path()};
        // With outputFirst, the output option comes right after "report" and before the kind.
        // rest.mid(1) drops rest's own "report".
        const Run r = Tool((outputFirst ? QStringList{QStringLiteral("report")} + output + rest.mid(1) : rest + output)
                           << QStringLiteral("--today") << kToday);
        // The exit code is 4 even when a damaged act lies beside the others.
        QCOMPARE(r.exitCode, 4);
        // When damaged there are two lines: one for the act and one for the empty report.
        QCOMPARE(r.err.count(u'\n'), damaged ? 2 : 1);
        QVERIFY2(r.err.contains(QStringLiteral("отчёт не составлен: в актах нет подходящих замечаний, файл не записан")),
                 qPrintable(r.err));
        QVERIFY(!QFile::exists(path));
    }

private:
    // Gives the expected defect sentence from DefectText, for a record made as the fixtures make
    // it, with zero dates and no station.
    static QString sentence(const QString &place)
    {
        return DefectText(Record(place, 0, 0, QString()));
    }
    // The acts, out and loops folders are siblings under dir_. Only the acts folder is covered by
    // before_.
    QString acts() const { return dir_.path() + QStringLiteral("/Карвелон"); }
    QString out() const { return dir_.path() + QStringLiteral("/отчёты"); }
    QString loops() const { return dir_.path() + QStringLiteral("/петли"); }
    // The temporary folder lives as long as the test object, so the fixtures made in initTestCase
    // last for every test.
    QTemporaryDir dir_;
    // Holds the snapshot of the acts folder taken at the end of initTestCase.
    QByteArray before_;
};

KV_TEST_MAIN(TestAnalysisTool, QCoreApplication)
#include "tst_analysistool.moc"
