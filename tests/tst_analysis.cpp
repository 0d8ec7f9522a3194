// The analyses over real act folders made in temporary folders: the scans,
// their counts, archiving worked-out acts, the repetition search and the
// reports as the document engine holds them.
#include "testenv.h"
#include "dates.h"
#include "files.h"

#include "analysis/repeats.h"
#include "analysis/reports.h"
#include "analysis/scan.h"
#include "model/archive.h"
#include "model/dates.h"
#include "model/storage.h"
#include "texts/catalogue.h"
#include "texts/rowtexts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The fixtures name only the fields that matter; the rest keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

using namespace kv;
using kvtest::D;
using kvtest::ReadAll;

namespace {

// The defaults describe an open record of catalogue kind 5, responsible 1, in station "Лужки",
// section "3", with day 0 in both dates, which these tests use for "no date"; each test names only
// what it changes.
struct Rec {
    QString place = QStringLiteral("Стрелочный перевод № 1");
    int kind = 5;
    Day due = 0;
    Day done = 0;
    QString station = QStringLiteral("Лужки");
    QString section = QStringLiteral("3");
    QString detail;
    int responsible = 1;
    QString name;
};

// The detail and the free name are kept only where KindHasDetail and ResponsibleHasName let a file
// carry them, so a record made here equals the same record written and read back.
DefectRecord Make(const Rec &r)
{
    DefectRecord d;
    d.Place = r.place;
    d.Kind = std::uint8_t(r.kind);
    d.DueDate = r.due;
    d.DoneDate = r.done;
    d.Station = r.station;
    d.Section = r.section;
    d.Detail = KindHasDetail(d.Kind) ? r.detail : QString();
    d.ResponsibleIndex = std::uint8_t(r.responsible);
    d.ResponsibleName = ResponsibleHasName(d.ResponsibleIndex) ? r.name : QString();
    return d;
}

// Writes an act file with the given inspection date and records.
void WriteAct(const QString &path, const QString &date, const std::vector<Rec> &records)
{
    // Every act gets section "3" and station "Лужки" in its header; only the inspection date
    // varies.
    ActHeader h;
    h.Texts[HeaderField::Date] = date;
    h.Texts[HeaderField::Section] = QStringLiteral("3");
    h.Texts[HeaderField::Station] = QStringLiteral("Лужки");
    DefectList list;
    for (const Rec &r : records)
        list.push_back(Make(r));
    // Parent folders are made first, so paths inside "Отработанные" or other subfolders can be
    // written directly.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // A failed write fails the test, but QVERIFY returns only from this helper, so the caller goes
    // on.
    QVERIFY(WriteActFile(path, h, list).ok());
}

// Each name is its folder's name and the file name, e.g. "Отработанные/В.cod", so acts on
// different levels of a tree can be told apart.
QStringList Names(const ScanResult &scan)
{
    QStringList names;
    for (const ScannedAct &a : scan.Acts)
        names << QDir(QFileInfo(a.File).absolutePath()).dirName() + u'/' + QFileInfo(a.File).fileName();
    return names;
}

// Records go into the list in the order given, with no file behind them.
MergedList ListOf(const std::vector<Rec> &records)
{
    MergedList list;
    for (const Rec &r : records)
        list.Append(Make(r));
    return list;
}

// Every caption, every value and the number of end calls are kept, so tests can compare the whole
// progress sequence, not only its last value.
struct Recorder final : Progress {
    QStringList captions;
    QList<int> values;
    int ended = 0;
    void begin(const QString &caption) override { captions << caption; }
    void set(int value) override { values << value; }
    void end() override { ++ended; }
};

// A session whose documents are shown by counting them.
struct Engine {
    word::WordSession word;
    // Counts the show hook's calls; a report that shows nothing leaves it at 0.
    int shown = 0;
    Engine()
    {
        word.SetShowHook([this](const word::Document &, const QString &) { ++shown; });
    }
    // Dereferences the active document, so it is only called after a build that made one.
    const word::Document &doc() const { return *word.ActiveDocument(); }
};

QString CellText(const word::Table &t, int row, int column)
{
    // A cell's paragraphs are joined with line breaks, so a cell of several paragraphs reads as
    // one string.
    QStringList parts;
    for (const word::Paragraph &p : t.Rows[std::size_t(row)].Cells[std::size_t(column)].Paragraphs)
        parts << p.Text();
    return parts.join(u'\n');
}

// The table's rows, cells joined by " | ".
QStringList RowsOf(const word::Table &t)
{
    // Every row is read up to the table's column count, which takes each row to have that many
    // cells.
    QStringList rows;
    for (int r = 0; r < int(t.Rows.size()); ++r) {
        QStringList cells;
        for (int c = 0; c < t.ColumnCount(); ++c)
            cells << CellText(t, r, c);
        rows << cells.join(QStringLiteral(" | "));
    }
    return rows;
}

const word::Run &FirstRun(const word::Table &t, int row, int column)
{
    // Takes the cell to hold at least one paragraph with at least one run.
    return t.Rows[std::size_t(row)].Cells[std::size_t(column)].Paragraphs.front().Runs.front();
}

// "P" for a paragraph, "T" for a table, in document order.
QString Blocks(const word::Document &d)
{
    // A heading, an empty paragraph, a table and a paragraph after it read "PPTP".
    QString kinds;
    for (const word::Block &b : d.Blocks())
        kinds += std::holds_alternative<word::Paragraph>(b) ? u'P' : u'T';
    return kinds;
}

QString BodyText(const word::Document &d)
{
    // Tables are skipped and empty paragraphs show as adjacent ¶ signs: a heading, an empty
    // paragraph, a table and an empty last paragraph give "heading.¶¶".
    QStringList paragraphs;
    for (const word::Block &b : d.Blocks())
        if (const auto *p = std::get_if<word::Paragraph>(&b))
            paragraphs << p->Text();
    return paragraphs.join(u'¶');
}

// The rule as it was first written: every head against every later record,
// each repetition taken out of the list as it is listed.
std::vector<std::vector<DefectRecord>> QuadraticGroups(DefectList list)
{
    // The list is taken by value because matches are erased from this copy as they are listed, so
    // a record already in a group can neither head nor join a later one.
    std::vector<std::vector<DefectRecord>> groups;
    // E.g. places 2, 1, 2, 1, 2 give a group of records 0, 2 and 4, then one of records 1 and 3.
    for (std::size_t i = 0; i < list.size(); ++i) {
        const DefectRecord head = list[i];
        std::vector<DefectRecord> group{head};
        // j moves on only when nothing was erased, since erasing shifts the next record into
        // position j.
        for (std::size_t j = i + 1; j < list.size();) {
            if (Repeats(head, list[j])) {
                group.push_back(list[j]);
                list.erase(list.begin() + std::ptrdiff_t(j));
            } else {
                ++j;
            }
        }
        // A head with no repeat makes no group.
        if (group.size() >= 2)
            groups.push_back(std::move(group));
    }
    return groups;
}

std::vector<std::vector<DefectRecord>> OnePassGroups(const MergedList &list, const RepeatGroups &g)
{
    // Each group's member indices become records through At, so the one-pass result can be
    // compared with the quadratic one record for record.
    std::vector<std::vector<DefectRecord>> groups;
    for (std::size_t k = 0; k < g.Count(); ++k) {
        std::vector<DefectRecord> group;
        for (const std::uint32_t m : g.Group(k))
            group.push_back(list.At(m));
        groups.push_back(std::move(group));
    }
    return groups;
}

// A fixed "today" keeps every due, overdue and late count the same on every run.
const QDate kToday(2012, 3, 20);

} // namespace

// One object serves all slots: dir_ lives for the whole run, while root() is removed after each
// slot and made again by whatever a slot writes first.
class TestAnalysis : public QObject {
    Q_OBJECT
private slots:
    void init() { QVERIFY(dir_.isValid()); }
    // Removing root() after each slot makes every slot start with no acts.
    void cleanup() { QDir(root()).removeRecursively(); }

