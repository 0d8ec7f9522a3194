// karvelon-test: gui
// The act's document built from the form without widgets (the status bar
// after the build from the real window's): the saved file read
// back (tables, rows, cells, widths, heights, fonts, borders, padding), the
// station rows, the commission of three or four, the gauge, the file's name,
// and every refusal, after which nothing has changed and nothing was started.
#include "app/Osnovn_Unit.h"
#include "docxreader.h"
#include "entry/exportcommands.h"
#include "entry/filecommands.h"
#include "model/dates.h"
#include "model/storage.h"
#include "officeprint.h"
#include "testenv.h"
#include "files.h"
#include "formrules.h"
#include "texts/catalogue.h"

#include <QDirIterator>
#include <QLabel>
#include <QProgressBar>
#include <QtTest>

using namespace kv;
using kvtest::ActsDir;
using kvtest::Apply;
using kvtest::D;
using kvtest::RuleDrive;
using kvtest::SavedDocx;
using kvtest::XNode;

namespace {

// The act's date, the same day as m_clock. It also serves as the first defect's due date, which
// the layout expects to read "немедленно" and not as a date.
const QString kDate = QStringLiteral("07.03.2011");

// A commission of four, typed partly in lower case.
const QStringList kFourHeader = {
    QStringLiteral("DateEdit1=07.03.2011"), QStringLiteral("ComboBoxNO=5"),
    QStringLiteral("ComboBox2=станция Лида"), QStringLiteral("Edit6=петров П.П."),
    QStringLiteral("Edit4=иванов И.И."),     QStringLiteral("Edit5=ПЧ"),
    QStringLiteral("ComboBox7=сидоров С.С."), QStringLiteral("Edit7=ПЧЗ"),
    QStringLiteral("ComboBox8=козлов К.К."),  QStringLiteral("Edit8=ПЧУ"),
};
// The same without a second member.
QStringList ThreeHeader()
{
    // The blank second member is appended after the four-member values, so when the entries are
    // applied in order the blanks replace them and the commission has three.
    QStringList h = kFourHeader;
    h << QStringLiteral("ComboBox8=") << QStringLiteral("Edit8=");
    return h;
}

// Every defect gets section "5", the same as ComboBoxNO in the headers. An empty done date becomes
// 0, which leaves the mark column blank (row 3 of the defect table).
DefectRecord Defect(const QString &station, const QString &place, const QString &detail, const QString &due,
                    std::uint8_t responsible, const QString &done = {}, const QString &name = {})
{
    DefectRecord r;
    r.Station = station;
    r.Place = place;
    r.Detail = detail;
    r.DueDate = D(due);
    r.ResponsibleIndex = responsible;
    r.ResponsibleName = name;
    r.DoneDate = done.isEmpty() ? 0 : D(done);
    r.Section = QStringLiteral("5");
    return r;
}

// Two defects at Лида, one at Гродно, one more at Лида; the last one's
// sentence comes from the phrase catalogue.
DefectList FourDefects()
{
    // The order of the stations (Лида, Лида, Гродно, Лида) gives the defect table three station
    // rows, because the station row repeats whenever the station changes.
    DefectList list = {
        Defect(QStringLiteral("Лида"), QStringLiteral("Стрелочный перевод № 5"), QStringLiteral("Отсутствует болт"),
               kDate, SectionMasterIndex),
        Defect(QStringLiteral("Лида"), QStringLiteral("Путь 2"), QStringLiteral("Выплеск"), QStringLiteral("10.03.2011"),
               0, QStringLiteral("09.03.2011")),
        Defect(QStringLiteral("Гродно"), QStringLiteral("Путь 1"), QStringLiteral("Угон пути"),
               QStringLiteral("14.03.2011"), 5, {}, QStringLiteral("Смирнов")),
        Defect(QStringLiteral("Лида"), QStringLiteral("Стрелочный перевод № 7"), {}, QStringLiteral("28.03.2011"),
               SectionMasterIndex),
    };
    // Set after construction because Defect's done date makes this the "done defect" row, whose
    // responsible column is expected to read ПЧУ.
    list[1].ResponsibleIndex = 2; // ПЧУ
    // Kind 1 with an empty detail makes the builder take the sentence from Phrase(1), as the
    // "phrase of the catalogue" row expects.
    list[3].Kind = 1;
    return list;
}

// What the builder shows on the status bar, in order.
class RecordedProgress final : public Progress {
public:
    // One word per call in call order, so a whole run compares as one joined string: "begin
    // <caption> 14 28 … end".
    QStringList steps;
    void begin(const QString &caption) override { steps << QStringLiteral("begin ") + caption; }
    void set(int value) override { steps << QString::number(value); }
    void end() override { steps << QStringLiteral("end"); }
};

// Every file below the acts folder, relative to it.
QStringList ActsFiles()
{
    // Paths are relative and sorted, so the comparisons do not depend on the iterator's order or
    // on where the temporary home lies.
    QStringList out;
    QDirIterator it(ActsDir(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(ActsDir()).relativeFilePath(it.next());
    out.sort();
    return out;
}

// Called before each test function, before every Build and once at the end, so each check sees
// only the documents its own build wrote.
void CleanActs() { QDir(ActsDir()).removeRecursively(); }

// Points as the file gives them in twips.
QString Points(const QString &twips) { return QString::number(twips.toDouble() / 20); }

// A row's cells.
std::vector<const XNode *> Cells(const XNode &tbl, int row)
{
    // Rows are 1-based, as in the keys "t1.r1"; 0 or a row past the end gives no cells, which
    // TableProperty reports as "no row".
    const auto rows = tbl.children(QStringLiteral("w:tr"));
    if (row < 1 || row > int(rows.size()))
        return {};
    return rows[std::size_t(row - 1)]->children(QStringLiteral("w:tc"));
}

// How a run of the paragraph looks: its first run's properties over the defaults.
QString RunProperty(const SavedDocx &doc, const XNode &p, const QString &what)
{
    const XNode *run = p.child(QStringLiteral("w:r"));
    const XNode *rPr = run ? run->child(QStringLiteral("w:rPr")) : nullptr;
    // Also taken when the first run has no rPr of its own, not only when there is no run: then the
    // paragraph mark's properties stand in.
    if (!rPr) {
        // An empty paragraph: its mark's properties.
        const XNode *pPr = p.child(QStringLiteral("w:pPr"));
        rPr = pPr ? pPr->child(QStringLiteral("w:rPr")) : nullptr;
    }
    // Bold and italic count as on when the element is present; its w:val attribute is not read.
    if (what == u"b")
        return rPr && rPr->child(QStringLiteral("w:b")) ? QStringLiteral("1") : QStringLiteral("0");
    if (what == u"i")
        return rPr && rPr->child(QStringLiteral("w:i")) ? QStringLiteral("1") : QStringLiteral("0");
    if (what == u"sz") {
        const QString sz = rPr ? rPr->childAttr(QStringLiteral("w:sz"), QStringLiteral("w:val")) : QString();
        // w:sz is in half-points, so "28" reads as 14; without it the document's default size
        // applies.
        return sz.isEmpty() ? QString::number(doc.defaultSize()) : QString::number(sz.toDouble() / 2);
    }
    if (what == u"font") {
        const QString font = rPr ? rPr->childAttr(QStringLiteral("w:rFonts"), QStringLiteral("w:ascii")) : QString();
        return font.isEmpty() ? doc.defaultFont() : font;
    }
    return QStringLiteral("?") + what;
}

QString ParagraphProperty(const SavedDocx &doc, const XNode &p, const QString &what)
{
    const XNode *pPr = p.child(QStringLiteral("w:pPr"));
    // An empty property (a key such as "p2") means the paragraph's text.
    if (what.isEmpty())
        return kvtest::ParagraphText(p);
    if (what == u"jc") {
        const QString jc = pPr ? pPr->childAttr(QStringLiteral("w:jc"), QStringLiteral("w:val")) : QString();
        // A paragraph without w:jc is left-aligned, so "left" is returned for it rather than an
        // empty string.
        return jc.isEmpty() ? QStringLiteral("left") : jc;
    }
    if (what == u"indent") {
        const QString ind = pPr ? pPr->childAttr(QStringLiteral("w:ind"), QStringLiteral("w:firstLine")) : QString();
        // The first-line indent in points: 400 twips gives "20", as the title row expects.
        return ind.isEmpty() ? QStringLiteral("0") : Points(ind);
    }
    return RunProperty(doc, p, what);
}

QString TableProperty(const SavedDocx &doc, const XNode &tbl, const QStringList &path)
{
    const XNode *tblPr = tbl.child(QStringLiteral("w:tblPr"));
    const QString what = path.value(0);
    if (what == u"rows")
        return QString::number(tbl.children(QStringLiteral("w:tr")).size());
    if (what == u"grid") {
        QStringList widths;
        if (const XNode *grid = tbl.child(QStringLiteral("w:tblGrid")))
            for (const XNode *c : grid->children(QStringLiteral("w:gridCol")))
                widths << Points(c->attr(QStringLiteral("w:w")));
        return widths.join(u' ');
    }
    if (what == u"layout")
        return tblPr ? tblPr->childAttr(QStringLiteral("w:tblLayout"), QStringLiteral("w:type")) : QString();
    if (what == u"borders") {
        // One word for all six sides when they agree.
        const XNode *b = tblPr ? tblPr->child(QStringLiteral("w:tblBorders")) : nullptr;
        QStringList sides;
        for (const char *side : {"w:top", "w:left", "w:bottom", "w:right", "w:insideH", "w:insideV"}) {
            const XNode *s = b ? b->child(QString::fromLatin1(side)) : nullptr;
            const QString val = s ? s->attr(QStringLiteral("w:val")) : QStringLiteral("none");
            // Only single borders carry their size, so a table bordered all round reads "single
            // 4". removeDuplicates collapses six equal sides to one word and keeps the first of
            // each kind otherwise.
            sides << (val == u"single" ? val + u' ' + s->attr(QStringLiteral("w:sz")) : val);
        }
        sides.removeDuplicates();
        return sides.join(u',');
    }
    if (what == u"padding") {
        const XNode *m = tblPr ? tblPr->child(QStringLiteral("w:tblCellMar")) : nullptr;
        // Left and right cell margins in points, "5.4 5.4" for the commission; a table with no
        // margin element reads "none".
        return m ? Points(m->childAttr(QStringLiteral("w:left"), QStringLiteral("w:w"))) + u' '
                + Points(m->childAttr(QStringLiteral("w:right"), QStringLiteral("w:w")))
                 : QStringLiteral("none");
    }
    // rN ...
    const int row = what.mid(1).toInt();
    const auto cells = Cells(tbl, row);
    if (cells.empty())
        return QStringLiteral("no row ") + what;
    const QString sub = path.value(1);
    // A key such as "t2.r3" gives the row's cell texts joined by " | ", so an empty cell shows as
    // two spaces between bars.
    if (sub.isEmpty()) {
        QStringList texts;
        for (const XNode *c : cells)
            texts << kvtest::CellText(*c);
        return texts.join(QStringLiteral(" | "));
    }
    if (sub == u"height") {
        // Safe to index: Cells has already shown that the row exists.
        const XNode *tr = tbl.children(QStringLiteral("w:tr"))[std::size_t(row - 1)];
        const XNode *trPr = tr->child(QStringLiteral("w:trPr"));
        const XNode *h = trPr ? trPr->child(QStringLiteral("w:trHeight")) : nullptr;
        // Points plus rule, e.g. 300 twips atLeast reads "15 atLeast"; a row without a height
        // reads "auto".
        return h ? Points(h->attr(QStringLiteral("w:val"))) + u' ' + h->attr(QStringLiteral("w:hRule"))
                 : QStringLiteral("auto");
    }
    if (sub == u"widths") {
        QStringList widths;
        for (const XNode *c : cells) {
            const XNode *tcPr = c->child(QStringLiteral("w:tcPr"));
            // A cell without tcPr contributes an empty width, which shows as a doubled space in
            // the joined list.
            widths << (tcPr ? Points(tcPr->childAttr(QStringLiteral("w:tcW"), QStringLiteral("w:w"))) : QString());
        }
        return widths.join(u' ');
    }
    // cN ...
    const int column = sub.mid(1).toInt();
    if (column < 1 || column > int(cells.size()))
        return QStringLiteral("no cell ") + sub;
    const XNode &tc = *cells[std::size_t(column - 1)];
    const QString prop = path.value(2);
    if (prop == u"valign") {
        const XNode *tcPr = tc.child(QStringLiteral("w:tcPr"));
        const QString v = tcPr ? tcPr->childAttr(QStringLiteral("w:vAlign"), QStringLiteral("w:val")) : QString();
        // Word's default vertical alignment is top, so a missing vAlign reads "top".
        return v.isEmpty() ? QStringLiteral("top") : v;
    }
    if (prop.isEmpty())
        return kvtest::CellText(tc);
    // Properties other than the text and valign come from the cell's first paragraph.
    const XNode *p = tc.child(QStringLiteral("w:p"));
    return p ? ParagraphProperty(doc, *p, prop) : QStringLiteral("no paragraph");
}

// A small path into the saved document: "blocks", "page", "p2", "p2.jc",
// "t2.rows", "t2.r3", "t2.r3.c2.b", "t1.r1.height" ...
QString Probe(const SavedDocx &doc, const QString &key)
{
    // "t2.r3.c2.b" splits into the table, the row, the cell and the property, each level taken by
    // the function below.
    const QStringList path = key.split(u'.');
    const QString head = path.front();
    if (head == u"blocks")
        return doc.blockKinds().join(u' ');
    // "page" has to be tested before the general 'p' prefix, which would otherwise read it as
    // paragraph number "age".toInt(), that is 0.
    if (head == u"page") {
        const XNode *sect = doc.body() ? doc.body()->child(QStringLiteral("w:sectPr")) : nullptr;
        const XNode *mar = sect ? sect->child(QStringLiteral("w:pgMar")) : nullptr;
        if (!mar)
            return QStringLiteral("no margins");
        QStringList m;
        // Left, right, top, bottom: "60 20 36 36" in the layout rows.
        for (const char *side : {"w:left", "w:right", "w:top", "w:bottom"})
            m << Points(mar->attr(QString::fromLatin1(side)));
        return m.join(u' ');
    }
    if (head.startsWith(u'p')) {
        // Paragraphs and tables are counted separately and from 1, so "p1" is the first paragraph
        // and "t2" the second table, whatever lies between.
        const XNode *p = doc.block(QStringLiteral("w:p"), head.mid(1).toInt());
        return p ? ParagraphProperty(doc, *p, path.value(1)) : QStringLiteral("no ") + head;
    }
    if (head.startsWith(u't')) {
        const XNode *t = doc.block(QStringLiteral("w:tbl"), head.mid(1).toInt());
        return t ? TableProperty(doc, *t, path.mid(1)) : QStringLiteral("no ") + head;
    }
    return QStringLiteral("bad key ") + key;
}

// The defect table's rows as kinds: "head", "S:station", or the number.
QString DefectRows(const SavedDocx &doc)
{
    // The defect table is always the document's second table, after the commission.
    const XNode *t = doc.block(QStringLiteral("w:tbl"), 2);
    if (!t)
        return QStringLiteral("no table");
    QStringList out;
    const auto rows = t->children(QStringLiteral("w:tr"));
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const auto cells = rows[r]->children(QStringLiteral("w:tc"));
        // The first row is the heading. After it, a row with an empty number cell is a station row
        // showing its station in the second cell; any other row shows its number.
        if (r == 0)
            out << QStringLiteral("head");
        else if (kvtest::CellText(*cells[0]).isEmpty())
            out << QStringLiteral("S:") + kvtest::CellText(*cells[1]);
        else
            out << kvtest::CellText(*cells[0]);
    }
    return out.join(u' ');
}

} // namespace

class TestActDocument : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    // Each test function starts with an empty acts folder.
    void init() { CleanActs(); }
    void cleanupTestCase() { CleanActs(); }

