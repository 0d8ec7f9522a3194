// Any bytes given to the settings reader: no read outside the data, no
// undefined behaviour, no allocation driven by a count, what it returns is
// stable under writing and reading again, and a file it needs no copy of
// loses nothing when written back but what the rules drop (names
// capitalised, lists cleaned).
#include "model/settingsfile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView bytes(data, qsizetype(size));
    const kv::SettingsReadResult r = kv::DecodeSettings(bytes);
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
    if (!r.Found || !r.BytesRead || r.UnreadBytes < 0 || qsizetype(size) < r.UnreadBytes)
        __builtin_trap();
    // Bytes after a whole skin index are told; a partial one is not.
    if (s.Skin && r.UnreadBytes > 0 && (!r.Fault || r.Fault->Why != kv::Cause::ExtraData))
        __builtin_trap();
    if (!s.Skin && !r.Fault && r.UnreadBytes > 3)
        __builtin_trap();

    // Read whole and uncut, the values come back as read (the reader's
    // capitalisation, which may drop leading blanks, is the one change).
    if (!r.NeedsCopy() && s.Skin) {
        const kv::SettingsReadResult reread = kv::DecodeSettings(kv::EncodeSettings(s));
        if (reread.NeedsCopy() || reread.Values != s)
            __builtin_trap();
    }

    kv::Settings sorted = s;
    kv::SortExtraDefects(sorted.ExtraDefects);
    kv::CleanMembers(sorted.Members);
    kv::CleanStations(sorted.Stations);

    const QByteArray once = kv::EncodeSettings(sorted);
    const kv::SettingsReadResult again = kv::DecodeSettings(once);
    if (again.Fault || again.NeedsCopy() || kv::EncodeSettings(again.Values) != once)
        __builtin_trap();
    return 0;
}