    // The acts of the folder itself in name order; folders named like acts,
    // subfolders and "Отработанные" are not read.
    void folderScanReadsTheFolderInNameOrder()
    {
        WriteAct(root() + QStringLiteral("/ПД-2 01.03.2012.cod"), QStringLiteral("01.03.2012"), {Rec{}});
        WriteAct(root() + QStringLiteral("/пд-1 05.03.2012.COD"), QStringLiteral("05.03.2012"), {Rec{}, Rec{}});
        // A hidden file is still an act and is read.
        WriteAct(root() + QStringLiteral("/.скрытый.cod"), QStringLiteral("05.03.2012"), {});
        WriteAct(root() + QStringLiteral("/ПД-10 01.03.2012.cod"), QStringLiteral("01.03.2012"), {Rec{}});
        WriteAct(root() + QStringLiteral("/Отработанные/ПД-3 01.02.2012.cod"), QStringLiteral("01.02.2012"), {Rec{}});
        WriteAct(root() + QStringLiteral("/2011/ПД-4 01.02.2011.cod"), QStringLiteral("01.02.2011"), {Rec{}});
        // A folder named like an act is not read as one.
        QVERIFY(QDir(root()).mkpath(QStringLiteral("ПД-5 01.01.2012.cod")));
        QFile other(root() + QStringLiteral("/заметки.txt"));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.close();

        const ScanResult scan = ScanActsFolder(root());
        const QString folder = QDir(root()).dirName();
        // Case is ignored and numbers are compared as text: "пд-1" comes before "ПД-10", which
        // comes before "ПД-2".
        QCOMPARE(Names(scan), (QStringList{folder + QStringLiteral("/.скрытый.cod"),
                                            folder + QStringLiteral("/пд-1 05.03.2012.COD"),
                                            folder + QStringLiteral("/ПД-10 01.03.2012.cod"),
                                            folder + QStringLiteral("/ПД-2 01.03.2012.cod")}));
        QVERIFY(scan.Failures.empty());
        // Four records: 0 + 2 + 1 + 1 from the four acts.
        QCOMPARE(scan.Records.size(), std::size_t(4));
        // Records are numbered across acts in act order: the hidden act has none, so "пд-1" starts
        // at 0 and "ПД-2" at 0 + 2 + 1 = 3.
        QCOMPARE(scan.Acts[1].First, 0u);
        QCOMPARE(scan.Acts[1].Count, 2u);
        QCOMPARE(scan.Acts[3].First, 3u);
        // ActOf maps a record's index back to its act: record 2 is the single record of "ПД-10".
        QCOMPARE(scan.ActOf(2).File, scan.Acts[2].File);
        QCOMPARE(scan.ActOf(3).File, scan.Acts[3].File);
        QCOMPARE(scan.Acts[1].Inspection, D("05.03.2012"));
    }

    // The folder kept between looks reads what ScanActsFolder reads, whatever
    // changed meanwhile, and reads again only the files that changed.
    void cachedFolderFollowsTheFolder()
    {
        const auto act = [this](const char *name) { return root() + u'/' + QString::fromUtf8(name); };
        // QCOMPARE inside this lambda returns only from the lambda, so the loop below asks
        // QTest::currentTestFailed and fails with the step's name.
        const auto same = [](const ScanResult &a, const ScanResult &b) {
            QCOMPARE(Names(a), Names(b));
            QCOMPARE(a.Records.ToDefectList(), b.Records.ToDefectList());
            QCOMPARE(a.Failures.size(), b.Failures.size());
            for (std::size_t i = 0; i < a.Acts.size(); ++i) {
                QCOMPARE(a.Acts[i].First, b.Acts[i].First);
                QCOMPARE(a.Acts[i].Count, b.Acts[i].Count);
                QCOMPARE(a.Acts[i].Header, b.Acts[i].Header);
                QCOMPARE(a.Acts[i].Damaged, b.Acts[i].Damaged);
            }
        };
        WriteAct(act("ПД-1 01.03.2012.cod"), QStringLiteral("01.03.2012"), {Rec{}, Rec{}});
        WriteAct(act("ПД-2 02.03.2012.cod"), QStringLiteral("02.03.2012"), {Rec{}});
        WriteAct(act("ПД-3 03.03.2012.cod"), QStringLiteral("03.03.2012"), {Rec{}, Rec{}, Rec{}});
        // FilesRead counts the files the latest Scan read: 3 on the first look, 0 when nothing
        // changed.
        ActsFolderCache cache;
        same(cache.Scan(root()), ScanActsFolder(root()));
        QCOMPARE(cache.FilesRead(), std::size_t(3));
        same(cache.Scan(root()), ScanActsFolder(root()));
        QCOMPARE(cache.FilesRead(), std::size_t(0));

        struct Step {
            const char *what;
            std::function<void()> change;
            std::size_t read;
        };
        // Each step changes the folder and gives the files the next look must read: 1 for a
        // rewritten act, 1 for a new one, 0 for a removed one, 1 for one overwritten with two
        // bytes.
        const std::vector<Step> steps{
            {"a completion saved",
             [&] {
                 Rec done;
                 done.done = D("05.03.2012");
                 WriteAct(act("ПД-2 02.03.2012.cod"), QStringLiteral("02.03.2012"), {done});
             },
             1},
            {"another act, first by name",
             [&] {
                 Rec track;
                 track.place = QStringLiteral("Путь 2");
                 WriteAct(act("ПД-0 28.02.2012.cod"), QStringLiteral("28.02.2012"), {track});
             },
             1},
            {"an act moved away", [&] { QVERIFY(QFile::remove(act("ПД-1 01.03.2012.cod"))); }, 0},
            {"an act damaged", [&] { QVERIFY(kvtest::WriteAll(act("ПД-3 03.03.2012.cod"), "\x03\x00")); }, 1},
        };
        for (const Step &step : steps) {
            step.change();
            const ScanResult cached = cache.Scan(root());
            QVERIFY2(cache.FilesRead() == step.read, step.what);
            // Whatever the step, the cached result must match a fresh ScanActsFolder.
            same(cached, ScanActsFolder(root()));
            if (QTest::currentTestFailed())
                QFAIL(step.what);
        }
    }

    // Depth first, the folder's acts before its subfolders, each level in
    // name order; hidden folders are not entered, "Отработанные" is.
    void treeScanWalksEveryFolderButHiddenOnes()
    {
        // Б is written before А, so the order checked is name order, not the order of writing.
        WriteAct(root() + QStringLiteral("/Б.cod"), QStringLiteral("01.03.2012"), {Rec{}});
        WriteAct(root() + QStringLiteral("/А.cod"), QStringLiteral("01.03.2012"), {Rec{}});
        WriteAct(root() + QStringLiteral("/Отработанные/В.cod"), QStringLiteral("01.02.2012"), {Rec{}});
        WriteAct(root() + QStringLiteral("/Отработанные/2011/Г.cod"), QStringLiteral("01.02.2011"), {Rec{}});
        // A folder whose name ends in ".cod" is entered as a folder here, unlike in the folder
        // scan.
        WriteAct(root() + QStringLiteral("/ПД-5.cod/Д.cod"), QStringLiteral("01.02.2011"), {Rec{}});
        WriteAct(root() + QStringLiteral("/.скрытая/Е.cod"), QStringLiteral("01.02.2011"), {Rec{}});
        const QString folder = QDir(root()).dirName();

        const ScanResult scan = ScanActsTree(root());
        // Root acts come first, then "Отработанные" with its own act before its subfolder "2011",
        // then "ПД-5.cod"; nothing from ".скрытая" appears.
        QCOMPARE(Names(scan), (QStringList{folder + QStringLiteral("/А.cod"), folder + QStringLiteral("/Б.cod"),
                                            QStringLiteral("Отработанные/В.cod"), QStringLiteral("2011/Г.cod"),
                                            QStringLiteral("ПД-5.cod/Д.cod")}));
        QCOMPARE(scan.Records.size(), std::size_t(5));
    }

    // What cannot be read is reported and the scan goes on: a damaged act
    // keeps the records before the damage and is never archived.
    void unreadableFilesAreReportedAndSkipped()
    {
        WriteAct(root() + QStringLiteral("/1.cod"), QStringLiteral("01.03.2012"), {Rec{}});
        WriteAct(root() + QStringLiteral("/2.cod"), QStringLiteral("01.03.2012"),
                 {Rec{.done = D("02.03.2012")}, Rec{.done = D("02.03.2012")}, Rec{.done = D("02.03.2012")}});
        QFile whole(root() + QStringLiteral("/2.cod"));
        QVERIFY(whole.open(QIODevice::ReadWrite));
        // The section "3" of the last record takes 4 bytes, so cutting 5 ends the file inside that
        // record's station text and leaves two whole records.
        QVERIFY(whole.resize(whole.size() - 5)); // inside the third record
        whole.close();
        // A named pipe is not a regular file: it is reported as NotRegular rather than read.
        QCOMPARE(mkfifo(QFile::encodeName(root() + QStringLiteral("/3.cod")).constData(), 0600), 0);
        // A link to a file that does not exist is reported as NotFound.
        QVERIFY(QFile::link(root() + QStringLiteral("/нет.cod"), root() + QStringLiteral("/4.cod")));
        WriteAct(root() + QStringLiteral("/5.cod"), QStringLiteral("01.03.2012"), {Rec{}});
        // Larger than any act the program writes: refused, not read (sparse, no disk spent).
        QFile huge(root() + QStringLiteral("/6.cod"));
        QVERIFY(huge.open(QIODevice::WriteOnly));
        // One byte over MaxFileSize; resize leaves the file sparse.
        QVERIFY(huge.resize(MaxFileSize + 1));
        huge.close();

        ScanResult scan = ScanActsFolder(root());
        // Three acts are read, 1.cod, 2.cod and 5.cod; 3, 4 and 6 appear only as failures.
        QCOMPARE(scan.Acts.size(), std::size_t(3));
        QCOMPARE(scan.Records.size(), std::size_t(1 + 2 + 1));
        QVERIFY(scan.Acts[1].Damaged);
        // Failures come in file-name order: 2.cod damaged, 3.cod a pipe, 4.cod a broken link,
        // 6.cod too large.
        QCOMPARE(scan.Failures.size(), std::size_t(4));
        QCOMPARE(scan.Failures[3].Why, Cause::TooLarge);
        QVERIFY(Describe(scan.Failures[3]).contains(QStringLiteral("больше 64 МБ")));
        QCOMPARE(scan.Failures[0].Why, Cause::Damaged);
        QVERIFY(Describe(scan.Failures[0]).contains(QStringLiteral("2.cod")));
        QCOMPARE(scan.Failures[1].Why, Cause::NotRegular);
        QCOMPARE(scan.Failures[2].Why, Cause::NotFound);
        // Every record read from 2.cod is done, yet a damaged act is not worked out.
        QVERIFY(!IsWorkedOut(scan.Acts[1], scan.Records));
        // Archiving finds nothing to move, and the damaged act stays where it was.
        const ArchiveOutcome archived = ArchiveWorkedOutActs(scan, root());
        QVERIFY(archived.Archived.isEmpty());
        QVERIFY(QFile::exists(root() + QStringLiteral("/2.cod")));
    }

