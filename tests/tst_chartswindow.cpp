// karvelon-test: gui
// «Графики» over a fixed acts folder on a fixed day: readable in a dark and a
// high-contrast look (checked on the picture of its chart as the window
// draws it), reachable by keyboard, a bar's defects listed, the chart
// saved as a picture through the one writer.
#include "app/chartswindow.h"
#include "app/looks.h"
#include "charts/chartdraw.h"
#include "dates.h"
#include "files.h"
#include "model/actfile.h"
#include "testenv.h"
#include "texts/rowtexts.h"

#include <QAbstractBarSeries>
#include <QApplication>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <QtTest>

using namespace kv;
using kvtest::D;

namespace {

void WriteAct(const QString &name, const char *date, const char *station,
              const std::vector<std::tuple<int, const char *, const char *, int>> &records)
{
    ActHeader h;
    h.Texts[HeaderField::Date] = QString::fromUtf8(date);
    h.Texts[HeaderField::Section] = QStringLiteral("3");
    h.Texts[HeaderField::Station] = QString::fromUtf8(station);
    DefectList list;
    for (const auto &[kind, due, done, responsible] : records) {
        DefectRecord d;
        d.Place = QStringLiteral("Стрелочный перевод № 1");
        d.Kind = std::uint8_t(kind);
        d.DueDate = D(due);
        d.DoneDate = *done ? D(done) : 0;
        d.Station = QString::fromUtf8(station);
        d.Section = QStringLiteral("3");
        d.ResponsibleIndex = std::uint8_t(responsible);
        list.push_back(d);
    }
    QDir().mkpath(kvtest::ActsDir());
    QVERIFY(WriteActFile(kvtest::ActsDir() + u'/' + name, h, list).ok());
}

int LookNamed(const QString &name)
{
    for (int i = 0; i < LookCount; ++i)
        if (LookName(i) == name)
            return i;
    qFatal("no look %s", qPrintable(name));
}

} // namespace

class TestChartsWindow : public QObject {
    Q_OBJECT

    const FixedClock clock_{QDate(2024, 3, 15)};

private Q_SLOTS:
    void initTestCase()
    {
        WriteAct(QStringLiteral("ПД-3 10.01.2024.cod"), "10.01.2024", "Лужки",
                 {{5, "20.01.2024", "18.01.2024", 1}, {5, "20.01.2024", "05.02.2024", 1}, {7, "31.01.2024", "", 2}});
        WriteAct(QStringLiteral("ПД-3 05.02.2024.cod"), "05.02.2024", "Лужки",
                 {{5, "10.02.2024", "01.03.2024", 1}, {7, "15.03.2024", "", 2}, {9, "01.03.2024", "", 4}});
        WriteAct(QStringLiteral("ПД-3 01.03.2024.cod"), "01.03.2024", "Полевая",
                 {{9, "05.03.2024", "", 3}, {5, "10.03.2024", "04.03.2024", 1}});
    }

    void cleanupTestCase() { ApplyLook(DefaultLook); }

    // The chart on screen in a dark look and in both high-contrast ones: its
    // background is the look's, every bar colour stands out from it by 3:1
    // (WCAG's ratio for graphics) and shows on the picture, the texts by 4.5:1.
    void readableInEveryLook_data()
    {
        QTest::addColumn<QString>("look");
        QTest::addColumn<int>("chart");
        QTest::newRow("dark, per month") << QStringLiteral("Тёмный (Fusion)") << int(charts::ChartKind::Months);
        QTest::newRow("dark, responsibles") << QStringLiteral("Тёмный (Fusion)")
                                            << int(charts::ChartKind::Responsibles);
        QTest::newRow("high contrast, per month")
            << QStringLiteral("Высокий контраст (Fusion)") << int(charts::ChartKind::Months);
        QTest::newRow("high contrast, light, responsibles")
            << QStringLiteral("Высокий контраст, светлый (Windows)") << int(charts::ChartKind::Responsibles);
    }

    void readableInEveryLook()
    {
        QFETCH(QString, look);
        QFETCH(int, chart);
        QVERIFY(ApplyLook(LookNamed(look)));
        ChartsWindow w(clock_, std::make_shared<ActsFolderCache>(), {}, nullptr);
        w.open();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.setKind(charts::ChartKind(chart));
        auto *view = w.findChild<QChartView *>(QStringLiteral("GrafikiChart"));
        QVERIFY(view && view->chart());
        const QImage shot = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QColor base = w.palette().color(QPalette::Base);
        QCOMPARE(QColor(shot.pixel(2, 2)), base);
        const charts::ChartLook colours = charts::LookOf(w.palette());
        QHash<QRgb, int> seen;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                ++seen[shot.pixel(x, y)];
        for (const charts::BarSet &set : w.chart().Bars) {
            const QColor colour = colours.Roles[std::size_t(set.Role)];
            QVERIFY2(ColourContrast(colour, base) >= 3,
                     qPrintable(QStringLiteral("%1 on %2: %3").arg(colour.name(), base.name())
                                    .arg(ColourContrast(colour, base))));
            const bool drawn = std::any_of(set.Values.begin(), set.Values.end(), [](double v) { return v > 0; });
            QVERIFY2(!drawn || seen.value(colour.rgb()) > 20, qPrintable(set.Name + QStringLiteral(" not drawn")));
        }
        // The texts: title, axes and legend in the look's text colour.
        const QColor text = w.palette().color(QPalette::Text);
        QVERIFY(ColourContrast(text, base) >= 4.5);
        QVERIFY2(seen.value(text.rgb()) > 50, qPrintable(text.name()));
        for (QAbstractAxis *axis : view->chart()->axes())
            QCOMPARE(axis->labelsColor(), text);
    }