    void layout_data();
    void layout();
    void stationRows_data();
    void stationRows();
    void gauge_data();
    void gauge();
    void statusBarAfterTheBuild();
    void namesAndLearnedLists();
    void duplicateCheckComesBeforeCapitals();
    void fileName_data();
    void fileName();
    void refusals_data();
    void refusals();
    void controlCharacters();

private:
    // Builds the act of the header and defects on a form of its own and
    // returns the saved file's bytes.
    QByteArray Build(const QStringList &header, const DefectList &defects, Progress *progress = nullptr);

    // Fixed on the act's date, so the title and the "due today" wording do not depend on the day
    // the tests run.
    FixedClock m_clock{QDate(2011, 3, 7)};
    // Built once in initTestCase and read by every layout row: four is the full commission, three
    // the one without a second member.
    QByteArray m_four;
    QByteArray m_three;
};

QByteArray TestActDocument::Build(const QStringList &header, const DefectList &defects, Progress *progress)
{
    // Cleared first so the file read back is this build's only document, whatever the test built
    // before.
    CleanActs();
    RuleDrive w(m_clock.today());
    Apply(w.form, header);
    w.session.Defects = defects;
    word::WordSession ws;
    NoProgress none;
    // Without a recorder the build still needs a Progress, so a local NoProgress stands in for it.
    const ActDocumentOutcome out =
        BuildActDocument(w.form, w.session, false, ws, progress ? *progress : static_cast<Progress &>(none));
    // An empty result signals both a refusal and a failed save; callers check that the result is
    // not empty before parsing it.
    if (!out.Built || !out.Saved)
        return {};
    return kvtest::ReadAll(out.Path);
}

