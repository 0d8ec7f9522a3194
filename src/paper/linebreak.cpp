#include "paper/linebreak.h"

#include <QChar>

#include <algorithm>
#include <array>

namespace kv::paper {

namespace {

// The kinds of character that decide where a line may end. Laying the same
// texts out in LibreOffice and reading its PDF back sorted every character
// the acts' texts (Windows-1251) can hold into these; their names follow
// the Unicode line-breaking classes they resemble.
enum Kind : std::uint8_t {
    AL, // letters, and the symbols that behave like them (# & * < = > @ ^ _ ` ~ † ‡ • ™ ¦ § © ¬ ® ° ¶ ·)
    NU, // digits
    BA, // a line may end after it: - – |
    EX, // the same, and nothing after a space may be left before it: ! ? and the backslash
    GL, // glue on both sides: quotes of every kind, no-break spaces
    SY, // the same, and never the first on a line after a space: the slash
    PR, // before a number: $ + € ¤ ± №
    PO, // after a number: % ‰
    OP, // opening: ( [ { ‚ „; nor may a line end after it and a space
    CL, // closing, and the stops: ) ] } . , : ; (never first on a line after a space)
    IN, // the ellipsis …
    B2, // the em dash —
    SH, // the soft hyphen
    ID, // ideographs: a line may end on either side
    KindCount,
    SP, // spaces and tabs: a line may end after them, never before
    ZW, // zero width space: a line may end after it
    CM, // combining marks: they go with the character before them
    BK, // a line separator: the line ends here
};

constexpr bool Y = true, n = false;
// May a line end between a character of the row's kind and one of the
// column's, next to each other?
constexpr std::array<std::array<bool, KindCount>, KindCount> kPairs = {{
    //  AL NU BA EX GL SY PR PO OP CL IN B2 SH ID
    {{n, n, n, n, n, n, n, Y, n, n, n, Y, n, Y}}, // AL
    {{n, n, n, n, n, n, n, n, n, n, n, Y, n, Y}}, // NU
    {{Y, Y, n, n, n, n, Y, Y, Y, n, Y, Y, n, Y}}, // BA
    {{Y, Y, n, n, n, n, Y, Y, Y, n, Y, Y, n, Y}}, // EX
    {{n, n, n, n, n, n, n, n, n, n, n, n, n, n}}, // GL
    {{n, n, n, n, n, n, n, n, n, n, n, n, n, n}}, // SY
    {{n, n, n, n, n, n, Y, Y, Y, n, Y, Y, n, Y}}, // PR
    {{n, n, n, n, n, n, Y, Y, Y, n, Y, Y, n, Y}}, // PO
    {{n, n, n, n, n, n, n, n, n, n, n, n, n, n}}, // OP
    {{n, n, n, n, n, n, Y, Y, Y, n, Y, Y, n, Y}}, // CL
    {{Y, Y, n, n, n, n, Y, Y, Y, n, n, Y, n, Y}}, // IN
    {{Y, Y, n, n, n, n, Y, Y, Y, n, Y, n, n, Y}}, // B2
    {{Y, Y, Y, Y, Y, Y, Y, Y, Y, Y, Y, Y, Y, Y}}, // SH
    {{Y, Y, n, n, n, n, Y, Y, Y, n, Y, Y, n, Y}}, // ID
}};

Kind KindOf(char32_t c)
{
    switch (c) {
    case u'\t':
    case u' ': return SP;
    case 0x2028:
    case 0x2029: return BK;
    case 0x200B: return ZW;
    case 0x00AD: return SH;
    case u'-': case u'|': case 0x2013: return BA;
    case u'!': case u'?': case u'\\': return EX;
    case u'/': return SY;
    case u'"': case u'\'': case 0x00A0: case 0x2007: case 0x2011: case 0x202F: case 0x2060: case 0xFEFF: return GL;
    case u'$': case u'+': case 0x00A4: case 0x00B1: case 0x2116: return PR;
    case u'%': case 0x2030: return PO;
    case u'(': case u'[': case u'{': case 0x201A: case 0x201E: return OP;
    case u')': case u']': case u'}': case u'.': case u',': case u':': case u';': return CL;
    case 0x2026: return IN;
    case 0x2014: return B2;
    default: break;
    }
    if ((c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF)
        || (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF))
        return ID;
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format: return CM;
    case QChar::Number_DecimalDigit: return NU;
    case QChar::Separator_Space: return SP;
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph: return BK;
    case QChar::Punctuation_Open: return OP;
    case QChar::Punctuation_Close: return CL;
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote: return GL;
    case QChar::Punctuation_Dash: return BA;
    case QChar::Symbol_Currency: return PR;
    default: return AL;
    }
}

} // namespace

