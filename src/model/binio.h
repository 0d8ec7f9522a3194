// The two building blocks of both binary files: little-endian numbers and
// CountedString (u16 N = L + 1, u8 L, L bytes of Windows-1251), plus the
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
    explicit ByteWriter(QByteArray &out) : out_(out) {}

    void u8(std::uint8_t v) { out_.append(char(v)); }
    void i16(std::int16_t v) { raw(qToLittleEndian(v)); }
    void i32(std::int32_t v) { raw(qToLittleEndian(v)); }
    void f64(double v)
    {
        std::uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        raw(qToLittleEndian(bits));
    }
    // The text cut to `capacity` characters (never more than a length byte holds).
    void text(const QString &text, qsizetype capacity);

private:
    template<typename T>
    void raw(T v) { out_.append(reinterpret_cast<const char *>(&v), sizeof v); }
    QByteArray &out_;
};

// Reads the same encodings from a byte view. The first failure is kept and
// every later read yields zero or an empty text, so a caller can read a whole
// item and check ok() once at its end.
class ByteReader {
public:
    enum class Fault { None, Truncated, BadLength };

    explicit ByteReader(QByteArrayView data) : p_(data.data()), end_(data.data() + data.size()) {}

    bool ok() const { return fault_ == Fault::None; }
    Fault fault() const { return fault_; }
    qsizetype remaining() const { return end_ - p_; }

    std::uint8_t u8()
    {
        if (!take(1))
            return 0;
        return std::uint8_t(p_[-1]);
    }
    std::int16_t i16() { return number<std::int16_t>(); }
    std::int32_t i32() { return number<std::int32_t>(); }
    double f64()
    {
        const auto bits = number<std::uint64_t>();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }

    // The characters of one CountedString. N must equal L + 1: the program never
    // writes anything else, and a mismatch means the reader has lost its place
    // (this also refuses N = 0 and N above 256).
    QByteArrayView textBytes()
    {
        if (!ok() || remaining() < 3) {
            fail(Fault::Truncated);
            return {};
        }
        const unsigned n = unsigned(std::uint8_t(p_[0])) | unsigned(std::uint8_t(p_[1])) << 8;
        const unsigned len = std::uint8_t(p_[2]);
        if (n != len + 1) {
            fail(Fault::BadLength);
            return {};
        }
        if (remaining() - 3 < qsizetype(len)) {
            fail(Fault::Truncated);
            return {};
        }
        const char *start = p_ + 3;
        p_ = start + len;
        return QByteArrayView(start, len);
    }

    // A CountedString's text, cut to `capacity` characters.
    QString text(qsizetype capacity);

private:
    bool take(qsizetype n)
    {
        if (!ok() || remaining() < n) {
            fail(Fault::Truncated);
            return false;
        }
        p_ += n;
        return true;
    }
    template<typename T>
    T number()
    {
        if (!take(sizeof(T)))
            return 0;
        return qFromLittleEndian<T>(p_ - sizeof(T));
    }
    void fail(Fault f)
    {
        if (fault_ == Fault::None)
            fault_ = f;
    }

    const char *p_;
    const char *end_;
    Fault fault_ = Fault::None;
};

// FromCp1251 through a table of all 256 bytes, for the readers' hot loop.
QString FastFromCp1251(const char *data, qsizetype size);

// Russian wording of a reader fault, for the damage messages.
QString FaultText(ByteReader::Fault fault);

} // namespace kv