void TestActDocument::initTestCase()
{
    m_four = Build(kFourHeader, FourDefects());
    m_three = Build(ThreeHeader(), FourDefects());
    QVERIFY(!m_four.isEmpty());
    QVERIFY(!m_three.isEmpty());
    // A parse error here would make every layout row fail on the document's structure, so it is
    // checked once up front.
    QCOMPARE(SavedDocx(m_four).error, QString());
    QCOMPARE(SavedDocx(m_three).error, QString());
}

void TestActDocument::layout_data()
{
    QTest::addColumn<bool>("four");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    // The key arrives as UTF-8 text and is turned into a QString for the column.
    const auto row = [](const char *name, bool four, const char *key, const QString &expected) {
        QTest::newRow(name) << four << QString::fromUtf8(key) << expected;
    };
    const QString tnr = QStringLiteral("Times New Roman");
    // The page and the order of the blocks: title, opening (three
    // paragraphs), commission, spacer, defects, two spacers, signatures.
    row("page margins", true, "page", QStringLiteral("60 20 36 36"));
    // Eleven blocks: four paragraphs, the commission table, one paragraph, the defect table, two
    // paragraphs, the signature table, and a last paragraph.
    row("blocks", true, "blocks", QStringLiteral("p p p p tbl p tbl p p tbl p"));
    row("title", true, "p1", QStringLiteral("АКТ от 07 марта 2011 года."));
    row("title centred", true, "p1.jc", QStringLiteral("center"));
    row("title bold", true, "p1.b", QStringLiteral("1"));
    row("title not italic", true, "p1.i", QStringLiteral("0"));
    row("title size", true, "p1.sz", QStringLiteral("14"));
    row("title font", true, "p1.font", tnr);
    row("title first line", true, "p1.indent", QStringLiteral("20"));
    row("opening", true, "p2",
        QStringLiteral("Мы, ниже подписавшиеся, составили настоящий акт в том что, нами был проведен сплошной "
                       "комиссионный осмотр пути, земляного полотна, искусственных сооружений и других обустройств "
                       "путевого хозяйства на 5 околотке."));
    row("opening centred", true, "p2.jc", QStringLiteral("center"));
    row("opening regular", true, "p2.b", QStringLiteral("0"));
    row("opening size", true, "p2.sz", QStringLiteral("12"));
    row("opening font", true, "p2.font", tnr);
    row("findings", true, "p3", QStringLiteral("В ходе проверки выявлены следующие недостатки:"));
    row("findings centred", true, "p3.jc", QStringLiteral("center"));
    row("empty line", true, "p4", QString());
    row("spacer", true, "p5", QString());
    row("spacer size", true, "p5.sz", QStringLiteral("14"));
    row("spacer bold", true, "p5.b", QStringLiteral("1"));
    row("two spacers", true, "p6", QString());
    row("two spacers, second", true, "p7", QString());

    // The commission.
    row("commission rows", true, "t1.rows", QStringLiteral("4"));
    row("commission grid", true, "t1.grid", QStringLiteral("145 70 270"));
    row("commission cell widths", true, "t1.r4.widths", QStringLiteral("145 70 270"));
    row("commission fixed", true, "t1.layout", QStringLiteral("fixed"));
    // 300 twips with the atLeast rule: rows may grow but never shrink below 15 points.
    row("commission height", true, "t1.r1.height", QStringLiteral("15 atLeast"));
    row("commission height, last", true, "t1.r4.height", QStringLiteral("15 atLeast"));
    row("commission borders", true, "t1.borders", QStringLiteral("nil"));
    row("commission padding", true, "t1.padding", QStringLiteral("5.4 5.4"));
    row("chairman", true, "t1.r1", QStringLiteral("Под председательством: | ПЧ | Иванов И.И."));
    row("first member", true, "t1.r2", QStringLiteral("Члены комиссии: | ПЧЗ | Сидоров С.С."));
    // The second member's row leaves the first cell empty; only the first member's row carries the
    // label for the members.
    row("second member", true, "t1.r3", QStringLiteral(" | ПЧУ | Козлов К.К."));
    row("track master", true, "t1.r4", QStringLiteral(" | ПД-5 | Петров П.П."));
    row("commission text left", true, "t1.r1.c1.jc", QStringLiteral("left"));
    row("commission name left", true, "t1.r2.c3.jc", QStringLiteral("left"));
    row("commission size", true, "t1.r2.c3.sz", QStringLiteral("12"));
    row("commission regular", true, "t1.r1.c1.b", QStringLiteral("0"));
    row("commission font", true, "t1.r4.c2.font", tnr);
    row("commission of three", false, "t1.rows", QStringLiteral("3"));
    row("three: track master third", false, "t1.r3", QStringLiteral(" | ПД-5 | Петров П.П."));
    row("three: first member", false, "t1.r2", QStringLiteral("Члены комиссии: | ПЧЗ | Сидоров С.С."));

    // The defects.
    row("defect rows", true, "t2.rows", QStringLiteral("8"));
    row("defect grid", true, "t2.grid", QStringLiteral("28 270 70 75 70"));
    row("defect cell widths", true, "t2.r8.widths", QStringLiteral("28 270 70 75 70"));
    row("defect fixed", true, "t2.layout", QStringLiteral("fixed"));
    // Every one of the six sides is single with size 4, so the border list collapses to one entry.
    row("defect borders", true, "t2.borders", QStringLiteral("single 4"));
    row("defect padding", true, "t2.padding", QStringLiteral("0 0"));
    row("heading", true, "t2.r1",
        QStringLiteral("№ п/п | Выявленные недостатки | Срок устранения | Ответствен. за устранение | "
                       "Отметка об устранении"));
    row("heading height", true, "t2.r1.height", QStringLiteral("20 atLeast"));
    row("heading centred vertically", true, "t2.r1.c4.valign", QStringLiteral("center"));
    row("heading centred", true, "t2.r1.c2.jc", QStringLiteral("center"));
    row("heading bold", true, "t2.r1.c5.b", QStringLiteral("1"));
    row("heading size", true, "t2.r1.c1.sz", QStringLiteral("12"));
    // A station row fills only the sentence column; the other four cells are empty.
    row("station row", true, "t2.r2", QStringLiteral(" | Лида |  |  |  "));
    row("station bold", true, "t2.r2.c2.b", QStringLiteral("1"));
    row("station centred", true, "t2.r2.c2.jc", QStringLiteral("center"));
    // Due on the act's own date with the section master responsible: the due column shows a word
    // and the responsible column shows ПД with the section number.
    row("immediately, ПД of the section", true, "t2.r3",
        QStringLiteral("1 | Стрелочный перевод № 5 - Отсутствует болт | немедленно | ПД-5 | "));
    row("done defect", true, "t2.r4", QStringLiteral("2 | Путь 2 - Выплеск | 10.03.2011 | ПЧУ | 09.03.2011"));
    row("second station", true, "t2.r5", QStringLiteral(" | Гродно |  |  |  "));
    // Responsible index 5 with a name set: the name is shown in place of a post.
    row("named responsible", true, "t2.r6", QStringLiteral("3 | Путь 1 - Угон пути | 14.03.2011 | Смирнов | "));
    row("station again", true, "t2.r7", QStringLiteral(" | Лида |  |  |  "));
    row("phrase of the catalogue", true, "t2.r8",
        QStringLiteral("4 | Стрелочный перевод № 7 - ") + Phrase(1) + QStringLiteral(" | 28.03.2011 | ПД-5 | "));
    row("number centred", true, "t2.r3.c1.jc", QStringLiteral("center"));
    row("sentence left", true, "t2.r3.c2.jc", QStringLiteral("left"));
    row("sentence regular", true, "t2.r3.c2.b", QStringLiteral("0"));
    row("sentence size", true, "t2.r3.c2.sz", QStringLiteral("12"));
    row("sentence font", true, "t2.r3.c2.font", tnr);
    row("due centred", true, "t2.r4.c3.jc", QStringLiteral("center"));
    row("responsible centred", true, "t2.r4.c4.jc", QStringLiteral("center"));
    row("done centred", true, "t2.r4.c5.jc", QStringLiteral("center"));
    row("row height as the heading's", true, "t2.r6.height", QStringLiteral("20 atLeast"));

    // The signatures.
    row("signature rows", true, "t3.rows", QStringLiteral("4"));
    row("signature grid", true, "t3.grid", QStringLiteral("150 200 180"));
    row("signature height", true, "t3.r1.height", QStringLiteral("50 atLeast"));
    row("signature height, last", true, "t3.r4.height", QStringLiteral("50 atLeast"));
    row("signature borders", true, "t3.borders", QStringLiteral("nil"));
    row("chairman signs", true, "t3.r1", QStringLiteral("ПЧ |  | Иванов И.И."));
    row("first member signs", true, "t3.r2", QStringLiteral("ПЧЗ |  | Сидоров С.С."));
    row("second member signs", true, "t3.r3", QStringLiteral("ПЧУ |  | Козлов К.К."));
    row("track master signs", true, "t3.r4", QStringLiteral("ПД-5 |  | Петров П.П."));
    row("title right", true, "t3.r1.c1.jc", QStringLiteral("right"));
    row("name left", true, "t3.r1.c3.jc", QStringLiteral("left"));
    row("signature size", true, "t3.r4.c3.sz", QStringLiteral("12"));
    row("signature regular", true, "t3.r4.c1.b", QStringLiteral("0"));
    row("signatures of three", false, "t3.rows", QStringLiteral("3"));
    row("three: track master signs third", false, "t3.r3", QStringLiteral("ПД-5 |  | Петров П.П."));
}

