// The unsaved act kept for after a crash: header, defects and the act's file,
// in the user's state folder ($XDG_STATE_HOME/karvelon). It is written after
// every change of the list and removed by a save or a clean close; the act
// files themselves are written only by the user's "Сохранить".
#pragma once

#include "form/form.h"
#include "model/actfile.h"
#include "model/defects.h"
#include "model/failure.h"

#include <QDateTime>

#include <optional>

namespace kv {

// $XDG_STATE_HOME/karvelon/несохранённый акт.recovery (~/.local/state when unset).
QString RecoveryFilePath();

struct Recovery {
    QDateTime Written;        // when the work was kept (the real time)
    std::uint8_t Mode = ActMode;
    QString CurrentActPath;   // the act's own file, or empty for a new act
    QString SavedActPath;
    ActHeader Header;
    DefectList Defects;
};

// Keeps what the form and the session hold now when there is unsaved work,
// removes the file when there is none.
Result KeepRecovery(const Form &form, const Session &s, const QDateTime &now);
// The work kept by a run that did not end cleanly, if any (a damaged file is none).
std::optional<Recovery> ReadRecovery();
void RemoveRecovery();
// Closing the window: true when nothing would be lost or the user let it go
// (ConfirmDropUnsaved); such a clean close removes the recovery file.
bool CloseCommand(Form &form, Session &s);

// The start-up question's text: «Восстановить несохранённый акт от dd.mm.yyyy hh:mm?»
QString RecoveryQuestion(const Recovery &r);
// Puts the kept act back on the form and into the list, as it was on screen,
// still unsaved. The caller has entered the kept mode first.
void RestoreRecovery(Form &form, Session &s, const Recovery &r);

} // namespace kv
