// Composing the act's defect records from the entry form when the inspector
// presses "Следующее место" in the act mode.
#pragma once

#include "form/defectkinds.h"
#include "form/form.h"
#include "model/defects.h"

#include <QString>

namespace kv {

// The place text from the place row: a track number ("2 путь") or the
// capitalised place, then kilometre and pickets in brackets; at most 150 characters.
QString ComposePlace(const Form &form);

// The act-mode press of "Далее" ("Следующее место"): checks, composes and appends the
// records (one for each row of the defect kinds table that the visible checklist gives,
// in the table's order), resets the place part of the form. Returns true when the press
// went through (records may have been appended), false when a check stopped it (a notice
// was shown, the focus moved to the offending control, and neither the act nor the form
// changed).
bool DaleeClickAct(Form &form, Session &s);

// The sentence "Далее" would word for a free-text row of the plain-track
// checklist (the road signs, the slabs, ...) from the form as it stands; a
// count that is no number reads as 1, as "Далее" reads it.
QString FreeSentence(const Form &form, const DefectKind &row);

} // namespace kv
