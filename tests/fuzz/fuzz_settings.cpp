// Any bytes given to the settings reader: no read outside the data, no
// undefined behaviour, no allocation driven by a count, and what it returns
// is stable under writing and reading again.
#include "model/settingsfile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const kv::SettingsReadResult r = kv::DecodeSettings(QByteArrayView(data, qsizetype(size)));
    const kv::Settings &s = r.Values;
    // Members and stations take at least 6 and 9 bytes, extra defects 5.
    if (s.Members.size() * 6 > size || s.Stations.size() * 9 > size || s.ExtraDefects.size() * 5 > size)
        __builtin_trap();
    for (const kv::MemberEntry &m : s.Members)
        if (m.Name.size() > kv::Cap::MemberName || m.Title.size() > kv::Cap::MemberTitle)
            __builtin_trap();
    for (const kv::StationEntry &st : s.Stations)
        if (st.MasterName.size() > kv::Cap::MasterName || st.SectionNo.size() > kv::Cap::SectionNo
            || st.StationName.size() > kv::Cap::StationName)
            __builtin_trap();

    kv::Settings sorted = s;
    kv::SortExtraDefects(sorted.ExtraDefects);
    kv::CleanMembers(sorted.Members);
    kv::CleanStations(sorted.Stations);

    const QByteArray once = kv::EncodeSettings(sorted);
    const kv::SettingsReadResult again = kv::DecodeSettings(once);
    if (!again.Error.isEmpty() || kv::EncodeSettings(again.Values) != once)
        __builtin_trap();
    return 0;
}
