// The merged list of the analyses: the records of many acts in reading order,
// held compactly. Each distinct text is stored once and the records name it
// by number, so an archive of half a million defects costs a few tens of
// bytes per record instead of five strings each.
#pragma once

#include "model/defects.h"

#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kv {

// Equal bytes, compared inline: the texts are short and compared by the
// million, where a library call would cost more than the comparison.
inline bool SameBytes(const char *a, const char *b, std::size_t n)
{
    for (; n >= 8; a += 8, b += 8, n -= 8) {
        std::uint64_t x, y;
        std::memcpy(&x, a, 8);
        std::memcpy(&y, b, 8);
        if (x != y)
            return false;
    }
    for (; n > 0; --n)
        if (*a++ != *b++)
            return false;
    return true;
}

// A text of the merged list's table; 0 is the empty text.
using TextId = std::uint32_t;

// The fields of a DefectRecord, texts by number.
struct MergedRecord {
    Day DueDate = 0;
    Day DoneDate = 0;
    TextId Place = 0;
    TextId Detail = 0;
    TextId ResponsibleName = 0;
    TextId Station = 0;
    TextId Section = 0;
    std::uint8_t Kind = 0;
    std::uint8_t ResponsibleIndex = 0;
};

class MergedList {
public:
    MergedList();

    std::size_t size() const { return m_records.size(); }
    bool empty() const { return m_records.empty(); }
    const MergedRecord &operator[](std::size_t index) const { return m_records[index]; }
    const std::vector<MergedRecord> &Records() const { return m_records; }

    // Equal texts have equal numbers, and different texts different ones.
    const QString &Text(TextId id) const { return m_texts[id]; }
    std::size_t TextCount() const { return m_texts.size(); }

    // The record as the rest of the program knows it; its texts share the
    // list's strings.
    DefectRecord At(std::size_t index) const;
    // The whole list as the window's defect list (for the list view).
    DefectList ToDefectList() const;

    // Appends a record, each text cut to the capacity of its field.
    void Append(const DefectRecord &record);
    // Appends the records [first, first + count) of another list, their texts
    // numbered in this one's table (each distinct text looked up once).
    void AppendFrom(const MergedList &other, std::size_t first, std::size_t count);
    // The same with the numbers known: ids[t] is this list's number of the
    // other's text t (a table made once, kept by whoever appends often).
    void AppendMapped(const MergedList &other, std::size_t first, std::size_t count,
                      const std::vector<TextId> &ids);
    // This list's numbers of every text of the other, each looked up once.
    std::vector<TextId> MapTextsOf(const MergedList &other);
    void Append(const MergedRecord &record) { m_records.push_back(record); }
    // Keeps the records [0, size), drops the rest.
    void Truncate(std::size_t size) { m_records.resize(std::min(size, m_records.size())); }
    // Keeps the records for which keep(index) is true, in order.
    template <typename Keep>
    void KeepIf(Keep keep)
    {
        std::size_t to = 0;
        for (std::size_t from = 0; from < m_records.size(); ++from)
            if (keep(from))
                m_records[to++] = m_records[from];
        m_records.resize(to);
    }
    void Reserve(std::size_t records) { m_records.reserve(records); }
    std::size_t Capacity() const { return m_records.capacity(); }

    TextId Intern(const QString &text);
    // The same for Windows-1251 bytes as an act file holds them (already cut
    // to the field's capacity); known bytes are found without converting.
    TextId InternBytes(QByteArrayView cp1251);

    // Memory held by the list: records, texts and the tables that find them.
    std::size_t MemoryBytes() const;

private:
    struct ByteEntry {
        std::uint32_t Offset;
        std::uint32_t Length;
        std::uint32_t Hash;
        TextId Id;
    };
    void GrowByteSlots();

    std::vector<MergedRecord> m_records;
    std::vector<QString> m_texts;
    QHash<QString, TextId> m_byText;
    // Known byte strings: open addressing over m_entries, slot = entry + 1.
    std::vector<ByteEntry> m_entries;
    std::vector<std::uint32_t> m_slots;
    std::string m_bytes;
};

} // namespace kv
