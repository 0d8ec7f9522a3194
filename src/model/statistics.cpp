/*
 * Each defect record of an act is sorted by CountDefect into done in time, done late, or open and
 * overdue; ComputeActStatistics then derives Total and Open, += sums acts, and StatisticsLines
 * renders the counts.
 */
#include "statistics.h"

namespace kv {

ActStatistics &ActStatistics::operator+=(const ActStatistics &o)
{
    Total += o.Total;
    InTime += o.InTime;
    Late += o.Late;
    Open += o.Open;
    Overdue += o.Overdue;
    return *this;
}

void CountDefect(ActStatistics &s, Day due, Day done, Day today, Day inspection)
{
    if (done != 0) {
        // With an inspection on day 100 and no due date, a defect done on day 101 is in time and
        // one done on day 102 is late.
        const Day limit = due != 0 ? due : inspection + 1;
        // A NaN limit (no inspection date) compares false: late.
        if (done <= limit)
            ++s.InTime;
        else
            ++s.Late;
    } else if (today > due) {
        ++s.Overdue;
    }
}

ActStatistics ComputeActStatistics(const DefectRecord *first, const DefectRecord *last, Day today, Day inspection)
{
    ActStatistics s;
    for (const DefectRecord *r = first; r != last; ++r)
        CountDefect(s, r->DueDate, r->DoneDate, today, inspection);
    s.Total = last - first;
    // Open needs no count of its own: for example, 5 records with 2 in time and 1 late leave 3
    // done and 2 open.
    s.Open = s.Total - s.InTime - s.Late;
    return s;
}

std::array<QString, 6> StatisticsLines(const ActStatistics &s)
{
    return {
        QStringLiteral("Количество неисправностей: ") + QString::number(s.Total),
        QStringLiteral("Выполненных в срок: ") + QString::number(s.InTime),
        QStringLiteral("Выполненных не в срок: ") + QString::number(s.Late),
        QStringLiteral("Выполненных: ") + QString::number(s.Done()),
        QStringLiteral("Не выполненных: ") + QString::number(s.Open),
        QStringLiteral("С истёкшим сроком: ") + QString::number(s.Overdue),
    };
}

} // namespace kv
