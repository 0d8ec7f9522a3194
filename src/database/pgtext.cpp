/*
 * Converts values between Qt's forms and PostgreSQL's text forms. Texts go out as UTF-8 with a NUL
 * mapped to U+2400 and come back the other way. Days are printed with 17 significant digits and
 * read by from_chars, which keeps no locale. Bytea goes as "\x" and hex. COPY text fields are
 * escaped on the way out, and CopyRow splits incoming COPY lines into views into the line or into
 * its own buffer of unescaped bytes.
 */
#include "pgtext.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace kv::db {

namespace {

constexpr char16_t kNul = u'\0';
constexpr char16_t kNulSign = u'\u2400';

} // namespace

QByteArray Stored(const QString &text)
{
    // Without a NUL, the text is encoded as it is, with no copy.
    if (!text.contains(QChar(kNul)))
        return text.toUtf8();
    QString t = text;
    t.replace(QChar(kNul), QChar(kNulSign));
    return t.toUtf8();
}

QString Loaded(QByteArrayView utf8)
{
    QString t = QString::fromUtf8(utf8);
    if (t.contains(QChar(kNulSign)))
        t.replace(QChar(kNulSign), QChar(kNul));
    return t;
}

QString Loaded(const PGresult *r, int row, int column)
{
    return Loaded(QByteArrayView(PQgetvalue(r, row, column), PQgetlength(r, row, column)));
}

QByteArray DayText(Day d)
{
    if (std::isnan(d))
        return QByteArrayLiteral("NaN");
    if (std::isinf(d))
        return d > 0 ? QByteArrayLiteral("Infinity") : QByteArrayLiteral("-Infinity");
    // 'g' with 17 digits: any double prints to a text that reads back to the same value, e.g.
    // 45000.5 as "45000.5".
    return QByteArray::number(d, 'g', 17);
}

Day DayOf(QByteArrayView text)
{
    if (text == "NaN")
        return std::numeric_limits<Day>::quiet_NaN();
    if (text == "Infinity")
        return std::numeric_limits<Day>::infinity();
    if (text == "-Infinity")
        return -std::numeric_limits<Day>::infinity();
    Day d = 0;
    // A text that does not parse leaves d at 0.
    std::from_chars(text.data(), text.data() + text.size(), d);
    return d;
}

QByteArray ByteaText(QByteArrayView bytes)
{
    return "\\x" + bytes.toByteArray().toHex();
}

QByteArray ByteaOf(QByteArrayView text)
{
    // A text without the "\x" prefix gives an empty array.
    if (!text.startsWith("\\x"))
        return {};
    return QByteArray::fromHex(text.sliced(2).toByteArray());
}

void AppendCopyField(QByteArray &out, QByteArrayView value)
{
    qsizetype plain = 0;
    // Plain runs are appended whole; only backslash, tab, LF and CR are escaped, so "a<TAB>b"
    // appends a, backslash, t, b.
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char c = value[i];
        const char *escaped = c == '\\' ? "\\\\" : c == '\t' ? "\\t" : c == '\n' ? "\\n" : c == '\r' ? "\\r" : nullptr;
        if (!escaped)
            continue;
        out.append(value.sliced(plain, i - plain));
        out.append(escaped);
        plain = i + 1;
    }
    out.append(value.sliced(plain));
}

bool CopyRow::Split(const char *line, int size, int columns)
{
    m_fields.clear();
    m_null.clear();
    // Room for every field unescaped, so that the views into it stay put.
    m_unescaped.resize(size);
    char *out = m_unescaped.data();
    int start = 0;
    // Runs to i == size so the last field, which has no tab after it, is taken too.
    for (int i = 0; i <= size; ++i) {
        if (i < size && line[i] != '\t')
            continue;
        const QByteArrayView raw(line + start, i - start);
        if (raw == "\\N") {
            m_fields.emplace_back();
            m_null.push_back(true);
        } else if (!raw.contains('\\')) {
            m_fields.push_back(raw);
            m_null.push_back(false);
        } else {
            char *begin = out;
            for (qsizetype k = 0; k < raw.size(); ++k) {
                char c = raw[k];
                // A trailing lone backslash is kept as it is. An unknown escape gives the
                // character after it, so two backslashes give one.
                if (c == '\\' && k + 1 < raw.size()) {
                    switch (raw[++k]) {
                    case 'b': c = '\b'; break;
                    case 'f': c = '\f'; break;
                    case 'n': c = '\n'; break;
                    case 'r': c = '\r'; break;
                    case 't': c = '\t'; break;
                    case 'v': c = '\v'; break;
                    default: c = raw[k];
                    }
                }
                *out++ = c;
            }
            m_fields.emplace_back(begin, out - begin);
            m_null.push_back(false);
        }
        start = i + 1;
    }
    // More fields than asked are allowed; an empty line is one empty field.
    return int(m_fields.size()) >= columns;
}

} // namespace kv::db
