// The act document: an inspection act laid out as a word-processing document
// through the session's operations, from plain data (the header texts, the
// defect list, the learned lists). The window's command and karvelon-tool
// both build it here, so the two give the same document.
#pragma once

#include "model/actfile.h"
#include "model/clock.h"
#include "model/defects.h"
#include "word/session.h"

#include <QString>

#include <optional>

namespace kv::word {

// Why no document is made: the notice for the user and the header field that
// gets the focus. An empty notice is a silent refusal (nothing to write).
struct ActDocumentRefusal {
    QString Notice;
    int Field = HeaderField::None;
    bool operator==(const ActDocumentRefusal &) const = default;
};

// The checks made before anything changes or any document is started: a
// merged or empty list, the commission, the place, the inspection date, and
// for a new act the name its files will get.
std::optional<ActDocumentRefusal> CheckActDocument(const ActHeader &header, const Session &s);

// What the document needs besides its content: the names in the header get a
// capital first letter (in `header`), MemberList and StationList learn this
// act's people and station, the list is sorted by number again and counts as
// handled.
void PrepareActDocument(ActHeader &header, Session &s);

// The document's file in the acts folder: the act's own name with ".doc" for
// an act that has a file, else "ПД-" + section + " " + date + ".doc".
QString ActDocumentPath(const QString &actsFolder, const QString &currentActPath, const ActHeader &header);

// Starts the application, writes the document of the checked and prepared
// header and the defects, saves it as `path` and leaves it visible (`show`)
// or hidden as the active document. The gauge goes through `progress`; the
// save goes through the one writer with `save` (the program keeps it Within
// the acts folder). Returns whether the save succeeded, its cause then in
// w.LastSaveFailure(); the unguarded operations throw WordError.
bool WriteActDocument(WordSession &w, const ActHeader &header, const DefectList &defects, const QString &path,
                      bool show, Progress &progress, const WriteOptions &save = {});

} // namespace kv::word
