// The programs the documents are handed to: LibreOffice Writer shows and
// converts them, the CUPS print system prints them. Their exit codes are not
// trusted: a document counts as shown when the viewer started, as converted
// when the PDF is there, as printed when its job is in the printer's queue.
#pragma once

#include "model/failure.h"
#include "word/session.h"

#include <QString>
#include <QStringList>

namespace kv::word {

class Office {
public:
    // Programs are looked for on the process's PATH.
    Office();
    // Programs are looked for in these folders only.
    explicit Office(QStringList searchPath);

    // soffice or libreoffice; empty when neither is installed.
    QString WordProcessor() const;

    // Opens a saved document for the user: in LibreOffice Writer, or, when it
    // is not installed, in the desktop's application for the file's type.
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

    bool m_ownPath = false;
    QStringList m_path;
};

} // namespace kv::word
