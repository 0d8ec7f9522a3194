// A chart's data drawn with Qt Charts: the chart the window shows, and the
// same chart rendered offscreen as a picture (PNG, SVG, PDF) for files, the
// documents and the tool. Needs a QApplication (offscreen will do) but no window.
#pragma once

#include "charts/chartdata.h"
#include "word/document.h"

#include <QByteArray>
#include <QColor>
#include <QPalette>
#include <QSizeF>
#include <QString>

#include <array>
#include <memory>
#include <optional>
#include <vector>

QT_BEGIN_NAMESPACE
class QChart;
QT_END_NAMESPACE

namespace kv::charts {

// The chart's colours: its background, its texts and grid, and one colour per
// series role (SeriesRole's order).
struct ChartLook {
    QColor Background = Qt::white;
    QColor Text = Qt::black;
    QColor Grid = QColor(0xC8, 0xC8, 0xC8);
    std::array<QColor, 5> Roles{};
};

// For paper and files: black on white.
ChartLook PaperLook();
// Over a window's palette: its base and text, and series colours that stand
// out against that base (lighter ones on a dark base).
ChartLook LookOf(const QPalette &palette);

// The chart as Qt Charts draws it. Bar sets are added in the data's order
// (a horizontal chart lists its first category at the top); lines follow.
// Each bar set carries its index in the data as the property "set".
std::unique_ptr<QChart> MakeChart(const ChartData &data, const ChartLook &look = PaperLook());

enum class PictureFormat { Png, Svg, Pdf };
// By the file name's suffix (any case); none for any other.
std::optional<PictureFormat> PictureFormatOf(const QString &fileName);

// The chart rendered offscreen, `size` in points (96 pixels to the inch for
// PNG, at `scale` times that), as the file's bytes.
QByteArray RenderChart(const ChartData &data, PictureFormat format, QSizeF size = QSizeF(720, 420),
                       const ChartLook &look = PaperLook(), double scale = 2);

// A picture file's size for the chart: wide; a horizontal chart as tall as
// its categories need.
QSizeF PictureSize(const ChartData &data);

// The chart as a document's picture, `width` by `height` points.
word::Picture ChartPicture(const ChartData &data, double width = 468, double height = 280);

// The analysis report's pictures: the per-month and the per-responsible
// charts of the scan, as wide as the report's table (a ReportPictures).
std::vector<word::Picture> AnalysisReportPictures(const ScanResult &scan, Day today);

} // namespace kv::charts
