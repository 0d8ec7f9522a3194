// The analyses over a dispatcher's archive, each figure a ratio to a
// reference measured in the same run, so it means the same on any machine:
//
//   bench_analysis [files=10000] [defects=50] [report-records=50000] [scan]
//
// With "scan", only the scan figures are measured.
//
// - the folder scan, on the first scan of the run, against reading the same
//   bytes unparsed (target <= 1.5x; the median of seven fresh processes),
//   and the merged list's bytes per record (target <= 100);
// - the repetition search over all records (target < 1 s) and against the
//   rule of every record against every later one at 50,000 records (target
//   >= 1000x faster); that rule lives here only;
// - building the index behind the preview's repeat marks, against the scan;
// - each report per 1,000 rows written and saved, against python-docx
//   writing and saving a table of the same columns.
#include "readraw.h"
#include "analysis/repeats.h"
#include "analysis/reports.h"
#include "analysis/scan.h"
#include "model/actfile.h"
#include "texts/catalogue.h"
#include "word/docx.h"
#include "word/session.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>

using namespace kv;

namespace {

// An act as composition makes it: places one after another with one to four
// defects each, the act's station and section, some measurements, mostly
// listed responsibles. A division has some 150 stations.
QByteArray MakeAct(int seed, int defects)
{
    ActHeader h;
    const QString station = QStringLiteral("Станция %1").arg(seed % 150);
    h.Texts = {QStringLiteral("05.03.2012"), QString::number(seed % 12 + 1), station,
               QStringLiteral("Петров П.П."), QStringLiteral("Иванов И.И."), QStringLiteral("ПЧ"),
               QStringLiteral("Сидоров С.С."), QStringLiteral("ПЧЗ"), QStringLiteral("Кузнецов К.К."),
               QStringLiteral("ПЧУ")};
    DefectList list;
    int place = (seed * 7) % 60;
    int left = 0;
    for (int i = 0; i < defects; ++i) {
        if (left == 0) {
            ++place;
            left = 1 + (seed + i * 7) % 4;
        }
        --left;
        DefectRecord r;
        r.Place = (place % 3 ? QStringLiteral("Стрелочный перевод № %1") : QStringLiteral("Путь 1, км %1 пк 3"))
                      .arg(place);
        r.Kind = std::uint8_t((seed * 13 + i * 7) % 122);
        if (KindHasDetail(r.Kind))
            r.Detail = QStringLiteral("отступление %1 мм").arg(i % 17);
        r.DueDate = 40973 + i % 30;
        r.ResponsibleIndex = std::uint8_t(i % 11 == 0 ? 5 : i % 5);
        if (ResponsibleHasName(r.ResponsibleIndex))
            r.ResponsibleName = QStringLiteral("Бригадир Орлов");
        r.DoneDate = i % 3 ? 0 : 40980 + i % 5;
        r.Station = station;
        r.Section = h.Texts[HeaderField::Section];
        list.push_back(std::move(r));
    }
    return EncodeAct(h, list);
}

double Ms(qint64 ns) { return double(ns) / 1e6; }

// The processor time of the process, all its threads: on a machine shared
// with other jobs it says more than the clock on the wall, and it shows
// what the scan's reading thread costs besides.
qint64 CpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The rule as first written: each head against every later record, each
// repetition taken out of the list once listed. Returns the records left.
std::size_t QuadraticSearch(DefectList list)
{
    for (std::size_t i = 0; i < list.size(); ++i) {
        const DefectRecord head = list[i];
        for (std::size_t j = i + 1; j < list.size();) {
            if (Repeats(head, list[j]))
                list.erase(list.begin() + std::ptrdiff_t(j));
            else
                ++j;
        }
    }
    return list.size();
}

MergedList FirstRecords(const MergedList &all, std::size_t n)
{
    MergedList out;
    for (std::size_t i = 0; i < std::min(n, all.size()); ++i)
        out.Append(all.At(i));
    return out;
}

// python-docx writing and saving a table of `rows` rows of these columns;
// nanoseconds, or -1 when python-docx is not there.
qint64 PythonDocx(int rows, int columns, const QString &path)
{
    const QString script = QStringLiteral(
        "import sys, time\n"
        "from docx import Document\n"
        "rows, cols, path = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]\n"
        "t = time.perf_counter_ns()\n"
        "d = Document()\n"
        "d.add_paragraph('Неисправности с истекшим сроком на 05 марта 2012 года.')\n"
        "table = d.add_table(rows=1, cols=cols)\n"
        "for c, cell in enumerate(table.rows[0].cells): cell.text = 'Заголовок %d' % c\n"
        "for r in range(rows):\n"
        "    cells = table.add_row().cells\n"
        "    for c in range(cols): cells[c].text = 'Стрелочный перевод № %d - текст замечания %d' % (r, c)\n"
        "d.save(path)\n"
        "print(time.perf_counter_ns() - t)\n");
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"), script, QString::number(rows), QString::number(columns), path});
    if (!p.waitForFinished(600000) || p.exitCode() != 0)
        return -1;
    return p.readAllStandardOutput().trimmed().toLongLong();
}

struct Timed {
    qint64 ns = 0;
    int rows = 0;
};

// Builds a report through `build` and saves it as the window's viewer would.
template <typename Build>
Timed Report(const QString &path, Build build)
{
    word::WordSession w;
    Timed out;
    w.SetShowHook([&](const word::Document &d, const QString &) {
        for (int t = 1; t <= d.TableCount(); ++t)
            out.rows += int(d.TableAt(t).Rows.size());
        if (const Result saved = word::SaveDocx(d, path); !saved)
            throw word::WordError(saved.message());
    });
    NoProgress progress;
    QElapsedTimer t;
    t.start();
    build(w, progress);
    out.ns = t.nsecsElapsed();
    return out;
}

// What one fresh process measures: the reference read, then its first scan
// of the folder. Printed as "raw scan raw-processor scan-processor" in ns.
int FirstScan(const QString &acts)
{
    QStringList paths = QDir(acts).entryList({QStringLiteral("*.cod")}, QDir::Files);
    for (QString &p : paths)
        p = QDir(acts).filePath(p);
    std::sort(paths.begin(), paths.end(), ActNameLess);
    qint64 bytes = 0;
    ReadRaw(paths, &bytes); // warm the page cache
    qint64 cpu = CpuNs();
    const qint64 raw = ReadRaw(paths, &bytes);
    const qint64 rawCpu = CpuNs() - cpu;
    QElapsedTimer t;
    cpu = CpuNs();
    t.start();
    const ScanResult scan = ScanActsFolder(acts);
    const qint64 first = t.nsecsElapsed();
    const qint64 firstCpu = CpuNs() - cpu;
    std::printf("%lld %lld %lld %lld\n", static_cast<long long>(raw), static_cast<long long>(first),
                static_cast<long long>(rawCpu), static_cast<long long>(firstCpu));
    return scan.Records.empty() ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == u"--first-scan")
        return FirstScan(args[2]);
    const int files = args.size() > 1 ? args[1].toInt() : 10000;
    const int defects = args.size() > 2 ? args[2].toInt() : 50;
    const auto reportRecords = std::size_t(args.size() > 3 ? args[3].toInt() : 50000);
    QTemporaryDir dir;
    if (!dir.isValid() || files <= 0 || defects <= 0) {
        std::fprintf(stderr, "usage: bench_analysis [files] [defects] [report-records]\n");
        return 2;
    }
    const QString acts = dir.filePath(QStringLiteral("Карвелон"));
    QDir().mkpath(acts);
    QStringList paths;
    for (int i = 0; i < files; ++i) {
        const QString path = QDir(acts).filePath(QStringLiteral("ПД-%1 %2.cod").arg(i % 12 + 1).arg(i));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(MakeAct(i, defects)) < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        paths << path;
    }
    std::sort(paths.begin(), paths.end(), ActNameLess);
    qint64 bytes = 0;
    ReadRaw(paths, &bytes); // warm the page cache
    const qint64 raw = ReadRaw(paths, &bytes);

