/*
 * Implements the in-memory document. Text lives in paragraphs of runs, each run in one font, and
 * the body's blocks are paragraphs or tables whose cells hold their own paragraphs. Every edit is
 * addressed by a Story (the body or one cell) and a Point (paragraph index and character offset),
 * which ParagraphIn and CellOf resolve. Text edits split runs at the affected offsets with
 * SplitRunsAt, change or insert runs, then join equal-font neighbours with MergeRuns. Most
 * operations check their arguments and throw WordError before changing state, and each content
 * change ends with Touch to bump the revision.
 */
#include "word/document.h"

#include <algorithm>
#include <cmath>

namespace kv::word {

namespace {

// Word's own limits: 22 inches for any length, 1638 points for a font, 63
// columns. Rows have none but memory: the file format counts no rows, and a
// report over a large archive has tens of thousands.
constexpr double kMaxLength = 1584;
constexpr double kMaxFontSize = 1638;
constexpr int kMaxColumns = 63;

// Both bounds are inclusive, so a margin of exactly 0 or exactly 1584 points passes.
bool InRange(double value, double low, double high)
{
    return value >= low && value <= high; // false for NaN
}

void CheckAlignment(int alignment)
{
    // Only the four codes of the Alignment enum, 0 to 3, pass; -1 or 4 throw.
    if (alignment < AlignLeft || alignment > AlignJustify)
        throw WordError(QStringLiteral("Недопустимый код выравнивания: %1.").arg(alignment));
}

void CheckFontSize(double size)
{
    if (!InRange(size, 1, kMaxFontSize))
        throw WordError(QStringLiteral("Недопустимый размер шрифта: %1.").arg(size));
}

bool NeedsCleaning(QChar c)
{
    const char16_t u = c.unicode();
    // Flags C0 controls (tab, '\n', '\r' and '\v' among them), any surrogate half, and U+FFFE and
    // U+FFFF; CleanText then decides case by case which to keep or translate.
    return u < 0x20 || (u >= 0xD800 && u <= 0xDFFF) || u >= 0xFFFE;
}

// Index of the first run that starts at `offset`, splitting the run that
// spans it. Runs.size() when the offset is at the end.
std::size_t SplitRunsAt(Paragraph &p, qsizetype offset)
{
    // pos is where run i starts. For runs "ab" and "cd" and offset 3, run 1 starts at 2 and 3 < 4,
    // so "cd" becomes "c" plus a new run "d", and the result is 2; an offset on a run boundary
    // splits nothing.
    qsizetype pos = 0;
    for (std::size_t i = 0; i < p.Runs.size(); ++i) {
        if (pos == offset)
            return i;
        const qsizetype len = p.Runs[i].Text.size();
        if (offset < pos + len) {
            // The tail keeps the run's font, so splitting never changes how the text is formatted.
            Run tail{p.Runs[i].Text.mid(offset - pos), p.Runs[i].Format};
            p.Runs[i].Text.truncate(offset - pos);
            p.Runs.insert(p.Runs.begin() + std::ptrdiff_t(i) + 1, std::move(tail));
            return i + 1;
        }
        pos += len;
    }
    return p.Runs.size();
}

// Neighbouring runs of one font become one, so the file holds fewer runs.
void MergeRuns(Paragraph &p)
{
    std::vector<Run> &runs = p.Runs;
    // out counts the kept runs. Empty runs are dropped, and a run whose font equals the last kept
    // one is appended to it: bold "a", plain "", bold "b" become one bold "ab".
    std::size_t out = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (runs[i].Text.isEmpty())
            continue;
        if (out > 0 && runs[out - 1].Format == runs[i].Format) {
            runs[out - 1].Text += runs[i].Text;
        } else {
            if (out != i)
                runs[out] = std::move(runs[i]);
            ++out;
        }
    }
    runs.resize(out);
}

// The font text typed at the offset takes: that of the character before it,
// else of the first character, else of the paragraph mark.
Font FontAt(const Paragraph &p, qsizetype offset)
{
    // pos is the end of each run, so an offset on a boundary takes the run before it: with bold
    // "ab" then plain "c", offset 2 gives bold and offset 3 plain.
    qsizetype pos = 0;
    for (const Run &r : p.Runs) {
        pos += r.Text.size();
        if (offset <= pos && offset > 0)
            return r.Format;
    }
    return p.Runs.empty() ? p.Mark : p.Runs.front().Format;
}

// Paragraph pieces of clean text (breaks are '\r' only).
std::vector<QStringView> SplitParagraphs(QStringView text)
{
    // There is always at least one piece, and a trailing '\r' gives an empty last piece: "a\rb\r"
    // yields "a", "b", "". The pieces are views into the text.
    std::vector<QStringView> pieces;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = text.indexOf(u'\r', from);
        if (at < 0)
            break;
        pieces.push_back(text.mid(from, at - from));
        from = at + 1;
    }
    pieces.push_back(text.mid(from));
    return pieces;
}

