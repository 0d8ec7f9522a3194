// The charts over a fixed acts folder on a fixed day: every number is read
// back from the chart Qt Charts draws (its bar sets and lines), against
// counts worked out by hand from the fixture below; the pictures made of
// them; the records a click on a bar lists.
#include "testenv.h"
#include "dates.h"

#include "analysis/scan.h"
#include "charts/chartdata.h"
#include "charts/chartdraw.h"
#include "model/actfile.h"
#include "texts/catalogue.h"

#include <QAbstractBarSeries>
#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QGraphicsScene>
#include <QLineSeries>
#include <QValueAxis>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <map>

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

using namespace kv;
using namespace kv::charts;
using kvtest::D;

namespace {

// One defect record of the fixture, filled in aggregate order (place, kind, due, done,
// responsible, name); fields left out keep kind 5, responsible 1, no name, and empty due and done
// dates, which WriteAct turns into day 0.
struct Rec {
    QString place;
    int kind = 5;
    const char *due = "";
    const char *done = "";
    int responsible = 1;
    QString name;
};

// Writes one act file with the given header texts, and gives every record the act's own station
// and section, so a filter by either selects whole acts; missing parent folders such as
// Отработанные are made first.
void WriteAct(const QString &path, const char *date, const char *station, const char *section,
              const std::vector<Rec> &records)
{
    ActHeader h;
    h.Texts[HeaderField::Date] = QString::fromUtf8(date);
    h.Texts[HeaderField::Section] = QString::fromUtf8(section);
    h.Texts[HeaderField::Station] = QString::fromUtf8(station);
    DefectList list;
    for (const Rec &r : records) {
        DefectRecord d;
        d.Place = r.place;
        d.Kind = std::uint8_t(r.kind);
        // A due date written as empty text becomes 0 rather than going through D, which is only
        // given dd.MM.yyyy texts.
        d.DueDate = *r.due ? D(r.due) : 0;
        d.DoneDate = *r.done ? D(r.done) : 0;
        d.Station = QString::fromUtf8(station);
        d.Section = QString::fromUtf8(section);
        d.ResponsibleIndex = std::uint8_t(r.responsible);
        d.ResponsibleName = r.name;
        list.push_back(d);
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    QVERIFY(WriteActFile(path, h, list).ok());
}

// Place names shared by several acts, so that the Places chart can find the same place again
// across acts.
const QString kSwitch1 = QStringLiteral("Стрелочный перевод № 1");
const QString kSwitch2 = QStringLiteral("Стрелочный перевод № 2");
const QString kTrack = QStringLiteral("Путь 2 км 5");

// What a chart shows: each bar set's value per category, each line's points.
struct Shown {
    // Keyed by bar set label and then by category text, so a case can compare whole columns
    // regardless of the order the sets were added.
    std::map<QString, std::map<QString, double>> Bars; // set → category → value
    std::map<QString, std::vector<QPointF>> Lines;
    QStringList Categories; // as the axis lists them
};

// Reads the category axis before the series, because a bar set only holds values by index; index k
// is named by the axis's k-th category, or by an empty string if the axis has fewer.
Shown Read(QChart &chart)
{
    Shown shown;
    for (QAbstractAxis *axis : chart.axes())
        if (auto *categories = qobject_cast<QBarCategoryAxis *>(axis))
            shown.Categories = categories->categories();
    for (QAbstractSeries *series : chart.series()) {
        if (auto *bars = qobject_cast<QAbstractBarSeries *>(series)) {
            for (QBarSet *set : bars->barSets())
                for (int k = 0; k < set->count(); ++k)
                    shown.Bars[set->label()][shown.Categories.value(k)] = set->at(k);
        } else if (auto *line = qobject_cast<QLineSeries *>(series)) {
            const QList<QPointF> points = line->points();
            // Line points are kept in series order, so the test can check both the X index and the
            // Y count per category.
            shown.Lines[line->name()].assign(points.begin(), points.end());
        }
    }
    return shown;
}

Shown Draw(const ChartData &data)
{
    // The chart is read while the unique_ptr still owns it; only the plain values in Shown outlive
    // it.
    const std::unique_ptr<QChart> chart = MakeChart(data);
    return Read(*chart);
}

QStringList Texts(std::initializer_list<const char *> texts)
{
    QStringList list;
    for (const char *t : texts)
        list << QString::fromUtf8(t);
    return list;
}

using Column = std::map<QString, double>;

} // namespace

class TestCharts : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Fixed so that overdue and open-at-end counts never depend on the day the test runs; every
    // expected number below is worked out against 15.03.2024.
    const Day today_ = D("15.03.2024");
    // Inside the temporary dir, which is removed with the test object, so each run starts from
    // only the four acts written below.
    QString acts() const { return dir_.path() + QStringLiteral("/acts"); }

private Q_SLOTS:
    void initTestCase()
    {
        // The division's acts: three in the folder, one worked out below it.
        WriteAct(acts() + QStringLiteral("/ПД-3 10.01.2024.cod"), "10.01.2024", "Лужки", "3",
                 {{kSwitch1, 5, "20.01.2024", "18.01.2024"},   // in time in January
                  {kSwitch2, 5, "20.01.2024", "05.02.2024"},   // late in February
                  {kTrack, 7, "31.01.2024", "", 2}});          // open, overdue from February
        WriteAct(acts() + QStringLiteral("/ПД-3 05.02.2024.cod"), "05.02.2024", "Лужки", "3",
                 {{kSwitch1, 5, "10.02.2024", "01.03.2024"},   // late in March; repeats January's
                  {kTrack, 7, "15.03.2024", "", 2}});          // open, due today: not overdue
        WriteAct(acts() + QStringLiteral("/ПД-4 01.03.2024.cod"), "01.03.2024", "Полевая", "4",
                 {{kSwitch1, 9, "05.03.2024", "", 5, QStringLiteral("Иванов")}, // overdue
                  {kSwitch1, 5, "10.03.2024", "04.03.2024"}}); // in time in March
        WriteAct(acts() + QStringLiteral("/Отработанные/ПД-3 20.12.2023.cod"), "20.12.2023", "Лужки", "3",
                 {{kTrack, 7, "25.12.2023", "22.12.2023", 2}});
    }

