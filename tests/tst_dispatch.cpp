// The dispatcher's rules without a window: the number entry, the counts and
// moving a worked-out act into "Отработанные".
#include "testenv.h"
#include "files.h"
#include "filesizelimit.h"

#include "dispatch/numberentry.h"
#include "model/statistics.h"
#include "model/archive.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace kv;
using kvtest::ReadAll;
using kvtest::WriteAll;

namespace {

// Qt Test suite checking the dispatcher's rules against kToday: number entry marks defects done,
// statistics sort each defect into counts, and a worked-out act moves into the archive folder.
// Each data-driven check has a _data function whose rows fill the columns that the matching test
// method reads with QFETCH. OpenList and Done wrap the number-entry checks. OpenList builds the
// starting list. Done reads back which defects got marked, as numbers, so a row can state its
// expectation as a plain list.
const Day kToday = 41000; // 01.04.2012

// Builds n records with fields left at their defaults except DueDate, which is set ten days past
// kToday so no record starts overdue.
DefectList OpenList(int n)
{
    DefectList list(static_cast<std::size_t>(n));
    for (DefectRecord &r : list)
        r.DueDate = kToday + 10;
    return list;
}

// Returns 1-based positions, the numbering the entry text uses: if records at index 0 and 2 are
// marked, the result is {1, 3}.
QList<int> Done(const DefectList &list)
{
    QList<int> done;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].DoneDate != 0)
            done << int(i + 1);
    return done;
}

} // namespace

