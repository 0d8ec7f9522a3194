// The act's document on paper, as LibreOffice lays it out: the heading of
// the defect table repeats on every page, no defect row is cut between two
// pages, and the signatures stay together on one page. A 45-defect act of
// long sentences, rendered to PDF by the real LibreOffice and read back with
// poppler.
#include "docxreader.h"
#include "files.h"
#include "model/actfile.h"
#include "model/clock.h"
#include "testenv.h"
#include "texts/catalogue.h"
#include "word/actdocument.h"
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

} // namespace

class TestPaper : public QObject {
    Q_OBJECT
private slots:
    void tablesBreakAcrossPagesAsOnPaper()
    {
        Phrases();
        DefectList defects;
        for (int i = 0; i < 45; ++i) {
            DefectRecord r;
            r.Place = QStringLiteral("Стр.%1").arg(i + 1);
            r.Kind = 0; // the detail is the whole sentence
            // Long details make rows of several lines, the kind a page break cuts.
            r.Detail = QStringLiteral("отступление по ширине колеи и уровню, износ крестовины и остряка, "
                                      "неплотное прилегание остряка к рамному рельсу %1.")
                           .arg(i + 1);
            r.DueDate = 40973 + 3;
            r.ResponsibleIndex = 1;
            r.Station = QStringLiteral("Лида");
            r.Section = QStringLiteral("3");
            defects.push_back(r);
        }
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
};

KV_TEST_MAIN(TestPaper, QCoreApplication)
#include "tst_paper.moc"