    void moreThanTheCountDeclares_data()
    {
        QTest::addColumn<int>("declared"); // the records the count declares
        QTest::addColumn<int>("written");  // the records in the file
        QTest::addColumn<QByteArray>("tail"); // bytes after them
        QTest::newRow("one of a hundred declared") << 1 << 100 << QByteArray();
        // With 0 declared, LastIndex becomes -1 in front of three records.
        QTest::newRow("an empty list declared") << 0 << 3 << QByteArray();
        QTest::newRow("bytes after the records") << 2 << 2 << QByteArray("\x01\x02\x03", 3);
    }

    // A count smaller than the file: the declared records are counted, the
    // rest is reported in the single-act reader's words by both scans, and
    // the act is never archived, though every record it declares is done.
    void moreThanTheCountDeclares()
    {
        QFETCH(int, declared);
        QFETCH(int, written);
        QFETCH(QByteArray, tail);
        const QString path = root() + QStringLiteral("/ПД-1 01.03.2012.cod");
        // Every record is due 25.03.2012 and the first declared ones are done on 10.03.2012, so
        // every declared record is done.
        std::vector<Rec> records(std::size_t(written), Rec{.due = D("25.03.2012")});
        for (int i = 0; i < declared; ++i)
            records[std::size_t(i)].done = D("10.03.2012");
        WriteAct(path, QStringLiteral("01.03.2012"), records);
        WriteAct(root() + QStringLiteral("/ПД-2 02.03.2012.cod"), QStringLiteral("02.03.2012"), {Rec{}});
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        // LastIndex follows the ten header texts.
        ActHeader h;
        h.Texts[HeaderField::Date] = QStringLiteral("01.03.2012");
        h.Texts[HeaderField::Section] = QStringLiteral("3");
        h.Texts[HeaderField::Station] = QStringLiteral("Лужки");
        const qsizetype at = EncodeAct(h, {}).size() - 4;
        // LastIndex is the last record's index, one less than the count: declared 2 writes 1,
        // declared 0 writes -1.
        const qint32 last = qToLittleEndian(qint32(declared - 1));
        bytes.replace(at, 4, reinterpret_cast<const char *>(&last), 4);
        bytes += tail;
        // The bytes only grow (the same length plus the tail), so writing from the start covers
        // the whole old file and no truncation is needed.
        QVERIFY(file.seek(0) && file.write(bytes) == bytes.size());
        file.close();
        // The single-act reader gives the message both scans must repeat word for word.
        const ActReadResult single = ReadActFile(path);
        QCOMPARE(single.Fault->Why, Cause::ExtraData);

        // The folder scan and the tree scan must agree on every point.
        for (const bool tree : {false, true}) {
            ScanResult scan = tree ? ScanActsTree(root()) : ScanActsFolder(root());
            QCOMPARE(scan.Acts.size(), std::size_t(2));
            const ScannedAct &act = scan.Acts[0];
            QVERIFY(act.ExtraData);
            QVERIFY(!act.Damaged);
            QCOMPARE(act.Count, std::uint32_t(declared));
            // Only declared records count: the extra ones are left out, and the other act adds its
            // one record.
            QCOMPARE(MergedStatistics(scan, D("20.03.2012")).Total, declared + 1);
            QCOMPARE(scan.Failures.size(), std::size_t(1));
            QCOMPARE(Describe(scan.Failures[0]), single.message());
            QVERIFY(!IsWorkedOut(act, scan.Records));
            const ArchiveOutcome out = ArchiveWorkedOutActs(scan, root());
            // With nothing declared there is no done record and no failure; otherwise the refusal
            // names ExtraData.
            QVERIFY(out.Archived.isEmpty());
            // An act whose declared records are all done is refused, with the reason.
            QCOMPARE(out.Failures.size(), std::size_t(declared > 0 ? 1 : 0));
            if (declared > 0) {
                QCOMPARE(out.Failures[0].What, Operation::ArchiveAct);
                QCOMPARE(out.Failures[0].Why, Cause::ExtraData);
                QVERIFY2(Describe(out.Failures[0]).contains(QStringLiteral("не считается отработанным")),
                         qPrintable(Describe(out.Failures[0])));
            }
            // On both passes the file keeps its bytes and no copy appears in the archive folder.
            QCOMPARE(ReadAll(path), bytes);
            QVERIFY(!QFileInfo::exists(root() + u'/' + ArchiveFolderName() + QStringLiteral("/ПД-1 01.03.2012.cod")));
        }
    }

