// «Сроки» over a dispatcher's folder, as a ratio to the folder scan it is
// built from, measured in the same run:
//
//   QT_QPA_PLATFORM=offscreen bench_deadlines [files=10000] [defects=50]
//
// The window reads the folder (ScanActsFolder), builds the overview
// (BuildDueOverview) and shows it in its tree, every responsible expanded;
// the rows' texts are made only as they are painted. Printed: the overview
// and the whole window's rebuild against the scan, and the rebuild in
// milliseconds (target: ready within 500 ms for 10,000 acts of 50 defects).
// Then a completion while the window is open: one act rewritten (as the
// dispatcher's save writes it) and the window refreshed, which reads only
// what changed; printed against the scan as well.
#include "benchsupport.h"
#include "app/deadlineswindow.h"
#include "analysis/deadlines.h"
#include "analysis/scan.h"
#include "model/actfile.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kv;

namespace {

// Acts of a division: open defects due around "today", some done, listed
// responsibles mostly, a few named ones.
QByteArray MakeAct(int seed, int defects, Day today)
{
    ActHeader h;
    h.Texts[HeaderField::Date] = QStringLiteral("05.03.2012");
    h.Texts[HeaderField::Section] = QString::number(seed % 12 + 1);
    h.Texts[HeaderField::Station] = QStringLiteral("Станция %1").arg(seed % 150);
    DefectList list;
    for (int i = 0; i < defects; ++i) {
        DefectRecord r;
        r.Place = QStringLiteral("Стрелочный перевод № %1").arg((seed + i) % 60);
        r.Kind = std::uint8_t((seed * 13 + i * 7) % 122);
        if (KindHasDetail(r.Kind))
            r.Detail = QStringLiteral("отступление %1 мм").arg(i % 17);
        r.DueDate = today - 20 + (seed * 7 + i * 3) % 40;
        r.ResponsibleIndex = std::uint8_t(i % 11 == 0 ? 5 : i % 5);
        if (ResponsibleHasName(r.ResponsibleIndex))
            r.ResponsibleName = QStringLiteral("Бригадир %1").arg(seed % 20);
        r.DoneDate = i % 3 ? 0 : r.DueDate - 1;
        r.Station = h.Texts[HeaderField::Station];
        r.Section = h.Texts[HeaderField::Section];
        list.push_back(std::move(r));
    }
    return EncodeAct(h, list);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int files = args.size() > 1 ? args[1].toInt() : 10000;
    const int defects = args.size() > 2 ? args[2].toInt() : 50;
    const Day today = *ParseDate(QStringLiteral("14.03.2012"));

    QTemporaryDir dir;
    for (int i = 0; i < files; ++i) {
        const QString name = QStringLiteral("ПД-%1 05.03.2012.cod").arg(i);
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::WriteOnly) || f.write(MakeAct(i, defects, today)) < 0)
            return 1;
    }
    (void)ScanActsFolder(dir.path()); // the page cache warm, as for the window's later scans

    std::vector<double> scanMs, overviewMs, wholeMs;
    std::size_t rows = 0;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer t;
        t.start();
        const ScanResult scan = ScanActsFolder(dir.path());
        const qint64 scanned = t.nsecsElapsed();
        const DueOverview overview = BuildDueOverview(scan, today, DefaultDueWorkingDays);
        const qint64 whole = t.nsecsElapsed();
        scanMs.push_back(double(scanned) / 1e6);
        overviewMs.push_back(double(whole - scanned) / 1e6);
        wholeMs.push_back(double(whole) / 1e6);
        rows = 0;
        for (const DueGroup &g : overview.Groups)
            rows += g.Entries.size();
    }
    // The window as the dispatcher opens it: every act read.
    const SystemClock clock;
    std::vector<double> windowMs;
    for (int run = 0; run < 5; ++run) {
        DeadlinesWindow opened(clock, std::make_shared<ActsFolderCache>(), nullptr);
        opened.show();
        QElapsedTimer t;
        t.start();
        opened.rebuild(dir.path(), today);
        QCoreApplication::processEvents(); // painted once
        windowMs.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    DeadlinesWindow window(clock, std::make_shared<ActsFolderCache>(), nullptr);
    window.show();
    window.rebuild(dir.path(), today);
    // A completion while it is open: one act saved again, the window refreshed;
    // and the cached scan alone, as the window makes it.
    ActsFolderCache cache;
    (void)cache.Scan(dir.path());
    std::vector<double> completionMs, cachedMs;
    for (int run = 0; run < 5; ++run) {
        const QString name = dir.filePath(QStringLiteral("ПД-%1 05.03.2012.cod").arg(run * 7));
        QByteArray bytes = MakeAct(run * 7 + 1, defects, today);
        const QString temporary = name + QStringLiteral(".new");
        QFile f(temporary);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) < 0)
            return 1;
        f.close();
        QFile::remove(name);
        QFile::rename(temporary, name); // a new file in its place, as every save makes
        QElapsedTimer t;
        t.start();
        window.rebuild(dir.path(), today);
        QCoreApplication::processEvents();
        completionMs.push_back(double(t.nsecsElapsed()) / 1e6);
        t.start();
        const ScanResult again = cache.Scan(dir.path());
        cachedMs.push_back(double(t.nsecsElapsed()) / 1e6);
        if (again.Acts.size() != std::size_t(files) || cache.FilesRead() != 1)
            return 1;
    }
    const double scan = Median(scanMs), overview = Median(overviewMs), whole = Median(wholeMs),
                 shown = Median(windowMs), completion = Median(completionMs), cached = Median(cachedMs);
    std::printf("acts %d x %d defects, %zu rows due\n", files, defects, rows);
    std::printf("folder scan              %8.1f ms\n", scan);
    std::printf("overview                 %8.1f ms  %.2fx the scan\n", overview, overview / scan);
    std::printf("scan and overview        %8.1f ms  %.2fx the scan\n", whole, whole / scan);
    std::printf("the window rebuilt       %8.1f ms  %.2fx the scan (target: within 500 ms)\n", shown, shown / scan);
    std::printf("after one completion     %8.1f ms  %.2fx the scan (the window: one act read again)\n", completion,
                completion / scan);
    std::printf("  of which the acts      %8.1f ms  %.2fx the scan (listed, one act read, the rest kept)\n", cached,
                cached / scan);
    std::fflush(stdout);
    return 0;
}
