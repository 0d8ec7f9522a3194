// The two building blocks of both binary files: little-endian numbers and
// CountedString (u16 N, the bytes that follow; u8 L; L bytes of Windows-1251), plus the
// signed 32-bit LastIndex (count - 1) in front of every list.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtEndian>

#include <cstdint>
#include <cstring>

namespace kv {

// Appends the little-endian encodings to a byte array.
class ByteWriter {
public:
    explicit ByteWriter(QByteArray &out) : m_out(out) {}

    void U8(std::uint8_t v) { m_out.append(char(v)); }
    void I16(std::int16_t v) { Raw(qToLittleEndian(v)); }
    void I32(std::int32_t v) { Raw(qToLittleEndian(v)); }
    void F64(double v)
    {
        std::uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        Raw(qToLittleEndian(bits));
    }
    // The text cut to `capacity` characters (never more than a length byte holds).
    void Text(const QString &text, qsizetype capacity);

private:
    template<typename T>
    void Raw(T v) { m_out.append(reinterpret_cast<const char *>(&v), sizeof v); }
    QByteArray &m_out;
};

// Reads the same encodings from a byte view. The first failure is kept and
// every later read yields zero or an empty text, so a caller can read a whole
// item and check Ok() once at its end.
class ByteReader {
public:
    enum class Fault { None, Truncated, BadLength };

    explicit ByteReader(QByteArrayView data) : m_p(data.data()), m_end(data.data() + data.size()) {}

    bool Ok() const { return m_fault == Fault::None; }
    Fault FaultKind() const { return m_fault; }
    qsizetype Remaining() const { return m_end - m_p; }
    // Something was read that a writer would not give back byte for byte: a
    // text whose N and L disagreed, a text longer than its capacity (cut), a
    // negative count other than -1 (lastIndex()).
    bool Lossy() const { return m_lossy; }
    // For callers that cut a text further after reading it.
    void NoteLoss() { m_lossy = true; }

    // A LastIndex as the number of entries it declares: none for a negative one.
    qint64 Count()
    {
        const std::int32_t last = I32();
        if (last < -1)
            m_lossy = true;
        return last < 0 ? 0 : qint64(last) + 1;
    }

    std::uint8_t U8()
    {
        if (!Take(1))
            return 0;
        return std::uint8_t(m_p[-1]);
    }
    std::int16_t I16() { return Number<std::int16_t>(); }
    std::int32_t I32() { return Number<std::int32_t>(); }
    double F64()
    {
        const auto bits = Number<std::uint64_t>();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }

    // The characters of one CountedString. N is the number of bytes that
    // follow it: the length byte L and the characters. The program writes
    // N = L + 1, but the format defines N, so another N is read as it says:
    // the N bytes are consumed and the text is the first L of the N - 1
    // characters (all of them when L claims more). Only N = 0, N above 256 (a
    // length byte cannot describe more) and data that ends early are damage.
    QByteArrayView TextBytes()
    {
        if (!Ok() || Remaining() < 3) {
            Fail(Fault::Truncated);
            return {};
        }
        const unsigned n = unsigned(std::uint8_t(m_p[0])) | unsigned(std::uint8_t(m_p[1])) << 8;
        if (n == 0 || n > 256) {
            Fail(Fault::BadLength);
            return {};
        }
        if (Remaining() - 2 < qsizetype(n)) {
            Fail(Fault::Truncated);
            return {};
        }
        const unsigned len = std::uint8_t(m_p[2]);
        const unsigned chars = n - 1;
        if (len != chars)
            m_lossy = true;
        const char *start = m_p + 3;
        m_p += 2 + n;
        return QByteArrayView(start, qsizetype(len < chars ? len : chars));
    }

    // A CountedString's text, cut to `capacity` characters.
    QString Text(qsizetype capacity);

private:
    bool Take(qsizetype n)
    {
        if (!Ok() || Remaining() < n) {
            Fail(Fault::Truncated);
            return false;
        }
        m_p += n;
        return true;
    }
    template<typename T>
    T Number()
    {
        if (!Take(sizeof(T)))
            return 0;
        return qFromLittleEndian<T>(m_p - sizeof(T));
    }
    void Fail(Fault f)
    {
        if (m_fault == Fault::None)
            m_fault = f;
    }

    const char *m_p;
    const char *m_end;
    Fault m_fault = Fault::None;
    bool m_lossy = false;
};

// FromCp1251 through a table of all 256 bytes, for the readers' hot loop.
QString FastFromCp1251(const char *data, qsizetype size);

// Russian wording of a reader fault, for the damage messages.
QString FaultText(ByteReader::Fault fault);

} // namespace kv