    // Many more acts than the scan reads ahead, of many sizes, written out
    // of order: each comes in name order with its own records, and what
    // cannot be read is reported in its place in that order.
    void manyActsKeepTheirOrderAndRecords()
    {
        const int acts = 150;
        QStringList expected;
        // Acts are written from 149 down to 0, so the order of writing is the reverse of name
        // order.
        for (int n = acts; n-- > 0;) {
            // Numbers are zero-padded to three digits, so name order is numeric order: "ПД 009"
            // comes before "ПД 010".
            const QString name = QStringLiteral("ПД %1.cod").arg(n, 3, 10, QLatin1Char('0'));
            expected << name;
            if (n == 70) {
                QCOMPARE(mkfifo(QFile::encodeName(root() + u'/' + name).constData(), 0600), 0);
                continue;
            }
            // Act 90 is the largest by far: the reading buffer must grow.
            std::vector<Rec> records(std::size_t(n == 90 ? 3000 : n % 9));
            for (std::size_t i = 0; i < records.size(); ++i)
                records[i].place = QStringLiteral("Путь %1, км %2").arg(n).arg(i);
            WriteAct(root() + u'/' + name, QStringLiteral("01.03.2012"), records);
        }
        // Cutting 3 bytes breaks the only record of act 100 (100 % 9 = 1), leaving it damaged with
        // 0 records.
        QFile damaged(root() + QStringLiteral("/ПД 100.cod"));
        QVERIFY(damaged.open(QIODevice::ReadWrite));
        QVERIFY(damaged.resize(damaged.size() - 3));
        damaged.close();
        std::sort(expected.begin(), expected.end());
        // The pipe is not an act: it appears only among the failures.
        expected.removeOne(QStringLiteral("ПД 070.cod"));
        // Names that end inside a UTF-8 character are no acts, and must not
        // spill into the names listed after them.
        // Qt cannot name them to remove them: they go by their bytes.
        const auto cut = [this](int i) {
            // 0xD0 starts a two-byte UTF-8 sequence, so each name ends inside a character; these
            // files are made and removed through their raw bytes.
            return QFile::encodeName(root()) + "/note " + QByteArray::number(i) + ".cod\xd0";
        };
        // Unlinks the twenty files even when a QVERIFY below returns early.
        const auto removeCut = qScopeGuard([&] {
            for (int i = 0; i < 20; ++i)
                ::unlink(cut(i).constData());
        });
        for (int i = 0; i < 20; ++i) {
            // O_EXCL makes an existing file of that name fail the test instead of being reused.
            const int fd = ::open(cut(i).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
            QVERIFY(fd >= 0);
            ::close(fd);
        }

        const ScanResult scan = ScanActsFolder(root());
        QStringList names;
        for (const ScannedAct &a : scan.Acts) {
            const QString name = QFileInfo(a.File).fileName();
            names << name;
            // The three digits after "ПД ": "ПД 090.cod" gives 90.
            const int n = name.mid(3, 3).toInt();
            // E.g. act 100 expects 100 % 9 - 1 = 0 records, act 90 expects 3000, act 17 expects 17
            // % 9 = 8.
            const std::uint32_t count = n == 90 ? 3000 : std::uint32_t(n % 9) - (n == 100 ? 1 : 0);
            QCOMPARE(a.Count, count);
            QCOMPARE(a.Damaged, n == 100);
            // Each record's place names its own act and position, so a record that landed in a
            // neighbour's range would fail here.
            for (std::uint32_t i = 0; i < a.Count; ++i)
                QCOMPARE(scan.Records.Text(scan.Records[a.First + i].Place),
                         QStringLiteral("Путь %1, км %2").arg(n).arg(i));
        }
        QCOMPARE(names, expected);
        // Only two failures: the twenty cut names give neither acts nor failures.
        QCOMPARE(scan.Failures.size(), std::size_t(2));
        QCOMPARE(scan.Failures[0].Why, Cause::NotRegular);
        QVERIFY(scan.Failures[0].File.endsWith(QStringLiteral("ПД 070.cod")));
        QCOMPARE(scan.Failures[1].Why, Cause::Damaged);
        QVERIFY(scan.Failures[1].File.endsWith(QStringLiteral("ПД 100.cod")));
    }

    void missingOrEmptyFolder()
    {
        // An empty folder is no failure.
        QVERIFY(QDir().mkpath(root()));
        const ScanResult empty = ScanActsFolder(root());
        QVERIFY(empty.Records.empty());
        QVERIFY(empty.Failures.empty());
        // A missing root is one ScanFolder failure with NotFound, not an empty success.
        const ScanResult missing = ScanActsTree(root() + QStringLiteral("/нет"));
        QVERIFY(missing.Records.empty());
        QCOMPARE(missing.Failures.size(), std::size_t(1));
        QCOMPARE(missing.Failures[0].What, Operation::ScanFolder);
        QCOMPARE(missing.Failures[0].Why, Cause::NotFound);
    }

    void statisticsLines_data()
    {
        QTest::addColumn<std::vector<std::vector<Rec>>>("acts");
        QTest::addColumn<QStringList>("lines");
        const Day today = DayFromDate(kToday);
        const QStringList zero{QStringLiteral("Количество неисправностей: 0"), QStringLiteral("Выполненных в срок: 0"),
                               QStringLiteral("Выполненных не в срок: 0"), QStringLiteral("Выполненных: 0"),
                               QStringLiteral("Не выполненных: 0"), QStringLiteral("С истёкшим сроком: 0")};
        // With no act every line still appears, each at 0.
        QTest::newRow("no act") << std::vector<std::vector<Rec>>{} << zero;
        // Three acts of 2, 0 and 3 records, each non-empty one with an open defect.
        QTest::newRow("2, 0 and 3")
            << std::vector<std::vector<Rec>>{{Rec{.due = today + 1}, Rec{.due = today - 2, .done = today - 3}},
                                             {},
                                             {Rec{.due = today - 1}, Rec{.due = today - 5, .done = today - 1},
                                              Rec{.due = today, .done = today}}}
            << QStringList{QStringLiteral("Количество неисправностей: 5"), QStringLiteral("Выполненных в срок: 2"),
                           QStringLiteral("Выполненных не в срок: 1"), QStringLiteral("Выполненных: 3"),
                           QStringLiteral("Не выполненных: 2"), QStringLiteral("С истёкшим сроком: 1")};
    }
    void statisticsLines()
    {
        QFETCH(std::vector<std::vector<Rec>>, acts);
        QFETCH(QStringList, lines);
        // Acts are named ПД-0, ПД-1, … by index, and an empty act is still written.
        for (std::size_t i = 0; i < acts.size(); ++i)
            WriteAct(root() + QStringLiteral("/ПД-%1.cod").arg(i), QStringLiteral("01.03.2012"), acts[i]);
        const ScanResult scan = ScanActsFolder(root());
        // For the second row, with today T: due T+1 and open is only open; due T-2 done T-3 and
        // due T done T are in time; due T-1 and open is overdue; due T-5 done T-1 is late, giving
        // 5, 2, 1, 3, 2, 1.
        const auto got = StatisticsLines(MergedStatistics(scan, DayFromDate(kToday)));
        QCOMPARE(QStringList(got.begin(), got.end()), lines);
    }

    // A done record without a due date is measured against its own act's
    // inspection date, not against the date of the act read last.
    void doneWithoutDueDateUsesItsOwnActsDate()
    {
        // Done two days after its own inspection: late, though the act read
        // after it is dated much later.
        WriteAct(root() + QStringLiteral("/ПД-1 01.03.2012.cod"), QStringLiteral("01.03.2012"),
                 {Rec{.due = 0, .done = D("03.03.2012")}, Rec{.due = 0, .done = D("02.03.2012")}});
        // The later act adds only an open record due 20.03.2012, the one Open counts.
        WriteAct(root() + QStringLiteral("/ПД-2 10.03.2012.cod"), QStringLiteral("10.03.2012"),
                 {Rec{.due = D("20.03.2012")}});
        const ScanResult scan = ScanActsFolder(root());
        const ActStatistics s = MergedStatistics(scan, DayFromDate(kToday));
        // The two done records of the first act split against 01.03.2012: done 02.03 counts in
        // time, done 03.03 late.
        QCOMPARE(s.InTime, 1);
        QCOMPARE(s.Late, 1);
        QCOMPARE(s.Open, 1);
        // The same late count comes out of the first act taken alone.
        QCOMPARE(StatisticsOf(scan, scan.Acts[0], DayFromDate(kToday)).Late, 1);
    }

    // A header date that is no date: the act is read and counted; its done
    // records without a due date count late, and the act is named once.
    void headerDateThatIsNoDate_data()
    {
        QTest::addColumn<std::vector<Rec>>("records");
        QTest::addColumn<int>("late");
        // Whether the act's bad date is reported.
        QTest::addColumn<bool>("told");
        // Two done records without a due date are both late, while the act's date is reported
        // once, not once per record.
        QTest::newRow("done, no due date") << std::vector<Rec>{Rec{.done = D("02.03.2012")}, Rec{.done = D("02.03.2012")}} << 2 << true;
        // With a due date the header's date is not needed and nothing is reported.
        QTest::newRow("done, due date") << std::vector<Rec>{Rec{.due = D("05.03.2012"), .done = D("02.03.2012")}} << 0 << false;
        QTest::newRow("open") << std::vector<Rec>{Rec{}} << 0 << false;
    }
    void headerDateThatIsNoDate()
    {
        QFETCH(std::vector<Rec>, records);
        QFETCH(int, late);
        QFETCH(bool, told);
        // 31 February does not exist, in the name as in the header.
        const QString path = root() + QStringLiteral("/ПД-1 31.02.2012.cod");
        WriteAct(path, QStringLiteral("31.02.2012"), records);
        const ScanResult scan = ScanActsFolder(root());
        // Every record is read despite the bad date.
        QCOMPARE(scan.Records.size(), records.size());
        QCOMPARE(MergedStatistics(scan, DayFromDate(kToday)).Late, late);
        QCOMPARE(scan.Failures.size(), std::size_t(told ? 1 : 0));
        if (told) {
            QCOMPARE(scan.Failures[0].What, Operation::ActDate);
            const QString text = Describe(scan.Failures[0]);
            QVERIFY2(text.contains(QStringLiteral("31.02.2012")) && text.contains(QStringLiteral("ПД-1")), qPrintable(text));
        }
    }

    // Each act is judged on its own: a worked-out act is archived with its
    // document whatever was read before it, and leaves the merged list.
    void workedOutActsAreArchivedEachOnItsOwn()
    {
        const Rec open{.due = D("25.03.2012")};
        const Rec done{.due = D("25.03.2012"), .done = D("10.03.2012")};
        // ПД-1 keeps an open record and stays.
        WriteAct(root() + QStringLiteral("/ПД-1 01.03.2012.cod"), QStringLiteral("01.03.2012"), {open, done});
        WriteAct(root() + QStringLiteral("/ПД-2 02.03.2012.cod"), QStringLiteral("02.03.2012"), {done, done});
        // An act with no records stays in the folder.
        WriteAct(root() + QStringLiteral("/ПД-3 03.03.2012.cod"), QStringLiteral("03.03.2012"), {});
        WriteAct(root() + QStringLiteral("/ПД-4 04.03.2012.cod"), QStringLiteral("04.03.2012"), {done});
        // The document of ПД-2 goes to the archive along with it.
        QFile doc(root() + QStringLiteral("/ПД-2 02.03.2012.doc"));
        QVERIFY(doc.open(QIODevice::WriteOnly));
        doc.write("document");
        doc.close();
        // This act is already archived and the folder scan does not read it, so the records are 2
        // + 2 + 0 + 1 = 5.
        WriteAct(root() + QStringLiteral("/Отработанные/ПД-0 01.01.2012.cod"), QStringLiteral("01.01.2012"), {done});

        ScanResult scan = ScanActsFolder(root());
        QCOMPARE(scan.Records.size(), std::size_t(5));
        // The scan is passed non-const and must then match a fresh scan, so archiving takes the
        // moved acts and their records out of it.
        const ArchiveOutcome out = ArchiveWorkedOutActs(scan, root());
        QVERIFY(out.Failures.empty());
        // Archived acts are listed by their old paths, in name order.
        QCOMPARE(out.Archived, (QStringList{root() + QStringLiteral("/ПД-2 02.03.2012.cod"),
                                            root() + QStringLiteral("/ПД-4 04.03.2012.cod")}));
        const QString archive = root() + u'/' + ArchiveFolderName();
        QCOMPARE(QDir(root()).entryList({QStringLiteral("*.cod"), QStringLiteral("*.doc")}, QDir::Files),
                 (QStringList{QStringLiteral("ПД-1 01.03.2012.cod"), QStringLiteral("ПД-3 03.03.2012.cod")}));
        // ПД-0 was already there; ПД-2 with its document and ПД-4 join it.
        QCOMPARE(QDir(archive).entryList(QDir::Files),
                 (QStringList{QStringLiteral("ПД-0 01.01.2012.cod"), QStringLiteral("ПД-2 02.03.2012.cod"),
                              QStringLiteral("ПД-2 02.03.2012.doc"), QStringLiteral("ПД-4 04.03.2012.cod")}));
        // What stays is what a new scan reads.
        const ScanResult again = ScanActsFolder(root());
        QCOMPARE(Names(scan), Names(again));
        QCOMPARE(scan.Records.ToDefectList(), again.Records.ToDefectList());
        QCOMPARE(scan.Acts[1].First, again.Acts[1].First);
    }

    // A copy that cannot be made leaves the act in the folder and in the list.
    void archiveThatFailsKeepsTheAct()
    {
        const Rec done{.due = D("25.03.2012"), .done = D("10.03.2012")};
        WriteAct(root() + QStringLiteral("/ПД-2 02.03.2012.cod"), QStringLiteral("02.03.2012"), {done});
        // A plain file under the archive folder's name, so the folder cannot be made.
        QFile blocker(root() + u'/' + ArchiveFolderName());
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
        blocker.close();
        ScanResult scan = ScanActsFolder(root());
        const ArchiveOutcome out = ArchiveWorkedOutActs(scan, root());
        QVERIFY(out.Archived.isEmpty());
        QCOMPARE(out.Failures.size(), std::size_t(1));
        QCOMPARE(out.Failures[0].What, Operation::ArchiveAct);
        // The cause is NoFolder; the act is neither moved nor dropped from the scan.
        QCOMPARE(out.Failures[0].Why, Cause::NoFolder);
        QVERIFY(QFile::exists(root() + QStringLiteral("/ПД-2 02.03.2012.cod")));
        QCOMPARE(scan.Records.size(), std::size_t(1));
    }

    void mergedListTakesTheMarker()
    {
        // A catalogue record and a kind 0 record with its detail text.
        WriteAct(root() + QStringLiteral("/ПД-1.cod"), QStringLiteral("01.03.2012"), {Rec{}, Rec{.kind = 0, .detail = QStringLiteral("Текст")}});
        const ScanResult scan = ScanActsFolder(root());
        Session s;
        // Any current act path is replaced by MergedListMarker.
        s.State.CurrentActPath = QStringLiteral("/что-то/ПД-9.cod");
        TakeMergedList(s, scan);
        QCOMPARE(s.State.CurrentActPath, MergedListMarker);
        // The session's records equal what the single-act reader makes of the same file.
        QCOMPARE(s.Defects, ReadActFile(root() + QStringLiteral("/ПД-1.cod")).Defects);
    }

    // Counts beyond 65,535 do not wrap.
    void tallyCountsDoNotWrap()
    {
        // Both counts are 8 bytes wide; 70000 needs more than 16 bits.
        static_assert(sizeof(ResponsibleTally::Done) == 8 && sizeof(ActStatistics::Total) == 8);
        MergedList list;
        // Due yesterday and open, so every record is both open and overdue.
        const DefectRecord open = Make(Rec{.due = DayFromDate(kToday) - 1});
        for (int i = 0; i < 70000; ++i)
            list.Append(open);
        const auto tallies = TallyResponsibles(list, DayFromDate(kToday));
        // All records share responsible 1 and section "3", hence one tally.
        QCOMPARE(tallies.size(), std::size_t(1));
        QCOMPARE(tallies[0].Open, 70000);
        QCOMPARE(tallies[0].Overdue, 70000);
    }

    void tallies_data()
    {
        QTest::addColumn<std::vector<Rec>>("records");
        // One row per responsible, as "name done open overdue".
        QTest::addColumn<QStringList>("rows"); // name done open overdue
        const Day today = DayFromDate(kToday);
        // Responsible 0 reads "ПДБ" and 2 reads "ПЧУ"; an open record with no due date counts
        // overdue, so ПДБ has 1 done, 1 open and 1 overdue.
        QTest::newRow("A B A B")
            << std::vector<Rec>{Rec{.responsible = 0}, Rec{.responsible = 2}, Rec{.done = today, .responsible = 0},
                                Rec{.responsible = 2}}
            << QStringList{QStringLiteral("ПДБ 1 1 1"), QStringLiteral("ПЧУ 0 2 2")};
        // Responsible 1 is named "ПД-" followed by the section, so two sections make two rows.
        QTest::newRow("ПД of two sections")
            << std::vector<Rec>{Rec{.section = QStringLiteral("1")}, Rec{.section = QStringLiteral("2")},
                                Rec{.section = QStringLiteral("1")}}
            << QStringList{QStringLiteral("ПД-1 0 2 2"), QStringLiteral("ПД-2 0 1 1")};
        // A free name under responsible 5 equal to the name of responsible 4 joins its row, while
        // case makes "пч" a row of its own.
        QTest::newRow("a free name reading like an item")
            << std::vector<Rec>{Rec{.responsible = 4}, Rec{.responsible = 5, .name = QStringLiteral("ПЧ")},
                                Rec{.responsible = 5, .name = QStringLiteral("пч")}}
            << QStringList{QStringLiteral("ПЧ 0 2 2"), QStringLiteral("пч 0 1 1")};
        // Due today and open is not overdue; done 9 days late still counts as done.
        QTest::newRow("due today, due yesterday, done late")
            << std::vector<Rec>{Rec{.due = today}, Rec{.due = today - 1}, Rec{.due = today - 9, .done = today}}
            << QStringList{QStringLiteral("ПД-3 1 2 1")};
    }
    void tallies()
    {
        QFETCH(std::vector<Rec>, records);
        QFETCH(QStringList, rows);
        QStringList got;
        for (const ResponsibleTally &t : TallyResponsibles(ListOf(records), DayFromDate(kToday)))
            got << QStringLiteral("%1 %2 %3 %4").arg(t.Name).arg(t.Done).arg(t.Open).arg(t.Overdue);
        QCOMPARE(got, rows);
    }

    void repeatGroups_data()
    {
        QTest::addColumn<std::vector<Rec>>("records");
        // Groups are lists of indices into the records.
        QTest::addColumn<QList<QList<int>>>("groups");
        // Remaining is the count less every group member but its head.
        QTest::addColumn<int>("remaining");
        const Rec a;
        // 4 records and one group of 3: 4 − 2 = 2 remain.
        QTest::newRow("three equal") << std::vector<Rec>{a, a, Rec{.place = QStringLiteral("Путь 2")}, a}
                                     << QList<QList<int>>{{0, 1, 3}} << 2;
        // For kind 0 the texts are compared and the sections are not.
        QTest::newRow("kind 0, sections differ")
            << std::vector<Rec>{Rec{.kind = 0, .section = QStringLiteral("1"), .detail = QStringLiteral("Т")},
                                Rec{.kind = 0, .section = QStringLiteral("2"), .detail = QStringLiteral("Т")}}
            << QList<QList<int>>{{0, 1}} << 1;
        // Catalogue records in different sections are not repeats.
        QTest::newRow("catalogue, sections differ")
            << std::vector<Rec>{Rec{.section = QStringLiteral("1")}, Rec{.section = QStringLiteral("2")}}
            << QList<QList<int>>{} << 2;
        // Kind 85 details do not decide: 3 мм and 5 мм group.
        QTest::newRow("kind 85, details differ")
            << std::vector<Rec>{Rec{.kind = 85, .detail = QStringLiteral("3 мм")},
                                Rec{.kind = 85, .detail = QStringLiteral("5 мм")}}
            << QList<QList<int>>{{0, 1}} << 1;
        // A kind 0 head does not match a catalogue record.
        QTest::newRow("kind 0 head, catalogue later")
            << std::vector<Rec>{Rec{.kind = 0, .detail = QString()}, Rec{.kind = 5}} << QList<QList<int>>{} << 2;
        QTest::newRow("kind 0, texts differ")
            << std::vector<Rec>{Rec{.kind = 0, .detail = QStringLiteral("А")}, Rec{.kind = 0, .detail = QStringLiteral("Б")}}
            << QList<QList<int>>{} << 2;
        // Places are compared with case.
        QTest::newRow("case of one letter")
            << std::vector<Rec>{Rec{.place = QStringLiteral("Путь 1")}, Rec{.place = QStringLiteral("путь 1")}}
            << QList<QList<int>>{} << 2;
        // Dates and the responsible do not count.
        QTest::newRow("equal but dates and responsible")
            << std::vector<Rec>{Rec{.due = 40000, .done = 40001}, Rec{.due = 40100, .responsible = 5, .name = QStringLiteral("Орлов")}}
            << QList<QList<int>>{{0, 1}} << 1;
        // 4 − 1 = 3 remain.
        QTest::newRow("the last two")
            << std::vector<Rec>{Rec{.place = QStringLiteral("1")}, Rec{.place = QStringLiteral("2")},
                                Rec{.place = QStringLiteral("3")}, Rec{.place = QStringLiteral("3")}}
            << QList<QList<int>>{{2, 3}} << 3;
        // Groups are listed by head; 5 − 2 − 1 = 2 remain.
        QTest::newRow("two groups interleaved")
            << std::vector<Rec>{Rec{.place = QStringLiteral("2")}, Rec{.place = QStringLiteral("1")},
                                Rec{.place = QStringLiteral("2")}, Rec{.place = QStringLiteral("1")},
                                Rec{.place = QStringLiteral("2")}}
            << QList<QList<int>>{{0, 2, 4}, {1, 3}} << 2;
        // An empty list gives no group and 0 remaining.
        QTest::newRow("empty") << std::vector<Rec>{} << QList<QList<int>>{} << 0;
    }
    void repeatGroups()
    {
        QFETCH(std::vector<Rec>, records);
        QFETCH(QList<QList<int>>, groups);
        QFETCH(int, remaining);
        const RepeatGroups g = FindRepeats(ListOf(records));
        QList<QList<int>> got;
        for (std::size_t k = 0; k < g.Count(); ++k) {
            QList<int> members;
            for (const std::uint32_t m : g.Group(k))
                members << int(m);
            got << members;
        }
        QCOMPARE(got, groups);
        QCOMPARE(g.Remaining, std::size_t(remaining));
    }

    // The one-pass search against the rule of every head against every
    // later record, on random lists full of near-matches.
    void repeatSearchEqualsTheQuadraticRule()
    {
        // The fixed seed makes the 200 rounds the same on every run.
        QRandomGenerator rng(20120305);
        // The pools hold case variants and near-equal texts, so near-matches are common.
        const QStringList places{QStringLiteral("Путь 1"), QStringLiteral("путь 1"), QStringLiteral("Путь 2"),
                                 QStringLiteral("Стрелочный перевод № 7")};
        const QStringList stations{QStringLiteral("Лужки"), QStringLiteral("лужки"), QString()};
        const QStringList sections{QStringLiteral("1"), QStringLiteral("2")};
        const QStringList details{QString(), QStringLiteral("3 мм"), QStringLiteral("3 ММ"), QStringLiteral("5 мм")};
        // Kind 0 appears twice, so it is drawn twice as often.
        const int kinds[] = {0, 0, 5, 6, 82, 85, 93, 121};
        for (int round = 0; round < 200; ++round) {
            // Lists of 0 to 59 records, the empty one included.
            const int n = int(rng.bounded(60));
            MergedList list;
            DefectList plain;
            for (int i = 0; i < n; ++i) {
                DefectRecord r;
                r.Place = places[rng.bounded(int(places.size()))];
                r.Kind = std::uint8_t(kinds[rng.bounded(8)]);
                r.Detail = KindHasDetail(r.Kind) ? details[rng.bounded(int(details.size()))] : QString();
                r.Station = stations[rng.bounded(int(stations.size()))];
                r.Section = sections[rng.bounded(int(sections.size()))];
                // Dates and responsible vary too, which the grouping rows above show do not count.
                r.DueDate = 40000 + rng.bounded(3);
                r.DoneDate = rng.bounded(2) ? 0 : 40005;
                r.ResponsibleIndex = std::uint8_t(rng.bounded(6));
                plain.push_back(r);
                list.Append(r);
            }
            const RepeatGroups g = FindRepeats(list);
            const auto expected = QuadraticGroups(plain);
            QVERIFY2(OnePassGroups(list, g) == expected, qPrintable(QString::number(round)));
            // Each group removes all but its head: Remaining = n − Σ (size − 1).
            std::size_t removed = 0;
            for (const auto &group : expected)
                removed += group.size() - 1;
            QCOMPARE(g.Remaining, plain.size() - removed);
        }
    }

    void repeatIndexNamesTheEarlierAct()
    {
        const Rec a{.due = D("10.03.2012")};
        WriteAct(root() + QStringLiteral("/Отработанные/ПД-3 01.02.2012.cod"), QStringLiteral("01.02.2012"), {a});
        // The record a is in both the archived act and the current one.
        WriteAct(root() + QStringLiteral("/ПД-3 05.03.2012.cod"), QStringLiteral("05.03.2012"), {a, Rec{.place = QStringLiteral("Путь 2")}});
        const RepeatIndex index(ScanActsTree(root()));
        // Same place, kind, station and section as a but other dates: it is found, and Times
        // counts the two acts.
        const auto found = index.Find(Make(Rec{.due = D("30.03.2012"), .done = 1}));
        QVERIFY(found);
        // With no file left out, the act outside "Отработанные" is named.
        QCOMPARE(found->File, root() + QStringLiteral("/ПД-3 05.03.2012.cod"));
        QCOMPARE(found->Date, QStringLiteral("05.03.2012"));
        QCOMPARE(found->Times, std::size_t(2));
        // The second argument leaves that file out, so the archived act is named.
        const auto elsewhere = index.Find(Make(a), root() + QStringLiteral("/ПД-3 05.03.2012.cod"));
        QVERIFY(elsewhere);
        QCOMPARE(elsewhere->Date, QStringLiteral("01.02.2012"));
        QCOMPARE(RepeatToolTip(*elsewhere),
                 QStringLiteral("Повтор: такое же замечание уже записано в акте «ПД-3 01.02.2012» от 01.02.2012"));
        // A different section finds nothing.
        QVERIFY(!index.Find(Make(Rec{.section = QStringLiteral("4")})));
        // "Путь 2" exists only in the left-out file.
        QVERIFY(!index.Find(Make(Rec{.place = QStringLiteral("Путь 2")}), root() + QStringLiteral("/ПД-3 05.03.2012.cod")));
    }

    void deadlineReportRows_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<std::vector<Rec>>("records");
        // Station rows read " | name |  |  | "; record rows "number | text | due | responsible |
        // days".
        QTest::addColumn<QStringList>("rows"); // after the heading row
        const Day today = DayFromDate(kToday);
        const int overdue = int(DeadlineReportMode::Overdue);
        const int late = int(DeadlineReportMode::DoneLate);
        // Yesterday, the only overdue date of the first row.
        const QString y = FormatDate(today - 1);
        // Due today is not overdue and the done record is not listed.
        QTest::newRow("overdue: due today, due yesterday, done")
            << overdue
            << std::vector<Rec>{Rec{.due = today}, Rec{.due = today - 1}, Rec{.due = today - 5, .done = today}}
            << QStringList{QStringLiteral(" | Лужки |  |  | "),
                           QStringLiteral("1 | ") + DefectText(Make(Rec{})) + QStringLiteral(" | ") + y + QStringLiteral(" | ПД-3 | 1")};
        // Done on the due date is in time, one day after is late by 1, and an open record is not
        // in this report.
        QTest::newRow("late: on the due date, a day later, open")
            << late
            << std::vector<Rec>{Rec{.due = today - 3, .done = today - 3}, Rec{.due = today - 3, .done = today - 2},
                                Rec{.due = today - 9}}
            << QStringList{QStringLiteral(" | Лужки |  |  | "),
                           QStringLiteral("1 | ") + DefectText(Make(Rec{})) + QStringLiteral(" | ") +
                               FormatDate(today - 3) + QStringLiteral(" | ПД-3 | 1")};
        // Day 0 prints as 30.12.1899, and the days counted are today's own number, today − 0.
        QTest::newRow("no due date, overdue")
            << overdue << std::vector<Rec>{Rec{.due = 0}}
            << QStringList{QStringLiteral(" | Лужки |  |  | "),
                           QStringLiteral("1 | ") + DefectText(Make(Rec{})) + QStringLiteral(" | 30.12.1899 | ПД-3 | ") +
                               QString::number(today)};
        // The same holds for done late: done today against day 0 gives today's number.
        QTest::newRow("no due date, done late")
            << late << std::vector<Rec>{Rec{.due = 0, .done = today}}
            << QStringList{QStringLiteral(" | Лужки |  |  | "),
                           QStringLiteral("1 | ") + DefectText(Make(Rec{})) + QStringLiteral(" | 30.12.1899 | ПД-3 | ") +
                               QString::number(today)};
        const Rec a{.due = today - 2, .station = QStringLiteral("А")};
        const Rec b{.due = today - 2, .station = QStringLiteral("Б")};
        const QString row = QStringLiteral(" | ") + DefectText(Make(a)) + QStringLiteral(" | ") + FormatDate(today - 2) +
                            QStringLiteral(" | ПД-3 | 2");
        // A station row comes before each run of records with a new station, and numbering goes on
        // across stations: A, A, B give rows 1 and 2 under А and 3 under Б.
        QTest::newRow("stations A A B")
            << overdue << std::vector<Rec>{a, a, b}
            << QStringList{QStringLiteral(" | А |  |  | "), u'1' + row, u'2' + row, QStringLiteral(" | Б |  |  | "),
                           u'3' + row};
        // A returning station gets a row again: A, B, A make three station rows.
        QTest::newRow("stations A B A")
            << overdue << std::vector<Rec>{a, b, a}
            << QStringList{QStringLiteral(" | А |  |  | "), u'1' + row, QStringLiteral(" | Б |  |  | "), u'2' + row,
                           QStringLiteral(" | А |  |  | "), u'3' + row};
        // An empty first station gets no station row.
        QTest::newRow("first station empty")
            << overdue << std::vector<Rec>{Rec{.due = today - 2, .station = QString()}, a}
            << QStringList{u'1' + row, QStringLiteral(" | А |  |  | "), u'2' + row};
        // A record due in 3 days is skipped; the free name Орлов stands in the responsible column.
        QTest::newRow("a free responsible and a skipped record")
            << overdue
            << std::vector<Rec>{Rec{.due = today + 3}, Rec{.due = today - 2, .responsible = 5, .name = QStringLiteral("Орлов")}}
            << QStringList{QStringLiteral(" | Лужки |  |  | "),
                           QStringLiteral("1 | ") + DefectText(Make(Rec{})) + QStringLiteral(" | ") +
                               FormatDate(today - 2) + QStringLiteral(" | Орлов | 2")};
    }
    void deadlineReportRows()
    {
        QFETCH(int, mode);
        QFETCH(std::vector<Rec>, records);
        QFETCH(QStringList, rows);
        Engine e;
        Recorder progress;
        // TableAt counts from 1; the report is shown once.
        QVERIFY(BuildDeadlineReport(e.word, progress, kToday, ListOf(records), DeadlineReportMode(mode)));
        QCOMPARE(e.shown, 1);
        const word::Table &t = e.doc().TableAt(1);
        QStringList got = RowsOf(t);
        QCOMPARE(got.takeFirst(), QStringLiteral("№ п/п | Выявленные недостатки | Срок устранения | "
                                                 "Ответствен. за устранении | Просрочено, дни"));
        QCOMPARE(got, rows);
    }

