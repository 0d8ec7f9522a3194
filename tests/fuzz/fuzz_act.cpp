// Any bytes given to the act reader: no read outside the data, no undefined
// behaviour, no allocation driven by a count, and what it returns is stable
// under writing and reading again.
#include "model/actfile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const kv::ActReadResult r = kv::DecodeAct(QByteArrayView(data, qsizetype(size)));
    // No item is shorter than 27 bytes.
    if (r.Defects.size() * 27 > size || r.Defects.capacity() * 27 > size + 27 * 8)
        __builtin_trap();
    if (!r.HeaderRead && !r.Defects.empty())
        __builtin_trap();
    for (const kv::DefectRecord &d : r.Defects)
        if (d.Place.size() > kv::Cap::Place || d.Detail.size() > kv::Cap::Detail || d.Station.size() > kv::Cap::Station
            || d.Section.size() > kv::Cap::Section || d.ResponsibleName.size() > kv::Cap::ResponsibleName
            || (!kv::KindHasDetail(d.Kind) && !d.Detail.isEmpty())
            || (!kv::ResponsibleHasName(d.ResponsibleIndex) && !d.ResponsibleName.isEmpty()))
            __builtin_trap();

    // Appending to a list gives the same items after the ones already there
    // (compared as bytes: a date may be NaN, which equals nothing).
    kv::DefectList list(1);
    const kv::ActReadResult appended = kv::DecodeAct(QByteArrayView(data, qsizetype(size)), list);
    if (list.size() != r.Defects.size() + 1 || list.front() != kv::DefectRecord()
        || kv::EncodeAct({}, kv::DefectList(list.begin() + 1, list.end())) != kv::EncodeAct({}, r.Defects)
        || appended.Error != r.Error || appended.Header != r.Header || !appended.Defects.empty())
        __builtin_trap();

    const QByteArray once = kv::EncodeAct(r.Header, r.Defects);
    const kv::ActReadResult again = kv::DecodeAct(once);
    if (!again.Error.isEmpty() || kv::EncodeAct(again.Header, again.Defects) != once)
        __builtin_trap();
    return 0;
}
