// How many defects of a list are done in time, done late, open and overdue:
// the dispatcher's counts and those of the archive analyses.
#pragma once

#include "defects.h"

#include <QString>

#include <array>
#include <cstdint>

namespace kv {

struct ActStatistics {
    std::int64_t Total = 0;
    std::int64_t InTime = 0;
    std::int64_t Late = 0;
    std::int64_t Open = 0;
    std::int64_t Overdue = 0;

    std::int64_t Done() const { return InTime + Late; }
    // Every defect is done: the act is worked out.
    bool WorkedOut() const { return Total > 0 && Done() == Total; }
    ActStatistics &operator+=(const ActStatistics &other);
    bool operator==(const ActStatistics &) const = default;
};

// Adds one record to InTime, Late or Overdue (Total and Open are the
// caller's). The rule of ComputeActStatistics below, for lists of any form.
void CountDefect(ActStatistics &s, Day due, Day done, Day today, Day inspection);

// Counts the records [first, last) of one act. A done record counts in time
// when it was done on or before its due date, or, without a due date, no later
// than the day after the inspection (no inspection date: late). An open record
// is overdue from the day after its due date; without one it is always overdue.
ActStatistics ComputeActStatistics(const DefectRecord *first, const DefectRecord *last, Day today, Day inspection);
inline ActStatistics ComputeActStatistics(const DefectList &list, Day today, Day inspection)
{
    return ComputeActStatistics(list.data(), list.data() + list.size(), today, inspection);
}

// The six count lines as the dispatcher panel shows them, total first:
// "Количество неисправностей: 5" ... "С истёкшим сроком: 1".
std::array<QString, 6> StatisticsLines(const ActStatistics &s);

} // namespace kv
