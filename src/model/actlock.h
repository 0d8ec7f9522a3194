// An act open in one program is marked by a lock file beside it, so that
// programs on other computers sharing the acts folder neither write over it
// nor archive it; and a save checks that the file is still the one read.
// Network disks (SMB, NFS) do not carry flock between computers: the lock is
// a file created exclusively, which they do carry.
#pragma once

#include "failure.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace kv {

// ".~kvlock.<name>#" beside the act, after LibreOffice's ".~lock.<name>#"
// but never mistaken for one: hidden, and never "*.cod", so no act scan and
// no file list reads it.
QString LockPathOf(const QString &actPath);
bool IsLockFileName(const QString &fileName);

// Who holds an act: the lock file's lines.
struct LockHolder {
    QString User;
    QString Host;
    qint64 Pid = 0;
    QDateTime Since;
    QString Token; // the holding session's own mark
    // What tells the process that made the lock from a later one under the
    // same number: the computer's boot (its boot id) and the process's start
    // (clock ticks after that boot). Locks of older programs have neither.
    QString Boot;
    qint64 Started = 0;
    bool operator==(const LockHolder &) const = default;
};

// The holder as the program names it: "Иванов@PC-3 с 09:41" (the day too
// when it was not today by `now`).
QString HolderText(const LockHolder &h, const QDateTime &now = {});

// This computer's name and this user's login, as the lock file holds them.
QString ThisHost();
QString ThisUser();
// A new mark for a session that takes locks.
QString NewLockToken();

// The lock of the act, when there is a readable one.
std::optional<LockHolder> ReadActLock(const QString &actPath);
// A lock left by a process that is gone from this computer: no process has
// its number, or the one that has it is not the one that made the lock (it
// started later, or the computer was started again since); a number no process
// can have is gone too.
bool IsStale(const LockHolder &h);
// This process as the lock file names it: the boot and its start.
QString ThisBoot();
qint64 ThisProcessStarted();

struct LockAttempt {
    enum class State {
        Taken,      // the lock is this session's now (made, or taken over from a gone process)
        HeldHere,   // a live process of this computer holds it
        HeldAway,   // a process of another computer holds it: taken only after asking
        Failed,     // the lock file could not be made (Fault)
    } State = State::Failed;
    LockHolder Holder; // for HeldHere and HeldAway
    Problem Fault;
};

// Takes the act's lock for the session `token`. A lock of this session is
// kept; a stale one is taken over; one of another computer only with
// `takeOverAway` (the user was asked). The lock file is written like every
// file: whole, never through a link, only within `actsFolder`. On a network
// disk a lock that shows but cannot be read (one just released elsewhere) is
// looked at again for up to NetworkSettleMs before it counts as held.
LockAttempt AcquireActLock(const QString &actPath, const QString &actsFolder, const QString &token,
                           const QDateTime &now, bool takeOverAway = false);

// Removes the act's lock when it is this session's.
void ReleaseActLock(const QString &actPath, const QString &token);

// Removes the locks in `folder` that this user's programs on this computer
// left when they were killed or the computer stopped: they hold nothing, but
// another computer, which cannot tell, would see the act as taken. Live locks
// and other users' stay.
void RemoveOwnStaleLocks(const QString &folder);

// Whether another live session holds the act (a stale lock holds nothing);
// its holder then.
std::optional<LockHolder> HeldByOther(const QString &actPath, const QString &token);

// What a file looked like when it was read: its size, modification time and
// the hash of its bytes. A file that is gone has Missing set.
struct FileStamp {
    bool Missing = true;
    qint64 Size = -1;
    qint64 ModifiedNs = 0;
    QByteArray Hash;
    bool operator==(const FileStamp &) const = default;
};
FileStamp StampOf(const QString &path);
// Whether two stamps are of the same bytes (or both of no file). The size and
// time a network disk shows may lag behind the bytes it reads: the bytes decide.
bool SameContent(const FileStamp &a, const FileStamp &b);

} // namespace kv
