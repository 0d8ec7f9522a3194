// The analyses from the command line: the counts over an acts folder and the
// reports of the window's menu, written to a file. Acts are only read.
#pragma once

#include <QStringList>

namespace tool {

// The help of the two commands, appended to the tool's own.
extern const char kAnalysisHelpRu[];
extern const char kAnalysisHelpEn[];

// "stats --acts DIR [--today DD.MM.YYYY]"; args follow "stats".
int StatsOfFolder(QStringList args);
// "report overdue|late|analysis|repeats --acts DIR [--today DD.MM.YYYY] -o OUT"; args follow "report".
int Report(QStringList args);

} // namespace tool