    // The layout around the rows: heading, widths, heights, fonts, progress.
    void deadlineReportLayout()
    {
        const Day today = DayFromDate(kToday);
        // The heading prints the date given, 5 March 2010, while both records done late are still
        // listed.
        Engine e;
        Recorder progress;
        // N = 3, S = 1, Q = 2: Step = 100 / 6.
        QVERIFY(BuildDeadlineReport(e.word, progress, QDate(2010, 3, 5), ListOf({Rec{.due = today - 2, .done = today},
                                                                                  Rec{.due = today - 2, .done = today},
                                                                                  Rec{.due = today + 2}}),
                                    DeadlineReportMode::DoneLate));
        // The heading, an empty paragraph, the table.
        QCOMPARE(BodyText(e.doc()), QStringLiteral("Неисправности выполненные не в срок на 05 марта 2010 года.¶¶"));
        // A heading, an empty paragraph, the table and a paragraph after it.
        QCOMPARE(Blocks(e.doc()), QStringLiteral("PPTP"));
        const auto &first = std::get<word::Paragraph>(e.doc().Blocks().front());
        QCOMPARE(first.Alignment, int(word::AlignCenter));
        QCOMPARE(first.FirstLineIndent, 20.0);
        QCOMPARE(first.Runs.front().Format, (word::Font{word::DefaultFontName(), 14, true, false}));
        const word::Table &t = e.doc().TableAt(1);
        // Four rows: the column heading, one station row and the two records done late; the open
        // one is left out.
        QCOMPARE(t.Rows.size(), std::size_t(4));
        QVERIFY(t.Borders);
        QCOMPARE(t.LeftPadding, 0.0);
        QCOMPARE(t.RightPadding, 0.0);
        // Each row's five cells have fixed widths and are centred vertically, and each row is 20
        // high.
        const double widths[] = {28, 270, 70, 75, 70};
        for (const word::Row &row : t.Rows) {
            QCOMPARE(row.Height, 20.0);
            for (int c = 0; c < 5; ++c) {
                QCOMPARE(row.Cells[std::size_t(c)].Width, widths[c]);
                QVERIFY(row.Cells[std::size_t(c)].CenterVertically);
            }
        }
        // The column heading row is 12-point bold.
        QCOMPARE(FirstRun(t, 0, 1).Format, (word::Font{word::DefaultFontName(), 12, true, false}));
        QCOMPARE(FirstRun(t, 1, 1).Format.Bold, true);  // station row
        QCOMPARE(FirstRun(t, 2, 1).Format.Bold, false); // defect row
        // The defect text is left-aligned, the days column centred.
        QCOMPARE(t.Rows[2].Cells[1].Paragraphs.front().Alignment, int(word::AlignLeft));
        QCOMPARE(t.Rows[2].Cells[4].Paragraphs.front().Alignment, int(word::AlignCenter));
        // 1, 2, 3, 4, 5 Step, then (j + 5) Step for j = 0, 1, 2, then 100.
        QCOMPARE(progress.captions, QStringList{QStringLiteral("Процесс формирования")});
        // 100 / 6 ≈ 16.67 and each value is cut, not rounded: 4 × 16.67 = 66.7 gives 66.
        QCOMPARE(progress.values, (QList<int>{16, 33, 50, 66, 83, 100}));
        // end is called once, after the last value.
        QCOMPARE(progress.ended, 1);
    }

