// The programs the documents are handed to: LibreOffice Writer shows and
// converts them, the CUPS print system prints them. Their exit codes are not
// trusted: a document counts as shown when the viewer started, as converted
// when the PDF is there, as printed when its job is in the printer's queue.
#pragma once

#include "model/clock.h"
#include "model/failure.h"
#include "word/session.h"
#include "word/waiter.h"

#include <QString>
#include <QStringList>

namespace kv::word {

class Office {
public:
    // Programs are looked for on the process's PATH.
    Office();
    // Programs are looked for in these folders only.
    explicit Office(QStringList searchPath);

    // The runs are waited for through `waiter`, which must outlive them: the
    // window's keeps itself painted and lets the user cancel. Without one a
    // run blocks the calling thread.
    void SetWaiter(Waiter *waiter) { m_waiter = waiter; }
    // The real time, which tells how old the copies left for the viewer are
    // (the system's clock unless given; it must outlive the runs).
    void SetClock(const Clock *clock) { m_clock = clock; }

    // soffice or libreoffice; empty when neither is installed.
    QString WordProcessor() const;

    // Opens a saved document for the user: in LibreOffice Writer, or, when it
    // is not installed or has no windows, in the desktop's application for
    // the file's type.
    Result Show(const QString &file) const;
    // A document that was never saved (or changed since) opens as a new,
    // untitled document made from a copy in the temporary folder.
    Result ShowUntitled(const Document &document) const;

    // Prints on the default printer without showing anything: LibreOffice
    // renders the document, CUPS takes the job.
    Result Print(const QString &file) const;
    Result PrintUntitled(const Document &document) const;

    // Renders a saved document as PDF into pdfPath, written whole or not at all.
    Result ConvertToPdf(const QString &file, const QString &pdfPath) const;

    // The default printer of the print system.
    struct Printer {
        QString Name; // empty when Fault is set
        Problem Fault;
    };
    Printer DefaultPrinter() const;

    // For WordSession: the hooks show or print the document and record the
    // outcome in `outcome`, which must outlive the session's use of them.
    DocumentHook ShowHook(Result &outcome) const;
    DocumentHook PrintHook(Result &outcome) const;

private:
    QString Find(const QString &program) const;
    Waiter &Wait() const;

    bool m_ownPath = false;
    QStringList m_path;
    Waiter *m_waiter = nullptr;
    const Clock *m_clock = nullptr;
};

// Every program is run in a process group of its own, which is ended whole
// when the run ends, times out or is cancelled: LibreOffice's soffice.bin is
// a grandchild that would otherwise outlive its starter. A group of its own
// is out of reach of the terminal's Ctrl+C, so this installs handlers for
// SIGINT, SIGTERM and SIGHUP (unless ignored) that end the running groups
// before the process ends as the signal says.
void EndProgramRunsOnSignals();
// Ends the running groups now (the window's own end on SIGTERM, which it
// handles itself to keep the unsaved act first).
void EndProgramRunsNow();

} // namespace kv::word