void TestActDocument::layout()
{
    // Each row names a saved document and a key; all parsing happens in Probe, so a wrong key
    // shows up as a "no …" or "bad key" text in the comparison.
    QFETCH(bool, four);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    const SavedDocx doc(four ? m_four : m_three);
    QCOMPARE(Probe(doc, key), expected);
}

void TestActDocument::stationRows_data()
{
    QTest::addColumn<QStringList>("stations");
    QTest::addColumn<QString>("rows");
    // KeepEmptyParts keeps a leading ",," as two defects without a station.
    const auto s = [](const char *list) { return QString::fromUtf8(list).split(u',', Qt::KeepEmptyParts); };
    QTest::newRow("A A B A") << s("А,А,Б,А") << QStringLiteral("head S:А 1 2 S:Б 3 S:А 4");
    QTest::newRow("one station") << s("А,А,А") << QStringLiteral("head S:А 1 2 3");
    // Defects without a station get no station row; a station row appears only when a non-empty
    // station begins.
    QTest::newRow("first without a station") << s(",,А") << QStringLiteral("head 1 2 S:А 3");
    // A new station row appears on each change of station, so the stations are not grouped and
    // "А,А,Б,А" shows А twice.
    QTest::newRow("every one another") << s("А,Б,В") << QStringLiteral("head S:А 1 S:Б 2 S:В 3");
}

