// Acts in a folder that several programs share (a network folder, or two
// users of one computer): each act open for writing in one program only, and
// no save over a file that changed since it was read.
#pragma once

#include "form/form.h"
#include "model/defects.h"

namespace kv {

// The act just read from `path` (in the acts folder) is taken for editing:
// its lock is made, or taken over from a process gone from this computer, or
// from another computer after the user's answer. Held by another, the act
// opens read-only (HeldBy), and the user is told by whom.
void TakeActForEditing(Form &form, Session &s, const QString &path, const QString &actsFolder, const FileStamp &read);

// The lock follows the act: read-only ends as soon as the holder has let the
// act go (the lock becomes this session's, the user is told in the status
// bar), and a lock another program took over from this session makes the act
// read-only here (told in a notice). Returns whether either happened.
bool FollowActLock(Form &form, Session &s, const QString &actsFolder);

// What a save may do after CheckBeforeSave.
enum class SaveCheck {
    Write, // write the list (perhaps merged with the file's changes meanwhile)
    Done,  // the act was saved already (as a copy beside the file)
    Stop,  // nothing is written; the user has been told or has cancelled
};

// Before the act is written to `target`: the lock followed first
// (FollowActLock); refused while another program holds the act; when the file
// changed (or went) since it was read here, the user chooses: merge the
// file's changes with the list (the file's header kept, differing fields
// named), save the list as a copy beside it, or nothing. An act that went
// into "Отработанные" meanwhile is never written back into the acts folder.
SaveCheck CheckBeforeSave(Form &form, Session &s, const QString &target, const QString &actsFolder);

// After the act was written to `target`: the act is this session's (its
// lock), and the file as written is the one the next save expects.
void AfterActWritten(Session &s, const QString &target, const QString &actsFolder);

// "ПД-3 05.03.2012 (копия).cod", then "(копия 2)" ... : the first name beside
// the act that no file has.
QString CopyNameBeside(const QString &actPath);

} // namespace kv