Paragraph EmptyLike(const Paragraph &p, const Font &mark)
{
    // Only alignment and first-line indent are copied; the runs and picture start empty, and the
    // given font becomes the mark.
    Paragraph q;
    q.Mark = mark;
    q.Alignment = p.Alignment;
    q.FirstLineIndent = p.FirstLineIndent;
    return q;
}

Cell EmptyCell(double width)
{
    // The one empty paragraph keeps the rule that a cell's paragraph list is never empty.
    Cell c;
    c.Width = width;
    c.Paragraphs.emplace_back();
    return c;
}

} // namespace

WordError::WordError(const QString &message) : std::runtime_error(message.toStdString()) {}

// The constructor stored the message as UTF-8 for what(); this converts it back.
QString WordError::Message() const { return QString::fromUtf8(what()); }

QString Paragraph::Text() const
{
    QString text;
    text.reserve(Length());
    for (const Run &r : Runs)
        text += r.Text;
    return text;
}

qsizetype Paragraph::Length() const
{
    // The length counts UTF-16 code units, the same unit Point offsets use, so a surrogate pair
    // counts as two.
    qsizetype n = 0;
    for (const Run &r : Runs)
        n += r.Text.size();
    return n;
}

QString CleanText(QStringView text)
{
    // Text with nothing to clean is copied unchanged; otherwise the prefix before the first
    // flagged character is copied in one block.
    const auto first = std::find_if(text.begin(), text.end(), NeedsCleaning);
    if (first == text.end())
        return text.toString();
    QString out;
    out.reserve(text.size());
    out.append(text.data(), first - text.begin());
    for (auto it = first; it != text.end(); ++it) {
        const char16_t u = it->unicode();
        // A "\r\n" pair becomes one '\r' by skipping the '\n', and a lone '\n' becomes '\r', so
        // "a\r\nb\nc" becomes "a\rb\rc".
        if (u == u'\r') {
            out += u'\r';
            if (it + 1 != text.end() && (it + 1)->unicode() == u'\n')
                ++it;
        } else if (u == u'\n') {
            out += u'\r';
        } else if (u == u'\t' || u == u'\v') {
            out += *it;
        } else if (it->isHighSurrogate() && it + 1 != text.end() && (it + 1)->isLowSurrogate()) {
            out += *it;
            out += *++it;
        } else if (!NeedsCleaning(*it)) {
            out += *it;
        }
    }
    return out;
}

Document::Document()
{
    // Starting with one paragraph gives the body its final paragraph from the outset, which
    // GoToEnd relies on.
    m_blocks.emplace_back(Paragraph{});
}

int Document::TableCount() const
{
    return m_tables;
}

int Document::TableBlock(int number) const
{
    // Builders address the table they added last: look from the nearer end,
    // so a report of many tables stays linear.
    if (number >= 1 && number <= m_tables) {
        // With 10 tables, number 7 is in the later half and is found counting back from 11: it is
        // the fourth table seen from the end.
        if (2 * number > m_tables) {
            int seen = m_tables + 1;
            for (std::size_t i = m_blocks.size(); i-- > 0;) {
                if (std::holds_alternative<Table>(m_blocks[i]) && --seen == number)
                    return int(i);
            }
        } else {
            int seen = 0;
            for (std::size_t i = 0; i < m_blocks.size(); ++i) {
                if (std::holds_alternative<Table>(m_blocks[i]) && ++seen == number)
                    return int(i);
            }
        }
    }
    throw WordError(QStringLiteral("В документе нет таблицы %1.").arg(number));
}

