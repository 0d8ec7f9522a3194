// The document as an Office Open XML word-processing file. Readers know the
// format by its content, so the file may be given any name, ".doc" included.
#pragma once

#include "word/document.h"

#include <QByteArray>
#include <QString>

namespace kv::word {

// The parts of the package, each a complete XML document in UTF-8.
QByteArray DocumentXml(const Document &document);
QByteArray StylesXml();

// The whole package: a zip holding [Content_Types].xml, _rels/.rels,
// word/document.xml, word/_rels/document.xml.rels and word/styles.xml.
// Throws WordError when the zip cannot be made.
QByteArray DocxBytes(const Document &document);

// Writes the package to a temporary file beside `path` and renames it over
// `path`, so a failure leaves an existing file whole. The folder must exist.
// Throws WordError with a Russian message naming the file.
void SaveDocx(const Document &document, const QString &path);

} // namespace kv::word