    // The first scan of a run, each in a process of its own so that its
    // memory is new to the process; one run says little on a busy machine,
    // the median of several says more.
    std::vector<double> ratios, cpuRatios;
    std::printf("%d acts of %d defects, %.1f MB\n", files, defects, double(bytes) / 1e6);
    for (int run = 0; run < 7; ++run) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--first-scan"), acts});
        if (!child.waitForFinished(600000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
            std::fprintf(stderr, "the scanning process failed\n");
            return 1;
        }
        const QList<QByteArray> ns = child.readAllStandardOutput().trimmed().split(' ');
        if (ns.size() != 4)
            return 1;
        const double r = double(ns[1].toLongLong()) / double(ns[0].toLongLong());
        const double c = double(ns[3].toLongLong()) / double(ns[2].toLongLong());
        std::printf("  run %d: reading the bytes %6.1f ms, first scan %6.1f ms: ratio %.2fx (processor %.2fx)\n",
                    run + 1, Ms(ns[0].toLongLong()), Ms(ns[1].toLongLong()), r, c);
        ratios.push_back(r);
        cpuRatios.push_back(c);
    }
    std::sort(ratios.begin(), ratios.end());
    std::sort(cpuRatios.begin(), cpuRatios.end());
    std::printf("folder scan, first of the run:   median ratio %.2fx (processor %.2fx)  (target <= 1.5x)\n",
                ratios[ratios.size() / 2], cpuRatios[cpuRatios.size() / 2]);