const Table &Document::TableAt(int number) const
{
    // The index comes from TableBlock, so the block there holds a Table.
    return std::get<Table>(m_blocks[std::size_t(TableBlock(number))]);
}

Table &Document::TableRef(int number)
{
    return std::get<Table>(m_blocks[std::size_t(TableBlock(number))]);
}

Cell &Document::CellOf(const Story &story)
{
    // Story indices are used as they stand; callers build them from checked table numbers or the
    // current selection.
    Table &t = std::get<Table>(m_blocks[std::size_t(story.TableBlock)]);
    return t.Rows[std::size_t(story.Row)].Cells[std::size_t(story.Cell)];
}

Paragraph &Document::ParagraphIn(const Story &story, int index)
{
    // In the body the index is a block index and must name a Paragraph block, or std::get throws
    // std::bad_variant_access.
    if (story.InBody())
        return std::get<Paragraph>(m_blocks[std::size_t(index)]);
    return CellOf(story).Paragraphs[std::size_t(index)];
}

void Document::SetMargins(double left, double right, double top, double bottom)
{
    for (double m : {left, right, top, bottom}) {
        if (!InRange(m, 0, kMaxLength))
            throw WordError(QStringLiteral("Недопустимое поле страницы: %1.").arg(m));
    }
    // On the 595.3-point page, left 300 plus right 300 is 600 and is refused; every check precedes
    // the assignments, so a refusal keeps the old margins.
    if (left + right >= m_page.Width || top + bottom >= m_page.Height)
        throw WordError(QStringLiteral("Поля страницы больше самой страницы."));
    m_page.LeftMargin = left;
    m_page.RightMargin = right;
    m_page.TopMargin = top;
    m_page.BottomMargin = bottom;
    Touch();
}

Point Document::InsertAt(const Story &story, Point at, QStringView cleanText)
{
    const std::vector<QStringView> pieces = SplitParagraphs(cleanText);
    Paragraph &para = ParagraphIn(story, at.Paragraph);
    // The font is read before any split, so the inserted text takes the font of the character
    // before the point.
    const Font font = FontAt(para, at.Offset);
    // Everything after the point is set aside as tail, so the first piece can go in between.
    const std::size_t cut = SplitRunsAt(para, at.Offset);
    std::vector<Run> tail(std::make_move_iterator(para.Runs.begin() + std::ptrdiff_t(cut)),
                          std::make_move_iterator(para.Runs.end()));
    para.Runs.resize(cut);
    if (!pieces.front().isEmpty())
        para.Runs.push_back({pieces.front().toString(), font});

    // Without breaks the tail is reattached and the end moves by the piece's length: inserting
    // "xy" at offset 3 returns offset 5 in the same paragraph.
    if (pieces.size() == 1) {
        for (Run &r : tail)
            para.Runs.push_back(std::move(r));
        MergeRuns(para);
        return {at.Paragraph, at.Offset + pieces.front().size()};
    }

    // Each break is a new paragraph mark in the inserted text's font; the
    // original mark, with the text after the point, ends the last piece.
    std::vector<Paragraph> added;
    added.reserve(pieces.size() - 1);
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        Paragraph q = EmptyLike(para, font);
        if (!pieces[i].isEmpty())
            q.Runs.push_back({pieces[i].toString(), font});
        added.push_back(std::move(q));
    }
    Paragraph &last = added.back();
    // Inserting "a\rb" at offset 2 of "xyz" leaves "xya" with a mark in the inserted font, then a
    // new paragraph "bz" that carries the old mark.
    last.Mark = para.Mark;
    for (Run &r : tail)
        last.Runs.push_back(std::move(r));
    MergeRuns(last);
    para.Mark = font;
    MergeRuns(para);

    const int count = int(added.size());
    const auto where = std::ptrdiff_t(at.Paragraph) + 1;
    // The new paragraphs are inserted only after para is last used, since inserting into the
    // vector may move them and invalidate that reference.
    if (story.InBody()) {
        m_blocks.insert(m_blocks.begin() + where, std::make_move_iterator(added.begin()),
                       std::make_move_iterator(added.end()));
    } else {
        std::vector<Paragraph> &ps = CellOf(story).Paragraphs;
        ps.insert(ps.begin() + where, std::make_move_iterator(added.begin()),
                  std::make_move_iterator(added.end()));
    }
    // The paragraph index advances by the number of breaks, and the offset is the last piece's
    // length, as that piece starts its paragraph.
    return {at.Paragraph + count, pieces.back().size()};
}

