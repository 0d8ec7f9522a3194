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
    // Something was read that a writer would not give back byte for byte: a
    // text whose N and L disagreed, a text longer than its capacity (cut), a
    // negative count other than -1 (lastIndex()).
    bool lossy() const { return lossy_; }
    // For callers that cut a text further after reading it.
    void noteLoss() { lossy_ = true; }

    // A LastIndex as the number of entries it declares: none for a negative one.
    qint64 count()
    {
        const std::int32_t last = i32();
        if (last < -1)
            lossy_ = true;
        return last < 0 ? 0 : qint64(last) + 1;
    }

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

    // The characters of one CountedString. N is the number of bytes that
    // follow it: the length byte L and the characters. The program writes
    // N = L + 1, but the format defines N, so another N is read as it says:
    // the N bytes are consumed and the text is the first L of the N - 1
    // characters (all of them when L claims more). Only N = 0, N above 256 (a
    // length byte cannot describe more) and data that ends early are damage.
    QByteArrayView textBytes()
    {
        if (!ok() || remaining() < 3) {
            fail(Fault::Truncated);
            return {};
        }
        const unsigned n = unsigned(std::uint8_t(p_[0])) | unsigned(std::uint8_t(p_[1])) << 8;
        if (n == 0 || n > 256) {
            fail(Fault::BadLength);
            return {};
        }
        if (remaining() - 2 < qsizetype(n)) {
            fail(Fault::Truncated);
            return {};
        }
        const unsigned len = std::uint8_t(p_[2]);
        const unsigned chars = n - 1;
        if (len != chars)
            lossy_ = true;
        const char *start = p_ + 3;
        p_ += 2 + n;
        return QByteArrayView(start, qsizetype(len < chars ? len : chars));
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
    bool lossy_ = false;
};

// FromCp1251 through a table of all 256 bytes, for the readers' hot loop.
QString FastFromCp1251(const char *data, qsizetype size);

// Russian wording of a reader fault, for the damage messages.
QString FaultText(ByteReader::Fault fault);

} // namespace kv
