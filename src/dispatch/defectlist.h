// The defect list's own rules, shared by both modes: the preview's state,
// deleting a line and sorting by a column.
#pragma once

#include "form/form.h"
#include "model/defects.h"

namespace kv {

// "Просмотр": false, with the notice "Нет неисправностей.", for an empty list.
// Otherwise the list is shown over the checklists and the place is locked;
// *selectFirst says whether the first row is to be selected (the first preview only).
bool StartPreview(Form &form, Session &s, bool *selectFirst);
// Leaves the preview; in the act mode the place opens for typing again.
void EndPreview(Form &form, Session &s);

// Deletes the record at the index; returns the row to select next (the same
// place, or the one before when the last row went), or -1 when nothing was deleted.
int DeleteDefect(Session &s, int index);

// A click on a column header: the same column again turns the order round,
// another starts ascending. Only the station column sorts (stably); an act
// still being entered keeps its order. Returns whether anything may have moved.
bool SortByColumn(Session &s, int column);

} // namespace kv
