// An acts folder as the commands read it: what could not be read is told on
// stderr, one line each, and a folder that cannot be read at all is told in
// one line and stops the command (no counts, no report of nothing).
#pragma once

#include "analysis/scan.h"
#include "model/failure.h"

#include <QString>

#include <optional>
#include <vector>

namespace tool {

// Tells each failure on its own line; true when an act was missed or cut
// short (an inspection date that is no date loses nothing).
bool TellFailures(const std::vector<kv::Failure> &failures);

struct FolderScan {
    kv::ScanResult Scan;
    bool Lost = false; // an act was missed or cut short
};

// The acts of the folder itself, or of its whole tree. None when the folder
// cannot be read: the reason is told, and the command ends with Failed.
std::optional<FolderScan> ScanFolder(const QString &folder, bool wholeTree);

class Invocation;
// What a report or a chart (`made`: «отчёт», «график») is made from: one of
// --acts and --db, --division only with --db, and -o given. Empty when so;
// otherwise what is wrong, for a usage error.
QString SourceMistake(const Invocation &call, const QString &made);

} // namespace tool
