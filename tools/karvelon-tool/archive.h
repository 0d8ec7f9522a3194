// The road's archive from the command line: "sync" loads a division's acts
// folder into PostgreSQL, "report ... --db" makes the reports from it.
#pragma once

#include <QStringList>

namespace tool {

// The help of the two commands, appended to the tool's own.
extern const char kArchiveHelpRu[];
extern const char kArchiveHelpEn[];

// "sync --acts DIR --division NAME --db ADDRESS"; args follow "sync".
int Sync(QStringList args);
// "report overdue|late|analysis|repeats --db ADDRESS [--division NAME]... [--today D] -o OUT";
// args follow "report".
int ArchiveReport(QStringList args);

} // namespace tool