    // Each chart's numbers against the fixture's, with and without a filter.
    void numbers()
    {
        // The folder scan reads the three acts directly in the folder; the tree scan also reads
        // the December act under Отработанные.
        const ScanResult folder = ScanActsFolder(acts());
        const ScanResult tree = ScanActsTree(acts());
        // 3 + 2 + 2 records from the three top acts; the December record is not among them.
        QCOMPARE(folder.Records.size(), std::size_t(7));
        ChartFilter polevaya;
        polevaya.Station = QStringLiteral("Полевая");
        ChartFilter february;
        february.From = QDate(2024, 2, 1);
        february.To = QDate(2024, 2, 29);
        ChartFilter section3;
        section3.Section = QStringLiteral("3");
        ChartFilter nowhere;
        nowhere.Station = QStringLiteral("Нигде");

        const QString found = QStringLiteral("Выявлено"), inTime = QStringLiteral("Устранено в срок"),
                      late = QStringLiteral("Устранено не в срок"),
                      openAtEnd = QStringLiteral("Не устранено на конец месяца"),
                      open = QStringLiteral("Не устранено"), overdue = QStringLiteral("С истёкшим сроком"),
                      repeats = QStringLiteral("Повторений");
        const QString jan = QStringLiteral("01.2024"), feb = QStringLiteral("02.2024"), mar = QStringLiteral("03.2024");
        const QString pd3 = QStringLiteral("ПД-3"), pd4 = QStringLiteral("ПД-4"), pchu = QStringLiteral("ПЧУ"),
                      ivanov = QStringLiteral("Иванов");

        struct Case {
            const char *what;
            ChartKind kind;
            const ScanResult *scan;
            ChartFilter filter;
            QStringList categories; // in the order the chart ranks them
            std::map<QString, Column> bars;
            std::map<QString, std::vector<double>> lines; // Y per category
        };
        // Worked for "months": January's act finds 3 records. At 31.01, switch 2 (done 05.02) and
        // the track are open, so 2 are open, and 1 is overdue (switch 2, due 20.01). At February's
        // end, the open ones are the January track, the February switch (done 01.03) and the
        // February track, so 3 are open and 2 are overdue. At 15.03, the two tracks and Полевая's
        // switch are open, 3 in all, and 2 are overdue, since the February track is due today.
        const std::vector<Case> cases = {
            {"months", ChartKind::Months, &folder, {}, {jan, feb, mar},
             {{found, {{jan, 3}, {feb, 2}, {mar, 2}}},
              {inTime, {{jan, 1}, {feb, 0}, {mar, 1}}},
              {late, {{jan, 0}, {feb, 1}, {mar, 1}}},
              {openAtEnd, {{jan, 2}, {feb, 3}, {mar, 3}}}},
             {{overdue, {1, 2, 2}}}},
            {"months of one station", ChartKind::Months, &folder, polevaya, {mar},
             {{found, {{mar, 2}}}, {inTime, {{mar, 1}}}, {late, {{mar, 0}}}, {openAtEnd, {{mar, 1}}}},
             {{overdue, {1}}}},
            // Done in March, after the period: open at February's end.
            {"months of a period", ChartKind::Months, &folder, february, {feb},
             {{found, {{feb, 2}}}, {inTime, {{feb, 0}}}, {late, {{feb, 0}}}, {openAtEnd, {{feb, 2}}}},
             {{overdue, {1}}}},
            {"months of the tree", ChartKind::Months, &tree, section3,
             {QStringLiteral("12.2023"), jan, feb, mar},
             {{found, {{QStringLiteral("12.2023"), 1}, {jan, 3}, {feb, 2}, {mar, 0}}},
              {inTime, {{QStringLiteral("12.2023"), 1}, {jan, 1}, {feb, 0}, {mar, 0}}},
              {late, {{QStringLiteral("12.2023"), 0}, {jan, 0}, {feb, 1}, {mar, 1}}},
              {openAtEnd, {{QStringLiteral("12.2023"), 0}, {jan, 2}, {feb, 3}, {mar, 2}}}},
             {{overdue, {0, 1, 2, 1}}}},
            {"responsibles by overdue", ChartKind::Responsibles, &folder, {}, {pchu, ivanov, pd3, pd4},
             {{open, {{pchu, 2}, {ivanov, 1}, {pd3, 0}, {pd4, 0}}},
              {overdue, {{pchu, 1}, {ivanov, 1}, {pd3, 0}, {pd4, 0}}},
              {late, {{pchu, 0}, {ivanov, 0}, {pd3, 2}, {pd4, 0}}}},
             {}},
            {"responsibles of a period", ChartKind::Responsibles, &folder, february, {pchu, pd3},
             {{open, {{pchu, 1}, {pd3, 0}}}, {overdue, {{pchu, 0}, {pd3, 0}}}, {late, {{pchu, 0}, {pd3, 1}}}},
             {}},
            {"kinds", ChartKind::Kinds, &folder, {}, {Phrase(5), Phrase(7), Phrase(9)},
             {{found, {{Phrase(5), 4}, {Phrase(7), 2}, {Phrase(9), 1}}}}, {}},
            {"places", ChartKind::Places, &tree, {},
             {QStringLiteral("Лужки, ") + kTrack, QStringLiteral("Лужки, ") + kSwitch1},
             {{repeats, {{QStringLiteral("Лужки, ") + kTrack, 2}, {QStringLiteral("Лужки, ") + kSwitch1, 1}}}},
             {}},
            // One station's acts only: Полевая's switch repeats nothing of its own.
            {"places of a station", ChartKind::Places, &tree, polevaya, {}, {{repeats, {}}}, {}},
            {"nothing counted", ChartKind::Responsibles, &folder, nowhere, {}, {{open, {}}, {overdue, {}}, {late, {}}},
             {}},
        };
        for (const Case &c : cases) {
            // Each case is built from its own scan and filter, always against the same fixed day.
            const ChartData data = FolderChart(c.kind, *c.scan, today_, c.filter);
            const Shown shown = Draw(data);
            // Copied so a horizontal chart's order can be flipped without touching the Shown
            // values that are still keyed by the axis texts.
            QStringList ranked = shown.Categories;
            if (data.Horizontal) // listed from the top down
                std::reverse(ranked.begin(), ranked.end());
            // Long phrases are cut for the axis: compared by their start.
            QCOMPARE(ranked.size(), c.categories.size());
            for (qsizetype k = 0; k < ranked.size(); ++k)
                QVERIFY2(c.categories[k].startsWith(ranked[k].chopped(ranked[k].endsWith(QChar(0x2026)) ? 1 : 0)),
                         qPrintable(QStringLiteral("%1: %2 is %3").arg(QLatin1String(c.what)).arg(k).arg(ranked[k])));
            for (const auto &[set, values] : c.bars) {
                // A set may be missing from the chart only when the case expects it to have no
                // values, as in the empty "nothing counted" and "places of a station" cases.
                QVERIFY2(shown.Bars.count(set) || values.empty(), c.what);
                std::map<QString, double> expected;
                for (const auto &[category, value] : values) {
                    // Expected values are re-keyed by the label the chart shows at the same rank,
                    // since the shown label may be cut; a category the case does not list gives
                    // index -1, and so an empty key.
                    const qsizetype k = c.categories.indexOf(category);
                    expected[ranked.value(k)] = value;
                }
                const std::map<QString, double> got = shown.Bars.count(set) ? shown.Bars.at(set) : Column{};
                QVERIFY2(got == expected, qPrintable(QLatin1String(c.what) + u' ' + set));
            }
            for (const auto &[name, ys] : c.lines) {
                QVERIFY2(shown.Lines.count(name), c.what);
                const std::vector<QPointF> &points = shown.Lines.at(name);
                QCOMPARE(points.size(), ys.size());
                for (std::size_t k = 0; k < ys.size(); ++k) {
                    // Line X values are category indices 0, 1, 2..., so the k-th expected Y
                    // belongs to the k-th ranked category.
                    QCOMPARE(points[k].x(), double(k));
                    QVERIFY2(points[k].y() == ys[k], qPrintable(QStringLiteral("%1: month %2 has %3")
                                                                    .arg(QLatin1String(c.what))
                                                                    .arg(k)
                                                                    .arg(points[k].y())));
                }
            }
        }
    }