void Document::Insert(QStringView text, bool after)
{
    const QString clean = CleanText(text);
    // Text made only of dropped characters changes nothing and leaves the revision as it was.
    if (clean.isEmpty())
        return;
    Selection &s = m_selection;
    // A collapsed selection always inserts at End, even for InsertBefore, so Start stays and the
    // selection grows over the new text.
    if (after || s.Collapsed()) {
        s.End = InsertAt(s.In, s.End, clean);
    } else {
        const Point at = s.Start;
        const Point end = InsertAt(s.In, at, clean);
        // The old end moves along with the text inserted before it.
        if (s.End.Paragraph == at.Paragraph)
            s.End = {end.Paragraph, end.Offset + (s.End.Offset - at.Offset)};
        else
            s.End.Paragraph += end.Paragraph - at.Paragraph;
    }
    Touch();
}

void Document::InsertAfter(QStringView text) { Insert(text, true); }

void Document::InsertBefore(QStringView text) { Insert(text, false); }

void Document::SetSelectionFont(const Font &font)
{
    // The size is checked before any paragraph changes, so a bad size leaves the text as it was.
    CheckFontSize(font.Size);
    const Selection &s = m_selection;
    for (int i = s.Start.Paragraph; i <= s.End.Paragraph; ++i) {
        // Table blocks inside the range are skipped, so their cell text keeps its fonts.
        if (s.In.InBody() && !std::holds_alternative<Paragraph>(m_blocks[std::size_t(i)]))
            continue;
        Paragraph &p = ParagraphIn(s.In, i);
        const qsizetype from = i == s.Start.Paragraph ? s.Start.Offset : 0;
        const qsizetype to = i == s.End.Paragraph ? s.End.Offset : p.Length();
        if (to > from) {
            // Splits never change character offsets, so the second split still finds to after the
            // first one added a run.
            const std::size_t a = SplitRunsAt(p, from);
            const std::size_t b = SplitRunsAt(p, to);
            for (std::size_t k = a; k < b; ++k)
                p.Runs[k].Format = font;
        }
        // Each mark inside the selection takes the font; the last paragraph's mark lies outside it
        // and keeps its own.
        if (i < s.End.Paragraph)
            p.Mark = font;
        MergeRuns(p);
    }
    Touch();
}

void Document::SetSelectionAlignment(int alignment)
{
    CheckAlignment(alignment);
    const Selection &s = m_selection;
    // A selection that ends just after a paragraph mark does not reach into
    // the next paragraph.
    int last = s.End.Paragraph;
    // A selection from (2,4) to (3,0) aligns paragraph 2 only; a collapsed point at (3,0) still
    // aligns paragraph 3.
    if (last > s.Start.Paragraph && s.End.Offset == 0)
        --last;
    for (int i = s.Start.Paragraph; i <= last; ++i) {
        if (s.In.InBody() && !std::holds_alternative<Paragraph>(m_blocks[std::size_t(i)]))
            continue;
        ParagraphIn(s.In, i).Alignment = alignment;
    }
    Touch();
}

void Document::Collapse(int direction)
{
    // Only the selection moves here; the content is unchanged, so the revision is not bumped.
    if (direction == 0)
        m_selection.Start = m_selection.End;
    else if (direction == 1)
        m_selection.End = m_selection.Start;
    else
        throw WordError(QStringLiteral("Недопустимое направление свёртывания: %1.").arg(direction));
}

