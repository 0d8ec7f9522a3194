#include "dates.h"

#include <cmath>

namespace kv {

namespace {
const QDate kEpoch(1899, 12, 30);

bool IsFixedHoliday(const QDate &d)
{
    static constexpr int kHolidays[][2] = {{1, 1}, {7, 1}, {8, 3}, {1, 5}, {9, 5}, {3, 7}, {7, 11}, {25, 12}};
    for (const auto &h : kHolidays)
        if (d.day() == h[0] && d.month() == h[1])
            return true;
    return false;
}

QDate OffWeekend(const QDate &d)
{
    const int dow = d.dayOfWeek();
    return dow >= 6 ? d.addDays(8 - dow) : d;
}
} // namespace

Day DayFromDate(const QDate &date) { return Day(kEpoch.daysTo(date)); }

QDate DateFromDay(Day day)
{
    // A damaged file may hold any double; only 01.01.0001..31.12.9999 are dates.
    if (!std::isfinite(day) || day < -693593.0 || day >= 2958466.0)
        return {};
    return kEpoch.addDays(qint64(std::floor(day)));
}

std::optional<Day> ParseDate(const QString &text)
{
    // Digit by digit: a scan parses the date of every act it reads.
    if (text.size() != 10 || text.at(2) != u'.' || text.at(5) != u'.')
        return std::nullopt;
    int digits[8];
    int k = 0;
    for (int i : {0, 1, 3, 4, 6, 7, 8, 9}) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        digits[k++] = c - u'0';
    }
    const QDate d(digits[4] * 1000 + digits[5] * 100 + digits[6] * 10 + digits[7], digits[2] * 10 + digits[3],
                  digits[0] * 10 + digits[1]);
    if (!d.isValid())
        return std::nullopt;
    return DayFromDate(d);
}

QString FormatDate(const QDate &date) { return date.toString(QStringLiteral("dd.MM.yyyy")); }

QString FormatDate(Day day)
{
    const QDate date = DateFromDay(day);
    // Shown as the raw number rather than blank, so damage stays visible.
    return date.isValid() ? FormatDate(date) : QString::number(day);
}


int DayOfWeek(Day day) { return DateFromDay(day).dayOfWeek(); }

Day NextWorkingDay(Day day)
{
    QDate d = OffWeekend(DateFromDay(day));
    if (IsFixedHoliday(d))
        d = d.addDays(1);
    return DayFromDate(OffWeekend(d));
}

} // namespace kv