    // One act, day by day from its inspection to today (a defect is still open).
    void act()
    {
        // Passing a file name restricts the scan to that one act, so the records are the three
        // written for 10.01.2024 in that order.
        const ScanResult scan = ScanActsFolder(acts(), QStringLiteral("ПД-3 10.01.2024.cod"));
        const ChartData data = ActChart(scan.Records.ToDefectList(), D("10.01.2024"), today_, QStringLiteral("ПД-3"));
        const Shown shown = Draw(data);
        const std::vector<QPointF> &open = shown.Lines.at(QStringLiteral("Не устранено"));
        const std::vector<QPointF> &overdue = shown.Lines.at(QStringLiteral("С истёкшим сроком"));
        // 22 days left in January, 29 in leap-year February and 15 in March make 66 points, one
        // per day with both ends included.
        QCOMPARE(open.size(), std::size_t(66)); // 10.01 to 15.03
        struct Day {
            int x;
            double open, overdue;
        };
        // Traced days: x 8 is 18.01, when switch 1 is done; x 10 is 20.01, switch 2's due day, not
        // yet overdue; x 11 is the day after, overdue 1; x 26 is 05.02, when switch 2 is done, so
        // the track, overdue since 01.02, is the one left; x 65 is today.
        for (const Day d : {Day{0, 3, 0}, {8, 2, 0}, {10, 2, 0}, {11, 2, 1}, {26, 1, 1}, {65, 1, 1}}) {
            QCOMPARE(open[std::size_t(d.x)], QPointF(d.x, d.open));
            QCOMPARE(overdue[std::size_t(d.x)], QPointF(d.x, d.overdue));
        }
        // Every defect done: the chart ends on the day of the last.
        DefectList done = scan.Records.ToDefectList();
        // Index 2 is the track, the one record still open; once it is done on 01.02, the latest
        // done day is switch 2's 05.02, which is x 26.
        done[2].DoneDate = D("01.02.2024");
        const Shown ended = Draw(ActChart(done, D("10.01.2024"), today_));
        QCOMPARE(ended.Lines.at(QStringLiteral("Не устранено")).back(), QPointF(26, 0));
    }

