/*
 * Converts between QString and Windows-1251 through a 128-entry table of the code points for bytes
 * 0x80..0xFF. Decoding indexes the table directly. Encode inverts it with arithmetic for the
 * contiguous Cyrillic block and a search of the table's first half for the rest. The checking,
 * encoding, upper-casing, capitalizing and comparing functions all rest on Encode, so a character
 * counts as encodable in all of them or in none.
 */
#include "text.h"

#include <array>

namespace kv {

namespace {

// Unicode code points of Windows-1251 bytes 0x80..0xFF. Byte 0x98 has no
// character in Windows-1251; it is held as the C1 control U+0098, as the WHATWG
// encoding standard and Windows' own table do, so that it survives a round trip.
constexpr std::array<char16_t, 128> kHigh = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// Returns the Windows-1251 byte of a character, or -1.
int Encode(char16_t u)
{
    if (u < 0x80)
        return u;
    // The 64 basic Cyrillic letters are contiguous in both encodings: U+0430 gives 0x430 - 0x410 +
    // 0xC0 = 0xF0. This is why the search below stops at entry 0x40.
    if (u >= 0x0410 && u <= 0x044F)
        return u - 0x0410 + 0xC0;
    for (std::size_t i = 0; i < 0x40; ++i) // the irregular part 0x80..0xBF
        if (kHigh[i] == u)
            return 0x80 + static_cast<int>(i);
    return -1;
}

} // namespace

bool IsCp1251(QChar c) { return Encode(c.unicode()) >= 0; }

QChar FirstNonCp1251(const QString &text)
{
    for (QChar c : text)
        if (!IsCp1251(c))
            return c;
    return {};
}

QByteArray ToCp1251(const QString &text)
{
    QByteArray out;
    // The output has one byte per UTF-16 unit, so a surrogate pair becomes two '?'.
    out.resize(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int b = Encode(text.at(i).unicode());
        out[i] = char(b < 0 ? '?' : b);
    }
    return out;
}

QString FromCp1251(const char *data, qsizetype size)
{
    QString out(size, Qt::Uninitialized);
    QChar *dst = out.data();
    for (qsizetype i = 0; i < size; ++i) {
        const auto b = static_cast<unsigned char>(data[i]);
        dst[i] = b < 0x80 ? QChar(char16_t(b)) : QChar(kHigh[b - 0x80]);
    }
    return out;
}

QChar UpperCp1251(QChar c)
{
    if (c.unicode() < 0x80)
        return (c >= u'a' && c <= u'z') ? QChar(c.unicode() - 32) : c;
    const QChar up = c.toUpper();
    // An upper case that Windows-1251 cannot encode is refused, so the result always encodes as
    // well as the input did.
    return (up != c && IsCp1251(up)) ? up : c;
}

QString UpperCp1251(const QString &text)
{
    QString out = text;
    for (QChar &c : out)
        c = UpperCp1251(c);
    return out;
}

QString CapitalizeFirstLetter(const QString &text)
{
    // Texts under three characters come back unchanged, leading blanks included.
    if (text.size() < 3)
        return text;
    qsizetype start = 0;
    while (start < text.size()) {
        const QChar c = text.at(start);
        if (c != u' ' && c != u'.' && c != u',' && c != u'-')
            break;
        ++start;
    }
    QString out = text.mid(start);
    // A text made only of blanks, stops, commas and hyphens becomes empty.
    if (!out.isEmpty())
        out[0] = UpperCp1251(out.at(0));
    return out;
}

int CompareUpperCp1251(const QString &a, const QString &b)
{
    const QByteArray ua = ToCp1251(UpperCp1251(a));
    const QByteArray ub = ToCp1251(UpperCp1251(b));
    // Bytes are compared unsigned, so every Cyrillic letter sorts after ASCII. Characters without
    // a code became '?' and compare as '?'. On an equal prefix the shorter text sorts first: "AB"
    // against "ABC" gives -1.
    const qsizetype n = std::min(ua.size(), ub.size());
    for (qsizetype i = 0; i < n; ++i) {
        const auto ca = static_cast<unsigned char>(ua[i]);
        const auto cb = static_cast<unsigned char>(ub[i]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return ua.size() == ub.size() ? 0 : (ua.size() < ub.size() ? -1 : 1);
}

} // namespace kv