void Document::GoToEnd()
{
    const int last = int(m_blocks.size()) - 1;
    // The story resets to the body, so this also leaves any cell the selection was in.
    const Point end{last, std::get<Paragraph>(m_blocks.back()).Length()};
    m_selection = Selection{Story{}, end, end};
}

int Document::AddTable(int rows, int columns)
{
    if (rows < 1)
        throw WordError(QStringLiteral("Недопустимое число строк таблицы: %1.").arg(rows));
    if (columns < 1 || columns > kMaxColumns)
        throw WordError(QStringLiteral("Недопустимое число столбцов таблицы: %1.").arg(columns));
    if (!m_selection.In.InBody())
        throw WordError(QStringLiteral("Таблицу нельзя вставить внутрь таблицы."));
    if (!m_selection.Collapsed())
        throw WordError(QStringLiteral("Таблица вставляется только в точку вставки."));

    // With the default page and margins the text width is 595.3 - 85.05 - 42.55 = 467.7, so three
    // columns get 155.9 points each.
    const double textWidth = m_page.Width - m_page.LeftMargin - m_page.RightMargin;
    Table table;
    Row row;
    row.Cells.assign(std::size_t(columns), EmptyCell(textWidth / columns));
    table.Rows.assign(std::size_t(rows), row);

    // The paragraph at the point is split: the text before it stays above the
    // table, the rest (with the paragraph mark) goes below it. An empty part
    // above is dropped unless it is all that keeps the table apart from one
    // before it.
    const Point at = m_selection.Start;
    auto index = std::size_t(at.Paragraph);
    Paragraph &para = std::get<Paragraph>(m_blocks[index]);
    const std::size_t cut = SplitRunsAt(para, at.Offset);
    const bool tableAbove = index > 0 && std::holds_alternative<Table>(m_blocks[index - 1]);
    // A head paragraph is made when text precedes the point, or when a table directly above would
    // otherwise touch the new one; its mark is the font of the last run before the point, else the
    // old mark.
    if (cut > 0 || tableAbove) {
        Paragraph head = EmptyLike(para, cut > 0 ? para.Runs[cut - 1].Format : para.Mark);
        head.Runs.assign(std::make_move_iterator(para.Runs.begin()),
                         std::make_move_iterator(para.Runs.begin() + std::ptrdiff_t(cut)));
        para.Runs.erase(para.Runs.begin(), para.Runs.begin() + std::ptrdiff_t(cut));
        m_blocks.insert(m_blocks.begin() + std::ptrdiff_t(index), std::move(head));
        ++index;
    }
    // The original paragraph, with the text after the point and its mark, stays below the table,
    // so the body still ends with a paragraph.
    m_blocks.insert(m_blocks.begin() + std::ptrdiff_t(index), std::move(table));
    ++m_tables;

    // index is the table's block index after any head was inserted; the selection goes to the
    // start of cell (0,0).
    m_selection = Selection{Story{int(index), 0, 0}, Point{}, Point{}};
    Touch();
    return TableCount();
}

void Document::AddRowAtSelection()
{
    if (m_selection.In.InBody())
        throw WordError(QStringLiteral("Точка вставки находится вне таблицы."));
    Table &t = std::get<Table>(m_blocks[std::size_t(m_selection.In.TableBlock)]);
    // The new row copies the last row's height and rule and each cell's width and centring; each
    // cell gets one empty paragraph with the alignment, indent and starting font of the old cell's
    // first paragraph, but none of its text.
    const Row &last = t.Rows.back();
    Row row;
    row.Height = last.Height;
    row.Rule = last.Rule;
    row.Cells.reserve(last.Cells.size());
    for (const Cell &c : last.Cells) {
        Cell copy;
        copy.Width = c.Width;
        copy.CenterVertically = c.CenterVertically;
        const Paragraph &first = c.Paragraphs.front();
        copy.Paragraphs.push_back(EmptyLike(first, FontAt(first, 0)));
        row.Cells.push_back(std::move(copy));
    }
    t.Rows.push_back(std::move(row));
    Touch();
}

