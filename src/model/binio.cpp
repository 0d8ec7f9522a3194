/*
 * Writes a CountedString and reads one back, decoding Windows-1251 through a table built once from
 * FromCp1251, and words reader faults in Russian for the damage messages.
 */
#include "binio.h"

#include "text.h"

#include <algorithm>
#include <array>

namespace kv {

void ByteWriter::Text(const QString &text, qsizetype capacity)
{
    // Capped at 255 so L fits its byte, and N = L + 1 counts L itself: a 300-character text with
    // capacity 250 is written as N 251, L 250.
    const QByteArray bytes = ToCp1251(Cut(text, std::min<qsizetype>(capacity, 255)));
    const auto len = std::uint8_t(bytes.size());
    I16(std::int16_t(len + 1));
    U8(len);
    m_out.append(bytes);
}

QString FastFromCp1251(const char *data, qsizetype size)
{
    // Built from FromCp1251 itself, so both always agree.
    static const std::array<char16_t, 256> table = [] {
        std::array<char16_t, 256> t{};
        for (int b = 0; b < 256; ++b) {
            const char c = char(b);
            t[std::size_t(b)] = FromCp1251(&c, 1).at(0).unicode();
        }
        return t;
    }();
    // Zero or negative sizes give an empty text.
    if (size <= 0)
        return {};
    QString out(size, Qt::Uninitialized);
    auto *dst = reinterpret_cast<char16_t *>(out.data());
    const auto *src = reinterpret_cast<const unsigned char *>(data);
    for (qsizetype i = 0; i < size; ++i)
        dst[i] = table[src[i]];
    return out;
}

QString ByteReader::Text(qsizetype capacity)
{
    const QByteArrayView bytes = TextBytes();
    // A text longer than its capacity is cut here and marked lossy.
    if (bytes.size() > capacity)
        m_lossy = true;
    return FastFromCp1251(bytes.data(), std::min(bytes.size(), capacity));
}

QString FaultText(ByteReader::Fault fault)
{
    switch (fault) {
    case ByteReader::Fault::None:
        break;
    case ByteReader::Fault::Truncated:
        return QStringLiteral("данные обрываются");
    case ByteReader::Fault::BadLength:
        return QStringLiteral("неверная длина текста");
    }
    // Fault::None has no wording and gives an empty text.
    return {};
}

} // namespace kv
