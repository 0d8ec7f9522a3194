// Dates are day counts in a double, day 0 being 30.12.1899, as the act files
// store them. The program keeps whole days only; 0 means "no date".
#pragma once

#include <QDate>
#include <QString>

#include <optional>

namespace kv {

using Day = double;

Day DayFromDate(const QDate &date);
// The calendar date of a day count (its fraction, if any, is dropped); an
// invalid QDate for NaN, infinities and counts outside the years 1..9999.
QDate DateFromDay(Day day);

// Strict dd.mm.yyyy: two-digit day and month, four-digit year, a real date.
// Anything else (31.02.2012, 1.3.12, an empty text) gives nothing.
std::optional<Day> ParseDate(const QString &text);
// dd.mm.yyyy; a count that is no date is written as the number itself.
QString FormatDate(Day day);
QString FormatDate(const QDate &date);


// 1 = Monday ... 7 = Sunday.
int DayOfWeek(Day day);

// Moves a due date off a weekend, then once off a fixed holiday, then off a weekend again.
Day NextWorkingDay(Day day);

} // namespace kv