    // Every control is reached with Tab, from the chart's choice to the list.
    void keyboard()
    {
        ApplyLook(DefaultLook);
        ChartsWindow w(clock_, std::make_shared<ActsFolderCache>(), {}, nullptr);
        w.open();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QSet<QString> reached;
        for (int i = 0; i < 20; ++i) {
            if (QWidget *f = QApplication::focusWidget())
                reached << f->objectName();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        for (const char *name : {"GrafikiVid", "GrafikiPeriod", "GrafikiStanciya", "GrafikiUchastok",
                                 "GrafikiSohranit", "GrafikiTablica", "GrafikiNedostatki"})
            QVERIFY2(reached.contains(QLatin1String(name)), name);
        // Enter on a cell of the table lists its bar's defects: March's found ones.
        w.setKind(charts::ChartKind::Months);
        auto *table = w.findChild<QTableWidget *>(QStringLiteral("GrafikiTablica"));
        auto *list = w.findChild<QTreeWidget *>(QStringLiteral("GrafikiNedostatki"));
        QCOMPARE(table->verticalHeaderItem(2)->text(), QStringLiteral("03.2024"));
        table->setFocus();
        table->setCurrentCell(2, 0);
        QTest::keyClick(table, Qt::Key_Return);
        QCOMPARE(list->topLevelItemCount(), 2);
        // The station chosen: the period's filter redraws from the same scan.
        auto *station = w.findChild<QComboBox *>(QStringLiteral("GrafikiStanciya"));
        station->setCurrentIndex(station->findText(QStringLiteral("Лужки")));
        QCOMPARE(w.chart().Categories, QStringList({QStringLiteral("01.2024"), QStringLiteral("02.2024"),
                                                    QStringLiteral("03.2024")}));
        QCOMPARE(w.chart().Bars[0].Values, std::vector<double>({3, 3, 0}));
    }

    // A click on a bar lists its defects: the responsible with most overdue.
    void clickOnBar()
    {
        ChartsWindow w(clock_, std::make_shared<ActsFolderCache>(), {}, nullptr);
        w.open();
        w.setKind(charts::ChartKind::Responsibles);
        auto *view = w.findChild<QChartView *>(QStringLiteral("GrafikiChart"));
        QAbstractBarSeries *bars = nullptr;
        for (QAbstractSeries *s : view->chart()->series())
            if (auto *b = qobject_cast<QAbstractBarSeries *>(s))
                bars = b;
        QVERIFY(bars);
        // The bar at the top of a horizontal chart is its last on the axis.
        QBarSet *overdue = bars->barSets().at(1);
        Q_EMIT bars->clicked(int(w.chart().Categories.size() - 1), overdue);
        auto *list = w.findChild<QTreeWidget *>(QStringLiteral("GrafikiNedostatki"));
        QCOMPARE(w.chart().Categories.front(), QStringLiteral("ПЧУ"));
        QCOMPARE(list->topLevelItemCount(), 1);
        QCOMPARE(list->topLevelItem(0)->text(RowResponsible), QStringLiteral("ПЧУ"));
        QCOMPARE(list->topLevelItem(0)->text(RowDue), QStringLiteral("31.01.2024"));
    }

    // «Сохранить картинку» writes what the file's name says, through the writer.
    void savePicture()
    {
        ChartsWindow w(clock_, std::make_shared<ActsFolderCache>(), {}, nullptr);
        w.open();
        const QString folder = QDir::homePath() + QStringLiteral("/картинки");
        QDir().mkpath(folder);
        QVERIFY(w.saveTo(folder + QStringLiteral("/график.svg")).ok());
        QVERIFY(kvtest::ReadAll(folder + QStringLiteral("/график.svg")).contains("<svg"));
        QVERIFY(w.saveTo(folder + QStringLiteral("/график.PNG")).ok());
        QVERIFY(kvtest::ReadAll(folder + QStringLiteral("/график.PNG")).startsWith("\x89PNG"));
        QVERIFY(w.saveTo(folder + QStringLiteral("/график.pdf")).ok());
        const Result refused = w.saveTo(folder + QStringLiteral("/график.jpg"));
        QVERIFY(!refused.ok());
        QVERIFY(refused.message().startsWith(QStringLiteral("Картинка не сохранена")));
        QVERIFY(!QFile::exists(folder + QStringLiteral("/график.jpg")));
        // Nothing else is left in the folder: no half-written temporary file.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 3);
    }
};

KV_TEST_MAIN(TestChartsWindow, QApplication)
#include "tst_chartswindow.moc"