void TestActDocument::stationRows()
{
    QFETCH(QStringList, stations);
    QFETCH(QString, rows);
    DefectList defects;
    // Everything but the station is the same in every defect, so only the station rows differ
    // between cases.
    for (const QString &station : stations)
        defects.push_back(Defect(station, QStringLiteral("Путь 1"), QStringLiteral("Выплеск"), kDate, 0));
    const QByteArray bytes = Build(kFourHeader, defects);
    QVERIFY(!bytes.isEmpty());
    QCOMPARE(DefectRows(SavedDocx(bytes)), rows);
}

void TestActDocument::gauge_data()
{
    QTest::addColumn<QStringList>("stations");
    QTest::addColumn<QString>("steps");
    // 4 records + 2 + 1 station row: step 14; 112 and 126 show as 100.
    QTest::newRow("four at one station") << QStringList(4, QStringLiteral("А"))
                                         << QStringLiteral("14 28 42 56 70 70 84 98 100 100 100");
    // 4 + 2 + 3: step 11.
    QTest::newRow("A A B A") << QStringList{QStringLiteral("А"), QStringLiteral("А"), QStringLiteral("Б"),
                                            QStringLiteral("А")}
                             << QStringLiteral("11 22 33 44 55 55 66 77 88 99 100 100 100");
}