std::vector<bool> BreakOpportunities(QStringView text)
{
    const qsizetype size = text.size();
    // Each unit's kind; a surrogate pair's second unit and a combining mark
    // take the kind of what they belong to.
    std::vector<Kind> kinds(std::size_t(size), AL);
    std::vector<bool> joined(std::size_t(size), false); // no line ends before it
    for (qsizetype i = 0; i < size; ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < size && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            Kind k = KindOf(c);
            if (k == CM)
                k = i > 0 ? kinds[std::size_t(i - 1)] : AL;
            kinds[std::size_t(i)] = kinds[std::size_t(i + 1)] = k;
            joined[std::size_t(i + 1)] = true;
            joined[std::size_t(i)] = KindOf(c) == CM;
            ++i;
            continue;
        }
        Kind k = KindOf(c);
        if (k == CM) {
            joined[std::size_t(i)] = true;
            k = i > 0 ? kinds[std::size_t(i - 1)] : AL;
        }
        kinds[std::size_t(i)] = k;
    }

    // Whether the text before i is a number that has not ended: a digit,
    // after it only digits, stops, slashes and backslashes, and at the end
    // one closing bracket at most ("5.", "1/2\\", "12)").
    const auto numberBefore = [&](qsizetype i) {
        qsizetype k = i - 1;
        if (k >= 0 && (text[k] == u')' || text[k] == u']' || text[k] == u'}'))
            --k;
        for (; k >= 0; --k) {
            if (kinds[std::size_t(k)] == NU)
                return true;
            const QChar c = text[k];
            if (c != u'.' && c != u',' && c != u':' && c != u';' && c != u'/' && c != u'\\')
                return false;
        }
        return false;
    };

    std::vector<bool> may(std::size_t(size), false);
    for (qsizetype i = 1; i < size; ++i) {
        const Kind before = kinds[std::size_t(i - 1)], after = kinds[std::size_t(i)];
        bool ok;
        if (joined[std::size_t(i)] || after == SP || after == BK || after == ZW)
            ok = false; // spaces stay at the end of their line
        else if (before == ZW || before == BK)
            ok = true;
        else if (before == SP) {
            // After spaces, unless what comes may not start a line after
            // them, or what stands before them holds on to what follows.
            qsizetype k = i - 1;
            while (k >= 0 && kinds[std::size_t(k)] == SP)
                --k;
            const Kind held = k >= 0 ? kinds[std::size_t(k)] : SP;
            ok = after != CL && after != EX && after != SY && held != OP && !(held == B2 && after == B2);
        } else if (before >= KindCount || after >= KindCount) {
            ok = false;
        } else {
            ok = kPairs[before][after];
        }
        // A number goes on with its digits and the signs after it: "5\6", "5.%".
        if (ok && (after == NU || after == PR || after == PO) && numberBefore(i))
            ok = false;
        // A sign goes with the bracket of the number after it: "№(5".
        if (ok && (before == PR || before == PO) && after == OP && i + 1 < size && kinds[std::size_t(i + 1)] == NU)
            ok = false;
        may[std::size_t(i)] = ok;
    }
    return may;
}

