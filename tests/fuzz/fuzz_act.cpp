// Any bytes given to the act reader: no read outside the data, no undefined
// behaviour, no allocation driven by a count, what it returns is stable under
// writing and reading again, and an act it calls exact is written back byte
// for byte (a save never changes what it did not read).
#include "model/actfile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView bytes(data, qsizetype(size));
    const kv::ActReadResult r = kv::DecodeAct(bytes);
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
    // Unread bytes are always told.
    if (r.UnreadBytes > 0 && (!r.Fault || r.Fault->Why != kv::Cause::ExtraData))
        __builtin_trap();

    // An exact act is the file again; any other is not.
    const QByteArray once = kv::EncodeAct(r.Header, r.Defects);
    if (r.Exact() != (once == bytes))
        __builtin_trap();

    // Appending to a list gives the same items after the ones already there
    // (compared as bytes: a date may be NaN, which equals nothing).
    kv::DefectList list(1);
    const kv::ActReadResult appended = kv::DecodeAct(bytes, list);
    if (list.size() != r.Defects.size() + 1 || list.front() != kv::DefectRecord()
        || kv::EncodeAct({}, kv::DefectList(list.begin() + 1, list.end())) != kv::EncodeAct({}, r.Defects)
        || appended.Fault != r.Fault || appended.Header != r.Header || !appended.Defects.empty()
        || appended.Lossy != r.Lossy || appended.UnreadBytes != r.UnreadBytes)
        __builtin_trap();

    // One item at a time: the same items, the header complete at each.
    kv::DefectList streamed;
    const kv::ActReadResult each = kv::DecodeAct(bytes, [&](const kv::ActHeader &h, const kv::DefectRecord &d) {
        if (h != r.Header)
            __builtin_trap();
        streamed.push_back(d);
    });
    if (each.Fault != r.Fault || kv::EncodeAct({}, streamed) != kv::EncodeAct({}, r.Defects))
        __builtin_trap();

    const kv::ActReadResult again = kv::DecodeAct(once);
    if (again.Fault || !again.Exact() || kv::EncodeAct(again.Header, again.Defects) != once)
        __builtin_trap();
    return 0;
}
