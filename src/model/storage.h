// Where acts and settings live, how an act file is named, and the one way
// files are written: whole or not at all.
#pragma once

#include "failure.h"

#include <QByteArray>
#include <QString>

namespace kv {

struct PathResult {
    QString Path; // empty when Fault is set
    Problem Fault;
    QString message() const { return Describe(Fault); }
};

// The folder "Карвелон" in the user's documents folder, without a trailing
// separator; it is created, with any missing parent, when it does not exist.
PathResult GetActsFolder();

// Nastr.ini in the program's folder under the user's config folder (the
// folder of the executable is not writable on Linux). Not created here.
QString SettingsPath();

// The path unchanged when it is empty or ends with "/", else the path + "/".
QString WithTrailingSeparator(const QString &path);

// "ПД-" + section + " " + date, the name of an act without its extension.
// Each text must be non-empty and must not hold a path separator, "..", a
// control character or a character Windows refuses in file names (acts are
// exchanged with the Windows program); otherwise Fault names the field.
struct ActNameResult {
    QString Name;
    Problem Fault;
    QString message() const { return Describe(Fault); }
    QString Control; // the form control whose text is refused ("ComboBoxNO" or "DateEdit1")
};
ActNameResult ActBaseName(const QString &section, const QString &date);
// ActBaseName + ".cod".
ActNameResult ActFileName(const QString &section, const QString &date);

// The whole content of a file, read for the operation `what` (ReadAct or
// ReadSettings). Missing is set, with no Fault, when there is no such file.
struct FileBytes {
    QByteArray Bytes;
    bool Missing = false;
    Problem Fault;
};
FileBytes ReadWholeFile(const QString &path, Operation what);

// Writes the bytes to a temporary file beside the target and renames it over
// the target, so a failure at any point leaves the old file whole. A failure
// is reported as the operation `what` on the path. The folder must exist.
Result WriteFileAtomically(const QString &path, const QByteArray &bytes, Operation what);

} // namespace kv
