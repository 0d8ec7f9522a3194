// The road's archive against the folder scan, on a private PostgreSQL server
// started here (as tests/support/pgserver.h starts it for the tests). Every figure
// is a ratio to the folder scan of the same acts in the same run:
//
//   bench_archive [files=20000] [defects=50]
//
// (10^6 records by default). Measured:
// - sync into an empty archive, and again over the unchanged folder
//   (target <= 2x the scan);
// - each report made to CSV from the archive against the same report made
//   from the folder (scan + build), and the repetition search alone: the
//   database's GROUP BY against FindRepeats over the scanned tree.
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
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>
#include <functional>

using namespace kv;

namespace {

QByteArray MakeAct(int seed, int defects)
{
    ActHeader h;
    const QString station = QStringLiteral("Станция %1").arg(seed % 150);
    h.Texts = {QStringLiteral("05.03.2012"), QString::number(seed % 12 + 1), station,
               QStringLiteral("Петров П.П."), QStringLiteral("Иванов И.И."), QStringLiteral("ПЧ"),
               QStringLiteral("Сидоров С.С."), QStringLiteral("ПЧЗ"), QStringLiteral("Кузнецов К.К."),
               QStringLiteral("ПЧУ")};
    DefectList list;
    for (int i = 0; i < defects; ++i) {
        DefectRecord r;
        r.Place = QStringLiteral("Стрелочный перевод № %1").arg((seed * 7 + i / 3) % 60);
        r.Kind = std::uint8_t(1 + (seed + i) % 40);
        r.Detail = (i % 5 == 0) ? QStringLiteral("%1 мм").arg(i % 9) : QString();
        r.DueDate = 40973 + (seed + i) % 30;
        r.ResponsibleIndex = std::uint8_t(1 + i % 5);
        r.DoneDate = (i % 3 == 0) ? 0 : r.DueDate + (i % 7) - 3;
        r.Station = station;
        r.Section = QString::number(seed % 12 + 1);
        list.push_back(r);
    }
    return EncodeAct(h, list);
}

double Seconds(const std::function<void()> &f)
{
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int files = argc > 1 ? std::atoi(argv[1]) : 20000;
    const int defects = argc > 2 ? std::atoi(argv[2]) : 50;
    QTemporaryDir dir;
    const QString acts = dir.path() + QStringLiteral("/ПЧ-1");
    QDir().mkpath(acts + QStringLiteral("/Отработанные"));
    for (int i = 0; i < files; ++i) {
        // A fifth of the acts worked out, as a division's archive holds them.
        QFile f(acts + (i % 5 == 0 ? QStringLiteral("/Отработанные") : QString()) +
                QStringLiteral("/ПД-%1 05.03.2012.cod").arg(i, 6, 10, QLatin1Char('0')));
        if (!f.open(QIODevice::WriteOnly) || f.write(MakeAct(i, defects)) < 0)
            return 1;
    }
    kvtest::PgServer server;
    QString error;
    if (!server.Start(&error) || !server.CreateDatabase(QStringLiteral("road"), &error)) {
        std::fprintf(stderr, "server: %s\n", qPrintable(error));
        return 1;
    }
    const QString db = server.Url(QStringLiteral("road"));
    std::printf("%d acts, %lld records\n", files, static_cast<long long>(files) * defects);

    ScanResult tree;
    ScanActsTree(acts); // the page cache warmed for every figure alike
    const double scan = Seconds([&] { tree = ScanActsTree(acts); });
    std::printf("folder tree scan: %.2f s (the reference)\n", scan);

    NoProgress progress;
    db::SyncOutcome s;
    const double first = Seconds([&] { s = db::SyncActsFolder(db, acts, QStringLiteral("ПЧ-1"), progress); });
    if (s.Fault) {
        std::fprintf(stderr, "%s\n", qPrintable(Describe(s.Fault)));
        return 1;
    }
    std::printf("sync into an empty archive: %.2fx the scan\n", first / scan);
    // The unchanged sync against the scan, interleaved, the median of five
    // each: the machine's load moves both alike.
    std::vector<double> scans, syncs;
    for (int k = 0; k < 5; ++k) {
        scans.push_back(Seconds([&] { tree = ScanActsTree(acts); }));
        syncs.push_back(Seconds([&] { s = db::SyncActsFolder(db, acts, QStringLiteral("ПЧ-1"), progress); }));
    }
    std::sort(scans.begin(), scans.end());
    std::sort(syncs.begin(), syncs.end());
    std::printf("sync of the unchanged folder: %.2fx the scan (median of 5; target <= 2; %d unchanged)\n",
                syncs[2] / scans[2], s.Unchanged);
    QString out;
    server.Psql(QStringLiteral("road"), QStringLiteral("VACUUM ANALYZE"), &out);

    const QDate today(2012, 3, 20);
    const QStringList one{QStringLiteral("ПЧ-1")};
    for (const auto &report : {std::pair{"overdue", DeadlineReportMode::Overdue},
                               std::pair{"late", DeadlineReportMode::DoneLate}}) {
        // Copies, not a structured binding: clang 14 cannot capture one in a lambda.
        const char *const name = report.first;
        const DeadlineReportMode mode = report.second;
        QByteArray a, b;
        const double folder = Seconds([&] { a = DeadlineReportCsv(ScanActsFolder(acts), today, mode); });
        const double archive = Seconds([&] {
            const db::LoadOutcome l = db::LoadDeadlines(db, one, mode, DayFromDate(today));
            b = DeadlineReportCsv(l.Divisions.front().Scan, today, mode);
        });
        std::printf("report %s: folder %.2f s, archive %.2f s: %.2fx%s\n", name, folder, archive, archive / folder,
                    a == b ? "" : " (DIFFERENT)");
    }
    {
        QByteArray a, b;
        const double folder = Seconds([&] { a = AnalysisReportCsv(ScanActsFolder(acts), today); });
        const double archive = Seconds([&] {
            const db::LoadOutcome l = db::LoadFolders(db, one);
            b = AnalysisReportCsv(l.Divisions.front().Scan, today);
        });
        std::printf("report analysis: folder %.2f s, archive %.2f s: %.2fx%s\n", folder, archive, archive / folder,
                    a == b ? "" : " (DIFFERENT)");
    }
    {
        QByteArray a, b;
        double search = 0;
        const double folder = Seconds([&] {
            const ScanResult t = ScanActsTree(acts);
            RepeatGroups g;
            search = Seconds([&] { g = FindRepeats(t.Records); });
            a = RepeatReportCsv(t, g);
        });
        const double archive = Seconds([&] {
            const db::LoadOutcome l = db::LoadRepeats(db, one);
            b = RepeatReportCsv(l.Divisions.front().Scan, l.Divisions.front().Repeats);
        });
        std::printf("report repeats: folder %.2f s, archive %.2f s: %.2fx%s\n", folder, archive, archive / folder,
                    a == b ? "" : " (DIFFERENT)");
        double grouped = 0;
        grouped = Seconds([&] {
            server.Psql(QStringLiteral("road"),
                        QStringLiteral("SELECT count(*) FROM kv_repeat_class WHERE division = 'ПЧ-1'"), &out);
        });
        std::printf("repetition search alone: FindRepeats %.3f s, GROUP BY (with psql) %.3f s\n", search, grouped);
    }
    return 0;
}
