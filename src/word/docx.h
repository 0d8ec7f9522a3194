// The document as an Office Open XML word-processing file. Readers know the
// format by its content, so the file may be given any name, ".doc" included.
#pragma once

#include "model/storage.h"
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

// Writes the package through WriteFileAtomically (Operation::WriteDocument,
// with `options`): whole or not at all, never through a symbolic link, an
// existing file's old content kept on failure. The folder must exist. Every
// failure, a package that could not be made included, comes back as a
// WriteDocument failure on `path`; nothing is thrown.
Result SaveDocx(const Document &document, const QString &path, const WriteOptions &options = {});

} // namespace kv::word
