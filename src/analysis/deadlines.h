// What is due across all acts of the acts folder, per responsible: the open
// defects overdue, due today and due within a few working days, each with
// its act. Built from the folder scan; form-free like the other analyses.
#pragma once

#include "analysis/scan.h"
#include "model/failure.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace kv {

enum class DueWhen : std::uint8_t { Overdue, Today, Soon };

struct DueEntry {
    DueWhen When = DueWhen::Overdue;
    Day Due = 0;              // 0: the defect has no due date (always overdue)
    std::uint32_t Record = 0; // in the scan's merged list
    std::uint32_t Act = 0;    // in the scan's acts
};

struct DueGroup {
    QString Responsible; // as ResponsibleText reads it
    std::int64_t Overdue = 0, Today = 0, Soon = 0;
    std::vector<DueEntry> Entries; // overdue first, then today, then soon; each by due date, then act order
};

struct DueOverview {
    Day Today = 0;
    Day Horizon = 0;       // the last day counted as soon
    int WorkingDays = 0;
    std::vector<DueGroup> Groups; // by responsible, in name order
};

// A day that is neither a weekend nor a fixed holiday.
bool IsWorkingDay(Day day);
// The day `count` working days after `from` (`from` itself when count <= 0).
Day AddWorkingDays(Day from, int count);

// The open defects of the scan's acts that are overdue (the counts' rule: an
// open defect is overdue from the day after its due date, or always without
// one), due today, or due within `workingDays` working days after today.
DueOverview BuildDueOverview(const ScanResult &scan, Day today, int workingDays);

// How many working days ahead count as soon: a setting of its own
// ("Сроки.ini" beside Nastr.ini, which keeps its layout), 3 when unset or
// unreadable; 1 to 30.
constexpr int DefaultDueWorkingDays = 3;
int DueWorkingDays();
Result SetDueWorkingDays(int days);
QString DueSettingsPath();

} // namespace kv