    void deadlineReportNeedsARecord_data()
    {
        QTest::addColumn<std::vector<Rec>>("records");
        QTest::newRow("empty list") << std::vector<Rec>{};
        QTest::newRow("nothing overdue") << std::vector<Rec>{Rec{.due = DayFromDate(kToday)}};
    }
    void deadlineReportNeedsARecord()
    {
        QFETCH(std::vector<Rec>, records);
        Engine e;
        Recorder progress;
        // Returns false when no record qualifies.
        QVERIFY(!BuildDeadlineReport(e.word, progress, kToday, ListOf(records), DeadlineReportMode::Overdue));
        // The word session is never started and no progress begins, so nothing is shown.
        QVERIFY(!e.word.Started());
        QVERIFY(progress.captions.isEmpty());
        // The CSV of an empty scan is empty too, not a heading line alone.
        QVERIFY(DeadlineReportCsv(ScanResult{}, kToday, DeadlineReportMode::Overdue).isEmpty());
    }

    void analysisReport()
    {
        const Day today = DayFromDate(kToday);
        Engine e;
        Recorder progress;
        // With today T, ПДБ has an open record with no due date, which is overdue, and a done one;
        // ПЧУ has one due tomorrow and one with no due date, only the latter overdue.
        const MergedList list = ListOf({Rec{.responsible = 0}, Rec{.due = today + 1, .responsible = 2},
                                        Rec{.done = today, .responsible = 0}, Rec{.responsible = 2}});
        QVERIFY(BuildAnalysisReport(e.word, progress, QDate(2010, 3, 5), list));
        QCOMPARE(BodyText(e.doc()), QStringLiteral("Анализ актов на 05 марта 2010 года.¶¶"));
        QCOMPARE(Blocks(e.doc()), QStringLiteral("PPTP"));
        // The heading is indented 40 here, against 20 in the deadline report.
        QCOMPARE(std::get<word::Paragraph>(e.doc().Blocks().front()).FirstLineIndent, 40.0);
        const word::Table &t = e.doc().TableAt(1);
        QCOMPARE(RowsOf(t), (QStringList{QStringLiteral("№ п/п | Ответственный за устранение | Общее число недостатков | "
                                                        "Устранено недостатков | Не устранено недостатков | "
                                                        "C истёкшими сроками"),
                                         QStringLiteral("1 | ПДБ | 2 | 1 | 1 | 1"),
                                         QStringLiteral("2 | ПЧУ | 2 | 0 | 2 | 1")}));
        QCOMPARE(CellText(t, 0, 5).front(), QChar(u'C')); // Latin
        // Six columns, every cell centred and bold, and each row 25 high.
        const double widths[] = {28, 120, 80, 80, 80, 80};
        for (const word::Row &row : t.Rows) {
            QCOMPARE(row.Height, 25.0);
            for (int c = 0; c < 6; ++c) {
                QCOMPARE(row.Cells[std::size_t(c)].Width, widths[c]);
                QCOMPARE(row.Cells[std::size_t(c)].Paragraphs.front().Alignment, int(word::AlignCenter));
                QVERIFY(row.Cells[std::size_t(c)].Paragraphs.front().Runs.front().Format.Bold);
            }
        }
        // Step = 100 / (T + 3) = 20: 1..5 Step, then (k + 4) Step for k = 1, 2.
        QCOMPARE(progress.values, (QList<int>{20, 40, 60, 80, 100}));
        Engine none;
        // An empty list returns false and starts no session.
        QVERIFY(!BuildAnalysisReport(none.word, progress, kToday, MergedList()));
        QVERIFY(!none.word.Started());
    }

