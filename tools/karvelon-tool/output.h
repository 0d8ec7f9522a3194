// What the tool writes: OUT and nothing else. Every output goes through the
// program's one writer as exactly the path given: never through a symbolic
// link, never into the folder of the acts it reads, whole or not at all.
// Failures are Failures, worded by Describe.
#pragma once

#include "model/failure.h"
#include "word/document.h"

#include <QByteArray>
#include <QString>

namespace tool {

// Refuses at once what the writer would refuse at the end, so that no scan
// nor conversion is spent on it: OUT that is a symbolic link, or lies in
// `notWithin` (its links resolved). The writer checks again when it writes.
kv::Problem CheckOutput(const QString &out, const QString &notWithin);

// The bytes as OUT.
kv::Result WriteOutput(const QString &out, const QByteArray &bytes, const QString &notWithin);

// The document as OUT: a .pdf is made by LibreOffice from the document, any
// other name gets the document itself.
kv::Result SaveOutput(const kv::word::Document &document, const QString &out, const QString &notWithin);

// The saved document `docx` turned into a PDF by LibreOffice, written as OUT.
// A failure names OUT, never the files the conversion works on.
kv::Result PdfOutput(const QString &docx, const QString &out, const QString &notWithin);

} // namespace tool
