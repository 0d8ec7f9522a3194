// The program's own word-processing document: paragraphs and tables held in
// memory, and a selection that behaves like Word's where the document
// builders rely on it. Lengths and font sizes are points.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <stdexcept>
#include <variant>
#include <vector>

namespace kv::word {

// A document operation that cannot be done. The message is Russian, for the
// user; what() holds it in UTF-8.
class WordError : public std::runtime_error {
public:
    explicit WordError(const QString &message);
    QString Message() const;
};

// The only font the builders ask for; also the document's default.
inline QString DefaultFontName() { return QStringLiteral("Times New Roman"); }

struct Font {
    QString Name = DefaultFontName();
    double Size = 12;
    bool Bold = false;
    bool Italic = false;
    bool operator==(const Font &) const = default;
};

// Paragraph alignment codes as Word numbers them.
enum Alignment : int { AlignLeft = 0, AlignCenter = 1, AlignRight = 2, AlignJustify = 3 };

// Text never holds a paragraph break; '\t' is a tab and '\v' a line break.
struct Run {
    QString Text;
    Font Format;
};

// A picture as PNG bytes and its size on paper. In a paragraph it stands
// alone, in line, like a character as tall as the picture.
struct Picture {
    QByteArray Png;
    double Width = 0;
    double Height = 0;
    QString Description; // what it shows, for readers that cannot show it
    bool Empty() const { return Png.isEmpty(); }
};

struct Paragraph {
    std::vector<Run> Runs;
    Picture Image; // a paragraph of a picture holds no text
    Font Mark; // the paragraph mark: gives an empty paragraph its height
    int Alignment = AlignLeft;
    double FirstLineIndent = 0; // negative: hanging
    QString Text() const;
    qsizetype Length() const;
};

struct Cell {
    std::vector<Paragraph> Paragraphs; // never empty
    double Width = 0;
    bool CenterVertically = false;
};

enum class HeightRule { Auto, AtLeast, Exact };

struct Row {
    std::vector<Cell> Cells; // never empty
    double Height = 0;
    HeightRule Rule = HeightRule::Auto;
};

struct Table {
    std::vector<Row> Rows; // never empty
    bool Borders = false;  // single lines around and between all cells
    double LeftPadding = 5.4;
    double RightPadding = 5.4;
    // On paper: the first HeadingRows rows repeat at the top of every page the
    // table runs onto; RowsWhole keeps each row on one page; KeepTogether keeps
    // the whole table on one page (each row held to the next).
    int HeadingRows = 0;
    bool RowsWhole = false;
    bool KeepTogether = false;
    int ColumnCount() const { return int(Rows.front().Cells.size()); }
};

using Block = std::variant<Paragraph, Table>;

struct PageSetup {
    double Width = 595.3; // A4
    double Height = 841.9;
    double LeftMargin = 85.05;
    double RightMargin = 42.55;
    double TopMargin = 56.7;
    double BottomMargin = 56.7;
};

// Where the selection lies: the body (TableBlock < 0) or one cell.
struct Story {
    int TableBlock = -1; // index into Blocks()
    int Row = -1;        // 0-based
    int Cell = -1;       // 0-based, within the row
    bool InBody() const { return TableBlock < 0; }
    bool operator==(const Story &) const = default;
};

// A position in a story: the paragraph (a block index in the body, an index
// into the cell's paragraphs in a cell) and a character offset in it.
struct Point {
    int Paragraph = 0;
    qsizetype Offset = 0;
    bool operator==(const Point &) const = default;
};

struct Selection {
    Story In;
    Point Start;
    Point End;
    bool Collapsed() const { return Start == End; }
};

// Every operation either completes or throws WordError before changing
// anything, except where Word itself keeps what was done (noted below).
// The body always ends with a paragraph, and two tables are never adjacent.
class Document {
public:
    Document(); // one empty paragraph, the insertion point at its start

    const std::vector<Block> &Blocks() const { return m_blocks; }
    int TableCount() const;
    const Table &TableAt(int number) const; // 1-based
    const Selection &CurrentSelection() const { return m_selection; }
    const PageSetup &Page() const { return m_page; }
    // Changes with every edit, so a saved copy can be told from a changed one.
    std::uint64_t Revision() const { return m_revision; }

    void SetMargins(double left, double right, double top, double bottom);

    // Insert the text at the selection's end (After) or start (Before); the
    // selection then also covers the inserted text. '\r', '\n' and "\r\n" are
    // paragraph breaks; other control characters except tab and '\v' are dropped.
    void InsertAfter(QStringView text);
    void InsertBefore(QStringView text);
    // The font of the selected text, paragraph marks inside it included.
    void SetSelectionFont(const Font &font);
    // Alignment of every paragraph the selection touches.
    void SetSelectionAlignment(int alignment);
    void Collapse(int direction); // 0 to the end, 1 to the start
    void GoToEnd();               // insertion point at the end of the last paragraph

    // A table of empty cells at the insertion point, which must be in the
    // body; it splits the paragraph there. The selection moves into the
    // first cell. Returns the number of tables in the document.
    int AddTable(int rows, int columns);
    // One row at the end of the table holding the selection, formatted like
    // the table's last row.
    void AddRowAtSelection();
    // The picture in the paragraph of the insertion point, which must be an
    // empty paragraph of the body; the paragraph is centred without indent,
    // one formatted as it was follows, and the insertion point moves there.
    void AddPicture(const Picture &picture);

    // Tables, rows, columns and cells are numbered from 1.
    void SetRowHeight(int table, int row, double height);
    void SetColumnWidth(int table, int column, double width);
    // The cell is the row-th cell of the column. Font size, name and bold go
    // onto the cell's content first, then the text replaces it, the cell is
    // selected, aligned, and the selection collapses to its end. A bad
    // alignment fails after the text is in, as in Word.
    void SetCell(int table, int row, int column, double size, int alignment, bool bold,
                 QStringView text);
    void EnableBorders(int table);
    void CenterRow(int table, int row);
    // How the table breaks across pages (see Table).
    void RepeatHeading(int table, int rows);
    void KeepRowsWhole(int table);
    void KeepTableTogether(int table);
    void ClearPadding(int table);
    // Paragraphs counted through the whole document, cells included.
    void SetFirstLineIndent(int paragraph, double indent);

private:
    Paragraph &ParagraphIn(const Story &story, int index);
    Cell &CellOf(const Story &story);
    int TableBlock(int number) const;
    Table &TableRef(int number);
    Point InsertAt(const Story &story, Point at, QStringView cleanText);
    void Insert(QStringView text, bool after);
    void Touch() { ++m_revision; }

    std::vector<Block> m_blocks;
    Selection m_selection;
    PageSetup m_page;
    std::uint64_t m_revision = 0;
    int m_tables = 0; // tables are only ever added
};

// The text as the document keeps it: "\r\n" and '\n' become '\r', control
// characters other than tab, '\v' and '\r' are dropped, and so are code
// points XML cannot hold.
QString CleanText(QStringView text);

} // namespace kv::word
