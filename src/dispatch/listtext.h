// How a record's due date and responsible person read, in the list view, in
// the documents and in the command-line tool.
#pragma once

#include "model/defects.h"

#include <QString>
#include <QStringList>

namespace kv {

// "ПДБ", "ПД", "ПЧУ", "ПЧЗ", "ПЧ": the responsible items, index 0..4.
const QStringList &ResponsibleItems();

// "немедленно" when the due date is the act's inspection date, else dd.mm.yyyy.
QString DueText(const DefectRecord &r, Day inspectionDate);
// The item of the index ("ПД" followed by "-" and the section), or the free name.
QString ResponsibleText(const DefectRecord &r);
// dd.mm.yyyy, or empty for an open defect.
QString DoneText(const DefectRecord &r);

} // namespace kv