    // A click on a bar lists the records it counts, also where a record
    // counts in many months (open at each month's end).
    void barRecords()
    {
        const ScanResult scan = ScanActsFolder(acts());
        // Records are identified by their due dates, which are enough to tell this fixture's
        // records apart.
        const auto dues = [&](const std::vector<std::uint32_t> &records) {
            QStringList texts;
            for (std::uint32_t r : records)
                texts << FormatDate(scan.Records[r].DueDate);
            return texts;
        };
        const ChartData months = MonthsChart(scan, today_);
        // Sets: found, in time, late, open; categories January to March.
        QCOMPARE(dues(RecordsOf(months, scan, today_, 3, 1)),
                 Texts({"10.02.2024", "15.03.2024", "31.01.2024"}));
        // Set 2 (late), March: only the February switch, done 01.03 against 10.02; Полевая's March
        // record was done in time.
        QCOMPARE(dues(RecordsOf(months, scan, today_, 2, 2)), Texts({"10.02.2024"}));
        QCOMPARE(dues(RecordsOf(months, scan, today_, 0, 0)), Texts({"20.01.2024", "20.01.2024", "31.01.2024"}));
        const ChartData people = ResponsiblesChart(scan, today_);
        // Set 1 (overdue) of the first-ranked category holds one record, the January track due
        // 31.01.
        QCOMPARE(dues(RecordsOf(people, scan, today_, 1, 0)), Texts({"31.01.2024"}));
        // A set index beyond the chart's sets gives an empty list rather than a failure.
        QVERIFY(RecordsOf(people, scan, today_, 7, 0).empty());
    }

