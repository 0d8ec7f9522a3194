// The road's archive on a private PostgreSQL server with the users' ru_RU
// collation: karvelon-tool sync loads acts folders, the reports from the
// archive are those of the folders, a sync cut off, raced or refused leaves
// an archive the next sync repairs, and bad input is refused with a sentence
// and nothing written.
#include "testenv.h"
#include "files.h"
#include "pgserver.h"
#include "roadfolders.h"
#include "docxreader.h"
#include "toolrunner.h"

#include "analysis/repeats.h"
#include "analysis/reports.h"
#include "analysis/scan.h"
#include "model/actfile.h"
#include "model/dates.h"
#include "form/defectkinds.h"
#include "model/text.h"
#include "texts/catalogue.h"
#include "texts/rowtexts.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <QElapsedTimer>
#include <QMap>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>

#include <functional>
#include <memory>

#include <linux/capability.h>
#include <ftw.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace kv;
using kvtest::ReadAll;
using kvtest::Run;
using kvtest::Snapshot;
using kvtest::Tool;
using kvtest::kToday;
using kvtest::RandomFolder;
using kvtest::WriteAct;

namespace {

// What a file says: a document's parts, not its zip's times.
QByteArray Contents(const QString &path)
{
    const QByteArray bytes = ReadAll(path);
    if (!path.endsWith(QStringLiteral(".docx")))
        return bytes;
    QByteArray parts;
    const QMap<QString, QByteArray> files = kvtest::Unzip(bytes);
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        parts += it.key().toUtf8() + '\n' + it.value() + '\n';
    return parts;
}

// In the child before the tool starts: without the capabilities that let
// root read any file, so that a file without read permission is one for
// root too. Root gets every capability of the bounding set back at exec:
// they leave that set (and the inherited ones). Only system calls: it runs
// between fork and exec.
void WithoutReadOverride()
{
    for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
        ::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0);
    ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return;
    const unsigned bits = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
    data[0].effective &= ~bits;
    data[0].inheritable &= ~bits;
    ::syscall(SYS_capset, &header, data);
}

// An act under a name that is not UTF-8: the Windows-1251 bytes of `name`,
// as a Windows share or an unpacked archive leaves them.
void WriteActNamedInCp1251(const QString &folder, const QString &name, const QString &date, const DefectList &list)
{
    const QString spare = folder + QStringLiteral("/cp1251.tmp");
    WriteAct(spare, date, list);
    const QByteArray target = QFile::encodeName(folder) + '/' + ToCp1251(name);
    QCOMPARE(::rename(QFile::encodeName(spare).constData(), target.constData()), 0);
}

// A folder and everything below it, names taken as the system gives them.
void RemoveTree(const QByteArray &path)
{
    ::nftw(
        path.constData(),
        [](const char *p, const struct stat *, int, FTW *) { return ::remove(p) == 0 ? 0 : 0; }, 16,
        FTW_DEPTH | FTW_PHYS);
}

// A query of the user guide's chapter on the archive, by its id, as a reader copies it.
QString GuideQuery(const char *id)
{
    const QString guide = QString::fromUtf8(ReadAll(QStringLiteral(KV_SOURCE_DIR "/docs/guide/index.html")));
    const QRegularExpression code(QStringLiteral("<code class=\"sql\" id=\"%1\">(.*?)</code>").arg(QString::fromLatin1(id)),
                                  QRegularExpression::DotMatchesEverythingOption);
    QString query = code.match(guide).captured(1);
    query.replace(QStringLiteral("&lt;"), QStringLiteral("<")).replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    return query.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
}

