#include "paper/paper.h"

#include "paper/linebreak.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QPaintDevice>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>
#include <QtEndian>

#include <algorithm>
#include <climits>
#include <cmath>

namespace kv::paper {

namespace {

constexpr double kRule = 0.5;     // the single border line: half a point, as in the saved file
constexpr double kTabStop = 36;   // the word processors' default tab stops, half an inch apart
constexpr double kSlack = 0.01;   // what "fits" allows for the sums of fractions

// Text is measured in twips, on a device of 1440 dots per inch: no screen
// resolution enters the layout, and the glyphs' advances are as fine as the
// word processors' (at the size of points they would be rounded, and a line
// that just fits in LibreOffice would break here, or the other way round).
constexpr double kTwips = 20;

class TwipDevice : public QPaintDevice {
public:
    QPaintEngine *paintEngine() const override { return nullptr; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 1440;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        case PdmDepth: return 32;
        case PdmNumColors: return INT_MAX;
        case PdmWidth:
        case PdmHeight: return 842 * 20;
        case PdmWidthMM:
        case PdmHeightMM: return 297;
        default: return 0;
        }
    }
};

QPaintDevice &Device()
{
    static TwipDevice device;
    return device;
}

QFont ToQFont(const word::Font &f)
{
    QFont font(f.Name);
    font.setPointSizeF(f.Size);
    font.setBold(f.Bold);
    font.setItalic(f.Italic);
    // Outlines as designed: hinting would bend the advances to a grid of
    // pixels that paper does not have.
    font.setHintingPreference(QFont::PreferNoHinting);
    // The saved file asks for no kerning, and LibreOffice sets none.
    font.setKerning(false);
    return QFont(font, &Device());
}

quint16 Unsigned16(const QByteArray &table, int at)
{
    return qFromBigEndian<quint16>(reinterpret_cast<const uchar *>(table.constData()) + at);
}

// Single spacing as the word processors set it: the font's ascender,
// descender and line gap (its 'hhea' table), in whole twips.
double SingleLine(const QFont &font)
{
    const QRawFont raw = QRawFont::fromFont(font);
    const QByteArray hhea = raw.fontTable("hhea");
    const QByteArray head = raw.fontTable("head");
    double height = QFontMetricsF(font, &Device()).lineSpacing() / kTwips;
    if (hhea.size() >= 10 && head.size() >= 20 && Unsigned16(head, 18) > 0) {
        const double units = Unsigned16(head, 18);
        const double ascender = qint16(Unsigned16(hhea, 4));
        const double descender = qint16(Unsigned16(hhea, 6));
        const double gap = qint16(Unsigned16(hhea, 8));
        height = (ascender - descender + gap) / units * font.pointSizeF();
    }
    return std::round(height * 20) / 20;
}

struct FontKey {
    QString Name;
    double Size;
    bool Bold, Italic;
    bool operator==(const FontKey &) const = default;
};
size_t qHash(const FontKey &k, size_t seed) { return qHashMulti(seed, k.Name, k.Size, k.Bold, k.Italic); }

// Widths as LibreOffice measures them when it breaks lines: each glyph's
// advance rounded to a whole unit of 1/120 point (its layout device of 8640
// dots per inch), and a line fits while their sum is no more than its
// width. Measured unrounded, lines that just fit in LibreOffice would break
// here, or the other way round.
constexpr std::int64_t kUnitsPerPoint = 120;
constexpr std::int64_t kUnitsPerTwip = kUnitsPerPoint / 20;

std::int64_t Twips(double points) { return std::llround(points * 20); }

struct Measured {
    QFont Font;
    double Line = 0;

    // The font's advances ('hmtx'), its design units and its size in units.
    QRawFont Raw;
    QByteArray Hmtx;
    int HMetrics = 0;
    std::int64_t DesignUnits = 0;
    std::int64_t Ppem = 0;
    QHash<char32_t, std::int32_t> Advances;

