// The act's document on paper, as LibreOffice lays it out: the heading of
// the defect table repeats on every page, no defect row is cut between two
// pages, and the signatures stay together on one page. A 45-defect act of
// long sentences, rendered to PDF by the real LibreOffice and read back with
// poppler. The program's own pages (paper/paper.h), which the preview shows
// and the printer gets, hold the same text on each page as LibreOffice's,
// for acts and for the reports.
#include "docxreader.h"
#include "files.h"
#include "model/actfile.h"
#include "model/clock.h"
#include "analysis/repeats.h"
#include "analysis/reports.h"
#include "analysis/scan.h"
#include "paper/paper.h"
#include "testenv.h"
#include "texts/catalogue.h"
#include "word/actdocument.h"
#include "word/docx.h"
#include "word/office.h"
#include "word/session.h"

#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

using namespace kv;

namespace {

QString Run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(120000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The words of a page, in no order: the PDF's reading order of table cells is
// poppler's guess, and what is compared is which page holds what.
QStringList Words(const QString &text)
{
    static const QRegularExpression gaps(QStringLiteral("[^\\w]+"), QRegularExpression::UseUnicodePropertiesOption);
    QStringList words = text.split(gaps, Qt::SkipEmptyParts);
    words.sort();
    return words;
}

// The letters and digits of a page, in no order: poppler now and then joins
// the last word of one cell to the first of the next ("ШСтр").
QString Letters(const QStringList &words)
{
    QString all = words.join(QString());
    std::sort(all.begin(), all.end());
    return all;
}

// What one list has that the other lacks, for the failure's message.
QString Difference(const QStringList &mine, const QStringList &theirs)
{
    QStringList onlyMine = mine, onlyTheirs = theirs;
    for (const QString &w : theirs)
        onlyMine.removeOne(w);
    for (const QString &w : mine)
        onlyTheirs.removeOne(w);
    return QStringLiteral("only ours: %1; only LibreOffice's: %2").arg(onlyMine.join(u' '), onlyTheirs.join(u' '));
}

int PageCount(const QString &pdf)
{
    static const QRegularExpression pages(QStringLiteral(R"(Pages:\s+(\d+))"));
    return pages.match(Run(QStringLiteral("pdfinfo"), {pdf})).captured(1).toInt();
}

QString PageText(const QString &pdf, int page)
{
    const QString n = QString::number(page);
    return Run(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), QStringLiteral("-f"), n,
                                             QStringLiteral("-l"), n, pdf, QStringLiteral("-")})
        .simplified();
}

ActHeader Header()
{
    ActHeader h;
    h.Texts[HeaderField::Date] = QStringLiteral("05.03.2012");
    h.Texts[HeaderField::Section] = QStringLiteral("3");
    h.Texts[HeaderField::Station] = QStringLiteral("Лида");
    h.Texts[HeaderField::Master] = QStringLiteral("Мастеров");
    h.Texts[HeaderField::ChairName] = QStringLiteral("Председателев");
    h.Texts[HeaderField::ChairTitle] = QStringLiteral("ПЧ");
    h.Texts[HeaderField::Member1Name] = QStringLiteral("Первочленов");
    h.Texts[HeaderField::Member1Title] = QStringLiteral("ПЧЗ");
    h.Texts[HeaderField::Member2Name] = QStringLiteral("Второчленов");
    h.Texts[HeaderField::Member2Title] = QStringLiteral("ПЧУ");
    return h;
}

// Long details make rows of several lines, the kind a page break cuts.
DefectList LongDefects(int count)
{
    DefectList defects;
    for (int i = 0; i < count; ++i) {
        DefectRecord r;
        r.Place = QStringLiteral("Стр.%1").arg(i + 1);
        r.Kind = 0; // the detail is the whole sentence
        r.Detail = QStringLiteral("отступление по ширине колеи и уровню, износ крестовины и остряка, "
                                  "неплотное прилегание остряка к рамному рельсу %1.")
                       .arg(i + 1);
        r.DueDate = 40973 + 3;
        r.ResponsibleIndex = 1;
        r.Station = QStringLiteral("Лида");
        r.Section = QStringLiteral("3");
        defects.push_back(r);
    }
    return defects;
}

// An act as the field makes them: phrases of the catalogue of every length,
// some with details, the station changing now and then, some done.
DefectList MixedDefects(int count)
{
    const QString stations[] = {QStringLiteral("Лида"), QStringLiteral("Гавья - Лида"), QStringLiteral("Гавья"),
                                QStringLiteral("Бастуны")};
    DefectList defects;
    for (int i = 0; i < count; ++i) {
        DefectRecord r;
        r.Place = i % 3 == 0 ? QStringLiteral("Путь %1").arg(i % 7 + 1) : QStringLiteral("Стр. № %1").arg(i + 1);
        r.Kind = std::uint8_t(1 + (i * 37) % 121);
        if (i % 4 == 0)
            r.Detail = QStringLiteral("на протяжении %1 м").arg(i * 3 + 5);
        r.DueDate = 40973 + 1 + i % 20;
        r.ResponsibleIndex = std::uint8_t(i % 5);
        r.Station = stations[(i / 25) % 4];
        r.Section = QStringLiteral("3");
        if (i % 6 == 0)
            r.DoneDate = r.DueDate - 1;
        defects.push_back(r);
    }
    return defects;
}

} // namespace

