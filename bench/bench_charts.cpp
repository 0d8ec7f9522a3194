// The charts over 10^6 records, each as a ratio to the folder scan it needs,
// measured in the same run:
//
//   QT_QPA_PLATFORM=offscreen bench_charts [files=20000] [defects=50]
//
// A chart is ready when its numbers are counted (FolderChart) and Qt Charts
// holds them (MakeChart): printed is the scan and the chart against the scan
// alone (target: at most 1.5x), and the chart rendered as a PNG besides.
#include "benchsupport.h"
#include "analysis/scan.h"
#include "charts/chartdata.h"
#include "charts/chartdraw.h"
#include "model/actfile.h"

#include <QApplication>
#include <QChart>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kv;
using namespace kv::charts;

namespace {

// Acts of two years: due dates around the inspection, most done, some late,
// listed responsibles mostly, named ones among them, places that come back.
QByteArray MakeAct(int seed, int defects, Day inspection)
{
    ActHeader h;
    h.Texts[HeaderField::Date] = FormatDate(inspection);
    h.Texts[HeaderField::Section] = QString::number(seed % 12 + 1);
    h.Texts[HeaderField::Station] = QStringLiteral("Станция %1").arg(seed % 150);
    DefectList list;
    for (int i = 0; i < defects; ++i) {
        DefectRecord r;
        r.Place = QStringLiteral("Стрелочный перевод № %1").arg((seed + i) % 60);
        r.Kind = std::uint8_t((seed * 13 + i * 7) % 122);
        if (KindHasDetail(r.Kind))
            r.Detail = QStringLiteral("отступление %1 мм").arg(i % 17);
        r.DueDate = inspection + 3 + (seed + i) % 20;
        r.ResponsibleIndex = std::uint8_t(i % 11 == 0 ? 5 : i % 5);
        if (ResponsibleHasName(r.ResponsibleIndex))
            r.ResponsibleName = QStringLiteral("Бригадир %1").arg(seed % 20);
        r.DoneDate = i % 4 == 0 ? 0 : r.DueDate - 5 + (seed * 3 + i) % 12;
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
    const int files = args.size() > 1 ? args[1].toInt() : 20000;
    const int defects = args.size() > 2 ? args[2].toInt() : 50;
    const Day today = *ParseDate(QStringLiteral("14.03.2012"));

    QTemporaryDir dir;
    for (int i = 0; i < files; ++i) {
        const Day inspection = today - 730 + (i * 37) % 725;
        QFile f(dir.filePath(QStringLiteral("ПД-%1 %2.cod").arg(i).arg(FormatDate(inspection))));
        if (!f.open(QIODevice::WriteOnly) || f.write(MakeAct(i, defects, inspection)) < 0)
            return 1;
    }
    (void)ScanActsFolder(dir.path()); // the page cache warm

    std::vector<double> scanMs;
    ScanResult scan;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer t;
        t.start();
        scan = ScanActsFolder(dir.path());
        scanMs.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    const double scanned = Median(scanMs);
    std::printf("acts %d x %d defects: %zu records\n", files, defects, scan.Records.size());
    std::printf("folder scan                %8.1f ms\n", scanned);
    for (ChartKind kind : kFolderCharts) {
        std::vector<double> readyMs, pngMs;
        for (int run = 0; run < 3; ++run) {
            QElapsedTimer t;
            t.start();
            const ChartData data = FolderChart(kind, scan, today);
            const std::unique_ptr<QChart> chart = MakeChart(data);
            readyMs.push_back(double(t.nsecsElapsed()) / 1e6);
            t.restart();
            const QByteArray png = RenderChart(data, PictureFormat::Png);
            pngMs.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        const double ready = Median(readyMs);
        std::printf("%-13s ready %8.1f ms  scan and chart %.2fx the scan (target: at most 1.50x); "
                    "as a PNG %.1f ms more\n",
                    qPrintable(ChartWord(kind)), ready, (scanned + ready) / scanned, Median(pngMs));
    }
    return 0;
}
