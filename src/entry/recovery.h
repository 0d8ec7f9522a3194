// The unsaved act kept for after a crash: header, defects and the act's file,
// in the user's state folder ($XDG_STATE_HOME/karvelon). It is written after
// every change of the list and removed by a save or a clean close; the act
// files themselves are written only by the user's "Сохранить".
#pragma once

#include "form/form.h"
#include "model/actfile.h"
#include "model/actlock.h"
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
    // The act file as the run that kept the work last read or wrote it: a
    // save of the restored act asks when the file changed since. A file of
    // the first format knows no stamp (StampKnown false): any file there then
    // counts as changed.
    QString StampedPath;
    FileStamp Stamp;
    bool StampKnown = true;
    ActHeader Header;
    DefectList Defects;
};

// Keeps what the form and the session hold now when there is unsaved work,
// removes the file when there is none.
Result KeepRecovery(const Form &form, const Session &s, const QDateTime &now);

// The file as found at start-up: nothing (Missing), the work kept, or why it
// could not be read whole (a newer format, a damaged or empty file, one the
// user may not read); Kept then holds what could be read, if anything.
struct RecoveryRead {
    bool Missing = true;
    std::optional<Recovery> Kept;
    Problem Fault;
};
RecoveryRead ReadRecoveryFile();
// The work kept, when the file was read whole.
std::optional<Recovery> ReadRecovery();
void RemoveRecovery();
// A recovery file that could not be read whole is never removed: it is
// renamed "….recovery.повреждён" (numbered when that is taken) beside
// itself. Returns the new path, or empty when it could not be moved.
QString SetRecoveryAside();
// Closing the window: true when nothing would be lost or the user let it go
// (ConfirmDropUnsaved); such a clean close removes the recovery file.
bool CloseCommand(Form &form, Session &s);

// The start-up question's text: «Восстановить несохранённый акт от dd.mm.yyyy hh:mm?»
QString RecoveryQuestion(const Recovery &r);
// Puts the kept act back on the form and into the list, as it was on screen,
// still unsaved. The caller has entered the kept mode first. An act kept with
// its file is taken for editing again as when it was opened: its lock (held
// by another, it is read-only) and the stamp its save compares with.
void RestoreRecovery(Form &form, Session &s, const Recovery &r);

} // namespace kv
