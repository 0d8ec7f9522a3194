// Where acts and settings live, how an act file is named, and the one way
// files are written: whole or not at all.
#pragma once

#include "actfile.h"
#include "failure.h"

#include <QByteArray>
#include <QDateTime>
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
    int Field = HeaderField::None; // the header field whose text is refused (Section or Date)
};
ActNameResult ActBaseName(const QString &section, const QString &date);
// ActBaseName + ".cod".
ActNameResult ActFileName(const QString &section, const QString &date);

// The largest file either reader reads and either writer writes: 64 MiB.
// The longest act item takes 735 bytes (Place 153, Kind 1, Detail 253, DueDate
// 8, ResponsibleIndex 1, ResponsibleName 153, DoneDate 8, Station 153, Section
// 5) and the header at most 2,534 (ten texts of 253, LastIndex 4), so 64 MiB
// hold over 91,000 defects of the longest texts or almost 2.5 million of the shortest
// (27 bytes), where an act typed by hand has hundreds. Nastr.ini grows by
// members (at most 116 bytes each), stations (362) and extra defects (255) that
// a person typed, far less again. The writer's own limit is memory only, so a
// limit is chosen rather than computed: a file beyond it was not written by the
// program (the writers refuse to make one), and reading it would only spend
// memory (a device such as /dev/zero never ends at all).
constexpr qint64 MaxFileSize = qint64(64) * 1024 * 1024;
// "64 МБ", for the messages.
QString MaxFileSizeText();

// The whole content of a file, read for the operation `what` (ReadAct or
// ReadSettings). Missing is set, with the fault NotFound, when there is no such
// file. Only regular files are read (links are followed): a folder, a device, a
// pipe or a socket is refused without being read, and a pipe never blocks the
// caller; a file larger than MaxFileSize is refused (TooLarge).
struct FileBytes {
    QByteArray Bytes;
    bool Missing = false;
    Problem Fault;
};
FileBytes ReadWholeFile(const QString &path, Operation what);

// Whether the path, its links resolved, lies in the folder or below it. A path
// that does not exist yet counts by its folder.
bool IsWithinFolder(const QString &path, const QString &folder);

struct WriteOptions {
    // False: refuse with Cause::Exists when a file is at the path already; the
    // test and the rename are one step, so no file that appears meanwhile is replaced.
    bool Replace = true;
    // When set: refuse with Cause::OutsideFolder unless the file, its links
    // resolved, lies in this folder or below (acts are written only to the acts folder).
    QString Within;
    // When set: refuse with Cause::InsideActsFolder when the file, its links
    // resolved, lies in this folder or below (the tool never writes among the acts).
    QString NotWithin;
    // When 0 or more: the new file's permission bits exactly, whatever the
    // umask (a file moved across disks keeps its own: a private file stays
    // private). Otherwise a file replaced keeps its bits and a new one gets
    // the umask's for its owner, and for group and others those of `Within`
    // when that is set (SharedFolderMode): an acts folder shared by a group
    // stays writable for the group whoever made the file.
    int Permissions = -1;
};

// A file or folder made inside a shared folder: its group is the folder's,
// and the bits for group and others are the folder's (read and write for a
// file; everything, setgid included, for a folder). The owner's bits stay as
// the umask made them. `made` is the new file's or folder's descriptor, `in`
// the folder it follows. Best effort: a group the user is not in stays the
// user's own.
void FollowFolderMode(int made, const QString &in);

// Whether the path lies on a disk shared over the network (sshfs and other
// FUSE disks, NFS, SMB, 9p, AFS, Ceph). Their listings lag behind the server by
// a second or two: a file just removed elsewhere still shows, a file just
// replaced still has its old size. What is read there is read again briefly
// before it counts as damaged, and a lock as held (NetworkSettleMs).
bool OnNetworkDisk(const QString &path);
// How long such a disk is given to catch up, in all: about two seconds.
constexpr int NetworkSettleMs = 2000;
// A pause between two looks at a network disk.
void PauseForNetworkDisk();

// Writes the bytes to a temporary file beside the target and renames it over
// the target, so a failure at any point leaves the old file whole. A path that
// is a symbolic link is refused (Cause::IsLink), dangling or not: a link could
// lead onto an act, a private file or a device; an existing target that is not
// a regular file is refused, and so are more than MaxFileSize bytes. A failure is reported as the operation `what` on the path, its cause
// named (a full disk, a size limit, a read-only disk ...). The folder must exist.
//
// The temporary file is ".<name>.kvsave-XXXXXX" (hidden, and never "*.cod",
// so no act scan reads it); the writer holds a lock on it until it is renamed
// or removed, which tells RemoveSaveLeftovers that it is being written.
Result WriteFileAtomically(const QString &path, const QByteArray &bytes, Operation what,
                           const WriteOptions &options = {});
// The same for a path as the system spells it: a file name need not be valid
// UTF-8 (an act brought from elsewhere), and a QString would not give its bytes
// back. The temporary file's name is valid UTF-8 all the same.
Result WriteFileAtomically(const QByteArray &nativePath, const QByteArray &bytes, Operation what,
                           const WriteOptions &options = {});

// Keeps the present bytes of the file at `path` before it is written over: a
// file beside it (beside the file a link leads to) named "<name>.повреждён",
// or "<name>.повреждён-2", -3 ... when that is taken; nothing is ever replaced,
// and the act scans, which read "*.cod", never read it. A hard link where the
// disk allows one (exact and instant), else a copy with the file's bits. Copy is the new file's
// path; it is empty, with no fault, when there is nothing to keep (no file, or
// not a regular file, which the writer refuses anyway). A failure is reported as
// the operation `what` on `path`.
// The mark of those copies: "<name>" + KeptCopyMark() [+ "-n"].
inline QString KeptCopyMark() { return QStringLiteral(".повреждён"); }
struct CopyResult {
    QString Copy;
    Problem Fault;
};
CopyResult KeepCopyBeside(const QString &path, Operation what);

// Whether a file name is one of WriteFileAtomically's temporary files.
bool IsSaveLeftoverName(const QString &fileName);

// Removes the temporary files that saves killed midway left in the folder (not
// below it): names of our own pattern only, regular files of this user that no
// process is writing (their lock is free) and last written no later than
// `writtenBefore` (the caller's "a few seconds ago": the time is the caller's,
// as nothing here reads the clock). Returns how many were removed. Start-up
// calls it for the acts folder, its "Отработанные" and the settings folder.
int RemoveSaveLeftovers(const QString &folder, const QDateTime &writtenBefore);

} // namespace kv
