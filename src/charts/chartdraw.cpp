#include "chartdraw.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QBuffer>
#include <QChart>
#include <QFileInfo>
#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGraphicsScene>
#include <QHorizontalBarSeries>
#include <QHorizontalStackedBarSeries>
#include <QImage>
#include <QLegend>
#include <QLineSeries>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSet>
#include <QStackedBarSeries>
#include <QSvgGenerator>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace kv::charts {

namespace {

const QColor &RoleColor(const ChartLook &look, SeriesRole role) { return look.Roles[std::size_t(role)]; }

QAbstractBarSeries *NewBarSeries(const ChartData &data)
{
    if (data.Horizontal)
        return data.Stacked ? static_cast<QAbstractBarSeries *>(new QHorizontalStackedBarSeries)
                            : new QHorizontalBarSeries;
    return data.Stacked ? static_cast<QAbstractBarSeries *>(new QStackedBarSeries) : new QBarSeries;
}

void StyleAxis(QAbstractAxis *axis, const ChartLook &look)
{
    axis->setLabelsColor(look.Text);
    axis->setTitleBrush(look.Text);
    axis->setGridLineColor(look.Grid);
    axis->setLinePenColor(look.Text);
}

// Counts are whole: the ticks stand on whole numbers, a step of 1, 2 or 5
// times a power of ten, eight steps at most (nice numbers alone put ticks at
// halves, which "%d" shows as "0 0 1 1 2").
double CountStep(double top)
{
    for (double power = 1;; power *= 10)
        for (const double mantissa : {1.0, 2.0, 5.0})
            if (top <= 8 * mantissa * power)
                return mantissa * power;
}

// `numbers`: the bars' numbers stand after them, so the tallest keeps at
// least half a step of room for its own.
QValueAxis *CountAxis(const ChartLook &look, double top, bool numbers = false)
{
    auto *axis = new QValueAxis;
    const double step = CountStep(top);
    double end = std::max(1.0, std::ceil(top / step)) * step;
    if (numbers && end - top < step / 2)
        end += step;
    axis->setRange(0, end);
    axis->setTickType(QValueAxis::TicksDynamic);
    axis->setTickAnchor(0);
    axis->setTickInterval(step);
    axis->setLabelFormat(QStringLiteral("%d"));
    StyleAxis(axis, look);
    return axis;
}

// The tallest a category's bars (stacked: their sum) or a line reaches.
double Top(const ChartData &data)
{
    double top = 0;
    for (std::size_t k = 0; k < std::size_t(data.Categories.size()); ++k) {
        double sum = 0;
        for (const BarSet &set : data.Bars) {
            const double v = k < set.Values.size() ? set.Values[k] : 0;
            sum = data.Stacked ? sum + v : std::max(sum, v);
        }
        top = std::max(top, sum);
    }
    for (const Line &line : data.Lines)
        for (const LinePoint &p : line.Points)
            top = std::max(top, p.Y);
    return top;
}

// The chart's lines over the two axes; `points` marks each value, as over bars.
void AddLines(QChart *chart, const ChartData &data, const ChartLook &look, QAbstractAxis *x, QAbstractAxis *y, bool points)
{
    for (const Line &line : data.Lines) {
        auto *series = new QLineSeries;
        series->setName(line.Name);
        for (const LinePoint &p : line.Points)
            series->append(p.X, p.Y);
        series->setPen(QPen(RoleColor(look, line.Role), 3));
        series->setPointsVisible(points);
        chart->addSeries(series);
        series->attachAxis(x);
        series->attachAxis(y);
    }
}

// QSvgGenerator names a font as Qt knows it: "Sans Serif" is fontconfig's
// name for the default, which no browser knows (it falls back to a serif
// face). Each family is named as the one the text was measured with, then
// any sans-serif face.
QByteArray WithFallbackFonts(QByteArray svg)
{
    static const QRegularExpression family(QStringLiteral("font-family=\"([^\"']*)\""));
    QSet<QString> seen;
    for (const QRegularExpressionMatch &m : family.globalMatch(QString::fromUtf8(svg)))
        seen.insert(m.captured(1));
    for (const QString &name : std::as_const(seen)) {
        const QString used = QFontInfo(QFont(name)).family();
        svg.replace(QStringLiteral("font-family=\"%1\"").arg(name).toUtf8(),
                    QStringLiteral("font-family=\"'%1', sans-serif\"").arg(used.isEmpty() ? name : used).toUtf8());
    }
    return svg;
}

} // namespace

