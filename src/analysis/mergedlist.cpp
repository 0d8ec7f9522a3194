#include "mergedlist.h"

#include "model/binio.h"
#include "model/text.h"

#include <cstring>

namespace kv {

namespace {

// Eight bytes at a time with a multiply to mix: the texts are short and the
// table only needs a good spread.
std::uint32_t HashBytes(const char *p, std::size_t n)
{
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
    std::uint64_t tail = 0;
    if (n >= 8) {
        for (std::size_t i = 0; i + 8 <= n; i += 8) {
            std::uint64_t w;
            std::memcpy(&w, p + i, 8);
            h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
            h ^= h >> 31;
        }
        // The last eight bytes, overlapping what came before: a memcpy of a
        // variable length would be a library call.
        std::memcpy(&tail, p + n - 8, 8);
    } else {
        for (std::size_t i = 0; i < n; ++i)
            tail |= std::uint64_t(std::uint8_t(p[i])) << (8 * i);
    }
    // Every input bit must reach the low bits the table indexes by.
    h ^= tail;
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    return std::uint32_t(h ^ (h >> 33));
}

} // namespace

MergedList::MergedList()
{
    texts_.emplace_back();
    byText_.insert(QString(), 0);
    slots_.assign(64, 0);
}

DefectRecord MergedList::At(std::size_t index) const
{
    const MergedRecord &m = records_[index];
    DefectRecord r;
    r.Place = texts_[m.Place];
    r.Kind = m.Kind;
    r.Detail = texts_[m.Detail];
    r.DueDate = m.DueDate;
    r.ResponsibleIndex = m.ResponsibleIndex;
    r.ResponsibleName = texts_[m.ResponsibleName];
    r.DoneDate = m.DoneDate;
    r.Station = texts_[m.Station];
    r.Section = texts_[m.Section];
    return r;
}

DefectList MergedList::ToDefectList() const
{
    DefectList out;
    out.reserve(records_.size());
    for (std::size_t i = 0; i < records_.size(); ++i)
        out.push_back(At(i));
    return out;
}

void MergedList::Append(const DefectRecord &record)
{
    MergedRecord m;
    m.Place = Intern(Cut(record.Place, Cap::Place));
    m.Kind = record.Kind;
    m.Detail = Intern(Cut(record.Detail, Cap::Detail));
    m.DueDate = record.DueDate;
    m.ResponsibleIndex = record.ResponsibleIndex;
    m.ResponsibleName = Intern(Cut(record.ResponsibleName, Cap::ResponsibleName));
    m.DoneDate = record.DoneDate;
    m.Station = Intern(Cut(record.Station, Cap::Station));
    m.Section = Intern(Cut(record.Section, Cap::Section));
    records_.push_back(m);
}

TextId MergedList::Intern(const QString &text)
{
    const auto found = byText_.constFind(text);
    if (found != byText_.cend())
        return *found;
    const auto id = TextId(texts_.size());
    texts_.push_back(text);
    byText_.insert(text, id);
    return id;
}

TextId MergedList::InternBytes(QByteArrayView cp1251)
{
    const auto n = std::size_t(cp1251.size());
    if (n == 0)
        return 0;
    const std::uint32_t hash = HashBytes(cp1251.data(), n);
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = hash & mask;
    while (const std::uint32_t slot = slots_[at]) {
        const ByteEntry &e = entries_[slot - 1];
        if (e.Hash == hash && e.Length == n && SameBytes(bytes_.data() + e.Offset, cp1251.data(), n))
            return e.Id;
        at = (at + 1) & mask;
    }
    // New bytes: two byte strings may still read as one text (bytes without
    // a Windows-1251 character), so the text decides the number.
    const TextId id = Intern(FastFromCp1251(cp1251.data(), cp1251.size()));
    entries_.push_back({std::uint32_t(bytes_.size()), std::uint32_t(n), hash, id});
    bytes_.append(cp1251.data(), n);
    slots_[at] = std::uint32_t(entries_.size());
    if (entries_.size() * 2 > slots_.size())
        GrowByteSlots();
    return id;
}

void MergedList::GrowByteSlots()
{
    slots_.assign(slots_.size() * 2, 0);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        std::size_t at = entries_[i].Hash & mask;
        while (slots_[at])
            at = (at + 1) & mask;
        slots_[at] = std::uint32_t(i + 1);
    }
}

std::size_t MergedList::MemoryBytes() const
{
    std::size_t bytes = sizeof *this + records_.capacity() * sizeof(MergedRecord);
    bytes += texts_.capacity() * sizeof(QString);
    for (const QString &t : texts_)
        bytes += t.isEmpty() ? 0 : std::size_t(t.capacity()) * sizeof(QChar) + 16; // the string's block
    // A QHash node holds the key and the value; the span table adds a byte
    // per bucket and some slack: count 48 bytes an entry.
    bytes += std::size_t(byText_.size()) * 48;
    bytes += entries_.capacity() * sizeof(ByteEntry) + slots_.capacity() * sizeof(std::uint32_t) +
             bytes_.capacity();
    return bytes;
}

} // namespace kv
