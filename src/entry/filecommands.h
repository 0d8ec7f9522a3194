// Saving and loading the act and the settings between the form, the session
// and the disk. Every failure is told to the user through the form's notice;
// nothing is ever reported as saved that was not.
#pragma once

#include "form/form.h"
#include "model/actfile.h"
#include "model/defects.h"

namespace kv {

// The header as the form shows it, in file order.
ActHeader HeaderFromForm(const Form &form);

// Start-up: fills the chairman, the learned lists and their drop-downs from the
// settings file, and leaves the stored mode in ProgramMode. A missing file is
// not an error; a damaged one keeps what was read and is reported once.
void ReadSettings(Form &form, Session &s);

// Writes the settings file (members and stations cleaned in memory first).
Result WriteSettings(const Form &form, Session &s);

// The one save of the program: the settings, then the act when the list is not
// empty (back to the file it came from, or under a name built from the header).
// A new act whose name is taken by another act file is written only after the
// user's answer: added to that act (which must read whole; the list then holds
// both), written over it, or not at all. A settings file that cannot be written
// is reported but does not stop the act. Returns false when the act was not
// written (a failure, or the user cancelled): the list stays, Modified stays set.
// A written act is told in the status bar.
bool SaveState(Form &form, Session &s, bool clear);

// Before anything drops the list (closing, opening another act, the mode
// switch): when defects are on no disk, asks the close question. Save writes
// the act (without clearing it); Drop goes on; Cancel changes nothing. Returns
// whether the caller may go on.
bool ConfirmDropUnsaved(Form &form, Session &s);

// Reads an act into the form and the list (appending when clear is false).
// A damaged file keeps the items read before the damage and is reported once.
void LoadActFile(Form &form, Session &s, const QString &path, bool clear);

} // namespace kv