ChartLook PaperLook()
{
    ChartLook look;
    // Each stands out from white by at least 3:1, as graphics must.
    look.Roles = {QColor(0x2F, 0x5F, 0xB3), QColor(0x2E, 0x8B, 0x3E), QColor(0xA8, 0x60, 0x00),
                  QColor(0x75, 0x75, 0x75), QColor(0xC6, 0x28, 0x28)};
    return look;
}

ChartLook LookOf(const QPalette &palette)
{
    ChartLook look = PaperLook();
    look.Background = palette.color(QPalette::Base);
    look.Text = palette.color(QPalette::Text);
    look.Grid = palette.color(QPalette::Mid);
    // On a dark base the paper's colours are too deep to tell apart.
    if (look.Background.lightness() < 128)
        look.Roles = {QColor(0x6F, 0xA8, 0xFF), QColor(0x5F, 0xD2, 0x7A), QColor(0xFF, 0xB3, 0x47),
                      QColor(0xC8, 0xC8, 0xC8), QColor(0xFF, 0x6B, 0x6B)};
    return look;
}

std::unique_ptr<QChart> MakeChart(const ChartData &data, const ChartLook &look)
{
    auto chart = std::make_unique<QChart>();
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setBackgroundBrush(look.Background);
    chart->setBackgroundRoundness(0);
    chart->setTitleBrush(look.Text);
    QString subtitle = data.Subtitle.toHtmlEscaped();
    if (data.empty())
        subtitle += QStringLiteral(" — нет недостатков для графика");
    chart->setTitle(QStringLiteral("<b>%1</b><br>%2").arg(data.Title.toHtmlEscaped(), subtitle));
    chart->legend()->setLabelColor(look.Text);
    chart->legend()->setAlignment(Qt::AlignBottom);
    const double top = Top(data);

    if (data.DaysAcross) {
        auto *days = new QValueAxis;
        double last = 1;
        for (const Line &line : data.Lines)
            if (!line.Points.empty())
                last = std::max(last, line.Points.back().X);
        days->setRange(0, last);
        days->setLabelFormat(QStringLiteral("%d"));
        days->setTitleText(QStringLiteral("Дней от осмотра"));
        StyleAxis(days, look);
        QValueAxis *counts = CountAxis(look, top);
        counts->setTitleText(QStringLiteral("Недостатков"));
        chart->addAxis(days, Qt::AlignBottom);
        chart->addAxis(counts, Qt::AlignLeft);
        AddLines(chart.get(), data, look, days, counts, false);
        return chart;
    }

    // A horizontal chart lists from the bottom up: reversed, its first
    // category stands at the top, where the eye starts.
    const auto count = std::size_t(data.Categories.size());
    std::vector<std::size_t> order(count);
    for (std::size_t k = 0; k < count; ++k)
        order[k] = data.Horizontal ? count - 1 - k : k;
    auto *categories = new QBarCategoryAxis;
    for (std::size_t k : order)
        categories->append(data.Categories[qsizetype(k)]);
    StyleAxis(categories, look);
    categories->setGridLineVisible(false);
    // Numbers on bars side by side: a reader looking for one person's count
    // should not have to follow the grid.
    const bool numbers = !data.Stacked && data.Horizontal;
    QValueAxis *counts = CountAxis(look, top, numbers);
    chart->addAxis(categories, data.Horizontal ? Qt::AlignLeft : Qt::AlignBottom);
    chart->addAxis(counts, data.Horizontal ? Qt::AlignBottom : Qt::AlignLeft);

    QAbstractBarSeries *bars = NewBarSeries(data);
    for (std::size_t s = 0; s < data.Bars.size(); ++s) {
        const BarSet &set = data.Bars[s];
        auto *barSet = new QBarSet(set.Name);
        for (std::size_t k : order)
            barSet->append(set.Values[k]);
        barSet->setColor(RoleColor(look, set.Role));
        barSet->setBorderColor(look.Background);
        barSet->setLabelColor(look.Text);
        barSet->setProperty("set", qulonglong(s));
        bars->append(barSet);
    }
    // The numbers only while each bar is thick enough to keep its number
    // apart from its neighbour's: numbers drawn over each other read as none.
    if (numbers) {
        bars->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
        QObject::connect(chart.get(), &QChart::plotAreaChanged, bars, [bars, count](const QRectF &plot) {
            const QList<QBarSet *> sets = bars->barSets();
            if (sets.isEmpty() || count == 0)
                return;
            const double thickness = plot.height() / double(count) * bars->barWidth() / double(sets.size());
            bars->setLabelsVisible(thickness >= QFontMetricsF(sets.front()->labelFont()).ascent());
        });
    }
    chart->addSeries(bars);
    bars->attachAxis(categories);
    bars->attachAxis(counts);
    AddLines(chart.get(), data, look, categories, counts, true);
    return chart;
}