QStringList CsvLines(const QByteArray &bytes)
{
    // After the exit status line and the byte-order mark.
    return QString::fromUtf8(bytes.mid(bytes.indexOf('\n') + 4)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}


// A few records of a division's act: due before today, some done late, some
// open, the same places in every act so that they repeat.
DefectList Records(int act)
{
    const Day t = *ParseDate(kToday);
    DefectList list;
    for (int i = 0; i < 3; ++i) {
        DefectRecord r;
        r.Place = QStringLiteral("Путь %1").arg(i + 1);
        r.Kind = std::uint8_t(7 + i);
        r.DueDate = t - 10 + act;
        r.DoneDate = i == 0 ? 0 : t - 5 + act + i;
        r.ResponsibleIndex = std::uint8_t(i);
        r.Station = QStringLiteral("Мга");
        r.Section = QStringLiteral("3");
        list.push_back(r);
    }
    return list;
}

// One row's division, folder and runs of the tool, every run without the
// capabilities that let root read any file.
struct FaultRun {
    const kvtest::PgServer *server;
    QString scratch; // a folder for the reports
    QString division;
    QString acts;
    Run first;  // the sync the row is about
    Run second; // another sync of the division started meanwhile
    std::unique_ptr<QProcess> other;

    QString url() const { return server->Url(QStringLiteral("faults")); }
    QStringList syncArguments() const
    {
        return {QStringLiteral("sync"), QStringLiteral("--acts"), acts, QStringLiteral("--division"), division,
                QStringLiteral("--db"), url()};
    }
    Run sync() const { return Tool(syncArguments(), 120000, WithoutReadOverride); }
    // A report as CSV, its rows as lines prefixed "csv:" after what the tool printed.
    Run report(const QString &kind) const
    {
        return Report(kind, {QStringLiteral("--db"), url(), QStringLiteral("--division"), division});
    }
    Run folderReport(const QString &kind) const { return Report(kind, {QStringLiteral("--acts"), acts}); }
    QString sql(const QString &query) const
    {
        QString out;
        if (!server->Psql(QStringLiteral("faults"), query, &out))
            qWarning("%s", qPrintable(out));
        return out;
    }

private:
    Run Report(const QString &kind, const QStringList &source) const
    {
        const QString out = scratch + QStringLiteral("/отчёт.csv");
        Run r = Tool(QStringList{QStringLiteral("report"), kind} + source +
                         QStringList{QStringLiteral("--today"), kToday, QStringLiteral("-o"), out},
                     120000, WithoutReadOverride);
        const QByteArray bytes = ReadAll(out);
        QFile::remove(out);
        for (const QString &line : QString::fromUtf8(bytes).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
            r.lines << QStringLiteral("csv:") + line;
        return r;
    }
};

struct Fault {
    const char *Name;
    std::function<void(FaultRun &)> Before;    // the folder changed after the first sync
    const char *Hold;                          // held in a session while the sync runs (%1: the division)
    std::function<void(FaultRun &)> Meanwhile; // while the sync waits for it
    bool CutOff;                               // the sync is killed and its connection ended there
    int FirstExit;                             // the sync's exit status, when it was not cut off
    std::function<void(FaultRun &)> Check;     // before the next sync
    int LastExit;                              // the exit status of the syncs that follow
};

const QString kSecond = QStringLiteral("ПД-2 02.03.2012.cod");

// The archive's schema lock, which every sync takes before it looks at the acts.
const char kHoldSchema[] = "SELECT pg_advisory_lock(7262001)";
// The act row of ПД-2, locked as a sync that writes it waits for it.
const char kHoldSecond[] = "BEGIN; SELECT 1 FROM kv_act WHERE division = '%1' AND file = 'ПД-2 02.03.2012.cod' FOR UPDATE";
// No record can be written.
const char kHoldRecords[] = "BEGIN; LOCK TABLE kv_defect IN SHARE MODE";

// The repetition classes' counts the sync keeps, against the records of the
// acts it counted, counted afresh: the rows that differ, and the acts in the
// folders not counted (none once a sync has finished).
const QString kRepeatCountsDiffer = QStringLiteral(
    "WITH kept AS (SELECT division, kind, station, place, section, text, records FROM kv_repeat_place "
    "WHERE records <> 0), counted AS (SELECT d.division, d.kind, d.station, d.place, "
    "CASE WHEN d.kind = 0 THEN '' ELSE d.section END, CASE WHEN d.kind = 0 THEN d.detail ELSE '' END, "
    "count(*)::integer FROM kv_defect d JOIN kv_act a USING (division, act_id) WHERE a.counted "
    "GROUP BY 1, 2, 3, 4, 5, 6) "
    "SELECT (SELECT count(*) FROM ((TABLE kept EXCEPT TABLE counted) UNION ALL (TABLE counted EXCEPT TABLE kept)) x) "
    "|| '|' || (SELECT count(*) FROM kv_act WHERE NOT counted AND NOT deleted) "
    "|| '|' || (SELECT count(*) FROM kv_act WHERE counted AND deleted)");

void Rewrite(FaultRun &r) { WriteAct(r.acts + QStringLiteral("/ПД-1 01.03.2012.cod"), QStringLiteral("01.03.2012"), Records(5)); }

const Fault kFaults[] = {
    {"S1 an act rewritten during a sync", nullptr, kHoldSchema, Rewrite, false, 0, nullptr, 0},
    {"S1 an act rewritten in place during a sync", nullptr, kHoldSchema,
     [](FaultRun &r) {
         QFile f(r.acts + QStringLiteral("/ПД-1 01.03.2012.cod"));
         ActHeader h;
         h.Texts[HeaderField::Date] = QStringLiteral("01.03.2012");
         h.Texts[HeaderField::Station] = QStringLiteral("Лужки");
         QVERIFY(f.open(QIODevice::ReadWrite));
         QVERIFY(f.write(EncodeAct(h, Records(6))) > 0);
     },
     false, 0, nullptr, 0},
    {"S1 an act rewritten after the sync read it",
     [](FaultRun &r) { WriteAct(r.acts + u'/' + kSecond, QStringLiteral("02.03.2012"), Records(7)); }, kHoldSecond,
     [](FaultRun &r) { WriteAct(r.acts + u'/' + kSecond, QStringLiteral("02.03.2012"), Records(8)); }, false, 0,
     nullptr, 0},
    {"S2 a sync cut off after a move",
     [](FaultRun &r) {
         QDir().mkpath(r.acts + QStringLiteral("/Отработанные"));
         QVERIFY(QFile::rename(r.acts + u'/' + kSecond, r.acts + QStringLiteral("/Отработанные/") + kSecond));
     },
     kHoldSecond, nullptr, true, -1, nullptr, 0},
    {"S2 a sync cut off after an add",
     [](FaultRun &r) {
         WriteAct(r.acts + QStringLiteral("/ПД-0 28.02.2012.cod"), QStringLiteral("28.02.2012"), Records(0));
         QVERIFY(QFile::remove(r.acts + u'/' + kSecond));
     },
     kHoldSecond, nullptr, true, -1, nullptr, 0},
    {"S3 a Windows-1251 name",
     [](FaultRun &r) {
         WriteActNamedInCp1251(r.acts, QStringLiteral("ПД-4 04.03.2012.cod"), QStringLiteral("04.03.2012"), Records(4));
     },
     nullptr, nullptr, false, 0, nullptr, 0},
    {"S4 an act that cannot be read",
     [](FaultRun &r) {
         QVERIFY(QFile::setPermissions(r.acts + u'/' + kSecond, QFileDevice::Permissions()));
     },
     nullptr, nullptr, false, 1,
     [](FaultRun &r) {
         // Readable again (after the look), it is read again.
         QVERIFY(QFile::setPermissions(r.acts + u'/' + kSecond, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
         QVERIFY2(r.first.err.contains(QStringLiteral("нет прав доступа")), qPrintable(r.first.err));
         QCOMPARE(r.sql(QStringLiteral("SELECT deleted FROM kv_act WHERE division = '%1' AND file = '%2'")
                            .arg(r.division, kSecond)),
                  QStringLiteral("f"));
     },
     0},
    {"S5 a damaged act",
     [](FaultRun &r) {
         QFile cut(r.acts + u'/' + kSecond);
         QVERIFY(cut.resize(cut.size() - 4));
     },
     nullptr, nullptr, false, 1, nullptr, 1},
    {"S6 two syncs of a division at once",
     [](FaultRun &r) {
         WriteAct(r.acts + QStringLiteral("/ПД-4 04.03.2012.cod"), QStringLiteral("04.03.2012"), Records(4));
     },
     kHoldRecords,
     [](FaultRun &r) {
         // It says so at once, or (wrongly) waits behind the first: either way on.
         r.other = std::make_unique<QProcess>();
         r.other->setChildProcessModifier(WithoutReadOverride);
         r.other->start(QStringLiteral(KV_TOOL_PATH), r.syncArguments());
         QVERIFY(r.other->waitForStarted());
         QElapsedTimer t;
         t.start();
         QString out;
         while (!r.other->waitForFinished(50) && t.elapsed() < 60000 &&
                !(r.server->Psql(QStringLiteral("faults"),
                                 QStringLiteral("SELECT count(DISTINCT pid) FROM pg_locks WHERE NOT granted"), &out) &&
                  out.toInt() >= 2)) {
         }
     },
     false, 0,
     [](FaultRun &r) {
         QCOMPARE(r.second.exitCode, 3);
         QVERIFY2(r.second.err.contains(QStringLiteral("загружает другая программа")), qPrintable(r.second.err));
         QCOMPARE(r.second.err.count(u'\n'), 1);
     },
     0},
};

} // namespace

class TestRoadArchive : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(QFile::exists(QStringLiteral(KV_TOOL_PATH)));
        QString error;
        // A road's server: the users' collation, whatever the tests' machine defaults to.
        QVERIFY2(server_.Start(&error, {QString::fromLatin1(kvtest::kUsersLocale), false}), qPrintable(error));
        for (const char *db : {"road", "compare", "newer", "empty", "bad", "faults"})
            QVERIFY2(server_.CreateDatabase(QString::fromLatin1(db), &error), qPrintable(error));
        QVERIFY(dir_.isValid());
    }

    // A second run over an unchanged folder writes nothing; a changed act is
    // replaced, its completion marks arrive; a removed act is marked deleted,
    // not removed, and leaves the reports; a damaged act is loaded as far as
    // it reads, flagged, and told.
    void syncKeepsTheArchiveInStep()
    {
        const QString acts = dir_.path() + QStringLiteral("/ПЧ-1");
        const Day t = *ParseDate(kToday);
        DefectRecord r;
        r.Place = QStringLiteral("Путь 2");
        r.Kind = 7;
        r.DueDate = t - 3;
        r.ResponsibleIndex = 1;
        r.Station = QStringLiteral("Мга");
        r.Section = QStringLiteral("3");
        WriteAct(acts + QStringLiteral("/ПД-1 01.03.2012.cod"), QStringLiteral("01.03.2012"), {r, r});
        WriteAct(acts + QStringLiteral("/ПД-2 02.03.2012.cod"), QStringLiteral("02.03.2012"), {r});
        WriteAct(acts + QStringLiteral("/Отработанные/ПД-0 01.02.2012.cod"), QStringLiteral("01.02.2012"), {r});
        const QStringList sync{QStringLiteral("sync"), QStringLiteral("--acts"), acts, QStringLiteral("--division"),
                               QStringLiteral("ПЧ-1"), QStringLiteral("--db"), server_.Url(QStringLiteral("road"))};
        const QByteArray before = Snapshot(acts);
        Run run = Tool(sync);
        QCOMPARE(run.err, QString());
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.lines.contains(QStringLiteral("Добавлено актов: 3")));
        QCOMPARE(Snapshot(acts), before); // the acts are only read
        QCOMPARE(sql(QStringLiteral("SELECT count(*) FROM kv_defect")), QStringLiteral("4"));

        const QString rows = QStringLiteral("SELECT string_agg(act_id || ':' || xmin::text, ',' ORDER BY act_id) FROM kv_act");
        const QString defectRows = QStringLiteral("SELECT string_agg(xmin::text, ',' ORDER BY act_id, seq) FROM kv_defect");
        const QString actsBefore = sql(rows);
        const QString defectsBefore = sql(defectRows);
        run = Tool(sync);
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.lines.contains(QStringLiteral("Без изменений: 3")));
        QCOMPARE(sql(rows), actsBefore);
        QCOMPARE(sql(defectRows), defectsBefore);

        // Done, and one act gone.
        DefectRecord done = r;
        done.DoneDate = t - 1;
        WriteAct(acts + QStringLiteral("/ПД-1 01.03.2012.cod"), QStringLiteral("01.03.2012"), {r, done});
        QVERIFY(QFile::remove(acts + QStringLiteral("/ПД-2 02.03.2012.cod")));
        run = Tool(sync);
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.lines.contains(QStringLiteral("Заменено: 1")), qPrintable(run.lines.join(u'\n')));
        QVERIFY(run.lines.contains(QStringLiteral("Помечено удалёнными: 1")));
        QCOMPARE(sql(QStringLiteral("SELECT deleted FROM kv_act WHERE file = 'ПД-2 02.03.2012.cod'")), QStringLiteral("t"));
        QCOMPARE(sql(QStringLiteral("SELECT count(*) FROM kv_defect WHERE done <> 0")), QStringLiteral("1"));
        QCOMPARE(report(QStringLiteral("road"), QStringLiteral("late"), {QStringLiteral("ПЧ-1")}),
                 folderReport(acts, QStringLiteral("late")));
        QCOMPARE(report(QStringLiteral("road"), QStringLiteral("overdue"), {QStringLiteral("ПЧ-1")}),
                 folderReport(acts, QStringLiteral("overdue")));

        // Back again: the same bytes come back unmarked.
        WriteAct(acts + QStringLiteral("/ПД-2 02.03.2012.cod"), QStringLiteral("02.03.2012"), {r});
        run = Tool(sync);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(sql(QStringLiteral("SELECT count(*) FROM kv_act WHERE deleted")), QStringLiteral("0"));
        QCOMPARE(sql(kRepeatCountsDiffer), QStringLiteral("0|0|0"));

        // Damaged: cut within its second record.
        QFile cut(acts + QStringLiteral("/ПД-1 01.03.2012.cod"));
        QVERIFY(cut.resize(cut.size() - 4));
        run = Tool(sync);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("ПД-1 01.03.2012.cod")), qPrintable(run.err));
        QCOMPARE(sql(QStringLiteral("SELECT damaged, (SELECT count(*) FROM kv_defect d WHERE d.act_id = a.act_id) "
                                    "FROM kv_act a WHERE file = 'ПД-1 01.03.2012.cod'")),
                 QStringLiteral("t|1"));
    }

    // What goes wrong around a sync, a row each: the division's folder
    // (three acts, synced) is changed, the sync runs while a session holds
    // what it is to wait for, something happens meanwhile, and the sync may
    // be cut off there (the tool killed and its connection ended). A report
    // after a cut-off warns; the next sync repairs the archive, whose reports
    // are then the folder's, exit status and messages included; a sync after
    // that writes nothing.
    void syncFaults_data()
    {
        QTest::addColumn<int>("row");
        for (int i = 0; i < int(std::size(kFaults)); ++i)
            QTest::newRow(kFaults[i].Name) << i;
    }
    void syncFaults()
    {
        QFETCH(int, row);
        const Fault &f = kFaults[row];
        FaultRun run;
        run.server = &server_;
        run.scratch = dir_.path();
        run.division = QStringLiteral("ПЧ-сбой-%1").arg(row);
        run.acts = dir_.path() + QStringLiteral("/сбои/") + run.division;
        // By the bytes of the names: QDir cannot remove a name that is no UTF-8.
        const auto remove = qScopeGuard([&] { RemoveTree(QFile::encodeName(run.acts)); });
        WriteAct(run.acts + QStringLiteral("/ПД-1 01.03.2012.cod"), QStringLiteral("01.03.2012"), Records(1));
        WriteAct(run.acts + QStringLiteral("/ПД-2 02.03.2012.cod"), QStringLiteral("02.03.2012"), Records(2));
        WriteAct(run.acts + QStringLiteral("/ПД-3 03.03.2012.cod"), QStringLiteral("03.03.2012"), Records(3));
        QCOMPARE(run.sync().exitCode, 0);
        if (f.Before)
            f.Before(run);

        kvtest::PgSession held(server_, QStringLiteral("faults"));
        QProcess sync;
        if (f.Hold) {
            QString out;
            QVERIFY2(held.Exec(QString::fromUtf8(f.Hold).replace(QStringLiteral("%1"), run.division), &out), qPrintable(out));
            sync.setChildProcessModifier(WithoutReadOverride);
            sync.start(QStringLiteral(KV_TOOL_PATH), run.syncArguments());
            QVERIFY(sync.waitForStarted());
            QElapsedTimer waited;
            waited.start();
            while (!server_.WaitForLockWaiters(QStringLiteral("faults"), 1, 100) && !sync.waitForFinished(100) &&
                   waited.elapsed() < 60000) {
            }
            QVERIFY2(sync.state() == QProcess::Running, (QByteArray::number(sync.exitCode()) + sync.readAllStandardOutput() + sync.readAllStandardError()).constData());
            if (f.Meanwhile)
                f.Meanwhile(run);
            if (f.CutOff) {
                sync.kill();
                QVERIFY(sync.waitForFinished());
                QVERIFY(server_.EndLockWaiters(QStringLiteral("faults")));
            }
            held.Close();
            QVERIFY(f.CutOff || sync.waitForFinished(120000));
        } else {
            run.first = run.sync();
        }
        if (f.Hold && !f.CutOff) {
            run.first.exitCode = sync.exitStatus() == QProcess::NormalExit ? sync.exitCode() : -1;
            run.first.lines = QString::fromUtf8(sync.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
            run.first.err = QString::fromUtf8(sync.readAllStandardError());
        }
        if (run.other) {
            QVERIFY(run.other->state() == QProcess::NotRunning || run.other->waitForFinished(120000));
            run.second.exitCode = run.other->exitStatus() == QProcess::NormalExit ? run.other->exitCode() : -1;
            run.second.err = QString::fromUtf8(run.other->readAllStandardError());
        }
        QVERIFY2(run.first.exitCode == f.FirstExit, qPrintable(QString::number(run.first.exitCode) + u' ' + run.first.err));
        if (f.CutOff) {
            const Run warned = run.report(QStringLiteral("late"));
            QVERIFY2(warned.exitCode == 1, qPrintable(warned.err));
            QVERIFY2(warned.err.contains(QStringLiteral("загрузка подразделения %1 в архив не завершена").arg(run.division)),
                     qPrintable(warned.err));
        }
        if (f.Check)
            f.Check(run);

        // The next sync repairs; its reports are the folder's, and the one
        // after it writes nothing.
        const Run repair = run.sync();
        QVERIFY2(repair.exitCode == f.LastExit, qPrintable(repair.err));
        for (const QString &kind : {QStringLiteral("late"), QStringLiteral("overdue"), QStringLiteral("repeats")}) {
            const Run archive = run.report(kind);
            const Run folder = run.folderReport(kind);
            QVERIFY2(archive.exitCode == folder.exitCode, qPrintable(kind + u'\n' + archive.err + u'\n' + folder.err));
            QCOMPARE(archive.err, folder.err);
            QCOMPARE(archive.lines.filter(QStringLiteral("csv:")), folder.lines.filter(QStringLiteral("csv:")));
        }
        const Run again = run.sync();
        QVERIFY2(again.lines.contains(QStringLiteral("Добавлено актов: 0")) &&
                     again.lines.contains(QStringLiteral("Заменено: 0")) &&
                     again.lines.contains(QStringLiteral("Помечено удалёнными: 0")),
                 qPrintable(again.lines.join(u'\n') + again.err));
        QCOMPARE(run.sql(kRepeatCountsDiffer), QStringLiteral("0|0|0"));
    }


    // An act the database refuses halfway (here a trigger refuses one of its
    // records) leaves no trace: neither its row nor its first records; the
    // acts before it stay loaded, and the sentence says which act.
    void anActIsWholeOrAbsent()
    {
        QString out;
        QVERIFY2(server_.Psql(QStringLiteral("road"),
                              QStringLiteral("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                                             "IF NEW.place = 'Отказ' THEN RAISE EXCEPTION 'refused'; END IF; "
                                             "RETURN NEW; END $$; CREATE TRIGGER refuse BEFORE INSERT ON kv_defect "
                                             "FOR EACH ROW EXECUTE FUNCTION refuse()"),
                              &out),
                 qPrintable(out));
        const QString acts = dir_.path() + QStringLiteral("/ПЧ-отказ");
        DefectRecord r;
        r.Place = QStringLiteral("Путь 1");
        r.Station = QStringLiteral("Мга");
        DefectRecord refused = r;
        refused.Place = QStringLiteral("Отказ");
        WriteAct(acts + QStringLiteral("/ПД-1 01.03.2012.cod"), QStringLiteral("01.03.2012"), {r});
        WriteAct(acts + QStringLiteral("/ПД-2 02.03.2012.cod"), QStringLiteral("02.03.2012"), {r, refused});
        const Run run = Tool({QStringLiteral("sync"), QStringLiteral("--acts"), acts, QStringLiteral("--division"),
                              QStringLiteral("ПЧ-отказ"), QStringLiteral("--db"), server_.Url(QStringLiteral("road"))});
        QVERIFY(server_.Psql(QStringLiteral("road"), QStringLiteral("DROP TRIGGER refuse ON kv_defect"), &out));
        QCOMPARE(run.exitCode, 3);
        QVERIFY2(run.err.contains(QStringLiteral("Не удалось загрузить в архив актов «%1/ПД-2 02.03.2012.cod»").arg(acts)),
                 qPrintable(run.err));
        QCOMPARE(sql(QStringLiteral("SELECT string_agg(file, ',') FROM kv_act WHERE division = 'ПЧ-отказ'")),
                 QStringLiteral("ПД-1 01.03.2012.cod"));
        QCOMPARE(sql(QStringLiteral("SELECT count(*) FROM kv_defect WHERE division = 'ПЧ-отказ'")), QStringLiteral("1"));
        // The act written is counted by the sync that finishes (the counts are the last step's).
        QCOMPARE(sql(kRepeatCountsDiffer), QStringLiteral("0|1|0"));
    }

    // For one division the archive gives exactly the folder's reports, every
    // kind, as tables and as documents.
    void reportsAreThoseOfTheFolder_data()
    {
        QTest::addColumn<quint32>("seed");
        for (quint32 seed : {1u, 2u, 3u, 4u, 5u, 6u})
            QTest::addRow("seed %u", seed) << seed;
    }
    void reportsAreThoseOfTheFolder()
    {
        QFETCH(quint32, seed);
        const QString division = QStringLiteral("ПЧ-%1").arg(seed);
        const QString acts = dir_.path() + QStringLiteral("/случайные/") + division;
        RandomFolder(acts, seed);
        const Run run = Tool({QStringLiteral("sync"), QStringLiteral("--acts"), acts, QStringLiteral("--division"),
                              division, QStringLiteral("--db"), server_.Url(QStringLiteral("compare"))});
        QVERIFY2(run.exitCode == 0 || run.exitCode == 1, qPrintable(run.err));
        for (const QString &kind : {QStringLiteral("overdue"), QStringLiteral("late"), QStringLiteral("analysis"),
                                   QStringLiteral("repeats")}) {
            for (const QString &suffix : {QStringLiteral("csv"), QStringLiteral("docx")}) {
                const QByteArray fromFolder = folderReport(acts, kind, suffix);
                const QByteArray fromArchive = report(QStringLiteral("compare"), kind, {division}, suffix);
                if (fromFolder != fromArchive)
                    QFAIL(qPrintable(QStringLiteral("%1.%2 differs:\n%3\n---\n%4")
                                         .arg(kind, suffix, QString::fromUtf8(fromFolder),
                                              QString::fromUtf8(fromArchive))));
            }
        }
    }

    // Over several divisions each row names its division, a division's rows
    // are its own report's rows, numbered on, and the analysis ends with the
    // road's total.
    void reportOverDivisions()
    {
        const QString a = dir_.path() + QStringLiteral("/две/ПЧ-А");
        const QString b = dir_.path() + QStringLiteral("/две/ПЧ-Б");
        RandomFolder(a, 11);
        RandomFolder(b, 12);
        for (const auto &[folder, name] : {std::pair{a, QStringLiteral("ПЧ-А")}, std::pair{b, QStringLiteral("ПЧ-Б")}})
            Tool({QStringLiteral("sync"), QStringLiteral("--acts"), folder, QStringLiteral("--division"), name,
                  QStringLiteral("--db"), server_.Url(QStringLiteral("road"))});
        const QStringList one = CsvLines(report(QStringLiteral("road"), QStringLiteral("analysis"), {QStringLiteral("ПЧ-А")}));
        const QStringList two = CsvLines(report(QStringLiteral("road"), QStringLiteral("analysis"), {QStringLiteral("ПЧ-Б")}));
        const QStringList both = CsvLines(report(QStringLiteral("road"), QStringLiteral("analysis"),
                                                 {QStringLiteral("ПЧ-А"), QStringLiteral("ПЧ-Б")}));
        QVERIFY(one.size() > 1 && two.size() > 1);
        QCOMPARE(both.front(), QStringLiteral("Подразделение,") + one.front());
        QCOMPARE(both.size(), one.size() + two.size());
        std::array<qint64, 4> sums{};
        for (const QStringList *lines : {&one, &two})
            for (qsizetype i = 1; i < lines->size(); ++i)
                for (std::size_t c = 0; c < sums.size(); ++c)
                    sums[c] += (*lines)[i].split(u',')[qsizetype(c) + 2].toLongLong();
        QCOMPARE(both.back(), QStringLiteral("Итого по дороге,,,%1,%2,%3,%4").arg(sums[0]).arg(sums[1]).arg(sums[2]).arg(sums[3]));
        for (qsizetype i = 1; i < one.size(); ++i)
            QCOMPARE(both[i], QStringLiteral("ПЧ-А,") + one[i]);
        for (qsizetype i = 1; i < two.size(); ++i) {
            const QString row = two[i];
            const qsizetype comma = row.indexOf(u',');
            const QString renumbered = QString::number(row.left(comma).toInt() + one.size() - 1) + row.mid(comma);
            QCOMPARE(both[one.size() - 1 + i], QStringLiteral("ПЧ-Б,") + renumbered);
        }
        // Without --division: every division of the archive.
        const QStringList all = CsvLines(report(QStringLiteral("road"), QStringLiteral("analysis"), {}));
        QVERIFY(all.filter(QRegularExpression(QStringLiteral("^ПЧ-А,"))).size() == one.size() - 1);
    }

    // Nothing to list ends with 4 from the archive as from the folder: no
    // file, the same sentence; the options written as --opt=value.
    void nothingToList()
    {
        const QString acts = dir_.path() + QStringLiteral("/ПЧ-в-срок");
        const QString url = server_.Url(QStringLiteral("empty"));
        const Day t = *ParseDate(kToday);
        DefectRecord r;
        r.Place = QStringLiteral("Путь 2");
        r.Kind = 7;
        r.DueDate = t + 3;
        r.DoneDate = t - 1; // done in time: neither overdue nor late
        r.ResponsibleIndex = 1;
        r.Station = QStringLiteral("Мга");
        WriteAct(acts + QStringLiteral("/ПД-1 01.03.2012.cod"), QStringLiteral("01.03.2012"), {r});
        const Run sync = Tool({QStringLiteral("sync"), QStringLiteral("--acts=") + acts,
                               QStringLiteral("--division=ПЧ-в-срок"), QStringLiteral("--db=") + url});
        QCOMPARE(sync.err, QString());
        QCOMPARE(sync.exitCode, 0);
        const struct {
            QStringList source;
            QString suffix;
        } asked[] = {
            {{QStringLiteral("--acts=") + acts}, QStringLiteral("docx")},
            {{QStringLiteral("--acts=") + acts}, QStringLiteral("csv")},
            {{QStringLiteral("--db=") + url, QStringLiteral("--division=ПЧ-в-срок")}, QStringLiteral("docx")},
            {{QStringLiteral("--db=") + url, QStringLiteral("--division=ПЧ-в-срок")}, QStringLiteral("csv")},
            {{QStringLiteral("--db=") + url}, QStringLiteral("csv")}, // every division, one table
        };
        for (const QString &kind : {QStringLiteral("overdue"), QStringLiteral("late")}) {
            for (const auto &a : asked) {
                const QString out = dir_.path() + QStringLiteral("/ничего.") + a.suffix;
                const Run report = Tool(QStringList{QStringLiteral("report"), kind} + a.source +
                                        QStringList{QStringLiteral("--today=") + kToday, QStringLiteral("--output=") + out});
                const QString what = kind + u' ' + a.source.join(u' ') + u' ' + a.suffix;
                QVERIFY2(report.exitCode == 4, qPrintable(what + u'\n' + report.err));
                QCOMPARE(report.err, QStringLiteral("karvelon-tool: отчёт не составлен: в актах нет подходящих "
                                                    "замечаний, файл не записан\n"));
                QVERIFY2(!QFile::exists(out), qPrintable(what));
            }
        }
    }

    // Names that order in every way the scans know: letter case first
    // (Ё before А, as their capitals are numbered), then exact; files before
    // the folders beside them, each level in name order; hidden folders and
    // links to folders not entered, a link to an act read. The archive's
    // reports list their acts as the folder's do.
    void readingOrderIsTheScans()
    {
        const QString acts = dir_.path() + QStringLiteral("/порядок/ПЧ-порядок");
        const QStringList names{QStringLiteral("пд-2 02.03.2012.cod"), QStringLiteral("ПД-2 02.03.2012.cod"),
                                QStringLiteral("ПД-10 01.03.2012.COD"), QStringLiteral("Ёлки 03.03.2012.cod"),
                                QStringLiteral("Акт 03.03.2012.cod"), QStringLiteral("ёж 03.03.2012.cod"),
                                QStringLiteral("zz.cod"), QStringLiteral("ZA.cod"), QStringLiteral("_1.cod"),
                                QStringLiteral("б/ПД-1 01.03.2012.cod"), QStringLiteral("Б/ПД-1 01.03.2012.cod"),
                                QStringLiteral("Отработанные/а/ПД-5 05.03.2012.cod"),
                                QStringLiteral("Отработанные/ПД-5 05.03.2012.cod"),
                                QStringLiteral(".скрытая/ПД-6 06.03.2012.cod")};
        int seed = 0;
        for (const QString &name : names)
            WriteAct(acts + u'/' + name, QStringLiteral("01.03.2012"), Records(seed++));
        QVERIFY(QFile::link(acts + QStringLiteral("/Отработанные"), acts + QStringLiteral("/ссылка")));
        QVERIFY(QFile::link(acts + QStringLiteral("/Акт 03.03.2012.cod"), acts + QStringLiteral("/ссылка на акт.cod")));
        const Run run = Tool({QStringLiteral("sync"), QStringLiteral("--acts"), acts, QStringLiteral("--division"),
                              QStringLiteral("ПЧ-порядок"), QStringLiteral("--db"), server_.Url(QStringLiteral("compare"))});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY(run.lines.contains(QStringLiteral("Добавлено актов: %1").arg(names.size() - 1 + 1)));
        for (const QString &kind : {QStringLiteral("overdue"), QStringLiteral("late"), QStringLiteral("repeats")})
            QCOMPARE(report(QStringLiteral("compare"), kind, {QStringLiteral("ПЧ-порядок")}), folderReport(acts, kind));
    }

    // An archive made by the version before, with an act that is still in
    // its folder and one marked deleted, is brought up by the first sync:
    // the act keeps its number, the deleted one stays deleted, the reports
    // are the folder's, and a report before that sync asks for it.
    void anArchiveOfVersion1IsBroughtUp()
    {
        QVERIFY(server_.CreateDatabase(QStringLiteral("v1"), nullptr));
        QString out;
        QVERIFY2(server_.Psql(QStringLiteral("v1"), QString::fromUtf8(kvtest::Fixture("archive-v1.sql")), &out),
                 qPrintable(out));
        const QString acts = dir_.path() + QStringLiteral("/прежняя/ПЧ-старый");
        const DefectList records = Records(1);
        WriteAct(acts + QStringLiteral("/ПД-1 01.03.2012.cod"), QStringLiteral("01.03.2012"), records);
        WriteAct(acts + QStringLiteral("/Отработанные/ПД-0 01.02.2012.cod"), QStringLiteral("01.02.2012"), Records(0));
        // As version 1 loaded the first act (the other came since), and one deleted long ago.
        QString rows;
        for (std::size_t i = 0; i < records.size(); ++i) {
            const DefectRecord &r = records[i];
            rows += QStringLiteral("INSERT INTO kv_defect VALUES ('ПЧ-старый', 5, %1, '%2', %3, '', %4, %5, '', %6, '%7', '%8');")
                        .arg(i).arg(r.Place).arg(r.Kind).arg(r.DueDate, 0, 'g', 17).arg(r.ResponsibleIndex)
                        .arg(r.DoneDate, 0, 'g', 17).arg(r.Station, r.Section);
        }
        QVERIFY2(server_.Psql(QStringLiteral("v1"),
                              QStringLiteral("INSERT INTO kv_act (division, act_id, file, top, ord, hash, size, stamp, header, "
                                             "inspection, damaged, extra_data) OVERRIDING SYSTEM VALUE VALUES "
                                             "('ПЧ-старый', 5, 'ПД-1 01.03.2012.cod', true, 0, '\\x00', 1, '', "
                                             "ARRAY['01.03.2012', '', 'Лужки', '', '', '', '', '', '', ''], 40969, false, false), "
                                             "('ПЧ-старый', 9, 'ПД-9 09.01.2012.cod', true, 1, '\\x01', 1, '', "
                                             "ARRAY['09.01.2012', '', '', '', '', '', '', '', '', ''], 40917, false, false);"
                                             "UPDATE kv_act SET deleted = true WHERE act_id = 9;") +
                                  rows,
                              &out),
                 qPrintable(out));
        const QString url = server_.Url(QStringLiteral("v1"));
        const QString csv = dir_.path() + QStringLiteral("/v1.csv");
        Run r = Tool({QStringLiteral("report"), QStringLiteral("late"), QStringLiteral("--db"), url, QStringLiteral("-o"), csv});
        QCOMPARE(r.exitCode, 3);
        QVERIFY2(r.err.contains(QStringLiteral("архив создан прежней версией программы")), qPrintable(r.err));
        r = Tool({QStringLiteral("sync"), QStringLiteral("--acts"), acts, QStringLiteral("--division"),
                  QStringLiteral("ПЧ-старый"), QStringLiteral("--db"), url});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY2(r.lines.contains(QStringLiteral("Заменено: 1")) && r.lines.contains(QStringLiteral("Добавлено актов: 1")),
                 qPrintable(r.lines.join(u'\n')));
        QCOMPARE(sql(QStringLiteral("SELECT max(version) FROM kv_schema"), QStringLiteral("v1")), QStringLiteral("2"));
        QCOMPARE(sql(QStringLiteral("SELECT string_agg(act_id || ':' || deleted || ':' || (deleted_at IS NOT NULL), ',' "
                                    "ORDER BY act_id) FROM kv_act WHERE act_id < 10"),
                     QStringLiteral("v1")),
                 QStringLiteral("5:false:false,9:true:true"));
        QCOMPARE(sql(kRepeatCountsDiffer, QStringLiteral("v1")), QStringLiteral("0|0|0"));
        for (const QString &kind : {QStringLiteral("late"), QStringLiteral("overdue"), QStringLiteral("repeats")})
            QCOMPARE(report(QStringLiteral("v1"), kind, {QStringLiteral("ПЧ-старый")}), folderReport(acts, kind));
    }

    // The road engineer's three questions, as the guide writes them, on a
    // small road: they answer what the folders say. Every table, column and
    // view says what it holds; the table of kinds is the program's.
    void analystQueries()
    {
        const QString db = QStringLiteral("analyst");
        QVERIFY(server_.CreateDatabase(db, nullptr));
        const QString road = dir_.path() + QStringLiteral("/дорога");
        const QStringList divisions{QStringLiteral("ПЧ-Север"), QStringLiteral("ПЧ-Юг"), QStringLiteral("ПЧ-давно"),
                                    QStringLiteral("ПЧ-прервана")};
        for (int i = 0; i < divisions.size(); ++i) {
            RandomFolder(road + u'/' + divisions[i], quint32(40 + i));
            const Run run = Tool({QStringLiteral("sync"), QStringLiteral("--acts"), road + u'/' + divisions[i],
                                  QStringLiteral("--division"), divisions[i], QStringLiteral("--db"), server_.Url(db)});
            QVERIFY2(run.exitCode == 0 || run.exitCode == 1, qPrintable(run.err));
        }
        // One division last synced ten days ago, another whose last sync was cut off.
        sql(QStringLiteral("UPDATE kv_sync SET started = started - interval '10 days', finished = finished - interval "
                           "'10 days' WHERE division = 'ПЧ-давно'"),
            db);
        sql(QStringLiteral("UPDATE kv_sync SET finished = NULL, outcome = NULL WHERE division = 'ПЧ-прервана'"), db);

        const Day today = DayFromDate(QDate::currentDate());
        QStringList overdue, repeated, stale{QStringLiteral("ПЧ-давно"), QStringLiteral("ПЧ-прервана")};
        QMap<int, std::array<qint64, 3>> kinds; // places, records, divisions
        const std::array<const char *, 5> posts = {"дорожный бригадир", "дорожный мастер", "начальник участка пути",
                                                   "заместитель начальника дистанции пути", "начальник дистанции пути"};
        for (const QString &division : divisions) {
            const ScanResult folder = ScanActsFolder(road + u'/' + division);
            QMap<QString, std::pair<qint64, Day>> byResponsible;
            QMap<QString, QString> postOf;
            for (std::size_t i = 0; i < folder.Records.size(); ++i) {
                if (!Qualifies(folder.Records[i], DeadlineReportMode::Overdue, today))
                    continue;
                const DefectRecord r = folder.Records.At(i);
                // The earliest due date there is (no due date is none).
                auto &[count, oldest] = byResponsible[ResponsibleText(r)];
                if (r.DueDate >= 1)
                    oldest = oldest >= 1 ? std::min(oldest, r.DueDate) : r.DueDate;
                ++count;
                postOf[ResponsibleText(r)] = ResponsibleHasName(r.ResponsibleIndex)
                                                 ? QString()
                                                 : QString::fromUtf8(posts[r.ResponsibleIndex]);
            }
            for (auto it = byResponsible.cbegin(); it != byResponsible.cend(); ++it)
                overdue << QStringLiteral("%1|%2|%3|%4|%5")
                               .arg(division, it.key(), postOf[it.key()])
                               .arg(it->first)
                               .arg(it->second >= 1 ? DateFromDay(it->second).toString(Qt::ISODate) : QString());
            const ScanResult tree = ScanActsTree(road + u'/' + division);
            const RepeatGroups groups = FindRepeats(tree.Records);
            QSet<int> seen;
            for (std::size_t g = 0; g < groups.Count(); ++g) {
                const int kind = tree.Records[groups.Group(g)[0]].Kind;
                auto &k = kinds[kind];
                ++k[0];
                k[1] += qint64(groups.Group(g).size());
                if (!seen.contains(kind)) {
                    seen.insert(kind);
                    ++k[2];
                }
            }
        }
        for (auto it = kinds.cbegin(); it != kinds.cend(); ++it)
            repeated << QStringLiteral("%1|%2|%3|%4|%5")
                            .arg(it.key())
                            .arg(Phrase(it.key()))
                            .arg((*it)[0])
                            .arg((*it)[1] - (*it)[0])
                            .arg((*it)[2]);
        auto sorted = [](QStringList l) {
            l.sort();
            return l;
        };
        auto lines = [&](const QString &query) { return sorted(sql(query, db).split(u'\n', Qt::SkipEmptyParts)); };
        QCOMPARE(lines(GuideQuery("query-overdue")), sorted(overdue));
        QCOMPARE(lines(GuideQuery("query-repeats")), sorted(repeated));
        QStringList late;
        for (const QString &line : lines(GuideQuery("query-sync")))
            late << line.section(u'|', 0, 0);
        QCOMPARE(late, stale);

        // Said of everything, and the program's kinds.
        QCOMPARE(sql(QStringLiteral("SELECT count(*) FROM pg_class c JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 "
                                    "AND NOT a.attisdropped WHERE c.relnamespace = 'public'::regnamespace AND c.relkind "
                                    "IN ('r', 'v', 'p') AND col_description(c.oid, a.attnum) IS NULL"),
                     db),
                 QStringLiteral("0"));
        QCOMPARE(sql(QStringLiteral("SELECT count(*) FROM pg_class WHERE relnamespace = 'public'::regnamespace AND relkind "
                                    "IN ('r', 'v', 'p', 'S') AND obj_description(oid, 'pg_class') IS NULL"),
                     db),
                 QStringLiteral("0"));
        QSet<int> ticked; // the kinds a tick gives
        for (const DefectKind &row : DefectKinds())
            if (row.kind != 0 && row.days >= 0)
                ticked.insert(row.kind);
        QCOMPARE(sql(QStringLiteral("SELECT count(*), count(days) FROM kv_defect_kind"), db),
                 QStringLiteral("121|%1").arg(ticked.size()));
        for (const int kind : {1, 54, 91, 119, 121})
            QCOMPARE(sql(QStringLiteral("SELECT phrase || '|' FROM kv_defect_kind WHERE kind = %1").arg(kind), db),
                     Phrase(kind) + u'|');
        QCOMPARE(sql(QStringLiteral("SELECT kv_day_date(%1) || '|' || coalesce(kv_day_date(0)::text, '') || '|' || "
                                    "coalesce(kv_day_date('NaN')::text, '')")
                         .arg(*ParseDate(QStringLiteral("05.03.2012")), 0, 'g', 17),
                     db),
                 QStringLiteral("2012-03-05||"));
    }

    // A clear sentence, a failure's exit status, and nothing written.
    void refused_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("passfile"); // "wrong": a password file with a wrong password
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("said");
        const QString acts = dir_.path() + QStringLiteral("/ПЧ-1");
        const QString bad = server_.Url(QStringLiteral("bad"));
        const QString noActs = dir_.path() + QStringLiteral("/не акты");
        QDir().mkpath(noActs + QStringLiteral("/Отработанные"));
        QFile note(noActs + QStringLiteral("/заметка.txt"));
        QVERIFY(note.open(QIODevice::WriteOnly));
        note.write("x");
        note.close();
        auto syncTo = [&](const QString &folder, const QString &db) {
            return QStringList{QStringLiteral("sync"), QStringLiteral("--acts"), folder, QStringLiteral("--division"),
                               QStringLiteral("ПЧ-1"), QStringLiteral("--db"), db};
        };
        QTest::newRow("unreachable")
            << syncTo(acts, QStringLiteral("postgresql:///bad?host=%1/нет&user=karvelon").arg(dir_.path())) << QString()
            << 3 << QStringLiteral("Не удалось подключиться к базе архива актов");
        QTest::newRow("wrong password") << syncTo(acts, bad) << QStringLiteral("wrong") << 3
                                        << QStringLiteral("сервер не принял пароль");
        QTest::newRow("no password") << syncTo(acts, bad) << QStringLiteral("none") << 3
                                     << QStringLiteral("сервер требует пароль");
        QTest::newRow("password in the address")
            << syncTo(acts, bad + QStringLiteral("&password=") + server_.Password()) << QString() << 3
            << QStringLiteral("в адресе указан пароль");
        QTest::newRow("newer schema") << syncTo(acts, server_.Url(QStringLiteral("newer"))) << QString() << 3
                                      << QStringLiteral("архив создан более новой версией программы (версия архива 9");
        QTest::newRow("newer schema, report")
            << QStringList{QStringLiteral("report"), QStringLiteral("overdue"), QStringLiteral("--db"),
                           server_.Url(QStringLiteral("newer")), QStringLiteral("--division"), QStringLiteral("ПЧ-1"),
                           QStringLiteral("-o"), dir_.path() + QStringLiteral("/x.csv")}
            << QString() << 3 << QStringLiteral("архив создан более новой версией программы");
        QTest::newRow("not an acts folder") << syncTo(noActs, bad) << QString() << 3
                                            << QStringLiteral("это не папка актов");
        QTest::newRow("no folder") << syncTo(noActs + QStringLiteral("/нет"), bad) << QString() << 3
                                   << QStringLiteral("папка не существует");
        QTest::newRow("no archive yet")
            << QStringList{QStringLiteral("report"), QStringLiteral("late"), QStringLiteral("--db"), bad,
                           QStringLiteral("-o"), dir_.path() + QStringLiteral("/x.csv")}
            << QString() << 3 << QStringLiteral("в базе ещё нет архива актов");
        QTest::newRow("unknown division")
            << QStringList{QStringLiteral("report"), QStringLiteral("late"), QStringLiteral("--db"),
                           server_.Url(QStringLiteral("road")), QStringLiteral("--division"), QStringLiteral("ПЧ-99"),
                           QStringLiteral("-o"), dir_.path() + QStringLiteral("/x.csv")}
            << QString() << 3 << QStringLiteral("в архиве нет актов этого подразделения (ПЧ-99)");
        QTest::newRow("document over divisions")
            << QStringList{QStringLiteral("report"), QStringLiteral("late"), QStringLiteral("--db"),
                           server_.Url(QStringLiteral("road")), QStringLiteral("-o"), dir_.path() + QStringLiteral("/x.docx")}
            << QString() << 2 << QStringLiteral("только в таблицу .csv");
    }
    void refused()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, passfile);
        QFETCH(int, exitCode);
        QFETCH(QString, said);
        QString out;
        // The archive of a newer program: its version table alone.
        QVERIFY2(server_.Psql(QStringLiteral("newer"), QStringLiteral("CREATE TABLE IF NOT EXISTS kv_schema (version integer); "
                                                                      "DELETE FROM kv_schema; INSERT INTO kv_schema VALUES (9)"), &out),
                 qPrintable(out));
        const QString wrong = dir_.path() + QStringLiteral("/wrong.pgpass");
        QVERIFY(kvtest::PgServer::WritePassFile(wrong, QStringLiteral("не-тот")));
        if (passfile == u"wrong")
            qputenv("PGPASSFILE", QFile::encodeName(wrong));
        else if (passfile == u"none")
            qputenv("PGPASSFILE", QFile::encodeName(dir_.path() + QStringLiteral("/нет.pgpass")));
        const Run r = Tool(args);
        qputenv("PGPASSFILE", QFile::encodeName(server_.PassFile()));
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2(r.err.contains(said), qPrintable(r.err));
        QVERIFY2(!r.err.contains(server_.Password()), qPrintable(r.err));
        QVERIFY(!QFile::exists(dir_.path() + QStringLiteral("/x.csv")));
        QVERIFY(!QFile::exists(dir_.path() + QStringLiteral("/x.docx")));
        // Nothing half-written: no archive was started in either database.
        QCOMPARE(sql(QStringLiteral("SELECT count(*) FROM pg_tables WHERE schemaname = 'public'"), QStringLiteral("bad")),
                 QStringLiteral("0"));
        QCOMPARE(sql(QStringLiteral("SELECT string_agg(tablename, ',') FROM pg_tables WHERE schemaname = 'public'"),
                     QStringLiteral("newer")),
                 QStringLiteral("kv_schema"));
    }

    void cleanupTestCase() { server_.Stop(); }

