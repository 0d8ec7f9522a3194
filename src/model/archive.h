// Moving a worked-out act and its document into "Отработанные" as one pair,
// without ever losing a file: nothing is moved onto itself, through a link or
// over a file that was not first kept under a name of its own.
#pragma once

#include "failure.h"
#include "model/actnames.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kv {


// The act's document: its file name with ".doc" for ".cod" (in any case), as
// the document is saved beside the act.
QByteArray DocumentNameOf(const QByteArray &actName);

struct ArchiveResult {
    // Why the pair was not moved: the act and its document are where they
    // were, and so is everything in "Отработанные".
    Problem Fault;
    // The pair was moved, but the document's original, copied across disks,
    // could not be removed: it is in both folders (Operation::ArchiveRemove).
    Problem Leftover;
    // Files of the same names that were in "Отработанные" before, now kept
    // there as "<name>.заменён" (or "….заменён-2", -3 ...), in full paths.
    QStringList Kept;
    bool ok() const { return !Fault; }
    explicit operator bool() const { return ok(); }
};

// Moves the act `actName` of the folder `actsFolder` (the name as the system
// spells it: it need not be valid UTF-8) and its document (DocumentNameOf;
// a missing document is no failure) into the subfolder "Отработанные", created
// when missing, under their own names. Both move or neither does: the document
// moves only after the act, and the act goes back when the document cannot
// follow.
//
// Refused, with nothing moved: an act read with `readFault` (damaged, or
// holding more than its count: its unread part would pass for worked out),
// or one with such a reading's kept copy beside it (KeepCopyBeside: saved
// since, it reads whole, but its unread part is only in the copy); a
// source that is a symbolic link or not a regular file; an "Отработанные" that
// is a link or not a folder; a destination that is a link, or the same file
// as its source (device and inode, links followed: a copy over the act itself
// would delete it).
//
// A file of the same name already in "Отработанные" is kept there under
// "<name>.заменён" (then "-2", "-3" ...; the scans, which read "*.cod", do not
// read it) before its place is taken, never replaced. Each file is renamed,
// which on one disk is atomic and keeps its bits and inode; across disks it is
// copied through WriteFileAtomically with its permission bits (a private file
// stays private) and synced, and the original is removed only once both
// copies are whole. Failures are Operation::ArchiveAct on the act's path.
//
// An act held open by a program (its lock beside it, see actlock.h) other
// than the session of `lockToken` is never moved (Cause::Held).
ArchiveResult MoveActIntoArchive(const QString &actsFolder, const QByteArray &actName,
                                 const Problem &readFault = {}, const QString &lockToken = {});

// Takes back what MoveActIntoArchive did (an undone entry): the act `actName`
// and its document go from "Отработанные" back into `actsFolder` through the
// same moves, both or neither, never over a file there (Cause::Exists), and
// the files that move kept as "….заменён" (`kept`, as it returned them) take
// their names again; those restored are in Kept. Failures are
// Operation::RestoreAct on the act's path in "Отработанные".
ArchiveResult MoveActOutOfArchive(const QString &actsFolder, const QByteArray &actName,
                                  const QStringList &kept = {});

} // namespace kv