std::vector<qsizetype> LineEnds(QStringView text, const std::vector<std::int32_t> &advances,
                                const std::vector<Portion> &portions, const LineRoom &room)
{
    const std::vector<bool> may = BreakOpportunities(text);
    const qsizetype size = text.size();
    const auto forcedAt = [&](qsizetype i) {
        return text[i] == QChar::LineSeparator || text[i] == QChar::ParagraphSeparator;
    };
    // The advance of text[i] standing `used` units into a line whose tab
    // stops are counted from `origin`.
    const auto advance = [&](qsizetype i, std::int64_t origin, std::int64_t used) -> std::int64_t {
        if (text[i] == u'\t' && room.TabStop > 0)
            return room.TabStop - (origin + used) % room.TabStop;
        return advances[std::size_t(i)];
    };
    std::vector<qsizetype> ends;
    std::size_t portion = 0;
    qsizetype start = 0;
    bool first = true;
    while (start < size) {
        const std::int64_t width = first ? room.First : room.Other;
        const std::int64_t origin = first ? room.FirstStart : room.OtherStart;
        while (portion + 1 < portions.size() && portions[portion + 1].Start <= start)
            ++portion;

        // The rest of the portion, when it is all that this line can still
        // get: its width is taken in twips, rounded.
        qsizetype rest = portion + 1 < portions.size() ? portions[portion + 1].Start : size;
        for (qsizetype k = start; k < rest; ++k) {
            if (forcedAt(k)) {
                rest = k;
                break;
            }
        }
        const std::int64_t widthTwips = width / std::max<std::int64_t>(1, room.UnitsPerTwip);
        if (rest > start && 2 * widthTwips > (rest - start) * portions[portion].LineHeight) {
            std::int64_t used = 0, ink = 0;
            for (qsizetype k = start; k < rest; ++k) {
                used += advance(k, origin, used);
                if (text[k] != u' ' && text[k] != u'\t')
                    ink = used;
            }
            const std::int64_t unit = std::max<std::int64_t>(1, room.UnitsPerTwip);
            if ((ink + unit / 2) / unit <= widthTwips && (rest == size || forcedAt(rest))) {
                const qsizetype end = rest == size ? size : rest + 1;
                ends.push_back(end);
                start = end;
                first = false;
                continue;
            }
        }

        // Where the line no longer fits: the first character, spaces
        // counted, that goes beyond its width.
        std::int64_t used = 0;
        qsizetype cut = start;
        bool forced = false;
        for (; cut < size; ++cut) {
            if (forcedAt(cut)) {
                forced = true;
                break;
            }
            const std::int64_t next = used + advance(cut, origin, used);
            if (next > width)
                break;
            used = next;
        }
        qsizetype end;
        if (forced)
            end = cut + 1;
        else if (cut >= size)
            end = size;
        else if (text[cut] == u' ') { // spaces at the end of a line take no room
            end = cut;
            while (end < size && text[end] == u' ')
                ++end;
            if (end < size && forcedAt(end))
                ++end;
        } else {
            // The last place before the cut where a line may end.
            end = -1;
            for (qsizetype k = cut; k > start; --k) {
                if (may[std::size_t(k)]) {
                    end = k;
                    break;
                }
            }
            // None: before a slash after a space after all ("… /12"), which
            // is no place to end a line while there is another; none of
            // these either: the word is cut where it no longer fits.
            for (qsizetype k = cut; end < 0 && k > start; --k) {
                if (text[k - 1] == u' ' && text[k] == u'/')
                    end = k;
            }
            if (end < 0)
                end = std::max(cut, start + 1);
        }
        if (end < size && text[end].isLowSurrogate())
            ++end;
        ends.push_back(end);
        start = end;
        first = false;
    }
    if (ends.empty())
        ends.push_back(0);
    return ends;
}

} // namespace kv::paper