private:
    QString sql(const QString &query, const QString &db = QStringLiteral("road"))
    {
        QString out;
        if (!server_.Psql(db, query, &out))
            qWarning("%s", qPrintable(out));
        return out;
    }

    QByteArray folderReport(const QString &acts, const QString &kind, const QString &suffix = QStringLiteral("csv"))
    {
        const QString path = dir_.path() + QStringLiteral("/папкой.") + suffix;
        const Run r = Tool({QStringLiteral("report"), kind, QStringLiteral("--acts"), acts, QStringLiteral("--today"),
                            kToday, QStringLiteral("-o"), path});
        const QByteArray bytes = Contents(path);
        QFile::remove(path);
        return QByteArray::number(r.exitCode) + '\n' + bytes;
    }

    QByteArray report(const QString &db, const QString &kind, const QStringList &divisions,
                      const QString &suffix = QStringLiteral("csv"))
    {
        const QString path = dir_.path() + QStringLiteral("/архивом.") + suffix;
        QStringList args{QStringLiteral("report"), kind, QStringLiteral("--db"), server_.Url(db),
                         QStringLiteral("--today"), kToday, QStringLiteral("-o"), path};
        for (const QString &d : divisions)
            args << QStringLiteral("--division") << d;
        const Run r = Tool(args);
        const QByteArray bytes = Contents(path);
        QFile::remove(path);
        if (r.exitCode != 0)
            qWarning("%s", qPrintable(r.err));
        return QByteArray::number(r.exitCode) + '\n' + bytes;
    }

    kvtest::PgServer server_;
    QTemporaryDir dir_;
};

KV_TEST_MAIN(TestRoadArchive, QCoreApplication)
#include "tst_roadarchive.moc"