    // The road's divisions: the most overdue at the top, then the most open, then by name.
    void divisions()
    {
        // Each division has an open count and an overdue count. ПЧ-1 (4 overdue) comes first. The
        // three with 1 overdue are ranked by open count, 7, 7, then 5, and the tie between ПЧ-2
        // and ПЧ-4 is settled by name.
        const ChartData data = DivisionsChart({{QStringLiteral("ПЧ-3"), 5, 1},
                                               {QStringLiteral("ПЧ-1"), 9, 4},
                                               {QStringLiteral("ПЧ-2"), 7, 1},
                                               {QStringLiteral("ПЧ-4"), 7, 1}},
                                              today_);
        QCOMPARE(data.Categories, (QStringList{QStringLiteral("ПЧ-1"), QStringLiteral("ПЧ-2"), QStringLiteral("ПЧ-4"),
                                               QStringLiteral("ПЧ-3")}));
        QCOMPARE(data.Bars[0].Values, (std::vector<double>{9, 7, 7, 5}));
        QCOMPARE(data.Bars[1].Values, (std::vector<double>{4, 1, 1, 1}));
        QCOMPARE(data.Subtitle, QStringLiteral("Открытые замечания папок актов на 15.03.2024"));
    }

    // The pictures: PNG, SVG and PDF, as the file of each format begins.
    void pictures()
    {
        const ScanResult scan = ScanActsFolder(acts());
        const ChartData data = ResponsiblesChart(scan, today_);
        // Scale 1 makes the image exactly the requested 400 by 300 pixels.
        const QByteArray png = RenderChart(data, PictureFormat::Png, QSizeF(400, 300), PaperLook(), 1);
        QVERIFY(png.startsWith("\x89PNG"));
        const QImage image = QImage::fromData(png, "PNG");
        QCOMPARE(image.size(), QSize(400, 300));
        // Something is drawn besides the background: the bars' colours.
        QVERIFY(image.pixelColor(0, 0) == QColor(Qt::white));
        bool coloured = false;
        for (int y = 0; y < image.height() && !coloured; ++y)
            for (int x = 0; x < image.width() && !coloured; ++x)
                coloured = image.pixelColor(x, y) == PaperLook().Roles[std::size_t(SeriesRole::Open)];
        QVERIFY(coloured);
        // The counts' axis: whole numbers, up to the tallest bar, eight steps
        // at most; with numbers after the bars, room for the tallest's.
        struct Axis {
            double top, end, step, endWithNumbers;
        };
        // Each entry is the tallest bar, then the axis end, the tick step, and the end when
        // numbers follow the bars. For example, 1390 ends at 1400 with steps of 200, but needs
        // 1600 to leave room for its number; 2 ends at 2 but at 3 with numbers.
        for (const Axis a : {Axis{0, 1, 1, 1}, Axis{2, 2, 1, 3}, Axis{9, 10, 2, 10}, Axis{41, 50, 10, 50},
                             Axis{1234, 1400, 200, 1400}, Axis{1390, 1400, 200, 1600}}) {
            for (const bool numbers : {false, true}) {
                ChartData counts = data;
                // Here Horizontal stands for the case with numbers after the bars, which is when
                // the axis needs the extra room.
                counts.Horizontal = numbers;
                // One set is kept, with every category at zero except the first, so the tallest
                // bar is exactly the entry's top.
                counts.Bars.resize(1);
                counts.Bars[0].Values.assign(std::size_t(counts.Categories.size()), 0);
                counts.Bars[0].Values.front() = a.top;
                const std::unique_ptr<QChart> chart = MakeChart(counts);
                const QValueAxis *axis = nullptr;
                for (QAbstractAxis *any : chart->axes())
                    axis = axis ? axis : qobject_cast<QValueAxis *>(any);
                QVERIFY(axis);
                QCOMPARE(axis->max(), numbers ? a.endWithNumbers : a.end);
                QCOMPARE(axis->tickInterval(), a.step);
                QCOMPARE(axis->tickAnchor(), 0.0);
            }
        }
        // Numbers on the bars only where each bar has room for its own.
        for (const auto &[height, numbers] : {std::pair{200.0, false}, std::pair{2000.0, true}}) {
            QGraphicsScene scene;
            // The scene takes ownership of the released chart and deletes it with itself at the
            // end of each pass; the geometry must be set for the chart to lay out its bars.
            QChart *chart = MakeChart(data).release();
            scene.addItem(chart);
            chart->setGeometry(QRectF(0, 0, 600, height));
            // front() is taken to be the bar series of the responsibles chart; QVERIFY stops the
            // test before a null dereference if it is not.
            const auto *bars = qobject_cast<QAbstractBarSeries *>(chart->series().front());
            QVERIFY(bars);
            QCOMPARE(bars->isLabelsVisible(), numbers);
        }
        const QByteArray svg = RenderChart(data, PictureFormat::Svg);
        QVERIFY(svg.contains("<svg"));
        // Its fonts named so that a browser finds a sans-serif face.
        const QRegularExpression font(QStringLiteral("font-family=\"([^\"]*)\""));
        int fonts = 0;
        for (const QRegularExpressionMatch &m : font.globalMatch(QString::fromUtf8(svg))) {
            QVERIFY2(m.captured(1).endsWith(QStringLiteral(", sans-serif")), qPrintable(m.captured(1)));
            ++fonts;
        }
        QVERIFY(fonts > 0);
        QVERIFY(RenderChart(data, PictureFormat::Pdf).startsWith("%PDF"));
        // The format is chosen by extension regardless of letter case; an extension with no format
        // gives nullopt.
        QCOMPARE(PictureFormatOf(QStringLiteral("a.SVG")), PictureFormat::Svg);
        QCOMPARE(PictureFormatOf(QStringLiteral("a.jpg")), std::nullopt);
        const std::vector<word::Picture> report = AnalysisReportPictures(scan, today_);
        QCOMPARE(report.size(), std::size_t(2));
        // The report's first picture is 468 wide, the width checked here; the second's description
        // opens with the responsibles chart's title.
        QCOMPARE(report[0].Width, 468.0);
        QVERIFY(report[1].Description.startsWith(ChartTitle(ChartKind::Responsibles)));
    }
};

KV_TEST_MAIN(TestCharts, QApplication)
#include "tst_charts.moc"
