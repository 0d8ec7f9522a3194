// Moving a worked-out act and its document into "Отработанные" without ever
// losing one: the copy is whole and on disk before the original goes.
#pragma once

#include "failure.h"

#include <QString>

namespace kv {

// The subfolder of the acts folder that holds worked-out acts.
inline QString ArchiveFolderName() { return QStringLiteral("Отработанные"); }

// Copies `source` into `folder` under the same name (through a temporary file
// and a rename, so an older copy there is replaced only by a whole one), then
// removes the source. Only a regular file is moved, and never out of the
// source's folder (WriteFileAtomically's rules). A missing source is no failure: *missing is set and
// nothing happens. A failed copy leaves the source where it was.
Result MoveIntoFolder(const QString &source, const QString &folder, bool *missing = nullptr);

} // namespace kv