    std::int32_t Advance(char32_t c)
    {
        const auto known = Advances.constFind(c);
        if (known != Advances.cend())
            return *known;
        const QChar pair[2] = {QChar(QChar::highSurrogate(c)), QChar(QChar::lowSurrogate(c))};
        const QChar single(char16_t(c & 0xFFFF));
        quint32 glyph = 0;
        int glyphs = 1;
        if (QChar::requiresSurrogates(c))
            Raw.glyphIndexesForChars(pair, 2, &glyph, &glyphs);
        else
            Raw.glyphIndexesForChars(&single, 1, &glyph, &glyphs);
        std::int32_t advance;
        if (glyph != 0 && HMetrics > 0 && DesignUnits > 0) {
            const int entry = std::min(int(glyph), HMetrics - 1);
            const std::int64_t units = Unsigned16(Hmtx, entry * 4);
            advance = std::int32_t((2 * units * Ppem + DesignUnits) / (2 * DesignUnits));
        } else {
            // Drawn from another font: its own width, in the same units.
            const QString text = QString::fromUcs4(&c, 1);
            advance = std::int32_t(std::llround(QFontMetricsF(Font, &Device()).horizontalAdvance(text) / kTwips
                                                * double(kUnitsPerPoint)));
        }
        Advances.insert(c, advance);
        return advance;
    }
};

// How far a table's text stands from its cell's edges: the padding, but no
// less than half the border line, which LibreOffice keeps clear of text.
double Inset(const word::Table &t, double padding) { return std::max(padding, t.Borders ? kRule / 2 : 0.0); }

// A paragraph laid out in a given width: its lines' tops and heights.
struct Laid {
    int Layout = 0;
    std::vector<double> Tops;
    std::vector<double> Heights;
    double Height = 0;
};

struct LaidCell {
    std::vector<Laid> Paragraphs;
    double Content = 0;
};

struct LaidRow {
    std::vector<LaidCell> Cells;
    double Height = 0; // the bottom border included
};

} // namespace

class Composer {
public:
    Composer(Paper &paper, const word::PageSetup &page)
        : m_paper(paper), m_top(page.TopMargin), m_bottom(page.Height - page.BottomMargin),
          m_left(page.LeftMargin), m_width(page.Width - page.LeftMargin - page.RightMargin)
    {
        m_paper.m_size = QSizeF(page.Width, page.Height);
        NewPage();
    }

    void Add(const word::Paragraph &p)
    {
        if (!p.Image.Empty()) {
            AddPicture(p);
            return;
        }
        const Laid laid = Lay(p, m_width);
        for (std::size_t i = 0; i < laid.Heights.size(); ++i) {
            if (!Fits(laid.Heights[i]) && !AtTop())
                NewPage();
            PlaceLine(laid, i, QPointF(m_left, m_y), {});
            m_y += laid.Heights[i];
        }
    }

    void Add(const word::Table &t)
    {
        const double band = t.Borders ? kRule : 0;
        std::vector<LaidRow> rows;
        rows.reserve(t.Rows.size());
        double total = band;
        for (const word::Row &r : t.Rows) {
            rows.push_back(LayRow(t, r));
            total += rows.back().Height;
        }
        const int heading = std::clamp(t.HeadingRows, 0, int(rows.size()));
        // A table that starts where not even its first rows fit starts on the
        // next page: a heading is never left alone at the bottom, and a table
        // kept together moves whole when it can.
        double start = band;
        for (int i = 0; i < std::min<int>(heading + 1, int(rows.size())); ++i)
            start += rows[std::size_t(i)].Height;
        const double whole = t.KeepTogether ? total : start;
        if (!Fits(whole) && !AtTop() && whole <= m_bottom - m_top + kSlack)
            NewPage();

        double rowsFrom = StartBand(t, band);
        const auto continueOnNextPage = [&](std::size_t i) {
            NewPage();
            StartBand(t, band);
            if (int(i) >= heading)
                for (int k = 0; k < heading; ++k)
                    PlaceRow(t, rows[std::size_t(k)], t.Rows[std::size_t(k)], band);
            rowsFrom = m_y;
        };
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (!Fits(rows[i].Height)) {
                // A row nothing holds whole breaks between its lines, as
                // the word processors break it; the others move on whole.
                const bool kept = t.RowsWhole || t.KeepTogether || int(i) < heading
                    || t.Rows[i].Rule == word::HeightRule::Exact;
                if (!kept && SplitRow(t, rows[i], t.Rows[i], band, [&] { continueOnNextPage(i); }))
                    continue;
                if (m_y > rowsFrom + kSlack)
                    continueOnNextPage(i);
            }
            PlaceRow(t, rows[i], t.Rows[i], band);
        }
    }

