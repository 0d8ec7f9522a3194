// The road's archive against its references, on a private PostgreSQL server
// started here as a road's server runs: the ru_RU collation, fsync and full
// pages on. Every figure is a ratio measured in the same run:
//
//   bench_archive [files=20000] [defects=50]
//
// (10^6 records by default). Measured, each against its target:
// - the first sync against the COPY floor: the same rows COPYed into empty
//   tables with the same keys and indexes (target <= 2);
// - a sync of the unchanged folder against the folder tree scan (median of
//   five each, interleaved; target <= 1.2);
// - a sync after a 1% change (acts added with names that sort first, acts
//   removed, acts rewritten) against the unchanged sync (target <= 3);
// - the tool's memory per record for a report over the archive (the peak
//   of karvelon-tool report analysis --db, less that of a one-act report;
//   target <= 60 B);
// - each report from the archive against the same report from the folder,
//   and whether they are equal;
// - the three questions of the road's engineer on the archive's views
//   (server time; target under 1 s each).
#include "benchsupport.h"
#include "pgserver.h"
#include "analysis/repeats.h"
#include "analysis/reports.h"
#include "analysis/scan.h"
#include "database/roadarchive.h"
#include "model/actfile.h"
#include "model/dates.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

using namespace kv;

namespace {

const QString kDivision = QStringLiteral("ПЧ-1");

// The acts of the benchmark, inspected on 05.03.2012.
QByteArray MakeAct(int seed, int defects)
{
    return SampleAct(seed, defects, *ParseDate(QStringLiteral("05.03.2012")));
}

QString ActPath(const QString &acts, int i)
{
    // A fifth of the acts worked out, as a division's archive holds them.
    return acts + (i % 5 == 0 ? QStringLiteral("/Отработанные") : QString()) +
           QStringLiteral("/ПД-%1 05.03.2012.cod").arg(i, 6, 10, QLatin1Char('0'));
}

bool Write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

double Seconds(const std::function<void()> &f)
{
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e9;
}

// A child process run to its end: its peak resident memory in bytes, or -1.
// Not the rusage of the child: what a fork or spawn shares of this process
// counts there. The high-water mark of the program's own memory (VmHWM,
// from its exec) is read while it runs, to its end.
long long PeakOfChild(const QStringList &args)
{
    std::vector<QByteArray> bytes;
    for (const QString &a : args)
        bytes.push_back(QFile::encodeName(a));
    std::vector<char *> argv;
    for (QByteArray &b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0)
        return -1;
    const QString status = QStringLiteral("/proc/%1/status").arg(pid);
    long long peak = 0;
    int exit = 0;
    for (;;) {
        QFile f(status);
        if (f.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : f.readAll().split('\n'))
                if (line.startsWith("VmHWM:"))
                    peak = std::max(peak, line.mid(6).trimmed().split(' ').front().toLongLong() * 1024);
        }
        const pid_t done = ::waitpid(pid, &exit, WNOHANG);
        if (done == pid)
            break;
        if (done < 0)
            return -1;
        QThread::msleep(2);
    }
    return WIFEXITED(exit) && WEXITSTATUS(exit) <= 1 ? peak : -1;
}

// The server's time for a query, from EXPLAIN ANALYZE, in seconds; -1 when it failed.
double ServerSeconds(const kvtest::PgServer &server, const QString &sql)
{
    QString out;
    if (!server.Psql(QStringLiteral("road"), QStringLiteral("EXPLAIN (ANALYZE, TIMING OFF) ") + sql, &out))
        return -1;
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Execution Time: ([0-9.]+) ms")).match(out);
    return m.hasMatch() ? m.captured(1).toDouble() / 1000 : -1;
}

// A query of the guide's chapter on the archive, by its id, as a reader copies it.
QString GuideQuery(const QString &guide, const char *id)
{
    const QRegularExpression code(QStringLiteral("<code class=\"sql\" id=\"%1\">(.*?)</code>").arg(QString::fromLatin1(id)),
                                  QRegularExpression::DotMatchesEverythingOption);
    QString query = code.match(guide).captured(1);
    query.replace(QStringLiteral("&lt;"), QStringLiteral("<")).replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    query.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    if (query.endsWith(u';'))
        query.chop(1);
    return query;
}