void Document::AddPicture(const Picture &picture)
{
    // Only the PNG file signature at the start of the bytes is checked.
    if (!picture.Png.startsWith("\x89PNG\r\n\x1A\n"))
        throw WordError(QStringLiteral("Рисунок не в формате PNG."));
    // The negated form also refuses a NaN size; widths and heights must be above 0 and at most
    // 1584.
    if (!(picture.Width > 0 && picture.Width <= kMaxLength && picture.Height > 0 && picture.Height <= kMaxLength))
        throw WordError(QStringLiteral("Недопустимый размер рисунка: %1 × %2.").arg(picture.Width).arg(picture.Height));
    if (!m_selection.In.InBody())
        throw WordError(QStringLiteral("Рисунок нельзя вставить внутрь таблицы."));
    const auto index = std::size_t(m_selection.End.Paragraph);
    Paragraph &para = std::get<Paragraph>(m_blocks[index]);
    // The paragraph at the selection's end is used, and it must have neither text nor a picture.
    if (para.Length() > 0 || !para.Image.Empty())
        throw WordError(QStringLiteral("Рисунок вставляется только в пустой абзац."));
    // next is made before the picture paragraph is centred and unindented, so it keeps the
    // alignment and indent they had.
    Paragraph next = EmptyLike(para, para.Mark);
    // A picture stands centred across the text's width, whatever indent the
    // text around it has; the paragraph after keeps that indent.
    para.Image = picture;
    para.FirstLineIndent = 0;
    para.Alignment = AlignCenter;
    m_blocks.insert(m_blocks.begin() + std::ptrdiff_t(index) + 1, std::move(next));
    const Point after{int(index) + 1, 0};
    m_selection = Selection{Story{}, after, after};
    Touch();
}

void Document::SetRowHeight(int table, int row, double height)
{
    Table &t = TableRef(table);
    // Rows are 1-based here: row 1 is Rows[0].
    if (row < 1 || row > int(t.Rows.size()))
        throw WordError(QStringLiteral("В таблице %1 нет строки %2.").arg(table).arg(row));
    if (!InRange(height, 0, kMaxLength))
        throw WordError(QStringLiteral("Недопустимая высота строки: %1.").arg(height));
    // As in Word, a height set on a row is a minimum: text that needs more
    // room makes the row taller rather than being cut off.
    Row &r = t.Rows[std::size_t(row - 1)];
    r.Height = height;
    r.Rule = HeightRule::AtLeast;
    Touch();
}

void Document::SetColumnWidth(int table, int column, double width)
{
    Table &t = TableRef(table);
    if (column < 1 || column > t.ColumnCount())
        throw WordError(QStringLiteral("В таблице %1 нет столбца %2.").arg(table).arg(column));
    if (!(width > 0 && width <= kMaxLength))
        throw WordError(QStringLiteral("Недопустимая ширина столбца: %1.").arg(width));
    for (Row &r : t.Rows) {
        // A row with fewer cells than the column number is skipped and keeps its widths.
        if (column <= int(r.Cells.size()))
            r.Cells[std::size_t(column - 1)].Width = width;
    }
    Touch();
}