private:
    // A picture is a line of its own, exactly as tall as the picture: in
    // LibreOffice's PDF the next line begins where the picture ends. The
    // paragraph's alignment and first-line indent place it across.
    void AddPicture(const word::Paragraph &p)
    {
        const word::Picture &picture = p.Image;
        const double height = picture.Height;
        if (!Fits(height) && !AtTop())
            NewPage();
        const double indent = std::max(0.0, p.FirstLineIndent);
        const double room = m_width - indent;
        double x = m_left + indent;
        if (p.Alignment == word::AlignCenter)
            x += (room - picture.Width) / 2;
        else if (p.Alignment == word::AlignRight)
            x += room - picture.Width;
        Paper::Placed placed;
        placed.Image = QImage::fromData(picture.Png, "PNG");
        placed.Box = QRectF(x, m_y, picture.Width, picture.Height);
        Current().Pictures.push_back(std::move(placed));
        m_y += height;
    }

    Paper::Page &Current() { return m_paper.m_pages.back(); }
    bool AtTop() const { return m_y <= m_top + kSlack; }
    bool Fits(double height) const { return m_y + height <= m_bottom + kSlack; }

    void NewPage()
    {
        m_paper.m_pages.emplace_back();
        m_y = m_top;
    }

    Measured &Measure(const word::Font &f)
    {
        const FontKey key{f.Name, f.Size, f.Bold, f.Italic};
        auto it = m_fonts.find(key);
        if (it == m_fonts.end()) {
            auto m = std::make_shared<Measured>();
            m->Font = ToQFont(f);
            m->Line = SingleLine(m->Font);
            m->Raw = QRawFont::fromFont(m->Font);
            m->Hmtx = m->Raw.fontTable("hmtx");
            const QByteArray hhea = m->Raw.fontTable("hhea");
            if (hhea.size() >= 36)
                m->HMetrics = std::min<int>(Unsigned16(hhea, 34), int(m->Hmtx.size() / 4));
            m->DesignUnits = std::int64_t(m->Raw.unitsPerEm());
            m->Ppem = Twips(f.Size) * kUnitsPerTwip;
            it = m_fonts.insert(key, m);
        }
        return **it;
    }

    // The paragraph in lines `width` points wide. The lines end where
    // LibreOffice ends them (linebreak.h); the text layout is handed each
    // line's end as a line separator and never wraps on its own.
    Laid Lay(const word::Paragraph &p, double width)
    {
        QString text;
        std::vector<std::int32_t> advances;
        struct Span {
            qsizetype Start;
            const Measured *Font;
        };
        std::vector<Span> spans;
        std::vector<Portion> portions;
        for (const word::Run &run : p.Runs) {
            if (run.Text.isEmpty())
                continue;
            Measured &m = Measure(run.Format);
            spans.push_back({text.size(), &m});
            portions.push_back({text.size(), Twips(m.Line)});
            // A line break within the paragraph, as the text layout knows it.
            QString piece = run.Text;
            piece.replace(u'\v', QChar(QChar::LineSeparator));
            for (qsizetype i = 0; i < piece.size(); ++i) {
                char32_t c = piece[i].unicode();
                const bool pair = piece[i].isHighSurrogate() && i + 1 < piece.size() && piece[i + 1].isLowSurrogate();
                if (pair)
                    c = QChar::surrogateToUcs4(piece[i], piece[i + 1]);
                advances.push_back(c == QChar::LineSeparator ? 0 : m.Advance(c));
                if (pair) {
                    advances.push_back(0);
                    ++i;
                }
            }
            text += piece;
        }
        const Measured &mark = Measure(p.Mark);

        const std::int64_t room = Twips(width), hang = Twips(p.FirstLineIndent);
        LineRoom rooms;
        rooms.First = std::max<std::int64_t>(0, room - hang) * kUnitsPerTwip;
        rooms.Other = room * kUnitsPerTwip;
        rooms.TabStop = Twips(kTabStop) * kUnitsPerTwip;
        rooms.FirstStart = hang * kUnitsPerTwip;
        rooms.UnitsPerTwip = kUnitsPerTwip;
        if (portions.empty())
            portions.push_back({0, Twips(mark.Line)});
        const std::vector<qsizetype> ends = LineEnds(text, advances, portions, rooms);

        // Each line but the last ends in a line separator, put in where the
        // text has none; `shift` maps a place in the text to the laid text.
        QString laidText;
        laidText.reserve(text.size() + qsizetype(ends.size()));
        std::vector<qsizetype> inserted; // places before which a separator went in
        qsizetype from = 0;
        for (const qsizetype end : ends) {
            laidText += QStringView(text).mid(from, end - from);
            const bool separated = end > 0 && text[end - 1] == QChar::LineSeparator;
            if (end < text.size() && !separated) {
                laidText += QChar(QChar::LineSeparator);
                inserted.push_back(end);
            }
            from = end;
        }
        const auto shift = [&](qsizetype at) {
            return at + qsizetype(std::upper_bound(inserted.begin(), inserted.end(), at) - inserted.begin());
        };
        QList<QTextLayout::FormatRange> formats;
        std::vector<std::pair<qsizetype, double>> lineOf; // where each run starts, its line height
        for (std::size_t k = 0; k < spans.size(); ++k) {
            const qsizetype start = shift(spans[k].Start);
            const qsizetype stop = k + 1 < spans.size() ? shift(spans[k + 1].Start) : laidText.size();
            QTextLayout::FormatRange range;
            range.start = int(start);
            range.length = int(stop - start);
            range.format.setFont(spans[k].Font->Font);
            formats.append(range);
            lineOf.emplace_back(start, spans[k].Font->Line);
        }

        Laid laid;
        laid.Layout = int(m_paper.m_layouts.size());
        auto layout = std::make_unique<QTextLayout>(laidText, mark.Font, &Device());
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        option.setTabStopDistance(kTabStop * kTwips);
        option.setUseDesignMetrics(true);
        switch (p.Alignment) {
        case word::AlignCenter: option.setAlignment(Qt::AlignHCenter); break;
        case word::AlignRight: option.setAlignment(Qt::AlignRight); break;
        case word::AlignJustify: option.setAlignment(Qt::AlignJustify); break;
        default: option.setAlignment(Qt::AlignLeft); break;
        }
        layout->setTextOption(option);
        layout->setFormats(formats);
        layout->beginLayout();
        double y = 0;
        for (bool first = true;; first = false) {
            QTextLine line = layout->createLine();
            if (!line.isValid())
                break;
            const double indent = first ? p.FirstLineIndent : 0;
            line.setLineWidth(std::max(1.0, width - indent) * kTwips);
            line.setPosition(QPointF(indent, y) * kTwips);
            // The tallest font of the line's text; an empty line has the mark's.
            double height = 0;
            const qsizetype lineFrom = line.textStart(), lineTo = lineFrom + line.textLength();
            for (std::size_t k = 0; k < lineOf.size(); ++k) {
                const qsizetype runEnd = k + 1 < lineOf.size() ? lineOf[k + 1].first : laidText.size();
                if (lineOf[k].first < std::max(lineTo, lineFrom + 1) && runEnd > lineFrom)
                    height = std::max(height, lineOf[k].second);
            }
            if (height == 0)
                height = mark.Line;
            laid.Tops.push_back(y);
            laid.Heights.push_back(height);
            y += height;
        }
        layout->endLayout();
        laid.Height = y;
        m_paper.m_layouts.push_back(std::move(layout));
        return laid;
    }

    LaidRow LayRow(const word::Table &t, const word::Row &r)
    {
        LaidRow row;
        double content = 0;
        for (const word::Cell &c : r.Cells) {
            LaidCell cell;
            const std::int64_t twips =
                Twips(c.Width) - Twips(Inset(t, t.LeftPadding)) - Twips(Inset(t, t.RightPadding));
            const double width = double(twips) / 20;
            for (const word::Paragraph &p : c.Paragraphs) {
                cell.Paragraphs.push_back(Lay(p, width));
                cell.Content += cell.Paragraphs.back().Height;
            }
            content = std::max(content, cell.Content);
            row.Cells.push_back(std::move(cell));
        }
        const double band = t.Borders ? kRule : 0;
        switch (r.Rule) {
        case word::HeightRule::Exact: row.Height = r.Height; break;
        case word::HeightRule::AtLeast: row.Height = std::max(r.Height, content + band); break;
        case word::HeightRule::Auto: row.Height = content + band; break;
        }
        return row;
    }

    // The table's top border, on its first page and on every page it runs
    // onto; returns where its rows begin.
    double StartBand(const word::Table &t, double band)
    {
        if (band > 0) {
            const double left = m_left - t.LeftPadding;
            Current().Rules.emplace_back(left, m_y + band / 2, left + RowWidth(t.Rows.front()), m_y + band / 2);
            m_y += band;
        }
        return m_y;
    }

    static double RowWidth(const word::Row &r)
    {
        double w = 0;
        for (const word::Cell &c : r.Cells)
            w += c.Width;
        return w;
    }

    // One line of a cell, its top within the cell's text.
    struct CellLine {
        const Laid *Paragraph;
        std::size_t Index;
        double Top, Height;
    };

    // Places as many lines of each cell as the page has room for, then the
    // rest on the pages after, each part's borders drawn; false, placing
    // nothing, when not one line of the row fits here.
    template <class NextPage>
    bool SplitRow(const word::Table &t, const LaidRow &row, const word::Row &source, double band, NextPage next)
    {
        std::vector<std::vector<CellLine>> cells(row.Cells.size());
        bool fits = false;
        for (std::size_t c = 0; c < row.Cells.size(); ++c) {
            double top = 0;
            for (const Laid &p : row.Cells[c].Paragraphs) {
                for (std::size_t i = 0; i < p.Heights.size(); ++i)
                    cells[c].push_back({&p, i, top + p.Tops[i], p.Heights[i]});
                top += p.Height;
            }
            if (!cells[c].empty())
                fits = fits || Fits(cells[c].front().Height + band);
        }
        if (!fits)
            return false;
        std::vector<std::size_t> from(cells.size(), 0);
        for (;;) {
            const double room = m_bottom - m_y - band;
            double used = 0;
            bool rest = false;
            double x = m_left - t.LeftPadding;
            for (std::size_t c = 0; c < cells.size(); ++c) {
                std::size_t k = from[c];
                const double base = k < cells[c].size() ? cells[c][k].Top : 0;
                for (; k < cells[c].size() && cells[c][k].Top - base + cells[c][k].Height <= room + kSlack; ++k) {
                    const CellLine &l = cells[c][k];
                    PlaceLine(*l.Paragraph, l.Index, QPointF(x + Inset(t, t.LeftPadding), m_y + l.Top - base), {});
                    used = std::max(used, l.Top - base + l.Height);
                }
                from[c] = k;
                rest = rest || k < cells[c].size();
                x += source.Cells[c].Width;
            }
            if (!rest) {
                const double height = used + band;
                RowRules(t, source, m_y, height, band);
                m_y += height;
                return true;
            }
            // The part runs to the foot of the page.
            RowRules(t, source, m_y, m_bottom - m_y, band);
            next();
        }
    }

    void RowRules(const word::Table &t, const word::Row &source, double top, double height, double band)
    {
        if (band <= 0)
            return;
        const double left = m_left - t.LeftPadding;
        const double bottom = top + height - band / 2;
        Current().Rules.emplace_back(left, bottom, left + RowWidth(source), bottom);
        double edge = left;
        const double from = top - band; // joins the line above
        Current().Rules.emplace_back(edge, from, edge, top + height);
        for (const word::Cell &cell : source.Cells) {
            edge += cell.Width;
            Current().Rules.emplace_back(edge, from, edge, top + height);
        }
    }

    void PlaceRow(const word::Table &t, const LaidRow &row, const word::Row &source, double band)
    {
        const double top = m_y;
        const double inner = row.Height - band;
        double x = m_left - t.LeftPadding;
        for (std::size_t c = 0; c < row.Cells.size(); ++c) {
            const word::Cell &cell = source.Cells[c];
            const LaidCell &laid = row.Cells[c];
            double y = top;
            if (cell.CenterVertically)
                y += std::max(0.0, (inner - laid.Content) / 2);
            // Text beyond a row of exact height is cut off at its border.
            const QRectF clip = source.Rule == word::HeightRule::Exact ? QRectF(x, top, cell.Width, inner) : QRectF();
            for (const Laid &p : laid.Paragraphs) {
                for (std::size_t i = 0; i < p.Heights.size(); ++i)
                    PlaceLine(p, i, QPointF(x + Inset(t, t.LeftPadding), y + p.Tops[i]), clip);
                y += p.Height;
            }
            x += cell.Width;
        }
        RowRules(t, source, top, row.Height, band);
        m_y = top + row.Height;
    }

    // Line i of a laid paragraph with its top-left corner at `at`.
    void PlaceLine(const Laid &laid, std::size_t i, QPointF at, const QRectF &clip)
    {
        Current().Lines.push_back({laid.Layout, int(i), at - QPointF(0, laid.Tops[i]), clip});
    }

    Paper &m_paper;
    double m_top, m_bottom, m_left, m_width;
    double m_y = 0;
    QHash<FontKey, std::shared_ptr<Measured>> m_fonts;
};

