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
#include "charts/chartdraw.h"
#include "paper/paper.h"
#include "testenv.h"
#include "texts/catalogue.h"
#include "word/actdocument.h"
#include "word/docx.h"
#include "word/office.h"
#include "word/session.h"

#include <QApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QtTest>

using namespace kv;
using namespace Qt::Literals::StringLiterals;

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

// A word of LibreOffice's PDF and the box poppler gives it, in points from
// the page's top-left corner.
struct PdfWord {
    QString Text;
    QRectF Box;
};

// Every page's words, read in one go.
std::vector<std::vector<PdfWord>> PdfWords(const QString &pdf)
{
    const QString xhtml = Run(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"),
                                                           QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    std::vector<std::vector<PdfWord>> pages;
    QXmlStreamReader x(xhtml);
    while (!x.atEnd()) {
        if (x.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (x.name() == u"page") {
            pages.emplace_back();
        } else if (x.name() == u"word" && !pages.empty()) {
            const QXmlStreamAttributes a = x.attributes();
            const auto at = [&](const char *name) { return a.value(QLatin1StringView(name)).toDouble(); };
            const QRectF box(QPointF(at("xMin"), at("yMin")), QPointF(at("xMax"), at("yMax")));
            pages.back().push_back({x.readElementText(), box});
        }
    }
    return pages;
}

// Every page's pictures, in points from the page's top-left corner, as
// poppler finds them in LibreOffice's PDF.
std::vector<std::vector<QRectF>> PdfPictures(const QString &pdf)
{
    QTemporaryDir dir;
    const QString xml = Run(QStringLiteral("pdftohtml"), {QStringLiteral("-xml"), QStringLiteral("-zoom"),
                                                          QStringLiteral("1"), QStringLiteral("-stdout"), pdf,
                                                          dir.filePath(QStringLiteral("p"))});
    std::vector<std::vector<QRectF>> pages;
    QXmlStreamReader x(xml);
    while (!x.atEnd()) {
        if (x.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (x.name() == u"page") {
            pages.emplace_back();
        } else if (x.name() == u"image" && !pages.empty()) {
            const QXmlStreamAttributes a = x.attributes();
            const auto at = [&](const char *name) { return a.value(QLatin1StringView(name)).toDouble(); };
            pages.back().push_back(QRectF(at("left"), at("top"), at("width"), at("height")));
        }
    }
    return pages;
}

// Where our lines and LibreOffice's differ on one page: each of LibreOffice's
// words goes to the line of ours whose box holds its middle across and whose
// middle is nearest its own; a line broken elsewhere then holds other words.
QStringList LineDifferences(const std::vector<paper::Paper::PlacedText> &ours, const std::vector<PdfWord> &theirs)
{
    std::vector<std::vector<const PdfWord *>> taken(ours.size());
    QStringList strays;
    for (const PdfWord &w : theirs) {
        const QPointF middle = w.Box.center();
        std::size_t best = ours.size();
        double distance = 0;
        for (std::size_t i = 0; i < ours.size(); ++i) {
            const QRectF &f = ours[i].Frame;
            if (ours[i].Text.isEmpty() || middle.x() < f.left() - 1 || middle.x() > f.right() + 1)
                continue;
            const double d = std::abs(middle.y() - f.center().y());
            if (d < f.height() / 2 && (best == ours.size() || d < distance)) {
                best = i;
                distance = d;
            }
        }
        if (best < ours.size())
            taken[best].push_back(&w);
        else
            strays << w.Text;
    }
    QStringList differences;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        std::sort(taken[i].begin(), taken[i].end(),
                  [](const PdfWord *a, const PdfWord *b) { return a->Box.left() < b->Box.left(); });
        QStringList words;
        for (const PdfWord *w : taken[i])
            words << w->Text;
        const QString mine = ours[i].Text.simplified(), theirsText = words.join(u' ');
        if (mine != theirsText)
            differences << QStringLiteral("ours «%1», LibreOffice's «%2»").arg(mine, theirsText);
    }
    if (!strays.isEmpty())
        differences << QStringLiteral("LibreOffice's words outside our lines: %1").arg(strays.join(u' '));
    return differences;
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

// An act as a commission enters one, place after place: switches and tracks
// with their kilometres and pickets, crossings, the catalogue's phrases with
// their gauge and level readings, the extra defects a division types and
// remembers, named responsibles, several stations and stretches.
DefectList FieldDefects(int count)
{
    const QString stations[] = {QStringLiteral("Лида"), QStringLiteral("Гавья - Лида"), QStringLiteral("Гавья"),
                                QStringLiteral("Бастуны - Гавья"), QStringLiteral("Бастуны")};
    const QString extras[] = {
        QStringLiteral("Уложить плиту(ы) наружного настила по типовому."),
        QStringLiteral("Заменить контррельс(ы)."),
        QStringLiteral("Заменить 3 подкладки."),
        QStringLiteral("Устранить куст из 5 шпал."),
        QStringLiteral("Установить знак \"Свисток\" 200 м"),
        QStringLiteral("Очистить кюветы от мусора и растительности на протяжении 150 м."),
        QStringLiteral("Восстановить маркировку стрелочного перевода, окрасить стрелочный указатель."),
        QStringLiteral("Закрепить изолирующие стыки, заменить негодные прокладки и втулки в стыке."),
        QStringLiteral("Срезать кустарник в полосе отвода с левой стороны пути."),
        QStringLiteral("Выправить путь в плане на 4-5 пк с постановкой рихтовочных меток."),
        QStringLiteral("Заменить дефектный рельс (код 21.1-2) на 3 пути, 125 км ПК-4."),
        QStringLiteral("Устранить выплески на протяжении 25 м, заменить загрязнённый балласт."),
        QStringLiteral("Добить костыли на 4-5 пк, заменить негодные подкладки (12 шт.)."),
        QStringLiteral("Устранить отступление по ширине колеи 1512/1524 мм в корне остряка."),
        QStringLiteral("Привести в порядок водоотвод у Стр.14-16, очистить лотки и трубы."),
        QStringLiteral("Заменить негодные брусья № 7, 9, 12 в переводной кривой; довести до нормы."),
    };
    const QString gauges[] = {QStringLiteral("1524."), QStringLiteral("1512."), QStringLiteral("11."),
                              QStringLiteral("1540."), QStringLiteral("1536.")};
    const QString levels[] = {QStringLiteral("6 мм."), QStringLiteral("12 мм."), QStringLiteral("4 мм.")};
    const QString names[] = {QStringLiteral("Бригадир Сидоренко"), QStringLiteral("ШЧ-5"),
                             QStringLiteral("Мастер Ковалевский А.Н.")};
    DefectList defects;
    quint32 seed = 2012;
    const auto next = [&seed](quint32 n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    QString place;
    bool sw = true;
    for (int i = 0; i < count; ++i) {
        if (i == 0 || next(3) == 0) { // the next place
            const quint32 km = 120 + next(15), pk = 1 + next(10);
            switch (next(6)) {
            case 0: place = QStringLiteral("Стр.%1").arg(1 + next(60)); break;
            case 1: place = QStringLiteral("Стр. № %1").arg(1 + next(60)); break;
            case 2: place = QStringLiteral("Стр.%1 (%2 км %3 пк)").arg(1 + next(60)).arg(km).arg(pk); break;
            case 3:
                place = QStringLiteral("%1 путь (%2 км %3-%4 пк)").arg(1 + next(4)).arg(km).arg(pk).arg(pk + 1);
                break;
            case 4: place = QStringLiteral("%1 км %2 пк").arg(km).arg(pk); break;
            default: place = QStringLiteral("Переезд %1 км %2 пк").arg(km).arg(pk); break;
            }
            sw = place.startsWith(u"Стр");
        }
        DefectRecord r;
        r.Place = place;
        const quint32 pick = next(10);
        if (pick < 3) {
            r.Kind = 0;
            r.Detail = extras[next(16)];
        } else if (pick == 3) {
            r.Kind = std::uint8_t(sw ? 82 + next(5) : 92);
            r.Detail = gauges[next(5)];
        } else if (pick == 4) {
            r.Kind = std::uint8_t(sw ? 87 + next(5) : 93);
            r.Detail = levels[next(3)];
        } else {
            r.Kind = std::uint8_t(sw ? 1 + next(81) : 94 + next(28));
        }
        r.DueDate = 40973 + next(30);
        r.ResponsibleIndex = std::uint8_t(next(7));
        if (ResponsibleHasName(r.ResponsibleIndex))
            r.ResponsibleName = names[next(3)];
        r.Station = stations[(i / 40) % 5];
        r.Section = QStringLiteral("3");
        if (next(5) == 0)
            r.DoneDate = r.DueDate - Day(next(3));
        defects.push_back(r);
    }
    return defects;
}

// Short rows, two of them where the text layout broke lines elsewhere than
// LibreOffice: the fifth would just fit its cell but not the cell less half
// its border (269.875 points), so LibreOffice gives it a second line, the
// rows after it move down and the first page ends a row earlier; the tenth
// is a gauge reading whose first line ends after «Ш-», «11.» alone on the
// next.
DefectList RowsThatJustDoNotFit(int count)
{
    const std::uint8_t kinds[] = {7, 10, 17, 22, 27, 94, 119};
    DefectList defects;
    for (int i = 0; i < count; ++i) {
        DefectRecord r;
        r.Place = QStringLiteral("Стр.%1").arg(i + 10);
        r.Kind = kinds[i % 7];
        r.DueDate = 40973 + 5;
        r.ResponsibleIndex = 1;
        r.Station = QStringLiteral("Лида");
        r.Section = QStringLiteral("3");
        defects.push_back(r);
    }
    defects[4].Place = QStringLiteral("Стр.5");
    defects[4].Kind = 75; // «Закрепить закладные болты в среднем блоке.»
    defects[9].Place = QStringLiteral("Стр.1 (120 км 1 пк)");
    defects[9].Kind = 82; // «В крестовине по боковому Ш-»
    defects[9].Detail = QStringLiteral("11.");
    // Two rows of two lines everywhere: the first page holds 26 rows as the
    // text layout broke them, 25 as LibreOffice does.
    defects[14].Kind = defects[20].Kind = 18; // «Устранить неприлегание остряка к рамному рельсу по строганной части.»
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

    // Lines of a cell broken where LibreOffice breaks them (each seen in its
    // PDF of the same cell): the places a line may end, what fits in a cell
    // whose border takes half a line's width, a word too long for its cell.
    void linesBreakAsLibreOfficeBreaksThem_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("width");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("borders");
        QTest::addColumn<QString>("lines");
        QTest::newRow("a hair too wide") << u"Стр. № 21 - Устранить накат в корне левого остряка."_s << 270.0 << false
                                         << false << u"Стр. № 21 - Устранить накат в корне левого\nостряка."_s;
        QTest::newRow("slash") << u"№ п/п"_s << 28.0 << true << false << u"№\nп/п"_s;
        QTest::newRow("after the hyphen of Ш-11")
            << u"Стр.1 (120 км 1 пк) - В крестовине по боковому Ш-11."_s << 270.0 << false << true
            << u"Стр.1 (120 км 1 пк) - В крестовине по боковому Ш-\n11."_s;
        QTest::newRow("after a hyphen before digits")
            << u"Стр. № 1 - Привести в порядок водоотвод у Стр.14-16, очистить лотки и трубы."_s << 270.0 << false
            << true << u"Стр. № 1 - Привести в порядок водоотвод у Стр.14-\n16, очистить лотки и трубы."_s;
        QTest::newRow("never after the stop of Стр.")
            << u"Стр. № 15 - Привести в порядок водоотвод у Стр.14-16, очистить лотки и трубы."_s << 270.0 << false
            << true << u"Стр. № 15 - Привести в порядок водоотвод у\nСтр.14-16, очистить лотки и трубы."_s;
        // 269.875 points: it would fit the cell, not the cell less its border.
        QTest::newRow("the border's half is no room for text")
            << u"Стр.5 - Закрепить закладные болты в среднем блоке."_s << 270.0 << false << true
            << u"Стр.5 - Закрепить закладные болты в среднем\nблоке."_s;
        QTest::newRow("the same without a border") << u"Стр.5 - Закрепить закладные болты в среднем блоке."_s << 270.0
                                                   << false << false
                                                   << u"Стр.5 - Закрепить закладные болты в среднем блоке."_s;
        // A comma typed after a space may not start a line: the word before goes down with it.
        QTest::newRow("a stop after a space")
            << u"Стр.12 - Устранить выплески в зоне стыка на 100 м , заменить балласт."_s << 270.0 << false << true
            << u"Стр.12 - Устранить выплески в зоне стыка на 100\nм , заменить балласт."_s;
        // The rest of a text is measured in twips: "ПДМ" stands out of 27.5
        // points by 2/120 point and still fits; nothing else may.
        QTest::newRow("the rest in twips") << u"ПДМ"_s << 28.0 << false << true << u"ПДМ"_s;
        QTest::newRow("a word cut where it no longer fits") << u"Стр.12 - Устранить выплески"_s << 28.0 << false
                                                            << true << u"Стр.\n12 -\nУстр\nанит\nь\nвыпл\nески"_s;
    }

    void linesBreakAsLibreOfficeBreaksThem()
    {
        QFETCH(QString, text);
        QFETCH(double, width);
        QFETCH(bool, bold);
        QFETCH(bool, borders);
        QFETCH(QString, lines);
        word::Document d;
        d.AddTable(1, 1);
        if (borders)
            d.EnableBorders(1);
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
        QTest::newRow("300 defects as entered") << FieldDefects(300) << QStringLiteral("Лида");
        QTest::newRow("1000 defects as entered") << FieldDefects(1000) << QStringLiteral("Лида");
        QTest::newRow("rows that just do not fit their lines") << RowsThatJustDoNotFit(31) << QStringLiteral("Лида");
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
        // Its charts as pictures below the table, both where LibreOffice puts them.
        QTest::newRow("analysis with charts") << QStringLiteral("charts") << 1;
        // Twenty responsibles: neither chart fits below the table, nor the two on one page.
        QTest::newRow("analysis of many with charts") << QStringLiteral("charts of many") << 3;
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
            int n = 0;
            for (DefectRecord &r : d) {
                r.DoneDate = 0;
                r.DueDate = 40973 - 10;
                if (report == u"charts of many") {
                    r.ResponsibleIndex = ResponsibleItemCount;
                    r.ResponsibleName = QStringLiteral("Мастер %1").arg(++n % 20 + 1);
                }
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
        else if (report.startsWith(u"charts"))
            QVERIFY(BuildAnalysisReport(w, progress, today, scan.Records,
                                        charts::AnalysisReportPictures(scan, DayFromDate(today))));
        else
            BuildRepeatReport(w, progress, today, scan.Records, FindRepeats(scan.Records));
        const paper::Paper paper(*w.ActiveDocument());
        QVERIFY2(paper.PageCount() >= pages, qPrintable(QString::number(paper.PageCount())));
        const QString doc = dir.filePath(QStringLiteral("отчёт.doc"));
        QVERIFY(word::SaveDocx(*w.ActiveDocument(), doc, {}));
        ComparePages(paper, doc, dir.filePath(QStringLiteral("отчёт.pdf")));
    }



private:
    // The same number of pages, the same letters on each, and each of our
    // lines holding the words LibreOffice puts on that line: the same lines
    // in each cell, so the same rows on each page.
    static void ComparePages(const paper::Paper &paper, const QString &doc, const QString &pdf)
    {
        QVERIFY(word::Office().ConvertToPdf(doc, pdf));
        const std::vector<std::vector<PdfWord>> words = PdfWords(pdf);
        const std::vector<std::vector<QRectF>> pictures = PdfPictures(pdf);
        const int pages = int(words.size());
        QCOMPARE(pages, PageCount(pdf));
        QStringList ours;
        for (int p = 0; p < paper.PageCount(); ++p)
            ours << paper.PageText(p);
        QVERIFY2(paper.PageCount() == pages, qPrintable(QStringLiteral("%1 pages, LibreOffice's %2; ours:\n%3")
                                                             .arg(paper.PageCount()).arg(pages)
                                                             .arg(ours.join(QStringLiteral("\n----\n")))));
        for (int p = 0; p < pages; ++p) {
            QStringList text;
            for (const PdfWord &w : words[std::size_t(p)])
                text << w.Text;
            const QStringList mine = Words(ours[p]);
            const QStringList theirs = Words(text.join(u' '));
            QVERIFY2(Letters(mine) == Letters(theirs),
                     qPrintable(QStringLiteral("page %1: %2").arg(p + 1).arg(Difference(mine, theirs))));
            // The pictures: as many on the page, each where LibreOffice puts it.
            const std::vector<QRectF> ourPictures = paper.PagePictures(p);
            const std::vector<QRectF> theirPictures = pictures.size() > std::size_t(p) ? pictures[std::size_t(p)]
                                                                                        : std::vector<QRectF>{};
            QVERIFY2(ourPictures.size() == theirPictures.size(),
                     qPrintable(QStringLiteral("page %1: %2 pictures, LibreOffice's %3")
                                    .arg(p + 1).arg(ourPictures.size()).arg(theirPictures.size())));
            for (std::size_t i = 0; i < ourPictures.size(); ++i) {
                const QRectF &a = ourPictures[i], &b = theirPictures[i];
                QVERIFY2(std::abs(a.left() - b.left()) < 2 && std::abs(a.top() - b.top()) < 2 &&
                             std::abs(a.width() - b.width()) < 2 && std::abs(a.height() - b.height()) < 2,
                         qPrintable(QStringLiteral("page %1, picture %2: ours at %3,%4 %5×%6, LibreOffice's at "
                                                   "%7,%8 %9×%10")
                                        .arg(p + 1).arg(i + 1).arg(a.left()).arg(a.top()).arg(a.width())
                                        .arg(a.height()).arg(b.left()).arg(b.top()).arg(b.width()).arg(b.height())));
            }
            const QStringList lines = LineDifferences(paper.PageLines(p), words[std::size_t(p)]);
            QVERIFY2(lines.isEmpty(), qPrintable(QStringLiteral("page %1, %2 lines differ: %3")
                                                     .arg(p + 1).arg(lines.size())
                                                     .arg(lines.mid(0, 5).join(QStringLiteral("; ")))));
        }
    }
};

KV_TEST_MAIN(TestPaper, QApplication)
#include "tst_paper.moc"