const char *Verdict(double value, double target) { return value <= target ? "met" : "NOT MET"; }

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int files = argc > 1 ? std::atoi(argv[1]) : 20000;
    const int defects = argc > 2 ? std::atoi(argv[2]) : 50;
    QTemporaryDir dir;
    const QString acts = dir.path() + QStringLiteral("/") + kDivision;
    QDir().mkpath(acts + QStringLiteral("/Отработанные"));
    for (int i = 0; i < files; ++i)
        if (!Write(ActPath(acts, i), MakeAct(i, defects)))
            return 1;
    const QString small = dir.path() + QStringLiteral("/ПЧ-малый");
    QDir().mkpath(small);
    Write(small + QStringLiteral("/ПД-1 05.03.2012.cod"), MakeAct(1, defects));

    kvtest::PgServer server;
    QString error;
    if (!server.Start(&error, {QStringLiteral("ru_RU.UTF-8"), true}) ||
        !server.CreateDatabase(QStringLiteral("road"), &error) || !server.CreateDatabase(QStringLiteral("floor"), &error)) {
        std::fprintf(stderr, "server: %s\n", qPrintable(error));
        return 1;
    }
    const QString db = server.Url(QStringLiteral("road"));
    const long long records = static_cast<long long>(files) * defects;
    std::printf("%d acts, %lld records; the server: ru_RU.UTF-8, fsync on\n", files, records);

    ScanResult tree;
    ScanActsTree(acts); // the page cache warmed for every figure alike
    const double scan = Seconds([&] { tree = ScanActsTree(acts); });
    std::printf("folder tree scan: %.2f s (the reference of the unchanged sync)\n", scan);

    NoProgress progress;
    db::SyncOutcome s;
    const double first = Seconds([&] { s = db::SyncActsFolder(db, acts, kDivision, progress); });
    if (s.Fault) {
        std::fprintf(stderr, "%s\n", qPrintable(Describe(s.Fault)));
        return 1;
    }
    db::SyncActsFolder(db, small, QStringLiteral("ПЧ-малый"), progress);

    // The floor: the rows the sync wrote, COPYed into the same tables, empty.
    QString out;
    const QString actRows = server.Folder() + QStringLiteral("/acts.copy");
    const QString defectRows = server.Folder() + QStringLiteral("/defects.copy");
    server.Psql(QStringLiteral("road"),
                QStringLiteral("COPY (SELECT * FROM kv_act WHERE division = '%1') TO '%2'").arg(kDivision, actRows), &out);
    server.Psql(QStringLiteral("road"),
                QStringLiteral("COPY (SELECT * FROM kv_defect WHERE division = '%1') TO '%2'").arg(kDivision, defectRows),
                &out);
    QFile schema(QStringLiteral(KV_SCHEMA_SQL_PATH));
    if (!schema.open(QIODevice::ReadOnly) ||
        !server.Psql(QStringLiteral("floor"), QString::fromUtf8(schema.readAll()), &out)) {
        std::fprintf(stderr, "schema: %s\n", qPrintable(out));
        return 1;
    }
    const double floor = Seconds([&] {
        server.Psql(QStringLiteral("floor"),
                    QStringLiteral("BEGIN; COPY kv_act FROM '%1'; COPY kv_defect FROM '%2'; COMMIT").arg(actRows, defectRows),
                    &out);
    });
    QFile::remove(actRows);
    QFile::remove(defectRows);
    std::printf("first sync: %.2f s against the COPY floor %.2f s: %.2fx (target <= 2: %s)\n", first, floor,
                first / floor, Verdict(first / floor, 2));

    // The unchanged sync against the scan, interleaved, the median of five
    // each: the machine's load moves both alike.
    std::vector<double> scans, syncs;
    for (int k = 0; k < 5; ++k) {
        scans.push_back(Seconds([&] { tree = ScanActsTree(acts); }));
        syncs.push_back(Seconds([&] { s = db::SyncActsFolder(db, acts, kDivision, progress); }));
    }
    const double unchanged = Median(syncs);
    std::printf("unchanged sync: %.3f s against the scan %.3f s: %.2fx (target <= 1.2: %s; %d unchanged)\n", unchanged,
                Median(scans), unchanged / Median(scans), Verdict(unchanged / Median(scans), 1.2), s.Unchanged);

    // A 1% change, three times over, each time other acts: new acts whose
    // names sort first (every act after them would have moved in a numbered
    // order), acts removed and acts rewritten, a third of the 1% each.
    std::vector<double> changed;
    const int each = std::max(1, files / 300);
    const int step = std::max(7, files / each);
    for (int round = 0; round < 3; ++round) {
        for (int k = 0; k < each; ++k) {
            Write(acts + QStringLiteral("/ПД-0%1-%2 01.03.2012.cod").arg(round).arg(k),
                  MakeAct(20 * files + round * each + k, defects));
            QFile::remove(ActPath(acts, (k * step + 2 * round + 1) % files));
            const int rewritten = (k * step + 2 * round + 2) % files;
            Write(ActPath(acts, rewritten), MakeAct(10 * files + round * each + k, defects));
        }
        QThread::msleep(50); // past the file system's tick: the stamps are trusted
        changed.push_back(Seconds([&] { s = db::SyncActsFolder(db, acts, kDivision, progress); }));
        if (s.Fault)
            return 1;
    }
    std::printf("sync after a 1%% change (+%d, -%d, %d rewritten): %.3f s: %.2fx the unchanged sync (target <= 3: %s)\n",
                s.Added, s.Deleted, s.Replaced, Median(changed), Median(changed) / unchanged,
                Verdict(Median(changed) / unchanged, 3));
    server.Psql(QStringLiteral("road"), QStringLiteral("VACUUM ANALYZE"), &out);

    // The archive's size on disk per record, for the sizing of a road
    // (docs/archive-scale.md): the records' table with its indexes, then
    // with the acts' table and its indexes as well.
    if (server.Psql(QStringLiteral("road"),
                    QStringLiteral("SELECT round(pg_total_relation_size('kv_defect') / count(*)::numeric) || ' ' || "
                                   "round((pg_total_relation_size('kv_defect') + pg_total_relation_size('kv_act')) "
                                   "/ count(*)::numeric) FROM kv_defect"),
                    &out)) {
        const QStringList bytes = out.split(u' ');
        std::printf("the archive on disk: %s B per record with its indexes, %s B with the acts' rows\n",
                    qPrintable(bytes.value(0)), qPrintable(bytes.value(1)));
    }

    // The tool's memory for a report of the archive, per record.
    {
        const QStringList base{QStringLiteral(KV_TOOL_PATH), QStringLiteral("report"), QStringLiteral("analysis"),
                               QStringLiteral("--db"), db, QStringLiteral("--today"), QStringLiteral("20.03.2012"),
                               QStringLiteral("-o"), dir.path() + QStringLiteral("/память.csv"), QStringLiteral("--division")};
        const long long whole = PeakOfChild(base + QStringList{kDivision});
        if (whole < 0)
            std::fprintf(stderr, "the report of the archive failed\n");
        const long long one = PeakOfChild(base + QStringList{QStringLiteral("ПЧ-малый")});
        server.Psql(QStringLiteral("road"),
                    QStringLiteral("SELECT sum(records) FROM kv_act WHERE division = '%1' AND top AND NOT deleted")
                        .arg(kDivision),
                    &out);
        const double perRecord = double(whole - one) / out.toDouble();
        std::printf("tool's memory for a report of the archive: %.0f B per record (peak %.1f MB, a one-act report "
                    "%.1f MB; target <= 60: %s)\n",
                    perRecord, double(whole) / 1e6, double(one) / 1e6, Verdict(perRecord, 60));
    }

    const QDate today(2012, 3, 20);
    const QStringList one{kDivision};
    auto first1 = [](db::DivisionScan &&d, ScanResult &into) {
        into = std::move(d.Scan);
        return Problem();
    };
    for (const auto &report : {std::pair{"overdue", DeadlineReportMode::Overdue},
                               std::pair{"late", DeadlineReportMode::DoneLate}}) {
        const char *const name = report.first;
        const DeadlineReportMode mode = report.second;
        QByteArray a, b;
        const double folder = Seconds([&] { a = DeadlineReportCsv(ScanActsFolder(acts), today, mode); });
        const double archive = Seconds([&] {
            ScanResult r;
            db::LoadDeadlines(db, one, mode, DayFromDate(today), [&](db::DivisionScan &&d) { return first1(std::move(d), r); });
            b = DeadlineReportCsv(r, today, mode);
        });
        std::printf("report %s: folder %.2f s, archive %.2f s: %.2fx%s\n", name, folder, archive, archive / folder,
                    a == b ? "" : " (DIFFERENT)");
    }
    {
        QByteArray a, b;
        const double folder = Seconds([&] { a = AnalysisReportCsv(ScanActsFolder(acts), today); });
        const double archive = Seconds([&] {
            ScanResult r;
            db::LoadFolders(db, one, [&](db::DivisionScan &&d) { return first1(std::move(d), r); });
            b = AnalysisReportCsv(r, today);
        });
        std::printf("report analysis: folder %.2f s, archive %.2f s: %.2fx%s\n", folder, archive, archive / folder,
                    a == b ? "" : " (DIFFERENT)");
    }
    {
        QByteArray a, b;
        const double folder = Seconds([&] {
            const ScanResult t = ScanActsTree(acts);
            a = RepeatReportCsv(t, FindRepeats(t.Records));
        });
        const double archive = Seconds([&] {
            db::LoadRepeats(db, one, [&](db::DivisionScan &&d) {
                b = RepeatReportCsv(d.Scan, d.Repeats);
                return Problem();
            });
        });
        std::printf("report repeats: folder %.2f s, archive %.2f s: %.2fx%s\n", folder, archive, archive / folder,
                    a == b ? "" : " (DIFFERENT)");
    }

    // The road engineer's three questions, as the guide writes them.
    QFile guideFile(QStringLiteral(KV_GUIDE_PATH));
    const QString guide = guideFile.open(QIODevice::ReadOnly) ? QString::fromUtf8(guideFile.readAll()) : QString();
    const std::pair<const char *, QString> questions[] = {
        {"overdue today per division and responsible", GuideQuery(guide, "query-overdue")},
        {"the kinds that repeat most", GuideQuery(guide, "query-repeats")},
        {"divisions not synced for 7 days", GuideQuery(guide, "query-sync")},
    };
    for (const auto &[what, sql] : questions) {
        const double t = ServerSeconds(server, sql);
        std::printf("question \"%s\": %.3f s (target < 1: %s)\n", what, t, t >= 0 && t < 1 ? "met" : "NOT MET");
    }
    return 0;
}
