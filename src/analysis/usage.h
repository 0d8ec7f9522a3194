// How often the division writes each kind of defect, learned from the acts of
// its folder, so that the defect finder offers first what is written most.
// The counts are kept beside the settings in a file of their own
// ("Частота.ini"; Nastr.ini keeps its layout), one line per act with the
// act's size and time, so that a later learning reads only the acts that are
// new or changed since.
#pragma once

#include "model/failure.h"

#include <QString>

#include <array>
#include <cstdint>

namespace kv {

// Records of each Kind (0..255) over the acts of the folder.
struct KindUsage {
    std::array<std::uint32_t, 256> Count{};
    bool operator==(const KindUsage &) const = default;
};

struct LearnedUsage {
    KindUsage Usage;
    // Whether the kept counts could be written (the counts are good either way).
    Result Kept;
    // How many acts were read (the others were counted before).
    int ActsRead = 0;
};

// The counts over the acts of `actsFolder` itself ("*.cod"), read from the
// kept file where an act's size and time are unchanged, from the act
// otherwise; the file is written again when anything changed. A kept file
// that is damaged costs only the acts it no longer describes, which are read.
LearnedUsage LearnKindUsage(const QString &actsFolder);

// "Частота.ini" beside Nastr.ini.
QString KindUsagePath();

} // namespace kv