    void repeatReport()
    {
        Engine e;
        Recorder progress;
        const Rec a{.due = D("10.03.2012"), .station = QStringLiteral("Лужки")};
        const Rec b{.place = QStringLiteral("Путь 2"), .kind = 85, .due = D("11.03.2012"), .detail = QStringLiteral("3 мм")};
        Rec b2 = b;
        b2.detail = QStringLiteral("5 мм");
        b2.due = D("12.03.2012");
        // a at 0 and 4 repeat; b and b2 are kind 85 and repeat though their details and dates
        // differ; "Путь 9" stands alone.
        const MergedList list = ListOf({a, b, Rec{.place = QStringLiteral("Путь 9")}, b2, a});
        const RepeatGroups groups = FindRepeats(list);
        // 3 is five records less one for each of the two groups.
        QCOMPARE(BuildRepeatReport(e.word, progress, QDate(2010, 3, 5), list, groups), std::size_t(3));
        QCOMPARE(RepeatStatusText(3), QStringLiteral("Неисправностей: 3"));
        // A heading table and one table per group.
        QCOMPARE(e.doc().TableCount(), 3);
        QCOMPARE(RowsOf(e.doc().TableAt(1)),
                 QStringList{QStringLiteral("Станция | Выявленные недостатки | Срок устранения")});
        // Each row shows its own record: a twice, both due 10.03.2012.
        QCOMPARE(RowsOf(e.doc().TableAt(2)),
                 (QStringList{QStringLiteral("Лужки | ") + DefectText(Make(a)) + QStringLiteral(" | 10.03.2012"),
                              QStringLiteral("Лужки | ") + DefectText(Make(a)) + QStringLiteral(" | 10.03.2012")}));
        // b's station is the default "Лужки", and each row keeps its own detail and due date.
        QCOMPARE(RowsOf(e.doc().TableAt(3)),
                 (QStringList{QStringLiteral("Лужки | ") + DefectText(Make(b)) + QStringLiteral(" | 11.03.2012"),
                              QStringLiteral("Лужки | ") + DefectText(Make(b2)) + QStringLiteral(" | 12.03.2012")}));
        QVERIFY(DefectText(Make(b2)).contains(QStringLiteral("5 мм")));
        // The heading and an empty paragraph, the heading table, then an
        // empty paragraph before each group's table.
        QCOMPARE(BodyText(e.doc()), QStringLiteral("Повторяющиеся неисправности на 05 марта 2010 года.¶¶¶¶"));
        QCOMPARE(Blocks(e.doc()), QStringLiteral("PPTPTPTP"));
        for (int n = 1; n <= 3; ++n) {
            const word::Table &t = e.doc().TableAt(n);
            QVERIFY(t.Borders);
            QCOMPARE(t.LeftPadding, 0.0);
            for (const word::Row &row : t.Rows) {
                QCOMPARE(row.Height, 20.0);
                QCOMPARE(row.Cells[0].Width, 140.0);
                QCOMPARE(row.Cells[1].Width, 300.0);
                QCOMPARE(row.Cells[2].Width, 70.0);
                // Only the heading table is bold.
                QCOMPARE(row.Cells[1].Paragraphs.front().Runs.front().Format.Bold, n == 1);
            }
        }
        // Step = 100 / 25; heads a, b, Путь 9 with 3, 3, 3 records left:
        // 1·4·4 = 16, 2·3·4 = 24, 3·3·4 = 36, then 100.
        QCOMPARE(progress.captions, QStringList{QStringLiteral("Процесс поиска")});
        QCOMPARE(progress.values, (QList<int>{16, 24, 36, 100}));
    }