class TestDispatch : public QObject {
    Q_OBJECT
private slots:
    void numberEntry_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("done");     // done after the entry (list of 10)
        QTest::addColumn<int>("stop");            // NumberEntryOutcome::Stop
        QTest::addColumn<bool>("toldWhere");      // the stop names the marks made before it
        using S = NumberEntryOutcome::Stop;
        // Separators are comma, blank and full stop, and a dash makes an inclusive range, so "3-5"
        // marks 3, 4 and 5.
        QTest::newRow("items and a range") << "1,3-5 7" << QList<int>{1, 3, 4, 5, 7} << int(S::None) << false;
        QTest::newRow("full stop separates") << "2.4" << QList<int>{2, 4} << int(S::None) << false;
        QTest::newRow("beyond the list") << "12" << QList<int>{} << int(S::TooLarge) << false;
        // Marks made before a TooLarge item stay, and no message is expected for this stop.
        QTest::newRow("marks, then beyond") << "2,12" << QList<int>{2} << int(S::TooLarge) << false;
        // The comma-then-blank pair is a BadItem after 3 is already marked, so the expected
        // message also names that earlier mark.
        QTest::newRow("comma and blank") << "3, 5" << QList<int>{3} << int(S::BadItem) << true;
        // A backwards range marks nothing but is not a stop.
        QTest::newRow("backwards range") << "5-3" << QList<int>{} << int(S::None) << false;
        QTest::newRow("open range") << "5-" << QList<int>{5} << int(S::BadItem) << true;
        // Unlike "2,12", the whole range is rejected: none of 2 to 10 is marked.
        QTest::newRow("range beyond") << "2-11" << QList<int>{} << int(S::TooLarge) << false;
        QTest::newRow("zero") << "0" << QList<int>{} << int(S::BadItem) << false;
        QTest::newRow("letters") << "abc" << QList<int>{} << int(S::BadItem) << false;
        QTest::newRow("leading separator") << ",1" << QList<int>{} << int(S::BadItem) << false;
        // A non-separator character drops the item it ends ("4" here) without a stop, yet the item
        // that follows still counts.
        QTest::newRow("other stop mid-text skips") << "4x6" << QList<int>{6} << int(S::None) << false;
        QTest::newRow("other stop at the end marks") << "6x" << QList<int>{6} << int(S::None) << false;
        QTest::newRow("whole list") << "1-10" << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10} << int(S::None) << false;
        QTest::newRow("beyond 32 bits") << "99999999999" << QList<int>{} << int(S::BadItem) << false;
        QTest::newRow("two separators") << "1,,2" << QList<int>{1} << int(S::BadItem) << true;
    }

    // Marking runs on a fresh list of 10 for each row. Every mark must carry kToday, and stop text
    // must appear for BadItem alone.
    void numberEntry()
    {
        QFETCH(QString, text);
        QFETCH(QList<int>, done);
        QFETCH(int, stop);
        QFETCH(bool, toldWhere);
        DefectList list = OpenList(10);
        const NumberEntryOutcome o = ApplyNumberEntry(list, text, kToday);
        QCOMPARE(Done(list), done);
        QCOMPARE(int(o.Stopped), stop);
        for (const DefectRecord &r : list)
            QVERIFY(r.DoneDate == 0 || r.DoneDate == kToday);
        const QString told = NumberEntryStopText(o);
        // Every typo is told; the marks made before it are named.
        QCOMPARE(!told.isEmpty(), stop == int(NumberEntryOutcome::Stop::BadItem));
        // The message must quote the offending item between « and ».
        if (!told.isEmpty())
            QVERIFY2(told.contains(u'«' + o.Item + u'»'), qPrintable(told));
        QCOMPARE(told.contains(QStringLiteral("отмечены №")), toldWhere);
    }

    // A defect already done keeps the day it was first marked.
    void markingAgainKeepsTheFirstDate()
    {
        DefectList list = OpenList(3);
        list[1].DoneDate = kToday - 5;
        const NumberEntryOutcome o = ApplyNumberEntry(list, u"1-3", kToday);
        QCOMPARE(list[1].DoneDate, kToday - 5);
        // Named counts all three numbers given, while Marked skips record 2, which was already
        // done and keeps its earlier date.
        QCOMPARE(o.Named, 3);
        QCOMPARE(o.Marked, 2);
    }

    // A date of 0.0 stands for no date. The inspection day is kToday - 20, the same value
    // statistics() passes.
    void statistics_data()
    {
        QTest::addColumn<double>("due");
        QTest::addColumn<double>("done");
        QTest::addColumn<QString>("counts"); // which of InTime, Late, Open, Overdue
        const double inspection = kToday - 20;
        QTest::newRow("done on the due date") << kToday - 3 << kToday - 3 << "in time";
        QTest::newRow("done the day after") << kToday - 3 << kToday - 2 << "late";
        QTest::newRow("done early") << kToday - 3 << kToday - 9 << "in time";
        // With no due date the deadline is taken from the inspection: one day after it is in time,
        // and two days after is late.
        QTest::newRow("no due date, done the day after the inspection") << 0.0 << inspection + 1 << "in time";
        QTest::newRow("no due date, done two days after") << 0.0 << inspection + 2 << "late";
        QTest::newRow("open, due yesterday") << kToday - 1 << 0.0 << "open overdue";
        // A defect due today is open but not yet overdue. One with no due date counts as overdue
        // at once.
        QTest::newRow("open, due today") << kToday << 0.0 << "open";
        QTest::newRow("open, no due date") << 0.0 << 0.0 << "open overdue";
    }

    void statistics()
    {
        QFETCH(double, due);
        QFETCH(double, done);
        QFETCH(QString, counts);
        DefectRecord r;
        r.DueDate = due;
        r.DoneDate = done;
        // A one-record list isolates the case. The last argument is the inspection day the
        // no-due-date rows measure from.
        const ActStatistics s = ComputeActStatistics(DefectList{r}, kToday, kToday - 20);
        QCOMPARE(s.Total, 1);
        QCOMPARE(s.InTime, counts == u"in time" ? 1 : 0);
        QCOMPARE(s.Late, counts == u"late" ? 1 : 0);
        QCOMPARE(s.Open, counts.startsWith(u"open") ? 1 : 0);
        QCOMPARE(s.Overdue, counts == u"open overdue" ? 1 : 0);
    }

    void statisticsLines()
    {
        ActStatistics s;
        s.Total = 5;
        s.InTime = 2;
        s.Late = 1;
        s.Open = 2;
        s.Overdue = 1;
        // WorkedOut is false while two defects are still open.
        QVERIFY(!s.WorkedOut());
        const auto lines = StatisticsLines(s);
        // The "Выполненных" line is InTime plus Late, 2 + 1 = 3. The line order is part of the
        // expected result.
        QCOMPARE(QStringList(lines.begin(), lines.end()),
                 (QStringList{QStringLiteral("Количество неисправностей: 5"), QStringLiteral("Выполненных в срок: 2"),
                              QStringLiteral("Выполненных не в срок: 1"), QStringLiteral("Выполненных: 3"),
                              QStringLiteral("Не выполненных: 2"), QStringLiteral("С истёкшим сроком: 1")}));
    }

    void moveIntoFolder_data()
    {
        // An empty string means a clean move into a folder that does not exist yet. Each other
        // value names the setup that precedes the move.
        QTest::addColumn<QString>("failure");
        QTest::newRow("into a new folder") << QString();
        QTest::newRow("over an older copy") << QStringLiteral("older copy");
        QTest::newRow("folder is a file") << QStringLiteral("folder is a file");
        QTest::newRow("disk full") << QStringLiteral("size limit");
    }

    // The act moves whole or stays; an older act of the name is kept, not
    // replaced. On one disk the move is a rename: it writes nothing, so a
    // full disk cannot stop it halfway.
    void moveIntoFolder()
    {
        QFETCH(QString, failure);
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("ПД-3 05.03.2012.cod"));
        const QString folder = dir.filePath(QStringLiteral("Отработанные"));
        const QString target = folder + QStringLiteral("/ПД-3 05.03.2012.cod");
        const QByteArray act(5000, 'a');
        QVERIFY(WriteAll(source, act));
        const QByteArray older(100, 'o');
        if (failure == u"older copy" || failure == u"size limit") {
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(WriteAll(target, older));
        } else if (failure == u"folder is a file") {
            QVERIFY(WriteAll(folder, "x"));
        }

        ArchiveResult r;
        // The act's name goes in as bytes in the local file-name encoding, not as a full path.
        const QByteArray name = QFile::encodeName(QFileInfo(source).fileName());
        if (failure == u"size limit") {
            // Caps writes at 1000 bytes, well below the 5000-byte act, so a move that copied data
            // would fail while a rename passes.
            kvtest::FileSizeLimit limit(1000);
            QVERIFY(limit.ok());
            r = MoveActIntoArchive(dir.path(), name);
        } else {
            r = MoveActIntoArchive(dir.path(), name);
        }
        // Only a file sitting where the folder should be is expected to fail. Both the older-copy
        // and size-limit cases must succeed.
        const bool fails = failure == u"folder is a file";
        QCOMPARE(r.ok(), !fails);
        if (fails) {
            QCOMPARE(ReadAll(source), act);
            QCOMPARE(Describe(r.Fault),
                     QStringLiteral("Акт «%1» не перенесён в папку «Отработанные»: папка не существует (на месте папки "
                                    "«%2» лежит файл). Акт и его документ остались в папке актов.")
                         .arg(source, folder));
        } else {
            QVERIFY(!QFile::exists(source));
            QCOMPARE(ReadAll(target), act);
            // The older act of the same name is kept beside the new one under the ".заменён"
            // suffix.
            if (!failure.isEmpty())
                QCOMPARE(ReadAll(target + QStringLiteral(".заменён")), older);
        }
        // No temporary copy is left behind in either folder.
        QStringList left;
        // After a failure the act must still be in the acts folder.
        if (fails)
            left << QFileInfo(source).fileName();
        // The blocking file named like the folder is a plain file, so it shows up in the file
        // listing.
        if (failure == u"folder is a file")
            left << QFileInfo(folder).fileName();
        left.sort();
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name), left);
        if (QFileInfo(folder).isDir())
            QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), failure.isEmpty() ? 1 : 2);
    }

    // A missing document is no failure; a missing act is, and nothing is made for it.
    void missingDocumentIsNoFailure()
    {
        QTemporaryDir dir;
        const QByteArray name = QStringLiteral("ПД-3 05.03.2012.cod").toUtf8();
        // With no act present the move fails as NotFound and must not create the archive folder.
        ArchiveResult r = MoveActIntoArchive(dir.path(), name);
        QVERIFY(!r.ok());
        QCOMPARE(r.Fault->Why, Cause::NotFound);
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("Отработанные"))));

        QVERIFY(WriteAll(dir.filePath(QStringLiteral("ПД-3 05.03.2012.cod")), "act"));
        // Once the act exists, the move succeeds with no document file beside it, and only the act
        // lands in the folder.
        r = MoveActIntoArchive(dir.path(), name);
        QVERIFY2(r.ok(), qPrintable(Describe(r.Fault)));
        QCOMPARE(QDir(dir.filePath(QStringLiteral("Отработанные"))).entryList(QDir::Files),
                 QStringList{QStringLiteral("ПД-3 05.03.2012.cod")});
    }
};

KV_TEST_MAIN(TestDispatch, QCoreApplication)
#include "tst_dispatch.moc"