void TestActDocument::gauge()
{
    QFETCH(QStringList, stations);
    QFETCH(QString, steps);
    DefectList defects;
    for (const QString &station : stations)
        defects.push_back(Defect(station, QStringLiteral("Путь 1"), QStringLiteral("Выплеск"), kDate, 0));
    RecordedProgress progress;
    QVERIFY(!Build(kFourHeader, defects, &progress).isEmpty());
    // The whole sequence from begin to end is compared, caption included, so an extra or missing
    // step fails the row.
    QCOMPARE(progress.steps.join(u' '),
             QStringLiteral("begin Процесс формирования ") + steps + QStringLiteral(" end"));
}

void TestActDocument::statusBarAfterTheBuild()
{
    // The real window with its own progress, unlike Build, which drives the rules on the
    // widgetless form.
    TAForm1 w(m_clock);
    Apply(w.form(), kFourHeader);
    w.session().Defects = FourDefects();
    word::WordSession ws;
    QVERIFY(BuildActDocument(w.form(), w.session(), false, ws, w.progress()).Built);
    // The gauge is hidden again; the panel keeps its caption until the clock's next tick.
    auto *gauge = qobject_cast<QProgressBar *>(w.control(u"Gauge1"));
    auto *panel = qobject_cast<QLabel *>(w.control(u"StatusPanel1"));
    QVERIFY(gauge && panel);
    // A width of 0 is the hidden gauge, and its value stays at the last step, 100.
    QCOMPARE(gauge->width(), 0);
    QCOMPARE(gauge->value(), 100);
    QCOMPARE(panel->width(), 353);
    QCOMPARE(panel->text(), QStringLiteral("Процесс формирования"));
}

void TestActDocument::namesAndLearnedLists()
{
    RuleDrive w(m_clock.today());
    Form &f = w.form;
    Session &s = w.session;
    Apply(f, kFourHeader);
    s.Defects = FourDefects();
    // The first member is known already; the station of section 5 is known
    // under another master, which the document does not change.
    s.Members = {{QStringLiteral("Сидоров С.С."), QStringLiteral("ПЧЗ")}};
    s.Stations = {{QStringLiteral("Орлов О.О."), QStringLiteral("5"), QStringLiteral("Гродно")}};
    // Set to values the build is expected to change (SortColumn to 1, ListHandled to true) or to
    // keep (Modified).
    s.State.SortColumn = 3;
    s.State.ListHandled = false;
    s.State.Modified = true;
    word::WordSession ws;
    NoProgress none;
    QVERIFY(BuildActDocument(f, s, false, ws, none).Built);

    // The typed lower-case names come back with a capital first letter, and the station too
    // ("Станция Лида").
    QCOMPARE(f.text(u"Edit4"), QStringLiteral("Иванов И.И."));
    QCOMPARE(f.text(u"ComboBox2"), QStringLiteral("Станция Лида"));
    QCOMPARE(f.text(u"ComboBox7"), QStringLiteral("Сидоров С.С."));
    QCOMPARE(f.text(u"Edit6"), QStringLiteral("Петров П.П."));
    QCOMPARE(f.text(u"ComboBox8"), QStringLiteral("Козлов К.К."));
    const MemberList members = {{QStringLiteral("Сидоров С.С."), QStringLiteral("ПЧЗ")},
                                {QStringLiteral("Козлов К.К."), QStringLiteral("ПЧУ")}};
    QCOMPARE(s.Members, members);
    const StationList stations = {
        {QStringLiteral("Орлов О.О."), QStringLiteral("5"), QStringLiteral("Гродно")},
        {QStringLiteral("Петров П.П."), QStringLiteral("5"), QStringLiteral("Станция Лида")}};
    QCOMPARE(s.Stations, stations);
    QCOMPARE(s.State.SortColumn, std::uint8_t(1));
    QVERIFY(s.State.ListHandled);
    // The document leaves the act alone: the list and its unsaved mark stay.
    QVERIFY(s.State.Modified);
    QCOMPARE(s.Defects, FourDefects());

    // Built again, nobody is learned twice.
    QVERIFY(BuildActDocument(f, s, false, ws, none).Built);
    QCOMPARE(s.Members, members);
    QCOMPARE(s.Stations, stations);
}

void TestActDocument::duplicateCheckComesBeforeCapitals()
{
    // The same name typed once in lower case passes the check, then both
    // read alike in the document.
    QStringList header = ThreeHeader();
    // The chairman and the first member differ only in the case of the first letter. The check
    // runs before capitalisation, so the act is not refused, and both rows then read the same
    // name.
    header << QStringLiteral("Edit4=сидоров С.С.") << QStringLiteral("ComboBox7=Сидоров С.С.");
    const QByteArray bytes = Build(header, FourDefects());
    QVERIFY(!bytes.isEmpty());
    const SavedDocx doc(bytes);
    QCOMPARE(Probe(doc, QStringLiteral("t1.r1.c3")), QStringLiteral("Сидоров С.С."));
    QCOMPARE(Probe(doc, QStringLiteral("t1.r2.c3")), QStringLiteral("Сидоров С.С."));
}