    // An empty merged list: the heading and the heading table, as when
    // nothing repeats; no step is divided by zero.
    void repeatReportOfAnEmptyList()
    {
        Engine e;
        Recorder progress;
        // An empty list with no groups still returns 0 and shows a document.
        QCOMPARE(BuildRepeatReport(e.word, progress, kToday, MergedList(), RepeatGroups{}), std::size_t(0));
        QCOMPARE(e.doc().TableCount(), 1);
        QCOMPARE(e.shown, 1);
        // Only the final 100 is reported.
        QCOMPARE(progress.values, QList<int>{100});
    }

    void csvTables()
    {
        const Day today = DayFromDate(kToday);
        // The station "Лужки, 2" holds a comma, so the CSV must quote it.
        WriteAct(root() + QStringLiteral("/ПД-1.cod"), QStringLiteral("01.03.2012"),
                 {Rec{.kind = 0, .due = today - 1, .station = QStringLiteral("Лужки, 2"), .detail = QStringLiteral("Текст")},
                  Rec{.due = today + 5}});
        // The free name holds quotes, which the CSV doubles inside a quoted field.
        WriteAct(root() + QStringLiteral("/ПД-2.cod"), QStringLiteral("02.03.2012"),
                 {Rec{.kind = 0, .due = today - 2, .station = QStringLiteral("Лужки, 2"), .detail = QStringLiteral("Текст"),
                      .responsible = 5, .name = QStringLiteral("Бригадир \"Орлов\"")}});
        const ScanResult scan = ScanActsFolder(root());
        const QByteArray bytes = DeadlineReportCsv(scan, kToday, DeadlineReportMode::Overdue);
        // The file starts with the UTF-8 byte order mark.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        const QString text = QString::fromUtf8(bytes.mid(3));
        const QString sentence = DefectText(Make(Rec{.kind = 0, .detail = QStringLiteral("Текст")}));
        // The sentence has no comma, so it appears unquoted in the expected lines.
        QVERIFY(!sentence.contains(u','));
        // Lines end in CR LF, the last one too, hence the empty string at the end; "Просрочено,
        // дни" is quoted for its comma, a last column names the act file, and the record due in 5
        // days is left out.
        QCOMPARE(text.split(QStringLiteral("\r\n")),
                 (QStringList{QStringLiteral("№ п/п,Выявленные недостатки,Срок устранения,Ответствен. за устранении,"
                                             "\"Просрочено, дни\",Файл акта"),
                              QStringLiteral(",\"Лужки, 2\",,,,"),
                              QStringLiteral("1,") + sentence + u',' + FormatDate(today - 1) + QStringLiteral(",ПД-3,1,ПД-1.cod"),
                              QStringLiteral("2,") + sentence + u',' + FormatDate(today - 2) +
                                  QStringLiteral(",\"Бригадир \"\"Орлов\"\"\",2,ПД-2.cod"),
                              QString()}));
        const QString repeats = QString::fromUtf8(RepeatReportCsv(scan, FindRepeats(scan.Records)));
        // A heading, the two repeats and the empty string after the last CR LF.
        QCOMPARE(repeats.split(QStringLiteral("\r\n")).size(), 4);
        QVERIFY(repeats.contains(QStringLiteral("1,\"Лужки, 2\",") + sentence + u',' + FormatDate(today - 2) + QStringLiteral(",ПД-2.cod")));
        const QString analysis = QString::fromUtf8(AnalysisReportCsv(scan, kToday));
        // ПД-3 has 2 records, 0 done, 2 open and 1 overdue; Орлов has 1, 0, 1 and 1.
        QVERIFY(analysis.contains(QStringLiteral("1,ПД-3,2,0,2,1\r\n2,\"Бригадир \"\"Орлов\"\"\",1,0,1,1\r\n")));
    }

    // A text from an act (anyone can write one) that a spreadsheet would run
    // as a formula is written as text: a single quote in front. Control
    // characters are dropped, CR and LF kept in quotes. What the program
    // makes itself (numbers, dates, "ПД-3") stays as it is.
    void csvCellsAreSafe_data()
    {
        QTest::addColumn<QString>("text"); // a station's name
        QTest::addColumn<QString>("field"); // as the CSV holds it
        // The quote goes in front, then the field is quoted for its inner quotes, which are
        // doubled.
        QTest::newRow("formula") << QStringLiteral("=HYPERLINK(\"http://x\")") << QStringLiteral("\"'=HYPERLINK(\"\"http://x\"\")\"");
        QTest::newRow("plus") << QStringLiteral("+7 км") << QStringLiteral("'+7 км");
        QTest::newRow("minus") << QStringLiteral("-2+3") << QStringLiteral("'-2+3");
        // A lone dash is prefixed too.
        QTest::newRow("a dash alone") << QStringLiteral("-") << QStringLiteral("'-");
        QTest::newRow("at") << QStringLiteral("@SUM(A1)") << QStringLiteral("'@SUM(A1)");
        // A tab first is prefixed but not quoted.
        QTest::newRow("tab first") << QStringLiteral("\t=1") << QStringLiteral("'\t=1");
        // A CR first is prefixed and also quoted, since CR is kept.
        QTest::newRow("CR first") << QStringLiteral("\r=1") << QStringLiteral("\"'\r=1\"");
        // The control byte is dropped before the check, so the "=" behind it is then prefixed.
        QTest::newRow("control before a formula") << QStringLiteral("\x01=1") << QStringLiteral("'=1");
        // NUL and ESC are dropped; the printable "[31m" after ESC stays.
        QTest::newRow("NUL and ESC") << QStringLiteral("Лу\x1B[31mж%1ки").arg(QChar(0)) << QStringLiteral("Лу[31mжки");
        QTest::newRow("LF inside") << QStringLiteral("Лужки\nМга") << QStringLiteral("\"Лужки\nМга\"");
        // A plain negative number is left as it is.
        QTest::newRow("a negative number") << QStringLiteral("-15") << QStringLiteral("-15");
        // Signs later in the text leave it as it is.
        QTest::newRow("a sign inside") << QStringLiteral("Лужки-2 =") << QStringLiteral("Лужки-2 =");
    }
    void csvCellsAreSafe()
    {
        QFETCH(QString, text);
        QFETCH(QString, field);
        const Day today = DayFromDate(kToday);
        WriteAct(root() + QStringLiteral("/ПД-1.cod"), QStringLiteral("01.03.2012"),
                 {Rec{.due = today - 3, .station = text}});
        const ScanResult scan = ScanActsFolder(root());
        QVERIFY(scan.Failures.empty());
        // The scan keeps the station exactly; the changes happen only in the CSV.
        QCOMPARE(scan.Records.Text(scan.Records[0].Station), text);
        const QStringList lines =
            QString::fromUtf8(DeadlineReportCsv(scan, kToday, DeadlineReportMode::Overdue).mid(3)).split(QStringLiteral("\r\n"));
        // The heading, the station row, the record row and the empty string after the last CR LF.
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines[1], u',' + field + QStringLiteral(",,,,"));
        const QString sentence = DefectText(Make(Rec{}));
        // The record row is unchanged: only the station cell is touched.
        QCOMPARE(lines[2], QStringLiteral("1,") + sentence + u',' + FormatDate(today - 3) + QStringLiteral(",ПД-3,3,ПД-1.cod"));
    }

private:
    // A subfolder of the temporary folder, so it can be removed after each slot while dir_ stays.
    QString root() const { return dir_.path() + QStringLiteral("/Карвелон"); }
    QTemporaryDir dir_;
};

KV_TEST_MAIN(TestAnalysis, QCoreApplication)
#include "tst_analysis.moc"
