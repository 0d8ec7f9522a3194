// "В Word" and "На принтер": the act's document built from the form, saved
// beside the act, then shown in LibreOffice Writer or printed. The window
// calls these and closes itself when they say so.
#pragma once

#include "form/form.h"
#include "model/clock.h"
#include "model/defects.h"
#include "word/office.h"
#include "word/session.h"

#include <QString>

#include <functional>

namespace kv {

struct ActDocumentOutcome {
    bool Built = false; // false: refused, with its notice if it has one
    bool Saved = false; // the document file was written
    QString Path;       // the document file in the acts folder
    Problem SaveFault;  // why it was not written, when it was not
};

// The act's document from the header on the form and the list: the header
// checks (notice and focus), the capital letters written back to the form,
// MemberList and StationList taught, then the document written through `w`
// and saved in the acts folder, left visible (`show`) or hidden.
ActDocumentOutcome BuildActDocument(Form &form, Session &s, bool show, word::WordSession &w, Progress &progress);

// "В Word" (V_Word, Ctrl+W): builds and saves the document, saves the act and
// the settings, opens the document in LibreOffice Writer. Returns true when
// the window should close: in the act mode, once all of it succeeded. A
// refusal, a file that could not be written, or a document that could not be
// shown is told to the user and keeps the window open.
bool V_WordClick(Form &form, Session &s, Progress &progress,
                 word::WordSession &w = word::ProcessWordSession(), const word::Office &office = word::Office());

// What became of a document sent to be printed.
struct PrintOutcome {
    bool Declined = false; // the user closed the preview: nothing printed, nothing to tell
    Result Printed;        // otherwise: whether the printer got it
};
// Puts a document on paper; `file` is where it was saved, empty when it was
// not. The window's shows the pages first and lets the user pick the printer.
using PrintDocument = std::function<PrintOutcome(const word::Document &document, const QString &file)>;

// "На принтер" (Na_Print, Ctrl+P): the document built and saved as for
// "В Word", the act saved, then the document printed through `print` and
// never shown in a word processor. Returns true when the window should close:
// in the act mode, once it was printed. A preview closed without printing
// keeps the window open and says nothing; the act and its document stay saved.
bool Na_PrintClick(Form &form, Session &s, Progress &progress, word::WordSession &w, const PrintDocument &print);

} // namespace kv
