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
    m_texts.emplace_back();
    m_byText.insert(QString(), 0);
    m_slots.assign(64, 0);
}

DefectRecord MergedList::At(std::size_t index) const
{
    const MergedRecord &m = m_records[index];
    DefectRecord r;
    r.Place = m_texts[m.Place];
    r.Kind = m.Kind;
    r.Detail = m_texts[m.Detail];
    r.DueDate = m.DueDate;
    r.ResponsibleIndex = m.ResponsibleIndex;
    r.ResponsibleName = m_texts[m.ResponsibleName];
    r.DoneDate = m.DoneDate;
    r.Station = m_texts[m.Station];
    r.Section = m_texts[m.Section];
    return r;
}

DefectList MergedList::ToDefectList() const
{
    DefectList out;
    out.reserve(m_records.size());
    for (std::size_t i = 0; i < m_records.size(); ++i)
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
    m_records.push_back(m);
}

void MergedList::AppendFrom(const MergedList &other, std::size_t first, std::size_t count)
{
    AppendMapped(other, first, count, MapTextsOf(other));
}

std::vector<TextId> MergedList::MapTextsOf(const MergedList &other)
{
    std::vector<TextId> ids(other.m_texts.size());
    for (std::size_t t = 1; t < ids.size(); ++t)
        ids[t] = Intern(other.m_texts[t]);
    return ids;
}

void MergedList::AppendMapped(const MergedList &other, std::size_t first, std::size_t count,
                              const std::vector<TextId> &ids)
{
    // No reserve here: called once per act, an exact reserve would copy the
    // whole list at every act.
    for (std::size_t i = first; i < first + count; ++i) {
        MergedRecord m = other.m_records[i];
        m.Place = ids[m.Place];
        m.Detail = ids[m.Detail];
        m.ResponsibleName = ids[m.ResponsibleName];
        m.Station = ids[m.Station];
        m.Section = ids[m.Section];
        m_records.push_back(m);
    }
}

TextId MergedList::Intern(const QString &text)
{
    const auto found = m_byText.constFind(text);
    if (found != m_byText.cend())
        return *found;
    const auto id = TextId(m_texts.size());
    m_texts.push_back(text);
    m_byText.insert(text, id);
    return id;
}

TextId MergedList::InternBytes(QByteArrayView cp1251)
{
    const auto n = std::size_t(cp1251.size());
    if (n == 0)
        return 0;
    const std::uint32_t hash = HashBytes(cp1251.data(), n);
    const std::size_t mask = m_slots.size() - 1;
    std::size_t at = hash & mask;
    while (const std::uint32_t slot = m_slots[at]) {
        const ByteEntry &e = m_entries[slot - 1];
        if (e.Hash == hash && e.Length == n && SameBytes(m_bytes.data() + e.Offset, cp1251.data(), n))
            return e.Id;
        at = (at + 1) & mask;
    }
    // New bytes: two byte strings may still read as one text (bytes without
    // a Windows-1251 character), so the text decides the number.
    const TextId id = Intern(FastFromCp1251(cp1251.data(), cp1251.size()));
    m_entries.push_back({std::uint32_t(m_bytes.size()), std::uint32_t(n), hash, id});
    m_bytes.append(cp1251.data(), n);
    m_slots[at] = std::uint32_t(m_entries.size());
    if (m_entries.size() * 2 > m_slots.size())
        GrowByteSlots();
    return id;
}

void MergedList::GrowByteSlots()
{
    m_slots.assign(m_slots.size() * 2, 0);
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        std::size_t at = m_entries[i].Hash & mask;
        while (m_slots[at])
            at = (at + 1) & mask;
        m_slots[at] = std::uint32_t(i + 1);
    }
}

std::size_t MergedList::MemoryBytes() const
{
    std::size_t bytes = sizeof *this + m_records.capacity() * sizeof(MergedRecord);
    bytes += m_texts.capacity() * sizeof(QString);
    for (const QString &t : m_texts)
        bytes += t.isEmpty() ? 0 : std::size_t(t.capacity()) * sizeof(QChar) + 16; // the string's block
    // A QHash node holds the key and the value; the span table adds a byte
    // per bucket and some slack: count 48 bytes an entry.
    bytes += std::size_t(m_byText.size()) * 48;
    bytes += m_entries.capacity() * sizeof(ByteEntry) + m_slots.capacity() * sizeof(std::uint32_t) +
             m_bytes.capacity();
    return bytes;
}

} // namespace kv
