// What the window hands over to paper and to other programs: the act to Word
// and to the printer, the dispatcher's four reports, and the last report to
// the printer. It keeps the programs used (LibreOffice, through the window's
// waiter), the last report built and the last preview's pages.
#pragma once

#include "analysis/reportkind.h"
#include "model/clock.h"

#include <functional>
#include <memory>

class QWidget;

namespace kv {

class LiveSession;

namespace word {
class Office;
class Document;
class Waiter;
}
namespace paper {
class Paper;
}

class DocumentDesk {
public:
    struct Hooks {
        // The act was handed over and saved in the act mode: the window's work is done.
        std::function<void()> closeWindow;
        // A report command ended, whether or not it built a report.
        std::function<void()> reportEnded;
        // A line for the status bar.
        std::function<void(const QString &)> say;
    };
    DocumentDesk(QWidget *window, LiveSession &live, Progress &progress, word::Waiter &waiter, Hooks hooks);
    ~DocumentDesk();

    // The programs the documents are handed to (tests give stand-ins).
    void useOffice(const word::Office &office);
    const word::Office &office() const { return *m_office; }
    // The pages of the last print preview, laid out before it opened; nullptr before the first.
    const paper::Paper *lastPrintPages() const { return m_printPages.get(); }
    bool hasReport() const { return m_lastReport != nullptr; }

    // "В Word" and "На принтер".
    void actToWord();
    void actToPrinter();
    void buildReport(ReportKind kind);
    // "  Печать отчёта": the last report of this session, through the print preview.
    void printReport();

private:
    QWidget *m_window;
    LiveSession &m_live;
    Progress &m_progress;
    word::Waiter &m_waiter;
    Hooks m_hooks;
    std::unique_ptr<word::Office> m_office;
    std::unique_ptr<word::Document> m_lastReport;
    std::shared_ptr<const paper::Paper> m_printPages;
};

} // namespace kv
