// What the analysis commands do to the dispatcher panel and the header once
// a scan has built the merged list.
#pragma once

#include "form/form.h"
#include "model/statistics.h"

#include <QDate>

namespace kv {

// The six count lines of the merged list on the dispatcher panel, titled
// "Анализ актов".
void ShowAnalysisStatistics(Form &form, const ActStatistics &counts);

// After a scan: the number entry is disabled, so no completion is recorded
// on the merged list; the header fields the last act filled are emptied;
// the inspection date becomes today.
void ResetAfterAnalysis(Form &form, const QDate &today);

} // namespace kv
