// A word::Document on paper, laid out as the word processors lay out the
// saved file (LibreOffice was the measure): the page size and margins, the
// fonts (Times New Roman is drawn as the metric-compatible Liberation Serif),
// lines ended where LibreOffice ends them (linebreak.h), single line
// spacing, cell paddings, column widths, row height rules,
// half-point borders, heading rows repeated on every page, rows kept whole
// where the table says so (others break between their lines), tables kept on
// one page, pictures in line in paragraphs of their own. Lengths are points
// throughout.
#pragma once

#include "word/document.h"

#include <QImage>
#include <QLineF>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>
#include <vector>

class QPainter;
class QTextLayout;

namespace kv::paper {

class Paper {
public:
    // Lays the document out; the document is not kept.
    explicit Paper(const word::Document &document);
    ~Paper();
    Paper(Paper &&) noexcept;
    Paper &operator=(Paper &&) noexcept;

    QSizeF PageSize() const { return m_size; }
    int PageCount() const { return int(m_pages.size()); }
    // The page's text line by line, top to bottom and left to right: for
    // looking at what a page holds, not for reading order.
    QString PageText(int page) const;
    // One line of text on a page and the box it was laid out in: the width
    // of its cell's text or of the page's between the margins, the line's
    // height; in points from the page's top-left corner.
    struct PlacedText {
        QString Text;
        QRectF Frame;
    };
    // The page's lines in the order they were laid out.
    std::vector<PlacedText> PageLines(int page) const;
    // Where the page's pictures stand, in the order they were laid out.
    std::vector<QRectF> PagePictures(int page) const;
    // Paints page `page` (from 0) with its top-left corner at the painter's
    // origin; the painter's unit must be the point.
    void PaintPage(QPainter &painter, int page) const;

private:
    struct Line {
        int Layout = 0;   // into m_layouts
        int Index = 0;    // the layout's line
        QPointF Origin;   // where the layout's origin goes on the page
        QRectF Clip;      // empty: not clipped (rows of an exact height clip)
    };
    struct Placed {
        QImage Image;
        QRectF Box;
    };
    struct Page {
        std::vector<Line> Lines;
        std::vector<QLineF> Rules;
        std::vector<Placed> Pictures;
    };
    friend class Composer;

    QSizeF m_size;
    std::vector<std::unique_ptr<QTextLayout>> m_layouts;
    std::vector<Page> m_pages;
};

} // namespace kv::paper