class TestPaper : public QObject {
    Q_OBJECT
private slots:
    void tablesBreakAcrossPagesAsOnPaper()
    {
        Phrases();
        const DefectList defects = LongDefects(45);
        QTemporaryDir dir;
        const QString doc = dir.filePath(QStringLiteral("акт.doc"));
        word::WordSession w;
        NoProgress progress;
        QVERIFY(word::WriteActDocument(w, Header(), defects, doc, false, progress));

        // In the file: the heading row repeats, rows are whole, the signatures kept together.
        const kvtest::SavedDocx saved(kvtest::ReadAll(doc));
        QCOMPARE(saved.error, QString());
        QCOMPARE(saved.blockKinds().count(QStringLiteral("tbl")), 3);
        const auto rows = saved.block(QStringLiteral("w:tbl"), 2)->children(QStringLiteral("w:tr"));
        QVERIFY(!rows.front()->all(QStringLiteral("w:tblHeader")).empty());
        QVERIFY(rows.back()->all(QStringLiteral("w:tblHeader")).empty());
        for (const kvtest::XNode *row : rows)
            QVERIFY(!row->all(QStringLiteral("w:cantSplit")).empty());
        const auto signatures = saved.block(QStringLiteral("w:tbl"), 3)->children(QStringLiteral("w:tr"));
        for (std::size_t i = 0; i + 1 < signatures.size(); ++i)
            QVERIFY(!signatures[i]->all(QStringLiteral("w:keepNext")).empty());

        // On paper.
        const QString pdf = dir.filePath(QStringLiteral("акт.pdf"));
        QVERIFY(word::Office().ConvertToPdf(doc, pdf));
        const int pages = PageCount(pdf);
        QVERIFY2(pages >= 2, qPrintable(QString::number(pages)));
        QStringList text;
        for (int p = 1; p <= pages; ++p)
            text << PageText(pdf, p);
        for (int p = 0; p < pages; ++p) {
            if (text[p].contains(u"Стр."))
                QVERIFY2(text[p].contains(u"Выявленные недостатки"), qPrintable(QStringLiteral("page %1").arg(p + 1)));
        }
        // Each defect's number of its detail, which ends its row's sentence, is on
        // the page its place begins: no row runs onto the next page.
        for (int i = 1; i <= 45; ++i) {
            const QString place = QStringLiteral("Стр.%1 ").arg(i);
            const QString end = QStringLiteral("рельсу %1.").arg(i);
            int placePage = -1, endPage = -1;
            for (int p = 0; p < pages; ++p) {
                if (placePage < 0 && text[p].contains(place))
                    placePage = p;
                if (endPage < 0 && text[p].contains(end))
                    endPage = p;
            }
            QVERIFY2(placePage >= 0 && placePage == endPage, qPrintable(QStringLiteral("defect %1: pages %2 and %3")
                                                                           .arg(i).arg(placePage + 1).arg(endPage + 1)));
        }
        // The signatures: all four names on the last page.
        for (const char *name : {"Председателев", "Первочленов", "Второчленов", "Мастеров"})
            QVERIFY2(text.last().contains(QString::fromUtf8(name)), name);
    }

