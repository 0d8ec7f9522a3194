// An act's document as PDF: the document "В Word" makes, laid out by the
// program's own page engine (as the print preview shows it), from the act
// as the archive holds it. Needs a QGuiApplication (offscreen will do).
#pragma once

#include "database/reader.h"

#include <QByteArray>
#include <QString>

namespace kv::web {

struct ActPdf {
    QByteArray Pdf;      // empty when none was made
    QString Refusal;     // why not, in words for the reader
    int Pages = 0;
};

ActPdf MakeActPdf(db::ArchiveReader &reader, const QString &division, const QString &actId);

} // namespace kv::web