std::optional<PictureFormat> PictureFormatOf(const QString &fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == u"png")
        return PictureFormat::Png;
    if (suffix == u"svg")
        return PictureFormat::Svg;
    if (suffix == u"pdf")
        return PictureFormat::Pdf;
    return std::nullopt;
}

QByteArray RenderChart(const ChartData &data, PictureFormat format, QSizeF size, const ChartLook &look, double scale)
{
    QGraphicsScene scene;
    QChart *chart = MakeChart(data, look).release();
    scene.addItem(chart); // the scene owns it now
    chart->setGeometry(QRectF(QPointF(0, 0), size));
    const QRectF source(QPointF(0, 0), size);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    switch (format) {
    case PictureFormat::Png: {
        QImage image((size * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(look.Background);
        const int dotsPerMeter = int(std::lround(96 * scale / 0.0254));
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::TextAntialiasing);
            scene.render(&painter, QRectF(QPointF(0, 0), QSizeF(image.size())), source);
        }
        image.save(&buffer, "PNG");
        break;
    }
    case PictureFormat::Svg: {
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(size.toSize());
        svg.setViewBox(source);
        svg.setTitle(data.Title);
        svg.setDescription(data.Subtitle);
        {
            QPainter painter(&svg);
            scene.render(&painter, source, source);
        }
        buffer.close();
        bytes = WithFallbackFonts(bytes);
        break;
    }
    case PictureFormat::Pdf: {
        QPdfWriter pdf(&buffer);
        pdf.setPageSize(QPageSize(size, QPageSize::Point));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        pdf.setTitle(data.Title);
        pdf.setCreator(QStringLiteral("Карвелон"));
        QPainter painter(&pdf);
        scene.render(&painter, QRectF(0, 0, pdf.width(), pdf.height()), source);
        break;
    }
    }
    return bytes;
}

QSizeF PictureSize(const ChartData &data)
{
    return data.Horizontal ? QSizeF(900, std::max(360.0, 140.0 + 34.0 * double(data.Categories.size())))
                           : QSizeF(900, 480);
}

word::Picture ChartPicture(const ChartData &data, double width, double height)
{
    word::Picture picture;
    picture.Png = RenderChart(data, PictureFormat::Png, QSizeF(width, height), PaperLook(), 2);
    picture.Width = width;
    picture.Height = height;
    picture.Description = data.Title + QStringLiteral(". ") + data.Subtitle;
    return picture;
}

std::vector<word::Picture> AnalysisReportPictures(const ScanResult &scan, Day today)
{
    // The report's table is 468 points wide; the responsibles' chart grows
    // with their number, as its names need their lines.
    const ChartData responsibles = ResponsiblesChart(scan, today);
    const double tall = std::clamp(120.0 + 24.0 * double(responsibles.Categories.size()), 260.0, 640.0);
    return {ChartPicture(MonthsChart(scan, today), 468, 280), ChartPicture(responsibles, 468, tall)};
}

} // namespace kv::charts