    QElapsedTimer t;
    t.start();
    const ScanResult scan = ScanActsFolder(acts);
    const qint64 first = t.nsecsElapsed();
    const std::size_t n = scan.Records.size();
    std::size_t actBytes = scan.Acts.capacity() * sizeof(ScannedAct);
    for (const ScannedAct &a : scan.Acts)
        actBytes += std::size_t(a.File.capacity()) * 2 + 16;
    std::printf("%zu records, %zu not read\n", n, scan.Failures.size());
    std::printf("merged list: %.1f bytes per record (%zu distinct texts); with the act table %.1f  (target <= 100)\n",
                double(scan.Records.MemoryBytes()) / double(n), scan.Records.TextCount(),
                double(scan.Records.MemoryBytes() + actBytes) / double(n));
    {
        QElapsedTimer later;
        qint64 best = std::numeric_limits<qint64>::max();
        for (int round = 0; round < 3; ++round) {
            later.start();
            const ScanResult again = ScanActsFolder(acts);
            best = std::min(best, later.nsecsElapsed());
        }
        std::printf("folder scan, later runs (best):  %8.1f ms  ratio %.2fx\n", Ms(best), double(best) / double(raw));
    }

    if (args.size() > 4 && args[4] == u"scan")
        return 0;

    // The repetition search.
    t.start();
    const RepeatGroups groups = FindRepeats(scan.Records);
    const qint64 search = t.nsecsElapsed();
    std::printf("repetition search, %zu records:  %8.1f ms  (%zu groups, %zu records left; target < 1000 ms)\n", n,
                Ms(search), groups.Count(), groups.Remaining);
    const MergedList part = FirstRecords(scan.Records, 50000);
    const DefectList plain = part.ToDefectList();
    t.start();
    const RepeatGroups partGroups = FindRepeats(part);
    const qint64 onePass = t.nsecsElapsed();
    t.start();
    const std::size_t left = QuadraticSearch(plain);
    const qint64 quadratic = t.nsecsElapsed();
    std::printf("at %zu records: one pass %.2f ms, quadratic rule %.0f ms: %.0fx faster  (target >= 1000x)%s\n",
                part.size(), Ms(onePass), Ms(quadratic), double(quadratic) / double(onePass),
                left == partGroups.Remaining ? "" : "  RESULTS DIFFER");

    // The index behind the preview's repeat marks, from a tree scan.
    t.start();
    const RepeatIndex index(ScanActsTree(acts));
    const qint64 indexNs = t.nsecsElapsed();
    const DefectRecord probe = scan.Records.At(n / 2);
    t.start();
    int hits = 0;
    for (int i = 0; i < 1000; ++i)
        hits += index.Find(probe) ? 1 : 0;
    const qint64 lookups = t.nsecsElapsed();
    std::printf("repeat index over the tree: %.1f ms to build (%.2fx the folder scan), %.1f us a look-up (%d found)\n",
                Ms(indexNs), double(indexNs) / double(first), double(lookups) / 1000.0 / 1000.0, hits);

    // The reports over the first records, per 1,000 rows written and saved.
    const MergedList some = FirstRecords(scan.Records, reportRecords);
    const RepeatGroups someGroups = FindRepeats(some);
    const QDate today(2012, 4, 1);
    const QString out = dir.filePath(QStringLiteral("report.docx"));
    struct Row {
        const char *name;
        Timed timed;
        int columns;
    };
    const Row rows[] = {
        {"overdue", Report(out, [&](word::WordSession &w, Progress &p) {
             BuildDeadlineReport(w, p, today, some, DeadlineReportMode::Overdue);
         }), 5},
        {"done late", Report(out, [&](word::WordSession &w, Progress &p) {
             BuildDeadlineReport(w, p, today, some, DeadlineReportMode::DoneLate);
         }), 5},
        {"analysis", Report(out, [&](word::WordSession &w, Progress &p) { BuildAnalysisReport(w, p, today, some); }), 6},
        {"repeats", Report(out, [&](word::WordSession &w, Progress &p) {
             BuildRepeatReport(w, p, today, some, someGroups);
         }), 3},
    };
    // python-docx's cost per row grows with the table (about 60 s for 1,000
    // rows here): a small table keeps the run short and flatters the reference.
    const int pyRows = 200;
    const qint64 py5 = PythonDocx(pyRows, 5, dir.filePath(QStringLiteral("py.docx")));
    if (py5 < 0)
        std::printf("python-docx not found (apt-get install python3-docx): no reference for the reports\n");
    else
        std::printf("python-docx, %d rows of 5 columns: %.1f ms per 1,000 rows\n", pyRows, Ms(py5) * 1000 / pyRows);
    for (const Row &r : rows) {
        if (r.columns == 6) { // a row per responsible: the total says more
            std::printf("report %-10s over %zu records: %6d rows, %.1f ms in all\n", r.name, some.size(), r.timed.rows,
                        Ms(r.timed.ns));
            continue;
        }
        const double per = r.timed.rows ? Ms(r.timed.ns) * 1000 / r.timed.rows : 0;
        std::printf("report %-10s over %zu records: %6d rows, %.1f ms per 1,000 rows", r.name, some.size(),
                    r.timed.rows, per);
        if (py5 > 0)
            std::printf("  (python-docx takes %.0fx as long)", (Ms(py5) * 1000 / pyRows) / per);
        std::printf("\n");
    }
    return 0;
}