    // Lines of a cell broken where LibreOffice breaks them (seen in its PDF
    // of the act): a text that just does not fit without kerning, and a
    // slash between letters that holds its word together.
    void linesBreakAsLibreOfficeBreaksThem_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("width");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<QString>("lines");
        QTest::newRow("a hair too wide") << QStringLiteral("Стр. № 21 - Устранить накат в корне левого остряка.")
                                         << 270.0 << false
                                         << QStringLiteral("Стр. № 21 - Устранить накат в корне левого\nостряка.");
        QTest::newRow("slash") << QStringLiteral("№ п/п") << 28.0 << true << QStringLiteral("№\nп/п");
    }

    void linesBreakAsLibreOfficeBreaksThem()
    {
        QFETCH(QString, text);
        QFETCH(double, width);
        QFETCH(bool, bold);
        QFETCH(QString, lines);
        word::Document d;
        d.AddTable(1, 1);
        d.ClearPadding(1);
        d.SetColumnWidth(1, 1, width);
        d.SetCell(1, 1, 1, 12, word::AlignLeft, bold, text);
        QCOMPARE(paper::Paper(d).PageText(0), lines);
    }

    void ourPagesHoldWhatLibreOfficesHold_data()
    {
        QTest::addColumn<DefectList>("defects");
        QTest::addColumn<QString>("station"); // the header's station
        QTest::newRow("3 defects, one page") << MixedDefects(3) << QStringLiteral("Лида");
        QTest::newRow("45 long defects") << LongDefects(45) << QStringLiteral("Лида");
        QTest::newRow("150 defects of several stations") << MixedDefects(150) << QStringLiteral("Гавья");
    }

    void ourPagesHoldWhatLibreOfficesHold()
    {
        QFETCH(DefectList, defects);
        QFETCH(QString, station);
        Phrases();
        ActHeader header = Header();
        header.Texts[HeaderField::Station] = station;
        QTemporaryDir dir;
        const QString doc = dir.filePath(QStringLiteral("акт.doc"));
        word::WordSession w;
        NoProgress progress;
        QVERIFY(word::WriteActDocument(w, header, defects, doc, false, progress));
        const paper::Paper paper(*w.ActiveDocument());
        QCOMPARE(paper.PageSize(), QSizeF(595.3, 841.9));
        ComparePages(paper, doc, dir.filePath(QStringLiteral("акт.pdf")));
    }

    // The reports over a folder of acts: the rows of the overdue ones may
    // break across pages (nothing keeps them whole); the repetitions make a
    // table per place.
    void reportPagesHoldWhatLibreOfficesHold_data()
    {
        QTest::addColumn<QString>("report");
        QTest::addColumn<int>("pages"); // at least: the breaks are what is compared
        QTest::newRow("overdue") << QStringLiteral("overdue") << 3;
        QTest::newRow("repetitions") << QStringLiteral("repetitions") << 3;
        QTest::newRow("analysis") << QStringLiteral("analysis") << 1;
    }

    void reportPagesHoldWhatLibreOfficesHold()
    {
        QFETCH(QString, report);
        QFETCH(int, pages);
        Phrases();
        QTemporaryDir dir;
        const QString acts = dir.filePath(QStringLiteral("акты"));
        QVERIFY(QDir().mkpath(acts));
        for (int a = 0; a < 4; ++a) {
            ActHeader h = Header();
            h.Texts[HeaderField::Date] = QStringLiteral("0%1.03.2012").arg(a + 1);
            DefectList d = MixedDefects(60);
            for (DefectRecord &r : d) {
                r.DoneDate = 0;
                r.DueDate = 40973 - 10;
            }
            QVERIFY(WriteActFile(acts + QStringLiteral("/ПД-3 0%1.03.2012.cod").arg(a + 1), h, d));
        }
        const ScanResult scan = ScanActsFolder(acts);
        word::WordSession w;
        w.SetShowHook([](const word::Document &, const QString &) {}); // the report ends shown
        NoProgress progress;
        const QDate today(2012, 4, 1);
        if (report == u"overdue")
            QVERIFY(BuildDeadlineReport(w, progress, today, scan.Records, DeadlineReportMode::Overdue));
        else if (report == u"analysis")
            QVERIFY(BuildAnalysisReport(w, progress, today, scan.Records));
        else
            BuildRepeatReport(w, progress, today, scan.Records, FindRepeats(scan.Records));
        const paper::Paper paper(*w.ActiveDocument());
        QVERIFY2(paper.PageCount() >= pages, qPrintable(QString::number(paper.PageCount())));
        const QString doc = dir.filePath(QStringLiteral("отчёт.doc"));
        QVERIFY(word::SaveDocx(*w.ActiveDocument(), doc, {}));
        ComparePages(paper, doc, dir.filePath(QStringLiteral("отчёт.pdf")));
    }

private:
    static void ComparePages(const paper::Paper &paper, const QString &doc, const QString &pdf)
    {
        QVERIFY(word::Office().ConvertToPdf(doc, pdf));
        const int pages = PageCount(pdf);
        QStringList ours;
        for (int p = 0; p < paper.PageCount(); ++p)
            ours << paper.PageText(p);
        QVERIFY2(paper.PageCount() == pages, qPrintable(QStringLiteral("%1 pages, LibreOffice's %2; ours:\n%3")
                                                             .arg(paper.PageCount()).arg(pages)
                                                             .arg(ours.join(QStringLiteral("\n----\n")))));
        for (int p = 0; p < pages; ++p) {
            const QStringList mine = Words(ours[p]);
            const QStringList theirs = Words(PageText(pdf, p + 1));
            QVERIFY2(Letters(mine) == Letters(theirs),
                     qPrintable(QStringLiteral("page %1: %2").arg(p + 1).arg(Difference(mine, theirs))));
        }
    }
};

KV_TEST_MAIN(TestPaper, QGuiApplication)
#include "tst_paper.moc"
