#include "analysiscommands.h"

#include "dispatch/afteranalysis.h"
#include "entry/filecommands.h"
#include "model/storage.h"

#include <QFileInfo>

namespace kv {

namespace {

// Failures of a scan, told in one notice: a folder of many damaged acts must
// not mean many boxes to click away.
void TellFailures(Form &form, const std::vector<Failure> &failures)
{
    if (failures.empty())
        return;
    QStringList lines;
    const std::size_t shown = std::min<std::size_t>(failures.size(), 10);
    for (std::size_t i = 0; i < shown; ++i)
        lines << Describe(failures[i]);
    if (failures.size() > shown)
        lines << QStringLiteral("… и ещё %1.").arg(failures.size() - shown);
    form.showNotice(lines.join(u'\n'), true);
}

std::optional<QString> ActsFolderAfterSaving(Form &form, Session &s)
{
    // The act in work reaches its file first; a failed save keeps it and stops.
    if (!SaveState(form, s, true))
        return std::nullopt;
    const PathResult acts = GetActsFolder();
    if (acts.Fault) {
        form.showNotice(acts.message(), true);
        return std::nullopt;
    }
    s.State.WorkPath = acts.Path;
    return acts.Path;
}

// Builds a report in a Word session of its own and opens it untitled; a
// copy goes into `keep` when given.
template <class Build>
void MakeReport(Form &form, const word::Office &office, std::optional<word::Document> *keep, Build build)
{
    word::WordSession w;
    // The builder's WordSetVisible(true) shows nothing itself: the document is
    // opened below, as a copy, once it is complete.
    w.SetShowHook([](const word::Document &, const QString &) {});
    if (!build(w)) {
        form.showNotice(QStringLiteral("Нет неисправностей для этого отчёта."), false);
        return;
    }
    if (const word::Document *doc = w.ActiveDocument()) {
        if (keep)
            keep->emplace(*doc);
        if (const Result shown = office.ShowUntitled(*doc); !shown)
            form.showNotice(shown.message(), shown.Fault->Why != Cause::Cancelled);
    }
}

} // namespace

std::optional<ScanResult> Anal_KMOClick(Form &form, Session &s, const QDate &today)
{
    const std::optional<QString> acts = ActsFolderAfterSaving(form, s);
    if (!acts)
        return std::nullopt;
    ScanResult scan = ScanActsFolder(*acts);
    TellFailures(form, scan.Failures);
    const ArchiveOutcome archived = ArchiveWorkedOutActs(scan, *acts);
    // Each notice follows its act's move: none is shown for an act that stayed.
    for (const QString &file : archived.Archived) {
        form.beep();
        form.showNotice(DescribeArchived(file), false);
    }
    if (!archived.Kept.isEmpty())
        form.showNotice(DescribeKeptInArchive(archived.Kept), false);
    TellFailures(form, archived.Failures);
    ShowAnalysisStatistics(form, MergedStatistics(scan, DayFromDate(today)));
    TakeMergedList(s, scan);
    ResetAfterAnalysis(form, today);
    return scan;
}

void DeadlineReportClick(Form &form, Session &s, Progress &progress, const QDate &today, DeadlineReportMode mode,
                         const word::Office &office, std::optional<word::Document> *report)
{
    const std::optional<ScanResult> scan = Anal_KMOClick(form, s, today);
    if (!scan)
        return;
    MakeReport(form, office, report, [&](word::WordSession &w) {
        return BuildDeadlineReport(w, progress, today, scan->Records, mode);
    });
}

void V_AnalKMOClick(Form &form, Session &s, Progress &progress, const QDate &today, const word::Office &office,
                    std::optional<word::Document> *report, const ReportPictures &pictures)
{
    const std::optional<ScanResult> scan = Anal_KMOClick(form, s, today);
    if (!scan)
        return;
    MakeReport(form, office, report, [&](word::WordSession &w) {
        const std::vector<word::Picture> shown =
            pictures && !scan->Records.empty() ? pictures(*scan, DayFromDate(today)) : std::vector<word::Picture>{};
        return BuildAnalysisReport(w, progress, today, scan->Records, shown);
    });
}

QString Pois_PovtrClick(Form &form, Session &s, Progress &progress, const QDate &today, const word::Office &office,
                        std::optional<word::Document> *report)
{
    const std::optional<QString> acts = ActsFolderAfterSaving(form, s);
    if (!acts)
        return {};
    const ScanResult scan = ScanActsTree(*acts);
    TellFailures(form, scan.Failures);
    TakeMergedList(s, scan);
    ResetAfterAnalysis(form, today);
    std::size_t remaining = 0;
    MakeReport(form, office, report, [&](word::WordSession &w) {
        remaining = BuildRepeatReport(w, progress, today, scan.Records, FindRepeats(scan.Records));
        return true;
    });
    // The search empties the merged list at its end.
    ClearDefects(s);
    return RepeatStatusText(remaining);
}

} // namespace kv
