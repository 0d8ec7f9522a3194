// The reports' readers over a connection already open: the tool's open one
// of their own from an address, the web's read through the user's own.
#pragma once

#include "connection.h"
#include "roadarchive.h"

namespace kv::db {

Problem LoadFolders(Connection &c, const QStringList &divisions, const DivisionSink &each);
Problem LoadDeadlines(Connection &c, const QStringList &divisions, DeadlineReportMode mode, Day today,
                      const DivisionSink &each);
Problem LoadRepeats(Connection &c, const QStringList &divisions, const DivisionSink &each);

} // namespace kv::db