void TestActDocument::fileName_data()
{
    QTest::addColumn<QString>("actPath"); // below the home folder; "" for a new act
    QTest::addColumn<QString>("document"); // relative to the acts folder
    // A new act takes its name from the section and the date in the header.
    QTest::newRow("new act") << QString() << QStringLiteral("ПД-5 07.03.2011.doc");
    QTest::newRow("opened act") << QStringLiteral("Documents/Карвелон/ПД-3 05.03.2012.cod")
                                << QStringLiteral("ПД-3 05.03.2012.doc");
    QTest::newRow("worked-out act") << QStringLiteral("Documents/Карвелон/Отработанные/ПД-3 05.03.2012.cod")
                                    << QStringLiteral("ПД-3 05.03.2012.doc");
    // Only the file's own name is used; the folder's "ПД-" is not taken as the prefix.
    QTest::newRow("folder holding the prefix") << QStringLiteral("ПД-старые/ПД-4 01.02.2010.cod")
                                               << QStringLiteral("ПД-4 01.02.2010.doc");
    // A file name without the prefix gives the bare prefix, "ПД-.doc".
    QTest::newRow("name without the prefix") << QStringLiteral("акт.cod") << QStringLiteral("ПД-.doc");
}

void TestActDocument::fileName()
{
    QFETCH(QString, actPath);
    QFETCH(QString, document);
    RuleDrive w(m_clock.today());
    Apply(w.form, kFourHeader);
    w.session.Defects = FourDefects();
    // The act is placed under the temporary home; the file need not exist, since only its name is
    // used.
    w.session.State.CurrentActPath = actPath.isEmpty() ? QString() : QDir::homePath() + u'/' + actPath;
    word::WordSession ws;
    NoProgress none;
    const ActDocumentOutcome out = BuildActDocument(w.form, w.session, false, ws, none);
    QVERIFY(out.Built && out.Saved);
    QCOMPARE(out.Path, ActsDir() + u'/' + document);
    // The session's work path follows the document just written.
    QCOMPARE(w.session.State.WorkPath, out.Path);
    // The document alone: the act is saved by the command, not by the builder.
    QCOMPARE(ActsFiles(), QStringList{document});
    // The title comes from the header whatever the file is called.
    QCOMPARE(Probe(SavedDocx(kvtest::ReadAll(out.Path)), QStringLiteral("p1")),
             QStringLiteral("АКТ от 07 марта 2011 года."));
}

void TestActDocument::refusals_data()
{
    QTest::addColumn<QStringList>("changes");
    QTest::addColumn<int>("defects");
    QTest::addColumn<bool>("merged");
    QTest::addColumn<bool>("print");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<QString>("focus");
    const QString commission = QStringLiteral("Не все проверяющие указаны.");
    const QString twice = QStringLiteral("Повтор проверяющих.");
    const QString place = QStringLiteral("Не указано полностью место проверки.");
    const auto c = [](const char *change) { return QStringList{QString::fromUtf8(change)}; };
    // Without defects the command refuses silently, with no notice and no change of focus, whether
    // it prints or not.
    QTest::newRow("no defects") << QStringList() << 0 << false << false << QString() << QString();
    QTest::newRow("no defects, print") << QStringList() << 0 << false << true << QString() << QString();
    // A merged list is refused silently as well, even though it has four defects.
    QTest::newRow("merged list") << QStringList() << 4 << true << false << QString() << QString();
    // An empty focus in the column means the focus stays on Edit1, where refusals puts it before
    // the command.
    QTest::newRow("no chairman") << c("Edit4=") << 4 << false << false << commission << QStringLiteral("Edit4");
    QTest::newRow("no first member") << c("ComboBox7=") << 4 << false << true << commission << QStringLiteral("Edit4");
    QTest::newRow("chairman is the first member")
        << c("ComboBox7=иванов И.И.") << 4 << false << false << twice << QStringLiteral("Edit4");
    QTest::newRow("the members alike") << c("ComboBox8=сидоров С.С.") << 4 << false << false << twice
                                       << QStringLiteral("Edit4");
    QTest::newRow("chairman is the second member")
        << c("ComboBox8=иванов И.И.") << 4 << false << true << twice << QStringLiteral("Edit4");
    // A missing track master, section or station counts as an incomplete place, and the focus goes
    // to the station box.
    QTest::newRow("no track master") << c("Edit6=") << 4 << false << false << place << QStringLiteral("ComboBox2");
    QTest::newRow("no track master, print") << c("Edit6=") << 4 << false << true << place << QStringLiteral("ComboBox2");
    QTest::newRow("no section") << c("ComboBoxNO=") << 4 << false << false << place << QStringLiteral("ComboBox2");
    QTest::newRow("no station") << c("ComboBox2=") << 4 << false << false << place << QStringLiteral("ComboBox2");
    QTest::newRow("no date") << c("DateEdit1=") << 4 << false << false << QStringLiteral("Не указана дата проверки.")
                             << QStringLiteral("DateEdit1");
    QTest::newRow("date that is no date")
        << c("DateEdit1=31.02.2011") << 4 << false << true
        << QStringLiteral("Дата проверки «31.02.2011» не является датой. Укажите её в виде дд.мм.гггг.")
        << QStringLiteral("DateEdit1");
    QTest::newRow("month 13") << c("DateEdit1=07.13.2011") << 4 << false << false
                              << QStringLiteral("Дата проверки «07.13.2011» не является датой. Укажите её в виде "
                                                "дд.мм.гггг.")
                              << QStringLiteral("DateEdit1");
    // The date edit keeps "7 .03.2011" (a day with one digit and a blank), which is not a date.
    QTest::newRow("date half typed") << c("DateEdit1=7 .03.2011") << 4 << false << false
                                     << QStringLiteral("Дата проверки «7 .03.2011» не является датой. Укажите её в "
                                                       "виде дд.мм.гггг.")
                                     << QStringLiteral("DateEdit1");
    // A section holding ".." would lead the document's path out of the acts folder, so the act is
    // refused before anything is written.
    QTest::newRow("section that leaves the folder")
        << c("ComboBoxNO=../5") << 4 << false << false
        << QStringLiteral("Поле «Номер околотка» содержит «..», поэтому акт нельзя сохранить в файл.")
        << QStringLiteral("ComboBoxNO");
}