void Document::SetCell(int table, int row, int column, double size, int alignment, bool bold,
                       QStringView text)
{
    const int block = TableBlock(table);
    Table &t = std::get<Table>(m_blocks[std::size_t(block)]);
    // The column is checked against the first row's cell count, then against the chosen row's own
    // count, so a shorter row is refused as well.
    if (column < 1 || column > t.ColumnCount())
        throw WordError(QStringLiteral("В таблице %1 нет столбца %2.").arg(table).arg(column));
    if (row < 1 || row > int(t.Rows.size()) || column > int(t.Rows[std::size_t(row - 1)].Cells.size()))
        throw WordError(QStringLiteral("В таблице %1 нет ячейки в строке %2 столбца %3.")
                            .arg(table).arg(row).arg(column));
    CheckFontSize(size);
    const Story story{block, row - 1, column - 1};
    Cell &cell = CellOf(story);

    // The font goes onto what the cell holds now, so the new text, which
    // takes the font of the cell's first character, carries it.
    for (Paragraph &p : cell.Paragraphs) {
        // Size, name and bold go onto every run and mark; italic stays as it was.
        for (Run &r : p.Runs) {
            r.Format.Size = size;
            r.Format.Name = DefaultFontName();
            r.Format.Bold = bold;
        }
        p.Mark.Size = size;
        p.Mark.Name = DefaultFontName();
        p.Mark.Bold = bold;
    }
    const Paragraph &first = cell.Paragraphs.front();
    // After the reformatting, the first character's font, else the first mark, is the font every
    // new paragraph uses; like carries the first paragraph's alignment and indent.
    const Font font = FontAt(first, 0);
    const Paragraph like = EmptyLike(first, font);
    const QString clean = CleanText(text);
    std::vector<Paragraph> content;
    // Empty text still gives one empty paragraph, so the cell never ends up without paragraphs.
    for (QStringView piece : SplitParagraphs(clean)) {
        Paragraph p = like;
        if (!piece.isEmpty())
            p.Runs.push_back({piece.toString(), font});
        content.push_back(std::move(p));
    }
    cell.Paragraphs = std::move(content);
    Touch();

    const int lastPara = int(cell.Paragraphs.size()) - 1;
    // Selecting all the new content lets the alignment reach every paragraph; a bad alignment
    // throws after the text is replaced and before the collapse.
    m_selection = Selection{story, Point{}, Point{lastPara, cell.Paragraphs.back().Length()}};
    SetSelectionAlignment(alignment);
    Collapse(0);
}

void Document::EnableBorders(int table)
{
    TableRef(table).Borders = true;
    Touch();
}

void Document::CenterRow(int table, int row)
{
    Table &t = TableRef(table);
    if (row < 1 || row > int(t.Rows.size()))
        throw WordError(QStringLiteral("В таблице %1 нет строки %2.").arg(table).arg(row));
    for (Cell &c : t.Rows[std::size_t(row - 1)].Cells)
        c.CenterVertically = true;
    Touch();
}

void Document::RepeatHeading(int table, int rows)
{
    Table &t = TableRef(table);
    // Zero clears the repeated heading; a count above the number of rows is refused.
    if (rows < 0 || rows > int(t.Rows.size()))
        throw WordError(QStringLiteral("В таблице %1 нет строки %2.").arg(table).arg(rows));
    t.HeadingRows = rows;
    Touch();
}

void Document::KeepRowsWhole(int table)
{
    TableRef(table).RowsWhole = true;
    Touch();
}

void Document::KeepTableTogether(int table)
{
    TableRef(table).KeepTogether = true;
    Touch();
}

void Document::ClearPadding(int table)
{
    Table &t = TableRef(table);
    t.LeftPadding = 0;
    t.RightPadding = 0;
    Touch();
}

void Document::SetFirstLineIndent(int paragraph, double indent)
{
    if (!InRange(indent, -kMaxLength, kMaxLength))
        throw WordError(QStringLiteral("Недопустимый отступ первой строки: %1.").arg(indent));
    // Paragraphs are counted in document order, cells row by row and cell by cell: a body
    // paragraph followed by a 1×2 table with one paragraph per cell makes paragraph 3 the second
    // cell's. Numbers below 1 never match and end at the throw.
    int seen = 0;
    for (Block &b : m_blocks) {
        if (auto *p = std::get_if<Paragraph>(&b)) {
            if (++seen == paragraph) {
                p->FirstLineIndent = indent;
                Touch();
                return;
            }
            continue;
        }
        for (Row &r : std::get<Table>(b).Rows) {
            for (Cell &c : r.Cells) {
                for (Paragraph &p : c.Paragraphs) {
                    if (++seen == paragraph) {
                        p.FirstLineIndent = indent;
                        Touch();
                        return;
                    }
                }
            }
        }
    }
    throw WordError(QStringLiteral("В документе нет абзаца %1.").arg(paragraph));
}

} // namespace kv::word
