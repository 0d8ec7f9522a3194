// How a record reads as a row: its number, station, sentence, due date,
// responsible and done date, the same in the list view, the documents and the
// command-line tool.
#pragma once

#include "model/defects.h"

#include <QString>
#include <QStringList>

#include <array>

namespace kv {

// The listed responsibles ("ПДБ", "ПД", ...), by ResponsibleIndex.
const QStringList &ResponsibleItems();

// "немедленно" when the due date is the act's inspection date, else dd.mm.yyyy.
QString DueText(const DefectRecord &r, Day inspectionDate);
// The item of the index ("ПД" followed by "-" and the section), or the free name.
QString ResponsibleText(const DefectRecord &r);
// dd.mm.yyyy, or empty for an open defect.
QString DoneText(const DefectRecord &r);

// The columns of a record's row, as the defect list shows them and the tool
// and the documents write them.
enum RowColumn : int { RowNumber, RowStation, RowSentence, RowDue, RowResponsible, RowDone, RowColumnCount };
// The row captions, "№" to "Дата устранения".
const std::array<QString, RowColumnCount> &RowCaptions();
// The texts of one row; `number` is the 1-based position shown in "№".
std::array<QString, RowColumnCount> RowTexts(const DefectRecord &r, qsizetype number, Day inspectionDate);
QString RowText(const DefectRecord &r, qsizetype number, Day inspectionDate, int column);
// Texts as wide as the widest a column shows whatever its records hold (the
// due and done dates, "немедленно", a responsible with its section), for
// sizing the column before the records are known.
QStringList RowWidthSamples(int column);

} // namespace kv
