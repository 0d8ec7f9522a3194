// The four reports of the menu "  Работа  " as one vocabulary: the window's
// commands and karvelon-tool's "report" name the same reports by the same
// values, and the tool's words for them are kept here, beside the reports.
#pragma once

#include "analysis/reports.h"

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace kv {

enum class ReportKind { Overdue, DoneLate, Analysis, Repeats };

// In the order the tool's help lists them.
inline constexpr std::array<ReportKind, 4> kReportKinds{ReportKind::Overdue, ReportKind::DoneLate,
                                                        ReportKind::Analysis, ReportKind::Repeats};

// The report's word on the command line: "overdue", "late", "analysis", "repeats".
QString ReportKindWord(ReportKind kind);
// The report a word names; none for any other word.
std::optional<ReportKind> ReportKindOfWord(QStringView word);

// The deadline reports' mode; none for the analysis and the repetition search.
std::optional<DeadlineReportMode> DeadlineModeOf(ReportKind kind);
// The repetition search reads the whole tree, "Отработанные" included; the
// other reports the acts folder itself.
bool ReadsWholeTree(ReportKind kind);

} // namespace kv