Paper::Paper(const word::Document &document)
{
    Composer composer(*this, document.Page());
    for (const word::Block &b : document.Blocks()) {
        if (const auto *p = std::get_if<word::Paragraph>(&b))
            composer.Add(*p);
        else
            composer.Add(std::get<word::Table>(b));
    }
}

Paper::~Paper() = default;
Paper::Paper(Paper &&) noexcept = default;
Paper &Paper::operator=(Paper &&) noexcept = default;

std::vector<QRectF> Paper::PagePictures(int page) const
{
    std::vector<QRectF> boxes;
    if (page < 0 || page >= PageCount())
        return boxes;
    for (const Placed &p : m_pages[std::size_t(page)].Pictures)
        boxes.push_back(p.Box);
    return boxes;
}

std::vector<Paper::PlacedText> Paper::PageLines(int page) const
{
    std::vector<PlacedText> lines;
    if (page < 0 || page >= PageCount())
        return lines;
    for (const Line &l : m_pages[std::size_t(page)].Lines) {
        const QTextLayout &layout = *m_layouts[std::size_t(l.Layout)];
        const QTextLine line = layout.lineAt(l.Index);
        QString text = layout.text().mid(line.textStart(), line.textLength());
        text.replace(QChar(QChar::LineSeparator), u' ');
        const QRectF frame(line.x() / kTwips, line.y() / kTwips, line.width() / kTwips, line.height() / kTwips);
        lines.push_back({text.trimmed(), frame.translated(l.Origin)});
    }
    return lines;
}

