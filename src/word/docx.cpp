/*
 * Turns an in-memory Document into the bytes of a .docx package and saves it to disk. The package
 * holds WordprocessingML for the body and the styles, the package relationship and content-type
 * parts, and one PNG part per inline picture, all zipped with libzip into a memory buffer.
 * DocumentXml walks the document's blocks through ParagraphElement, TableElement and RunElement,
 * counting pictures as it goes. PicturesOf walks the same blocks in the same order, so picture
 * number k in document.xml matches relationship rIdPicturek and part media/picturek.png. DocxBytes
 * collects the parts and zips them; SaveDocx turns a WordError from that into a Failure or writes
 * the bytes through WriteFileAtomically. The only shared state is function-local statics built on
 * first use: the Names table, the default Font and the constant parts.
 */
#include "word/docx.h"

#include <QXmlStreamWriter>

#include <zip.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace kv::word {

namespace {

// Namespace URIs of the Office Open XML parts. kOfficeRel ends with a slash so that Relationship
// can append a type name such as "image" to form a relationship type.
const QString kMainNs = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
const QString kRelsNs = QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships");
const QString kTypesNs = QStringLiteral("http://schemas.openxmlformats.org/package/2006/content-types");
const QString kOfficeRel = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/");
const QString kDrawingNs = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/main");
const QString kPictureNs = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/picture");
const QString kInlineNs = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing");
// The same relationships URI without the slash, bound to the r prefix in document.xml for the
// r:embed attribute of pictures.
const QString kRelNs = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");

// Attribute and element names used for every paragraph, run and cell: made
// once, so writing a large table does not build the same strings again.
struct Names {
    // Each name already carries its prefix. The w prefix must be bound on the root element, as
    // DocumentXml and StylesXml do, because the writer outputs these qualified names exactly as
    // given.
    QString p = QStringLiteral("w:p"), pPr = QStringLiteral("w:pPr"), r = QStringLiteral("w:r"),
            rPr = QStringLiteral("w:rPr"), t = QStringLiteral("w:t"), tab = QStringLiteral("w:tab"),
            br = QStringLiteral("w:br"), rFonts = QStringLiteral("w:rFonts"),
            ascii = QStringLiteral("w:ascii"), hAnsi = QStringLiteral("w:hAnsi"),
            eastAsia = QStringLiteral("w:eastAsia"), cs = QStringLiteral("w:cs"),
            b = QStringLiteral("w:b"), i = QStringLiteral("w:i"), sz = QStringLiteral("w:sz"),
            szCs = QStringLiteral("w:szCs"), val = QStringLiteral("w:val"), w = QStringLiteral("w:w"),
            type = QStringLiteral("w:type"), dxa = QStringLiteral("dxa"), jc = QStringLiteral("w:jc"),
            ind = QStringLiteral("w:ind"), firstLine = QStringLiteral("w:firstLine"),
            hanging = QStringLiteral("w:hanging"), tr = QStringLiteral("w:tr"),
            trPr = QStringLiteral("w:trPr"), trHeight = QStringLiteral("w:trHeight"),
            hRule = QStringLiteral("w:hRule"), tc = QStringLiteral("w:tc"),
            tcPr = QStringLiteral("w:tcPr"), tcW = QStringLiteral("w:tcW"),
            vAlign = QStringLiteral("w:vAlign"), center = QStringLiteral("center"),
            xmlSpace = QStringLiteral("xml:space"), preserve = QStringLiteral("preserve");
};

// Function-local static: built on the first call, with thread-safe initialisation, then shared by
// every writer in this file.
const Names &N()
{
    static const Names names;
    return names;
}

// Converts points to twentieths of a point, rounding half away from zero: 12.5 points gives "250"
// and 0.025 gives "1".
QString Twips(double points) { return QString::number(std::lround(points * 20)); }

// Converts points to half-points, the unit of w:sz: 10.5 points gives "21" and 11.2 gives "22".
QString HalfPoints(double points) { return QString::number(std::lround(points * 2)); }

// Maps the alignment constants to w:jc values. Justify is written as "both", and any other value,
// AlignLeft included, falls back to "left".
QString JcValue(int alignment)
{
    switch (alignment) {
    case AlignCenter: return QStringLiteral("center");
    case AlignRight: return QStringLiteral("right");
    case AlignJustify: return QStringLiteral("both");
    default: return QStringLiteral("left");
    }
}

// Attributes can only go on the element that was just opened, so each call writes one complete
// element with a single attribute.
void EmptyElement(QXmlStreamWriter &x, const QString &name, const QString &attr, const QString &value)
{
    x.writeEmptyElement(name);
    x.writeAttribute(attr, value);
}

// Width in twips, the only kind of width this document uses.
void Width(QXmlStreamWriter &x, const QString &name, double points)
{
    // The dxa type marks the value as twentieths of a point, so 36 points gives w:w="720".
    x.writeEmptyElement(name);
    x.writeAttribute(N().w, Twips(points));
    x.writeAttribute(N().type, N().dxa);
}

// Only what differs from the document defaults in styles.xml (Times New
// Roman, 12 points, upright, regular): most runs of a large table then need
// no properties at all, which keeps writing it fast.
void FontProperties(QXmlStreamWriter &x, const Font &f)
{
    // A default-constructed Font, built once and used as the baseline that every run and paragraph
    // mark is compared against.
    static const Font defaults;
    // A font equal to the defaults writes no w:rPr at all, not even an empty one.
    if (f == defaults)
        return;
    const Names &n = N();
    x.writeStartElement(n.rPr);
    // The eastAsia slot is left out, so it keeps the value StylesXml sets in the document
    // defaults.
    if (f.Name != defaults.Name) {
        x.writeEmptyElement(n.rFonts);
        x.writeAttribute(n.ascii, f.Name);
        x.writeAttribute(n.hAnsi, f.Name);
        x.writeAttribute(n.cs, f.Name);
    }
    // Only the on state is written; when w:b or w:i is absent, the run stays regular or upright.
    if (f.Bold)
        x.writeEmptyElement(n.b);
    if (f.Italic)
        x.writeEmptyElement(n.i);
    // The size goes into both w:sz and w:szCs so that complex-script text gets the same size: 14
    // points gives "28".
    if (f.Size != defaults.Size) {
        const QString size = HalfPoints(f.Size);
        EmptyElement(x, n.sz, n.val, size);
        EmptyElement(x, n.szCs, n.val, size);
    }
    x.writeEndElement();
}

// Writes one w:t element. The writer escapes XML characters; RunElement has already split off tabs
// and line breaks.
void TextElement(QXmlStreamWriter &x, const QString &text)
{
    const Names &n = N();
    x.writeStartElement(n.t);
    // Readers may drop leading, trailing and doubled spaces unless told not to.
    if (text.front() == u' ' || text.back() == u' ' || text.contains(u"  "))
        x.writeAttribute(n.xmlSpace, n.preserve);
    x.writeCharacters(text);
    x.writeEndElement();
}

// Writes one w:r: the font properties come first, because w:rPr must precede the content, and the
// text follows, split at tabs and vertical tabs.
void RunElement(QXmlStreamWriter &x, const Run &run)
{
    const Names &n = N();
    x.writeStartElement(n.r);
    FontProperties(x, run.Format);
    // Tabs and line breaks have elements of their own; the text between them
    // is already free of other control characters.
    const QString &text = run.Text;
    // A vertical tab is the line-break marker inside run text and becomes w:br; a tab becomes
    // w:tab.
    const auto special = [](QChar c) { return c == u'\t' || c == u'\v'; };
    if (std::none_of(text.begin(), text.end(), special)) {
        TextElement(x, text);
    } else {
        // Example: "a\tb\v" writes w:t "a", w:tab, w:t "b", w:br, and then from equals the size,
        // so no text trails. Two adjacent specials write no empty w:t between them, because k
        // equals from.
        qsizetype from = 0;
        for (qsizetype k = 0; k < text.size(); ++k) {
            if (!special(text[k]))
                continue;
            if (k > from)
                TextElement(x, text.mid(from, k - from));
            x.writeEmptyElement(text[k] == u'\t' ? n.tab : n.br);
            from = k + 1;
        }
        if (from < text.size())
            TextElement(x, text.mid(from));
    }
    x.writeEndElement();
}

// The picture's relationship and its part: pictures are numbered through
// the document in the order they are written, from 1.
QString PictureRelation(int number) { return QStringLiteral("rIdPicture%1").arg(number); }
QString PicturePart(int number) { return QStringLiteral("media/picture%1.png").arg(number); }

// English Metric Units, the drawings' measure: 12700 to the point.
QString Emu(double points) { return QString::number(std::llround(points * 12700)); }

// An inline picture as a run: the drawing in line with the text, its size,
// and the image part it shows.
void PictureRun(QXmlStreamWriter &x, const Picture &picture, int number)
{
    // Both sizes are in EMU and are used twice, in wp:extent and in a:ext, which must agree. A
    // picture of 72 by 36 points gives cx 914400 and cy 457200.
    const QString cx = Emu(picture.Width), cy = Emu(picture.Height);
    // The display name carries the picture number. That number is also the docPr and cNvPr id;
    // DocumentXml numbers pictures from 1 through the whole document, so each id is distinct.
    const QString name = QStringLiteral("Рисунок %1").arg(number);
    x.writeStartElement(N().r);
    x.writeStartElement(QStringLiteral("w:drawing"));
    x.writeStartElement(QStringLiteral("wp:inline"));
    // No gap is left between the picture and the surrounding text on any side.
    for (const char16_t *side : {u"distT", u"distB", u"distL", u"distR"})
        x.writeAttribute(QString::fromUtf16(side), QStringLiteral("0"));
    x.writeEmptyElement(QStringLiteral("wp:extent"));
    x.writeAttribute(QStringLiteral("cx"), cx);
    x.writeAttribute(QStringLiteral("cy"), cy);
    x.writeEmptyElement(QStringLiteral("wp:effectExtent"));
    for (const char16_t *side : {u"l", u"t", u"r", u"b"})
        x.writeAttribute(QString::fromUtf16(side), QStringLiteral("0"));
    x.writeEmptyElement(QStringLiteral("wp:docPr"));
    x.writeAttribute(QStringLiteral("id"), QString::number(number));
    x.writeAttribute(QStringLiteral("name"), name);
    // The description is optional. Carriage returns still left after CleanText become spaces
    // inside the attribute.
    if (!picture.Description.isEmpty())
        x.writeAttribute(QStringLiteral("descr"), CleanText(picture.Description).replace(u'\r', u' '));
    x.writeStartElement(QStringLiteral("wp:cNvGraphicFramePr"));
    // Locks the aspect ratio when the picture is resized in an editor.
    x.writeEmptyElement(QStringLiteral("a:graphicFrameLocks"));
    x.writeAttribute(QStringLiteral("noChangeAspect"), QStringLiteral("1"));
    x.writeEndElement();
    x.writeStartElement(QStringLiteral("a:graphic"));
    x.writeStartElement(QStringLiteral("a:graphicData"));
    x.writeAttribute(QStringLiteral("uri"), kPictureNs);
    x.writeStartElement(QStringLiteral("pic:pic"));
    x.writeStartElement(QStringLiteral("pic:nvPicPr"));
    x.writeEmptyElement(QStringLiteral("pic:cNvPr"));
    x.writeAttribute(QStringLiteral("id"), QString::number(number));
    x.writeAttribute(QStringLiteral("name"), name);
    x.writeEmptyElement(QStringLiteral("pic:cNvPicPr"));
    x.writeEndElement();
    x.writeStartElement(QStringLiteral("pic:blipFill"));
    x.writeEmptyElement(QStringLiteral("a:blip"));
    // r:embed names the relationship that Relationships writes for the same number, and that
    // relationship names the PNG part; all three must stay numbered alike.
    x.writeAttribute(QStringLiteral("r:embed"), PictureRelation(number));
    // Stretch fill: the image is scaled to the frame rather than tiled.
    x.writeStartElement(QStringLiteral("a:stretch"));
    x.writeEmptyElement(QStringLiteral("a:fillRect"));
    x.writeEndElement();
    x.writeEndElement();
    x.writeStartElement(QStringLiteral("pic:spPr"));
    x.writeStartElement(QStringLiteral("a:xfrm"));
    // The offset is 0,0 and the extent matches wp:extent; the inline placement decides the
    // picture's position.
    x.writeEmptyElement(QStringLiteral("a:off"));
    x.writeAttribute(QStringLiteral("x"), QStringLiteral("0"));
    x.writeAttribute(QStringLiteral("y"), QStringLiteral("0"));
    x.writeEmptyElement(QStringLiteral("a:ext"));
    x.writeAttribute(QStringLiteral("cx"), cx);
    x.writeAttribute(QStringLiteral("cy"), cy);
    x.writeEndElement();
    x.writeStartElement(QStringLiteral("a:prstGeom"));
    x.writeAttribute(QStringLiteral("prst"), QStringLiteral("rect"));
    x.writeEmptyElement(QStringLiteral("a:avLst"));
    x.writeEndElement();
    x.writeEndElement(); // spPr
    x.writeEndElement(); // pic
    x.writeEndElement(); // graphicData
    x.writeEndElement(); // graphic
    x.writeEndElement(); // inline
    x.writeEndElement(); // drawing
    x.writeEndElement(); // r
}

// keepNext: the paragraph stays on the page of the next one (a table kept
// together). `pictures` counts the pictures written so far.
void ParagraphElement(QXmlStreamWriter &x, const Paragraph &p, int &pictures, bool keepNext = false)
{
    // The default Font, built once, used to decide whether the paragraph mark needs its own
    // properties.
    static const Font defaults;
    const Names &n = N();
    x.writeStartElement(n.p);
    // The mark's font only matters where it differs from the text's: it sets
    // the height of an empty paragraph.
    const bool markFont = !(p.Mark == defaults) && (p.Runs.empty() || !(p.Runs.back().Format == p.Mark));
    // w:pPr is written only when at least one of its settings applies.
    if (keepNext || p.FirstLineIndent != 0 || p.Alignment != AlignLeft || markFont) {
        x.writeStartElement(n.pPr);
        if (keepNext)
            x.writeEmptyElement(QStringLiteral("w:keepNext"));
        // A positive indent becomes firstLine; a negative one becomes hanging with its magnitude,
        // so -18 points gives w:hanging="360".
        if (p.FirstLineIndent != 0) {
            x.writeEmptyElement(n.ind);
            if (p.FirstLineIndent > 0)
                x.writeAttribute(n.firstLine, Twips(p.FirstLineIndent));
            else
                x.writeAttribute(n.hanging, Twips(-p.FirstLineIndent));
        }
        if (p.Alignment != AlignLeft)
            EmptyElement(x, n.jc, n.val, JcValue(p.Alignment));
        // Inside w:pPr, w:rPr formats the paragraph mark, not the runs.
        if (markFont)
            FontProperties(x, p.Mark);
        x.writeEndElement();
    }
    // The picture is written before the runs, and pictures is incremented before use, so the first
    // picture is number 1. PicturesOf must visit paragraphs in this same order.
    if (!p.Image.Empty())
        PictureRun(x, p.Image, ++pictures);
    for (const Run &r : p.Runs)
        RunElement(x, r);
    x.writeEndElement();
}

// Writes all six table borders, outer and inside, either as single lines or explicitly switched
// off with nil.
void Borders(QXmlStreamWriter &x, bool on)
{
    x.writeStartElement(QStringLiteral("w:tblBorders"));
    for (const char16_t *side : {u"w:top", u"w:left", u"w:bottom", u"w:right", u"w:insideH", u"w:insideV"}) {
        x.writeEmptyElement(QString::fromUtf16(side));
        if (on) {
            // A single line of half a point, as Word's Borders.Enable draws it.
            x.writeAttribute(QStringLiteral("w:val"), QStringLiteral("single"));
            // Border w:sz counts eighths of a point, so 4 is half a point.
            x.writeAttribute(QStringLiteral("w:sz"), QStringLiteral("4"));
            x.writeAttribute(QStringLiteral("w:space"), QStringLiteral("0"));
            x.writeAttribute(QStringLiteral("w:color"), QStringLiteral("auto"));
        } else {
            x.writeAttribute(QStringLiteral("w:val"), QStringLiteral("nil"));
        }
    }
    x.writeEndElement();
}

// Writes one w:tbl with a fixed grid taken from the first row's cell widths, so that first row
// must exist. The table width is their sum: cells of 100 and 200 points give a w:tblW of 6000
// twips.
void TableElement(QXmlStreamWriter &x, const Table &t, int &pictures)
{
    const Names &n = N();
    const Row &first = t.Rows.front();
    double total = 0;
    for (const Cell &c : first.Cells)
        total += c.Width;

    x.writeStartElement(QStringLiteral("w:tbl"));
    x.writeStartElement(QStringLiteral("w:tblPr"));
    Width(x, QStringLiteral("w:tblW"), total);
    Borders(x, t.Borders);
    // A fixed layout makes readers keep the given widths instead of fitting the columns to their
    // content.
    EmptyElement(x, QStringLiteral("w:tblLayout"), n.type, QStringLiteral("fixed"));
    // Cell margins: none above and below, and the table's own padding on the left and right.
    x.writeStartElement(QStringLiteral("w:tblCellMar"));
    Width(x, QStringLiteral("w:top"), 0);
    Width(x, QStringLiteral("w:left"), t.LeftPadding);
    Width(x, QStringLiteral("w:bottom"), 0);
    Width(x, QStringLiteral("w:right"), t.RightPadding);
    x.writeEndElement();
    x.writeEndElement();

    // The grid's widths, reused for the cells that have them.
    std::vector<QString> grid;
    grid.reserve(first.Cells.size());
    x.writeStartElement(QStringLiteral("w:tblGrid"));
    for (const Cell &c : first.Cells) {
        grid.push_back(Twips(c.Width));
        EmptyElement(x, QStringLiteral("w:gridCol"), n.w, grid.back());
    }
    x.writeEndElement();

    for (std::size_t index = 0; index < t.Rows.size(); ++index) {
        const Row &row = t.Rows[index];
        x.writeStartElement(n.tr);
        // A row kept whole cannot break across pages. KeepTogether implies this, since a table
        // held together must not split inside a row either.
        const bool whole = t.RowsWhole || t.KeepTogether;
        // The first HeadingRows rows repeat at the top of each page the table continues onto.
        const bool heading = int(index) < t.HeadingRows;
        // w:trPr is written only when one of its three settings applies; Auto height writes no
        // trHeight.
        if (row.Rule != HeightRule::Auto || whole || heading) {
            x.writeStartElement(n.trPr);
            if (whole)
                x.writeEmptyElement(QStringLiteral("w:cantSplit"));
            if (row.Rule != HeightRule::Auto) {
                x.writeEmptyElement(n.trHeight);
                x.writeAttribute(n.val, Twips(row.Height));
                // Exact fixes the row height; any other non-Auto rule is written as atLeast.
                x.writeAttribute(n.hRule, row.Rule == HeightRule::Exact ? QStringLiteral("exact")
                                                                        : QStringLiteral("atLeast"));
            }
            if (heading)
                x.writeEmptyElement(QStringLiteral("w:tblHeader"));
            x.writeEndElement();
        }
        // Every row but the last held to the next: the table is not broken.
        const bool keepNext = t.KeepTogether && index + 1 < t.Rows.size();
        for (std::size_t k = 0; k < row.Cells.size(); ++k) {
            const Cell &c = row.Cells[k];
            x.writeStartElement(n.tc);
            x.writeStartElement(n.tcPr);
            x.writeEmptyElement(n.tcW);
            // A cell reuses the grid's twips string when its width equals that of the first row's
            // cell in the same column. Extra cells, or cells with a different width, get their own
            // value.
            const bool onGrid = k < first.Cells.size() && c.Width == first.Cells[k].Width;
            x.writeAttribute(n.w, onGrid ? grid[k] : Twips(c.Width));
            x.writeAttribute(n.type, n.dxa);
            if (c.CenterVertically)
                EmptyElement(x, n.vAlign, n.val, n.center);
            x.writeEndElement();
            // keepNext goes on every paragraph in the cells, so each row is kept on the page with
            // the next one.
            for (const Paragraph &p : c.Paragraphs)
                ParagraphElement(x, p, pictures, keepNext);
            x.writeEndElement();
        }
        x.writeEndElement();
    }
    x.writeEndElement();
}

// Writes the page size and margins of the body's single section; DocumentXml writes this last in
// w:body.
void SectionProperties(QXmlStreamWriter &x, const PageSetup &page)
{
    x.writeStartElement(QStringLiteral("w:sectPr"));
    x.writeEmptyElement(QStringLiteral("w:pgSz"));
    x.writeAttribute(QStringLiteral("w:w"), Twips(page.Width));
    x.writeAttribute(QStringLiteral("w:h"), Twips(page.Height));
    x.writeEmptyElement(QStringLiteral("w:pgMar"));
    x.writeAttribute(QStringLiteral("w:top"), Twips(page.TopMargin));
    x.writeAttribute(QStringLiteral("w:right"), Twips(page.RightMargin));
    x.writeAttribute(QStringLiteral("w:bottom"), Twips(page.BottomMargin));
    x.writeAttribute(QStringLiteral("w:left"), Twips(page.LeftMargin));
    // Header and footer distances are fixed at 708 twips, which is 35.4 points.
    x.writeAttribute(QStringLiteral("w:header"), QStringLiteral("708"));
    x.writeAttribute(QStringLiteral("w:footer"), QStringLiteral("708"));
    x.writeAttribute(QStringLiteral("w:gutter"), QStringLiteral("0"));
    x.writeEndElement();
}

// A rough byte count for document.xml, used only to reserve the buffer. It is 2048, plus 220 per
// table cell (rows times the first row's cells), plus 400 per other block: a 10-by-5 table and two
// paragraphs give 2048 + 11000 + 800 = 13848.
qsizetype EstimatedSize(const Document &d)
{
    qsizetype size = 2048;
    for (const Block &b : d.Blocks()) {
        if (const auto *t = std::get_if<Table>(&b))
            size += qsizetype(t->Rows.size() * t->Rows.front().Cells.size()) * 220;
        else
            size += 400;
    }
    return size;
}

// The type is appended to kOfficeRel, so "image" becomes the full officeDocument image
// relationship type.
void Relationship(QXmlStreamWriter &x, const QString &id, const QString &type, const QString &target)
{
    x.writeEmptyElement(QStringLiteral("Relationship"));
    x.writeAttribute(QStringLiteral("Id"), id);
    x.writeAttribute(QStringLiteral("Type"), kOfficeRel + type);
    x.writeAttribute(QStringLiteral("Target"), target);
}

// The part's relationships: the one given, then one per picture.
QByteArray Relationships(const QString &type, const QString &target, int pictures = 0)
{
    QByteArray out;
    QXmlStreamWriter x(&out);
    x.writeStartDocument(QStringLiteral("1.0"), true);
    x.writeStartElement(QStringLiteral("Relationships"));
    x.writeDefaultNamespace(kRelsNs);
    // rId1 is fixed. Picture ids use the distinct rIdPicture prefix, so they cannot collide with
    // it; the package-level relationships pass no pictures.
    Relationship(x, QStringLiteral("rId1"), type, target);
    for (int k = 1; k <= pictures; ++k)
        Relationship(x, PictureRelation(k), QStringLiteral("image"), PicturePart(k));
    x.writeEndDocument();
    return out;
}

// The pictures in the order DocumentXml numbers them.
std::vector<const Picture *> PicturesOf(const Document &document)
{
    std::vector<const Picture *> pictures;
    const auto add = [&](const Paragraph &p) {
        if (!p.Image.Empty())
            pictures.push_back(&p.Image);
    };
    // Mirrors the walk in DocumentXml: a top-level paragraph directly, and a table by rows, then
    // cells, then each cell's paragraphs in order. Any block that is not a paragraph is read as a
    // table.
    for (const Block &b : document.Blocks()) {
        if (const auto *p = std::get_if<Paragraph>(&b)) {
            add(*p);
            continue;
        }
        for (const Row &r : std::get<Table>(b).Rows)
            for (const Cell &c : r.Cells)
                for (const Paragraph &p : c.Paragraphs)
                    add(p);
    }
    return pictures;
}

// Builds [Content_Types].xml: defaults by extension for rels, xml and png, and overrides that give
// the main document and styles parts their WordprocessingML types. Each part that DocxBytes adds
// is covered by one of these.
QByteArray ContentTypes()
{
    QByteArray out;
    QXmlStreamWriter x(&out);
    x.writeStartDocument(QStringLiteral("1.0"), true);
    x.writeStartElement(QStringLiteral("Types"));
    x.writeDefaultNamespace(kTypesNs);
    x.writeEmptyElement(QStringLiteral("Default"));
    x.writeAttribute(QStringLiteral("Extension"), QStringLiteral("rels"));
    x.writeAttribute(QStringLiteral("ContentType"),
                     QStringLiteral("application/vnd.openxmlformats-package.relationships+xml"));
    x.writeEmptyElement(QStringLiteral("Default"));
    x.writeAttribute(QStringLiteral("Extension"), QStringLiteral("xml"));
    x.writeAttribute(QStringLiteral("ContentType"), QStringLiteral("application/xml"));
    x.writeEmptyElement(QStringLiteral("Default"));
    x.writeAttribute(QStringLiteral("Extension"), QStringLiteral("png"));
    x.writeAttribute(QStringLiteral("ContentType"), QStringLiteral("image/png"));
    const QString prefix = QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.");
    x.writeEmptyElement(QStringLiteral("Override"));
    x.writeAttribute(QStringLiteral("PartName"), QStringLiteral("/word/document.xml"));
    x.writeAttribute(QStringLiteral("ContentType"), prefix + QStringLiteral("document.main+xml"));
    x.writeEmptyElement(QStringLiteral("Override"));
    x.writeAttribute(QStringLiteral("PartName"), QStringLiteral("/word/styles.xml"));
    x.writeAttribute(QStringLiteral("ContentType"), prefix + QStringLiteral("styles+xml"));
    x.writeEndDocument();
    return out;
}

// Deleters for unique_ptr: a source is freed, and an archive never closed is discarded, so an
// error path writes nothing.
struct ZipSourceFree {
    void operator()(zip_source_t *s) const { zip_source_free(s); }
};
struct ZipDiscard {
    void operator()(zip_t *z) const { zip_discard(z); }
};
using ZipSource = std::unique_ptr<zip_source_t, ZipSourceFree>;
using Zip = std::unique_ptr<zip_t, ZipDiscard>;

// Wraps a libzip message in a WordError, which SaveDocx catches.
[[noreturn]] void ZipFailure(const char *what)
{
    throw WordError(QStringLiteral("Не удалось собрать файл документа: %1.").arg(QString::fromUtf8(what)));
}

} // namespace