void TestActDocument::refusals()
{
    QFETCH(QStringList, changes);
    QFETCH(int, defects);
    QFETCH(bool, merged);
    QFETCH(bool, print);
    QFETCH(QString, notice);
    QFETCH(QString, focus);

    RuleDrive w(m_clock.today());
    Form &f = w.form;
    Session &s = w.session;
    Apply(f, kFourHeader);
    // The row's changes are applied after the full header, so each one replaces a single field.
    Apply(f, changes);
    DefectList list = FourDefects();
    // resize(0) leaves an empty list; resize(4) keeps all four defects.
    list.resize(std::size_t(defects));
    s.Defects = list;
    if (merged)
        s.State.CurrentActPath = MergedListMarker;
    s.State.Modified = true;
    // A known member is set so that a learned name would show as a change to Members.
    s.Members = {{QStringLiteral("Орлов О.О."), QStringLiteral("ПЧ")}};
    // A full copy taken before the command, so every part of the session compared below is checked
    // against its earlier value.
    const Session before = s;
    const ActHeader header = HeaderFromForm(f);
    // A known starting focus; a refusal that moves no focus leaves it here.
    f.setFocus(u"Edit1");

    // A viewer that would leave a trace if it were ever started.
    QTemporaryDir programs;
    const QString trace = programs.filePath(QStringLiteral("started"));
    QFile script(programs.filePath(QStringLiteral("soffice")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    // The script only creates the trace file, so its existence proves that something started the
    // viewer.
    script.write("#!/bin/sh\ntouch '" + trace.toUtf8() + "'\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Built over the folder that holds only the script, so starting the office would run the
    // script.
    const word::Office office(QStringList{programs.path()});

    word::WordSession ws;
    RecordedProgress progress;
    // A print goes through the office's print path, anything else through the office directly;
    // either way the command must not ask to close.
    const bool close = print ? Na_PrintClick(f, s, progress, ws, kvtest::OfficePrint(office))
                             : V_WordClick(f, s, progress, ws, office);
    QVERIFY(!close);
    // Either no notice at all or exactly the row's one notice.
    QCOMPARE(w.form.noticeTexts(), notice.isEmpty() ? QStringList() : QStringList{notice});
    QCOMPARE(w.form.focus(), focus.isEmpty() ? QStringLiteral("Edit1") : focus);
    // Nothing started, nothing written, nothing learned or capitalised.
    QVERIFY(!ws.Started());
    QVERIFY(ws.ActiveDocument() == nullptr);
    QVERIFY(progress.steps.isEmpty());
    QCOMPARE(ActsFiles(), QStringList());
    // No settings file means nothing was learned and saved.
    QVERIFY(!QFile::exists(SettingsPath()));
    QCOMPARE(HeaderFromForm(f), header);
    QCOMPARE(s.Defects, before.Defects);
    QCOMPARE(s.Members, before.Members);
    QCOMPARE(s.Stations, before.Stations);
    QCOMPARE(s.State.ListHandled, before.State.ListHandled);
    QCOMPARE(s.State.Modified, before.State.Modified);
    QCOMPARE(s.State.SortColumn, before.State.SortColumn);
    QVERIFY(!QFile::exists(trace));
}

void TestActDocument::controlCharacters()
{
    // Texts from an act written elsewhere may hold control characters; the
    // document keeps the rest of the text and stays a document readers take.
    QStringList header = kFourHeader;
    // A control character in the chairman's post, appended so that it replaces the value in
    // kFourHeader.
    header << QStringLiteral("Edit5=П\x01Ч");
    DefectList defects = FourDefects();
    defects[0].Place = QStringLiteral("Стрелочный\x0B перевод\x0C № 5\x1F");
    // A noncharacter and an unpaired surrogate, neither of which can appear in the document's
    // text.
    defects[0].Detail = QStringLiteral("Отсутствует\x02 болт") + QChar(0xFFFE) + QChar(0xD800);
    defects[2].ResponsibleName = QStringLiteral("Смир\x07нов");
    defects[2].Station = QStringLiteral("Гро\x1B" "дно");
    const QByteArray bytes = Build(header, defects);
    QVERIFY(!bytes.isEmpty());
    const SavedDocx doc(bytes);
    QCOMPARE(doc.error, QString());
    QCOMPARE(Probe(doc, QStringLiteral("t1.r1.c2")), QStringLiteral("ПЧ"));
    // A vertical tab is a line break, as in Word; the rest of them go.
    QCOMPARE(Probe(doc, QStringLiteral("t2.r3.c2")), QStringLiteral("Стрелочный\n перевод № 5 - Отсутствует болт"));
    QCOMPARE(Probe(doc, QStringLiteral("t2.r5.c2")), QStringLiteral("Гродно"));
    QCOMPARE(Probe(doc, QStringLiteral("t2.r6.c4")), QStringLiteral("Смирнов"));
}

// main sets up the temporary home before the QApplication exists, so ActsDir, SettingsPath and
// QDir::homePath all point into it.
KV_TEST_MAIN(TestActDocument, QApplication)
#include "tst_actdocument.moc"
