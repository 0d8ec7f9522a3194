// The defect list's own rules, shared by both modes: the preview's state,
// deleting a line and sorting by a column.
#pragma once

#include "form/form.h"
#include "model/defects.h"

#include <functional>

namespace kv {

// "Просмотр": false, with the notice "Нет неисправностей.", for an empty list.
// Otherwise the list is shown over the checklists and the place is locked;
// *selectFirst says whether the first row is to be selected (the first preview only).
bool StartPreview(Form &form, Session &s, bool *selectFirst);
// Leaves the preview; in the act mode the place opens for typing again.
void EndPreview(Form &form, Session &s);
// "Просмотр" (Ctrl+L) turns the preview on and off: a shown list, even one
// emptied meanwhile, ends it (Ended); otherwise StartPreview (Started, or Refused).
enum class PreviewOutcome { Ended, Started, Refused };
PreviewOutcome PreviewCommand(Form &form, Session &s, bool *selectFirst);

// Deletes the record at the index; returns the row to select next (the same
// place, or the one before when the last row went), or -1 when nothing was deleted.
int DeleteDefect(Session &s, int index);

// A click on a column header: the same column again turns the order round,
// another starts ascending. Only the station column sorts (stably); an act
// still being entered keeps its order. Returns whether anything may have moved.
bool SortByColumn(Session &s, int column);

// The order the list was last put in by a column click, while it still holds,
// for the header's arrow: Column -1 for none (entry or file order).
struct ShownOrder {
    int Column = -1;
    bool Descending = false;
};
// A column click: SortByColumn, and the order shown when the station column sorted.
bool ColumnClick(Session &s, ShownOrder &shown, int column);
// The list is shown again with `rowsShown` rows before: records appended, the
// list emptied or another act read end the order a click gave.
void ListShownAgain(const Session &s, ShownOrder &shown, int rowsShown);

// "Выход": outside the preview a non-empty list is marked handled and the
// window asked to close (the close question still comes for defects on no
// disk); a cancelled close leaves the mark as it was. The preview ends either way.
void ExitCommand(Form &form, Session &s, const std::function<bool()> &closeWindow);

} // namespace kv