// Builds word/document.xml. The root binds all five prefixes the writers use, then every block
// follows in order, then the section properties. pictures counts inline pictures so that each one
// gets the next number.
QByteArray DocumentXml(const Document &document)
{
    QByteArray out;
    out.reserve(EstimatedSize(document));
    QXmlStreamWriter x(&out);
    x.writeStartDocument(QStringLiteral("1.0"), true);
    x.writeStartElement(QStringLiteral("w:document"));
    x.writeNamespace(kMainNs, QStringLiteral("w"));
    x.writeNamespace(kInlineNs, QStringLiteral("wp"));
    x.writeNamespace(kDrawingNs, QStringLiteral("a"));
    x.writeNamespace(kPictureNs, QStringLiteral("pic"));
    x.writeNamespace(kRelNs, QStringLiteral("r"));
    x.writeStartElement(QStringLiteral("w:body"));
    int pictures = 0;
    for (const Block &b : document.Blocks()) {
        if (const auto *p = std::get_if<Paragraph>(&b))
            ParagraphElement(x, *p, pictures);
        else
            TableElement(x, std::get<Table>(b), pictures);
    }
    SectionProperties(x, document.Page());
    x.writeEndDocument();
    return out;
}

QByteArray StylesXml()
{
    QByteArray out;
    QXmlStreamWriter x(&out);
    const Names &n = N();
    x.writeStartDocument(QStringLiteral("1.0"), true);
    x.writeStartElement(QStringLiteral("w:styles"));
    x.writeNamespace(kMainNs, QStringLiteral("w"));

    // Defaults every reader applies alike: Times New Roman 12, Russian, single
    // spacing with no space between paragraphs.
    x.writeStartElement(QStringLiteral("w:docDefaults"));
    x.writeStartElement(QStringLiteral("w:rPrDefault"));
    x.writeStartElement(n.rPr);
    x.writeEmptyElement(n.rFonts);
    for (const QString *attr : {&n.ascii, &n.eastAsia, &n.hAnsi, &n.cs})
        x.writeAttribute(*attr, DefaultFontName());
    // 24 half-points is 12 points.
    EmptyElement(x, n.sz, n.val, QStringLiteral("24"));
    EmptyElement(x, n.szCs, n.val, QStringLiteral("24"));
    x.writeEmptyElement(QStringLiteral("w:lang"));
    x.writeAttribute(n.val, QStringLiteral("ru-RU"));
    x.writeAttribute(n.eastAsia, QStringLiteral("ru-RU"));
    x.writeAttribute(QStringLiteral("w:bidi"), QStringLiteral("ar-SA"));
    x.writeEndElement();
    x.writeEndElement();
    x.writeStartElement(QStringLiteral("w:pPrDefault"));
    x.writeStartElement(n.pPr);
    x.writeEmptyElement(QStringLiteral("w:spacing"));
    x.writeAttribute(QStringLiteral("w:after"), QStringLiteral("0"));
    // A w:line of 240 with the auto rule means single spacing, counted in 240ths of a line.
    x.writeAttribute(QStringLiteral("w:line"), QStringLiteral("240"));
    x.writeAttribute(QStringLiteral("w:lineRule"), QStringLiteral("auto"));
    x.writeEndElement();
    x.writeEndElement();
    x.writeEndElement();

    // Normal is the default paragraph style, applied to every paragraph, since none names a style.
    x.writeStartElement(QStringLiteral("w:style"));
    x.writeAttribute(n.type, QStringLiteral("paragraph"));
    x.writeAttribute(QStringLiteral("w:default"), QStringLiteral("1"));
    x.writeAttribute(QStringLiteral("w:styleId"), QStringLiteral("Normal"));
    EmptyElement(x, QStringLiteral("w:name"), n.val, QStringLiteral("Normal"));
    x.writeEmptyElement(QStringLiteral("w:qFormat"));
    x.writeEndElement();

    x.writeStartElement(QStringLiteral("w:style"));
    x.writeAttribute(n.type, QStringLiteral("table"));
    x.writeAttribute(QStringLiteral("w:default"), QStringLiteral("1"));
    x.writeAttribute(QStringLiteral("w:styleId"), QStringLiteral("TableNormal"));
    EmptyElement(x, QStringLiteral("w:name"), n.val, QStringLiteral("Normal Table"));
    x.writeEmptyElement(QStringLiteral("w:semiHidden"));
    x.writeStartElement(QStringLiteral("w:tblPr"));
    // The default table style has no indent and pads cells by 5.4 points, or 108 twips, on the
    // left and right. TableElement sets the margins again for each table.
    Width(x, QStringLiteral("w:tblInd"), 0);
    x.writeStartElement(QStringLiteral("w:tblCellMar"));
    Width(x, QStringLiteral("w:top"), 0);
    Width(x, QStringLiteral("w:left"), 5.4);
    Width(x, QStringLiteral("w:bottom"), 0);
    Width(x, QStringLiteral("w:right"), 5.4);
    x.writeEndElement();
    x.writeEndElement();
    x.writeEndElement();

    x.writeEndDocument();
    return out;
}

