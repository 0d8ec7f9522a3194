#include "binio.h"

#include "text.h"

#include <algorithm>

namespace kv {

void ByteWriter::text(const QString &text, qsizetype capacity)
{
    const QByteArray bytes = ToCp1251(Cut(text, std::min<qsizetype>(capacity, 255)));
    const auto len = std::uint8_t(bytes.size());
    i16(std::int16_t(len + 1));
    u8(len);
    out_.append(bytes);
}

QString ByteReader::text(qsizetype capacity)
{
    const QByteArrayView bytes = textBytes();
    return FromCp1251(bytes.data(), std::min(bytes.size(), capacity));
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
    return {};
}

} // namespace kv
