// How the entry form reacts between two presses of "Далее": which checklist
// is shown, which controls a tick enables, what a drop-down fills in, and how
// the form returns to its starting state. Written against Form only, so the
// same rules serve the real window and anything else that implements it.
#pragma once

#include "form/form.h"
#include "model/defects.h"

#include <QString>
#include <QStringView>

#include <vector>

namespace kv {

// A switch place: "Стр"/"стр" first, and no '/', '\', '-' or blank anywhere.
bool IsSwitchPlace(const QString &text);

// After a switch the next place is most often a switch too: the last place
// recorded in the act (its kilometre and pickets aside) is a switch. Digits
// typed over the whole «Стр.» of the place field then follow it.
bool NextPlaceIsSwitch(const Session &s);

// The items of ComboBox_DD with the days each stands for.
struct DeadlineChoice {
    QString Item;
    int Days;
};
const std::vector<DeadlineChoice> &DeadlineChoices();
// Days of a deadline item; 7 when the text is none of the items.
int DeadlineDays(const QString &item);
// The item of a day count; empty when no item has that count.
QString DeadlineItemForDays(int days);

// Shows the switch or the plain-track checklist by the place text (act mode;
// the caller decides the mode).
void ChooseChecklist(Form &form);

// Click rules: each sets an enabled flag from ticked flags.
void CheckBox134Click(Form &form); // CheckBox134, CheckBox135
void CheckBox73Click(Form &form);
void CheckBox76Click(Form &form);
void CheckBox78Click(Form &form); // CheckBox78, CheckBox79
void RadioBox71Click(Form &form);
void RadioBox72Click(Form &form);
void CheckBox311Click(Form &form);
// Runs the click rule of that control, if it has one.
void OnClick(Form &form, QStringView control);

// Drop-down rules: fill titles, track masters, sections, stations and deadlines
// from the learned lists.
void ComboBox7CloseUp(Form &form, const Session &s); // also ComboBox71, ComboBox341
void ComboBox8CloseUp(Form &form, const Session &s);
void ComboBox2CloseUp(Form &form, const Session &s);
void ComboBoxNOCloseUp(Form &form, const Session &s);
void ComboBox_DopCloseUp(Form &form, const Session &s);
// Drop-down closed on ComboBox7, ComboBox71, ComboBox341, ComboBox8, ComboBox2,
// ComboBoxNO or ComboBox_Dop; other names do nothing.
void OnCloseUp(Form &form, Session &s, QStringView control);
// Text changed: only ComboBoxNO reacts (its section look-up).
void OnTextChanged(Form &form, Session &s, QStringView control);

// "Удалить" on ComboBox_Dop: forgets every remembered extra defect with the
// box's text, sets Modified and writes the settings file at once.
void MenuItem1Click(Form &form, Session &s);

// Returns the place row, both checklists and the extra-defect row to their
// starting state; the header stays.
void ResetEntryForm(Form &form, bool focus);

// Whole blocks, enabled or disabled by the mode switch and the preview.
void EnableActHeader(Form &form, bool on);
void EnableCommission(Form &form, bool on);
void EnablePlace(Form &form, bool on);
void EnableExtraDefect(Form &form, bool on);

} // namespace kv
