// The archive's schema: its version, created or brought up to this
// program's, and the program's own tables (the defect kinds, the
// responsibles) kept as the program has them.
#pragma once

#include "connection.h"

namespace kv::db {

// Reads the archive's version: 0 when there is no archive yet; one of a
// newer program is refused.
Problem SchemaVersion(Connection &c, Operation what, int *version);

// Creates the schema, or brings an older one up to this version, and
// writes the tables of defect kinds and responsibles where they differ from
// the program's, in one transaction; two syncs starting at once wait for
// each other here.
Problem EnsureSchema(Connection &c);

// The archive checked before a report reads it: this version. An older one
// is brought up by the next sync, which a report (reading only) leaves to it.
Problem CheckReadable(Connection &c);

// The order key of a path below the acts folder ('/' between folders), as
// the tree is read: each folder's key, then the file's.
QByteArray PathKey(const QByteArray &path);

} // namespace kv::db
