// Where the lines of a paragraph end, as LibreOffice ends them: the same
// places a line may end (after a hyphen before a digit, never inside
// «Стр.12» or «п/п», not before a stop typed after a space) and the same
// measure of what fits (each glyph's advance rounded to whole units of the
// caller's, a line fits up to its last unit).
#pragma once

#include <QStringView>

#include <cstdint>
#include <vector>

namespace kv::paper {

// For each position i of the text, whether a line may end before text[i]
// (position 0 never). A line separator (U+2028) ends its line in any case.
std::vector<bool> BreakOpportunities(QStringView text);

struct LineRoom {
    std::int64_t First = 0; // the first line's width, in the advances' units
    std::int64_t Other = 0; // every later line's
    std::int64_t TabStop = 0;
    std::int64_t FirstStart = 0; // where the first line starts, from the tab stops' origin
    std::int64_t OtherStart = 0;
    std::int64_t UnitsPerTwip = 1;
};

// A stretch of the text in one font (a run): where it starts and its line
// height in twips.
struct Portion {
    qsizetype Start = 0;
    std::int64_t LineHeight = 0;
};

// Where each line ends (the index after its last character; the last line
// ends at the text's end), as LibreOffice finds it: the first character that
// goes beyond the line's width is the cut; a cut at a space ends the line
// after its spaces, which take no room; otherwise the line ends at the last
// place before the cut where a line may end, else before a slash after a
// space, else the word is cut there (one character at least). What is left
// of a portion goes whole onto a line when its width rounded to twips fits,
// provided the line is wide for so many characters (twice its width more
// than their count times the line height): such a rest may stand out by
// half a twip. `advances` holds each UTF-16 unit's advance (a surrogate
// pair's second unit 0); a tab's is found here from the stops. `portions`
// starts at 0, in order.
std::vector<qsizetype> LineEnds(QStringView text, const std::vector<std::int32_t> &advances,
                                const std::vector<Portion> &portions, const LineRoom &room);

} // namespace kv::paper
