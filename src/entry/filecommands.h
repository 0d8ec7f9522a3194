// Saving and loading the act and the settings between the form, the session
// and the disk. Every failure is told to the user through the form's notice;
// nothing is ever reported as saved that was not.
#pragma once

#include "form/form.h"
#include "model/actfile.h"
#include "model/defects.h"

#include <QDateTime>

namespace kv {

// The header as the form shows it, in file order.
ActHeader HeaderFromForm(const Form &form);
// The header fields whose texts differ, by their Russian labels, or empty.
QStringList DifferingHeaderFields(const ActHeader &a, const ActHeader &b);

// Start-up: removes the temporary files that saves killed midway left in the
// acts folder, its "Отработанные" and the settings folder (see RemoveSaveLeftovers), those last
// written no later than `writtenBefore`: the window passes the real time of a
// few seconds ago, whatever clock the act's dates come from.
void RemoveLeftoversOfSaves(const QDateTime &writtenBefore);

// Start-up: fills the chairman, the learned lists and their drop-downs from the
// settings file, and leaves the stored mode in ProgramMode. A missing file is
// not an error; a damaged one keeps what was read and is reported once. A file
// read incompletely or not at all is kept as a copy before the first save
// writes over it (KeepSettingsOriginal).
void ReadSettings(Form &form, Session &s);

// Writes the settings file (members and stations cleaned in memory first),
// keeping the old file's bytes first when KeepSettingsOriginal asks for it and
// telling the user where they are, once.
Result WriteSettings(Form &form, Session &s);

// The look the settings file keeps (the default when it keeps none or cannot
// be read): read before the window is built, so that it is drawn once.
int StoredLook();

// "Выбор Скина": the chosen look is kept at once, being a setting, not part of the act.
Result ChooseLook(Form &form, Session &s, int look);

// The one save of the program: the settings, then the act when the list is not
// empty (back to the file it came from, or under a name built from the header),
// or when every row of an act on disk was deleted (the file then keeps its
// header and no defects).
// A new act whose name is taken by another act file is written only after the
// user's answer: added to that act (which must read whole; the list then holds
// both), written over it, or not at all; a file that appears under that name
// between the question and the write is not replaced either. A settings file
// that cannot be written is reported but does not stop the act. The act is
// written only into the acts folder (a link that leads out of it is refused),
// and an act read incompletely has its file's bytes kept as a copy before the
// first save over it, the user told where. Returns false when the act was not
// written (a failure, or the user cancelled): the list stays, Modified stays set.
// A written act is told in the status bar.
bool SaveState(Form &form, Session &s, bool clear);

// The existing-act question on its own, for commands that write something
// else (the act's document) before the act: when the list is a new act whose
// name another act file has, asks, and applies the answer to the session.
// "Добавить" makes the list the whole act (the file's defects, then these) and
// keeps the file's header, which the question names when it differs;
// "Добавить с новым заголовком" keeps the form's header; "Заменить" leaves the
// list. Either way the file becomes this act's own (SavedActPath), so SaveState
// asks no more. Returns false on "Отмена" or when the act to add to cannot be
// read whole (told); then nothing has changed.
bool SettleExistingAct(Form &form, Session &s);

// Before anything drops the list (closing, opening another act, the mode
// switch): when defects are on no disk, asks the close question. Save writes
// the act (without clearing it); Drop goes on; Cancel changes nothing. Returns
// whether the caller may go on.
bool ConfirmDropUnsaved(Form &form, Session &s);

// Reads an act into the form and the list (appending when clear is false).
// Returns whether the header could be read; when it could not (no such file,
// not a regular file, too large, damaged header), nothing changes, not even
// CurrentActPath, so nothing on screen is ever saved onto the file that
// failed. A damaged file keeps the items read before the damage and is
// reported once. An act from outside the acts folder is read but not bound to
// its file (CurrentActPath stays empty): it is saved into the acts folder under
// its header's name, and the user is told so.
bool LoadActFile(Form &form, Session &s, const QString &path, bool clear);

} // namespace kv
