/*
 * Hands the live session's act to Word or the printer, builds the dispatcher's reports and prints
 * the last one. Each command runs its rule through LiveSession::run; for the act commands a true
 * result closes the window. A built report is kept in m_lastReport for printReport, and every
 * print preview lays its pages into m_printPages. The owned Office copy is always given the
 * window's waiter.
 */
#include "app/documentdesk.h"

#include "app/printpreview.h"
#include "app/questions.h"
#include "charts/chartdraw.h"
#include "dispatch/analysiscommands.h"
#include "dispatch/livesession.h"
#include "entry/exportcommands.h"
#include "word/office.h"

#include <QFileInfo>

namespace kv {

DocumentDesk::DocumentDesk(QWidget *window, LiveSession &live, Progress &progress, word::Waiter &waiter, Hooks hooks)
    : m_window(window), m_live(live), m_progress(progress), m_waiter(waiter), m_hooks(std::move(hooks)),
      m_office(std::make_unique<word::Office>())
{
    m_office->SetWaiter(&m_waiter);
}

DocumentDesk::~DocumentDesk() = default;

void DocumentDesk::useOffice(const word::Office &office)
{
    *m_office = office;
    // The waiter is set again after the copy, as in the constructor, so documents handed over
    // still use the window's waiter.
    m_office->SetWaiter(&m_waiter);
}

void DocumentDesk::actToWord()
{
    if (m_live.run([this] {
            return V_WordClick(m_live.form(), m_live.state(), m_progress, word::ProcessWordSession(), *m_office);
        }))
        m_hooks.closeWindow();
}

void DocumentDesk::actToPrinter()
{
    const auto print = [this](const word::Document &document, const QString &file) {
        // An empty file name gives the title «Акт»; otherwise the last suffix is dropped, so
        // "a.b.odt" gives "a.b".
        const QString title = file.isEmpty() ? QStringLiteral("Акт") : QFileInfo(file).completeBaseName();
        return PrintWithPreview(m_window, document, title, file, &m_printPages);
    };
    if (m_live.run([&] {
            return Na_PrintClick(m_live.form(), m_live.state(), m_progress, word::ProcessWordSession(), print);
        }))
        m_hooks.closeWindow();
}

void DocumentDesk::buildReport(ReportKind kind)
{
    std::optional<word::Document> report;
    // Today is read once, before the run, so the whole command works on one date.
    const QDate today = m_live.clock().today();
    Form &form = m_live.form();
    Session &s = m_live.state();
    QString status;
    m_live.run([&] {
        m_live.actsMayMove();
        switch (kind) {
        case ReportKind::Analysis:
            V_AnalKMOClick(form, s, m_progress, today, *m_office, &report, charts::AnalysisReportPictures);
            break;
        case ReportKind::Overdue:
        case ReportKind::DoneLate:
            DeadlineReportClick(form, s, m_progress, today, *DeadlineModeOf(kind), *m_office, &report);
            break;
        case ReportKind::Repeats: status = Pois_PovtrClick(form, s, m_progress, today, *m_office, &report); break;
        }
    });
    // A command that builds no report leaves the previous one in place for printReport.
    if (report)
        m_lastReport = std::make_unique<word::Document>(std::move(*report));
    // The progress is ended and the hooks are told whether or not the run succeeded.
    m_progress.end();
    m_hooks.reportEnded();
    if (!status.isEmpty())
        m_hooks.say(status);
}

void DocumentDesk::printReport()
{
    if (!m_lastReport)
        return;
    const PrintOutcome outcome = PrintWithPreview(m_window, *m_lastReport, QStringLiteral("Отчёт"), {}, &m_printPages);
    // A declined preview or a finished print says nothing; any other outcome shows its fault, and
    // the last argument is false only for a cancel.
    if (!outcome.Declined && !outcome.Printed)
        ShowNoticeBox(m_window, outcome.Printed.message(), outcome.Printed.Fault->Why != Cause::Cancelled);
}

} // namespace kv
