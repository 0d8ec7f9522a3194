/*
 * Maps the report kinds to their command-line words and back, and answers for each kind which
 * deadline mode it uses and whether it reads the whole tree.
 */
#include "reportkind.h"

namespace kv {

QString ReportKindWord(ReportKind kind)
{
    switch (kind) {
    case ReportKind::Overdue: return QStringLiteral("overdue");
    case ReportKind::DoneLate: return QStringLiteral("late");
    case ReportKind::Analysis: return QStringLiteral("analysis");
    case ReportKind::Repeats: return QStringLiteral("repeats");
    }
    return {};
}

std::optional<ReportKind> ReportKindOfWord(QStringView word)
{
    // Searches through ReportKindWord itself, so the two directions cannot disagree; the match is
    // exact and case-sensitive.
    for (ReportKind kind : kReportKinds)
        if (word == ReportKindWord(kind))
            return kind;
    return std::nullopt;
}

std::optional<DeadlineReportMode> DeadlineModeOf(ReportKind kind)
{
    // Only the two deadline reports have a mode; the analysis and repetition kinds fall through to
    // none.
    switch (kind) {
    case ReportKind::Overdue: return DeadlineReportMode::Overdue;
    case ReportKind::DoneLate: return DeadlineReportMode::DoneLate;
    case ReportKind::Analysis:
    case ReportKind::Repeats: break;
    }
    return std::nullopt;
}

bool ReadsWholeTree(ReportKind kind) { return kind == ReportKind::Repeats; }

} // namespace kv