// Builds the whole package in memory. The three constant parts are built once and reused;
// document.xml and its relationships depend on the document and on its picture count.
QByteArray DocxBytes(const Document &document)
{
    static const QByteArray contentTypes = ContentTypes();
    static const QByteArray packageRels = Relationships(QStringLiteral("officeDocument"),
                                                        QStringLiteral("word/document.xml"));
    static const QByteArray styles = StylesXml();
    const QByteArray body = DocumentXml(document);
    const std::vector<const Picture *> pictures = PicturesOf(document);
    const QByteArray documentRels = Relationships(QStringLiteral("styles"), QStringLiteral("styles.xml"),
                                                  int(pictures.size()));
    // data is a reference. Each part's bytes live in locals, in statics or in the document, all of
    // which outlive the archive.
    struct Part {
        QByteArray name;
        const QByteArray &data;
        bool deflate; // a PNG is compressed already: stored as it is
    };
    // The package parts come first, then one stored PNG per picture named word/media/picturek.png,
    // with k from 1.
    std::vector<Part> parts = {
        {"[Content_Types].xml", contentTypes, true},
        {"_rels/.rels", packageRels, true},
        {"word/document.xml", body, true},
        {"word/_rels/document.xml.rels", documentRels, true},
        {"word/styles.xml", styles, true},
    };
    for (std::size_t k = 0; k < pictures.size(); ++k)
        parts.push_back({QByteArrayLiteral("word/") + PicturePart(int(k + 1)).toUtf8(), pictures[k]->Png, false});

    zip_error_t error;
    zip_error_init(&error);
    // An empty, growable in-memory source that the archive is written into.
    ZipSource buffer(zip_source_buffer_create(nullptr, 0, 0, &error));
    if (!buffer)
        ZipFailure(zip_error_strerror(&error));
    Zip zip(zip_open_from_source(buffer.get(), ZIP_CREATE | ZIP_TRUNCATE, &error));
    if (!zip)
        ZipFailure(zip_error_strerror(&error));
    zip_source_keep(buffer.get()); // the archive lets go of it on close; we read it after

    for (const auto &part : parts) {
        // The part data outlives the archive, so the source need not copy it.
        zip_source_t *source = zip_source_buffer(zip.get(), part.data.constData(),
                                                 zip_uint64_t(part.data.size()), 0);
        if (!source)
            ZipFailure(zip_strerror(zip.get()));
        const zip_int64_t index = zip_file_add(zip.get(), part.name.constData(), source, ZIP_FL_ENC_UTF_8);
        // When the add fails, the archive has not taken the source, so the source is freed here.
        if (index < 0) {
            zip_source_free(source);
            ZipFailure(zip_strerror(zip.get()));
        }
        // The fastest deflate level: the XML is repetitive enough that
        // stronger levels save little and cost several times the time.
        if (zip_set_file_compression(zip.get(), zip_uint64_t(index), part.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE,
                                     part.deflate ? 1 : 0) < 0)
            ZipFailure(zip_strerror(zip.get()));
    }
    // zip_close compresses and writes every part into buffer; the part data is read only at this
    // point.
    if (zip_close(zip.get()) < 0)
        ZipFailure(zip_strerror(zip.get()));
    (void)zip.release(); // closed, which also freed it

    // Reads the finished archive back: its size from stat, then open, then a single read into a
    // buffer of exactly that size.
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_source_stat(buffer.get(), &stat) < 0 || !(stat.valid & ZIP_STAT_SIZE)
        || zip_source_open(buffer.get()) < 0)
        ZipFailure(zip_error_strerror(zip_source_error(buffer.get())));
    QByteArray bytes(qsizetype(stat.size), Qt::Uninitialized);
    const zip_int64_t read = zip_source_read(buffer.get(), bytes.data(), stat.size);
    zip_source_close(buffer.get());
    // A short read counts as failure.
    if (read != zip_int64_t(stat.size))
        ZipFailure(zip_error_strerror(zip_source_error(buffer.get())));
    return bytes;
}

// Any failure while building becomes a Failure that carries the path and the message. Otherwise
// the bytes are written with WriteFileAtomically under the given options.
Result SaveDocx(const Document &document, const QString &path, const WriteOptions &options)
{
    QByteArray bytes;
    try {
        bytes = DocxBytes(document);
    } catch (const WordError &e) {
        return Failure{Operation::WriteDocument, path, Cause::Other, e.Message()};
    }
    return WriteFileAtomically(path, bytes, Operation::WriteDocument, options);
}

} // namespace kv::word