QString Paper::PageText(int page) const
{
    std::vector<PlacedText> pieces;
    for (PlacedText &l : PageLines(page)) {
        if (!l.Text.isEmpty())
            pieces.push_back(std::move(l));
    }
    std::stable_sort(pieces.begin(), pieces.end(), [](const PlacedText &a, const PlacedText &b) {
        if (std::abs(a.Frame.top() - b.Frame.top()) > 0.5)
            return a.Frame.top() < b.Frame.top();
        return a.Frame.left() < b.Frame.left();
    });
    QString out;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            out += std::abs(pieces[i].Frame.top() - pieces[i - 1].Frame.top()) > 0.5 ? u'\n' : u' ';
        out += pieces[i].Text;
    }
    return out;
}

void Paper::PaintPage(QPainter &painter, int page) const
{
    if (page < 0 || page >= PageCount())
        return;
    const Page &p = m_pages[std::size_t(page)];
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const Placed &picture : p.Pictures)
        painter.drawImage(picture.Box, picture.Image);
    painter.setPen(QPen(Qt::black, kRule));
    for (const QLineF &rule : p.Rules)
        painter.drawLine(rule);
    for (const Line &l : p.Lines) {
        painter.save();
        if (!l.Clip.isEmpty())
            painter.setClipRect(l.Clip);
        painter.translate(l.Origin);
        painter.scale(1 / kTwips, 1 / kTwips);
        m_layouts[std::size_t(l.Layout)]->lineAt(l.Index).draw(&painter, QPointF());
        painter.restore();
    }
    painter.restore();
}

} // namespace kv::paper
