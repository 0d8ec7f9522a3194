// Printing a document as the program lays it out itself (paper/paper.h): the
// preview shows every page as it will print, its print button opens Qt's print
// dialog (the printer from the print system's list, copies, pages), and the
// pages go to that printer. No word processor is involved.
#pragma once

#include "entry/exportcommands.h"
#include "paper/paper.h"
#include "word/document.h"

#include <QString>

#include <memory>

class QPagedPaintDevice;
class QPrinter;
class QWidget;

namespace kv {

// The preview of `document`, modal over `parent`, under `title` (also the
// print job's name). `file` names the saved document in what a failure says.
// The print dialog's "print to file" writes its PDF through the one writer.
// The pages laid out go to `pages` as well, when given, before the preview
// opens: tests read them while it is shown.
PrintOutcome PrintWithPreview(QWidget *parent, const word::Document &document, const QString &title,
                              const QString &file, std::shared_ptr<const paper::Paper> *pages = nullptr);

// Sets the printer to the paper's size, with the page's corner as the origin
// (the document has margins of its own).
void FitPrinter(const paper::Paper &paper, QPrinter &printer);
// Paints the pages the device is set to print (all, or its page ranges) on
// a printer or a PDF; false when the device could not be painted on.
bool PrintPages(const paper::Paper &paper, QPagedPaintDevice &device);

} // namespace kv
