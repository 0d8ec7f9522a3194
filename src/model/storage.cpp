#include "storage.h"
#include "model/actnames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

namespace kv {

PathResult GetActsFolder()
{
    PathResult r;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty()) {
        r.Fault = Failure{Operation::FindDocuments, {}, Cause::NotFound, {}};
        return r;
    }
    const QString folder = WithTrailingSeparator(documents) + QStringLiteral("Карвелон");
    errno = 0;
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir()) {
        r.Fault = Failure{Operation::CreateFolder, folder, CauseOfErrno(errno), {}};
        return r;
    }
    r.Path = folder;
    return r;
}

QString SettingsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/karvelon/Nastr.ini");
}

QString WithTrailingSeparator(const QString &path)
{
    return path.isEmpty() || path.endsWith(u'/') ? path : path + u'/';
}

namespace {

// Why the text cannot be part of a file name, or an empty text.
QString NameFault(const QString &text)
{
    if (text.isEmpty())
        return QStringLiteral("не заполнено");
    if (text.contains(QStringLiteral("..")))
        return QStringLiteral("содержит «..»");
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return QStringLiteral("содержит управляющий символ");
        if (QStringView(u"/\\:*?\"<>|").contains(c))
            return QStringLiteral("содержит знак «%1»").arg(c);
    }
    return {};
}

} // namespace

ActNameResult ActBaseName(const QString &section, const QString &date)
{
    ActNameResult r;
    struct Field {
        QString label;
        const QString &text;
        int field;
    };
    const Field fields[] = {
        {QStringLiteral("Номер околотка"), section, HeaderField::Section},
        {QStringLiteral("Дата проверки"), date, HeaderField::Date},
    };
    for (const Field &f : fields) {
        const QString fault = NameFault(f.text);
        if (!fault.isEmpty()) {
            r.Fault = Failure{Operation::NameAct, {}, Cause::BadName,
                              QStringLiteral("Поле «%1» %2").arg(f.label, fault)};
            r.Field = f.field;
            return r;
        }
    }
    r.Name = ActNamePrefix() + section + u' ' + date;
    return r;
}

ActNameResult ActFileName(const QString &section, const QString &date)
{
    ActNameResult r = ActBaseName(section, date);
    if (!r.Fault)
        r.Name += ActSuffix();
    return r;
}

QString MaxFileSizeText() { return QStringLiteral("%1 МБ").arg(MaxFileSize / (1024 * 1024)); }

namespace {

QByteArray Native(const QString &path) { return QFile::encodeName(path); }

// The system's own words for an error number: only ever a detail in brackets.
QString SystemText(int code) { return qt_error_string(code); }

// Why a file of this type and size is not read, or nothing.
std::optional<Cause> Unreadable(const struct stat &st)
{
    if (S_ISDIR(st.st_mode))
        return Cause::IsFolder;
    if (!S_ISREG(st.st_mode))
        return Cause::NotRegular;
    if (st.st_size > MaxFileSize)
        return Cause::TooLarge;
    return std::nullopt;
}

// The canonical form of a folder that exists, with a trailing separator, or empty.
QString CanonicalFolder(const QString &folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? canonical : WithTrailingSeparator(canonical);
}

// The path with its links resolved: the file itself when it exists, else its
// folder's canonical path and its name; empty when neither can be resolved
// (a link to nothing, a missing folder).
QString Resolved(const QString &path)
{
    const QFileInfo info(path);
    if (info.exists()) {
        // Gone meanwhile (a network disk lists a file removed elsewhere for a
        // while): judged by its folder, as a file that is not there.
        if (QString canonical = info.canonicalFilePath(); !canonical.isEmpty())
            return canonical;
    }
    if (info.isSymLink())
        return {};
    const QString folder = CanonicalFolder(info.absolutePath());
    return folder.isEmpty() ? folder : folder + info.fileName();
}

const QString kTempMark = QStringLiteral(".kvsave-");
constexpr int kTempRandom = 6;

// ".<name>.kvsave-XXXXXX", or ".kvsave-XXXXXX" when the name is too long for that.
QString TemporaryName(const QString &fileName, bool shortForm)
{
    static const char16_t letters[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString random(kTempRandom, Qt::Uninitialized);
    for (QChar &c : random)
        c = QChar(letters[QRandomGenerator::global()->bounded(62)]);
    return (shortForm ? QString() : u'.' + fileName) + kTempMark + random;
}

// Makes a rename or link in the folder durable; best effort.
void SyncFolder(const QByteArray &folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Writes all the bytes, going on after a short write or an interruption.
// Returns 0 or the error number.
int WriteAll(int fd, const QByteArray &bytes)
{
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, std::size_t(std::min<qsizetype>(left, qsizetype(1) << 30)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return ENOSPC;
        p += n;
        left -= n;
    }
    return 0;
}

} // namespace

FileBytes ReadWholeFile(const QString &path, Operation what)
{
    FileBytes r;
    auto fail = [&](Cause why, const QString &detail = {}) {
        r.Bytes.clear();
        r.Fault = Failure{what, path, why, detail};
        return r;
    };
    const QByteArray name = Native(path);
    struct stat st {};
    // The type is checked before opening, since opening a device can act on it.
    if (::stat(name.constData(), &st) != 0) {
        const int code = errno;
        r.Missing = code == ENOENT;
        return fail(CauseOfErrno(code), r.Missing ? QString() : SystemText(code));
    }
    if (const auto why = Unreadable(st))
        return fail(*why);
    // Non-blocking, so that a pipe put in the file's place meanwhile never
    // blocks the open; the type is checked again on what was opened.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int code = errno;
        return fail(CauseOfErrno(code), SystemText(code));
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (::fstat(fd, &st) != 0) {
        const int code = errno;
        return fail(CauseOfErrno(code), SystemText(code));
    }
    if (const auto why = Unreadable(st))
        return fail(*why);

    // Read to the end, which may lie beyond the size seen (the file grows),
    // but never past the limit.
    r.Bytes.resize(qsizetype(st.st_size) + 1);
    qsizetype size = 0;
    for (;;) {
        if (size == r.Bytes.size()) {
            if (size > MaxFileSize)
                return fail(Cause::TooLarge);
            r.Bytes.resize(qsizetype(std::min<qint64>(qint64(size) * 2, MaxFileSize + 1)));
        }
        const ssize_t n = ::read(fd, r.Bytes.data() + size, std::size_t(r.Bytes.size() - size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int code = errno;
            return fail(CauseOfErrno(code), SystemText(code));
        }
        if (n == 0)
            break;
        size += n;
    }
    if (size > MaxFileSize)
        return fail(Cause::TooLarge);
    r.Bytes.resize(size);
    return r;
}

bool IsWithinFolder(const QString &path, const QString &folder)
{
    const QString root = CanonicalFolder(folder);
    const QString resolved = Resolved(path);
    return !root.isEmpty() && !resolved.isEmpty() && resolved.startsWith(root);
}

namespace {

// What a symbolic link at the native path holds, or empty.
QString LinkTarget(const QByteArray &native)
{
    QByteArray target(4096, Qt::Uninitialized);
    const ssize_t n = ::readlink(native.constData(), target.data(), std::size_t(target.size()));
    return n < 0 ? QString() : QFile::decodeName(target.left(qsizetype(n)));
}

// The writer itself, on the path as the system spells it; `path` is that path
// as the messages and the folder checks see it.
Result WriteNative(const QByteArray &native, const QString &path, const QByteArray &bytes, Operation what,
                   const WriteOptions &options)
{
    auto fail = [&](Cause why, const QString &detail = {}) { return Result(Failure{what, path, why, detail}); };
    // A missing file is no cause of a failed write: its folder is.
    auto failErrno = [&](int code) {
        const Cause why = CauseOfErrno(code);
        return fail(why == Cause::NotFound ? Cause::NoFolder : why, SystemText(code));
    };
    if (bytes.size() > MaxFileSize)
        return fail(Cause::TooLarge);
    if (native.isEmpty() || native.endsWith('/'))
        return fail(Cause::IsFolder);

    // The folder and the name, by bytes: a name need not be valid UTF-8.
    QByteArray target = native;
    if (!target.startsWith('/')) {
        QByteArray cwd(4096, Qt::Uninitialized);
        if (!::getcwd(cwd.data(), std::size_t(cwd.size())))
            return failErrno(errno);
        target = QByteArray(cwd.constData()) + '/' + target;
    }
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash == 0 ? QByteArray("/") : target.left(slash);
    const QByteArray nativeName = target.mid(slash + 1);

    // Never through a link: it could lead onto another act, a private file
    // outside or a device. Folders above may be links (a documents folder
    // often is); where they lead is judged below, resolved.
    struct stat st {};
    if (::lstat(target.constData(), &st) == 0 && S_ISLNK(st.st_mode))
        return fail(Cause::IsLink, QStringLiteral("ссылка ведёт в «%1»")
                                       .arg(QDir::toNativeSeparators(LinkTarget(target))));
    if (::stat(folder.constData(), &st) != 0)
        return failErrno(errno);
    if (!S_ISDIR(st.st_mode))
        return fail(Cause::NoFolder);
    if (!options.Within.isEmpty() || !options.NotWithin.isEmpty()) {
        const QString shown = QFile::decodeName(target);
        const QString resolved = Resolved(shown);
        const QString shownWhere = resolved == QDir::cleanPath(shown)
            ? QString()
            : QStringLiteral("путь ведёт в «%1»").arg(QDir::toNativeSeparators(resolved));
        if (!options.Within.isEmpty() && !IsWithinFolder(shown, options.Within))
            return fail(Cause::OutsideFolder, shownWhere);
        if (!options.NotWithin.isEmpty() && IsWithinFolder(shown, options.NotWithin))
            return fail(Cause::InsideActsFolder, shownWhere);
    }

    bool exists = false;
    mode_t mode = 0666;
    if (::lstat(target.constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return fail(Cause::IsFolder);
        if (!S_ISREG(st.st_mode))
            return fail(Cause::NotRegular);
        exists = true;
        mode = st.st_mode & 07777;
    } else if (errno != ENOENT) {
        return failErrno(errno);
    }
    if (exists && !options.Replace)
        return fail(Cause::Exists);
    const bool exactMode = exists || options.Permissions >= 0;
    if (options.Permissions >= 0)
        mode = mode_t(options.Permissions) & 07777;

    // The temporary file, created anew (never through a link) and locked at
    // once: the lock says "being written" until the file is renamed or removed.
    // Its name is valid UTF-8 whatever the target's, so the clean-up finds it.
    const QString fileName = QFile::decodeName(nativeName);
    QByteArray temp;
    int fd = -1;
    bool shortForm = false;
    for (int attempt = 0; fd < 0; ++attempt) {
        temp = folder + '/' + Native(TemporaryName(fileName, shortForm));
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd >= 0)
            break;
        const int code = errno;
        if (code == ENAMETOOLONG && !shortForm)
            shortForm = true;
        else if (code != EEXIST || attempt > 100)
            return failErrno(code);
    }
    ::flock(fd, LOCK_EX | LOCK_NB);
    auto abandon = [&](int code) {
        ::unlink(temp.constData());
        ::close(fd);
        return failErrno(code);
    };
    // The old file's (or the asked) permissions exactly, whatever the umask;
    // a new file in the acts folder follows the folder for group and others.
    if (exactMode)
        ::fchmod(fd, mode);
    else if (!options.Within.isEmpty())
        FollowFolderMode(fd, options.Within);
    if (const int code = WriteAll(fd, bytes))
        return abandon(code);
    // On the disk before it replaces anything; a disk that cannot sync says EINVAL.
    if (::fsync(fd) != 0 && errno != EINVAL)
        return abandon(errno);

    int renamed = 0;
    if (options.Replace) {
        renamed = ::rename(temp.constData(), target.constData());
    } else {
        renamed = ::renameat2(AT_FDCWD, temp.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE);
        if (renamed != 0 && (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP)) {
            // The disk cannot rename without replacing; a hard link never replaces.
            renamed = ::link(temp.constData(), target.constData());
            if (renamed == 0) {
                ::unlink(temp.constData());
            } else if (errno != EEXIST) {
                // Nor can it link (a FAT stick): test, then rename.
                if (::lstat(target.constData(), &st) == 0) {
                    errno = EEXIST;
                    renamed = -1;
                } else {
                    renamed = ::rename(temp.constData(), target.constData());
                }
            }
        }
    }
    if (renamed != 0)
        return abandon(errno);
    ::close(fd);
    SyncFolder(folder);
    return {};
}

} // namespace

void FollowFolderMode(int made, const QString &in)
{
    struct stat folder {};
    struct stat st {};
    if (::stat(Native(in).constData(), &folder) != 0 || !S_ISDIR(folder.st_mode) || ::fstat(made, &st) != 0)
        return;
    // The group first: a change of group may clear the setgid bit.
    if (st.st_gid != folder.st_gid && ::fchown(made, uid_t(-1), folder.st_gid) == 0)
        ::fstat(made, &st);
    const mode_t shared = S_ISDIR(st.st_mode) ? (folder.st_mode & (S_ISGID | 0077)) : (folder.st_mode & 0066);
    const mode_t wanted = (st.st_mode & 0700) | shared;
    if ((st.st_mode & 07777) != wanted)
        ::fchmod(made, wanted);
}

bool OnNetworkDisk(const QString &path)
{
    // The path itself, or its folder when it does not exist (yet).
    struct statfs fs {};
    if (::statfs(Native(path).constData(), &fs) != 0
        && ::statfs(Native(QFileInfo(path).absolutePath()).constData(), &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x65735546UL: // FUSE: sshfs, and the network disks of a desktop (gvfs)
    case 0x6969UL:     // NFS
    case 0x517BUL:     // SMB
    case 0xFF534D42UL: // CIFS
    case 0xFE534D42UL: // SMB2
    case 0x01021997UL: // 9p
    case 0x5346414FUL: // AFS
    case 0x00C36400UL: // Ceph
        return true;
    default:
        return false;
    }
}

void PauseForNetworkDisk()
{
    const timespec pause{0, 100 * 1000 * 1000};
    ::nanosleep(&pause, nullptr);
}

Result WriteFileAtomically(const QString &path, const QByteArray &bytes, Operation what, const WriteOptions &options)
{
    return WriteNative(Native(path), path, bytes, what, options);
}

Result WriteFileAtomically(const QByteArray &nativePath, const QByteArray &bytes, Operation what,
                           const WriteOptions &options)
{
    return WriteNative(nativePath, QFile::decodeName(nativePath), bytes, what, options);
}

CopyResult KeepCopyBeside(const QString &path, Operation what)
{
    CopyResult r;
    auto fail = [&](Cause why, const QString &detail = {}) {
        r.Copy.clear();
        r.Fault = Failure{what, path, why, detail};
        return r;
    };
    struct stat st {};
    if (::stat(Native(path).constData(), &st) != 0) {
        const int code = errno;
        if (code == ENOENT)
            return r; // nothing to keep
        return fail(CauseOfErrno(code), SystemText(code));
    }
    if (!S_ISREG(st.st_mode))
        return r;
    const QString source = QFileInfo(path).canonicalFilePath();
    const QString base = source + KeptCopyMark();
    std::optional<QByteArray> bytes; // read once, only when a link cannot be made
    for (int n = 1; n <= 1000; ++n) {
        r.Copy = n == 1 ? base : base + u'-' + QString::number(n);
        if (::link(Native(source).constData(), Native(r.Copy).constData()) == 0) {
            SyncFolder(Native(QFileInfo(source).absolutePath()));
            return r;
        }
        const int code = errno;
        if (code == EEXIST)
            continue;
        if (code != EPERM && code != ENOTSUP && code != EMLINK && code != EXDEV && code != ENOSYS)
            return fail(CauseOfErrno(code), SystemText(code));
        // No hard links on this disk: a copy, which must not replace either.
        if (!bytes) {
            FileBytes read = ReadWholeFile(source, what);
            if (read.Fault)
                return fail(read.Fault->Why, read.Fault->Detail);
            bytes = std::move(read.Bytes);
        }
        // The copy keeps the file's bits, as a hard link would.
        const Result written =
            WriteFileAtomically(r.Copy, *bytes, what, WriteOptions{false, {}, {}, int(st.st_mode & 07777)});
        if (written)
            return r;
        if (written.Fault->Why != Cause::Exists)
            return fail(written.Fault->Why, written.Fault->Detail);
    }
    return fail(Cause::Exists);
}

bool IsSaveLeftoverName(const QString &fileName)
{
    // ".<name>.kvsave-XXXXXX" or ".kvsave-XXXXXX".
    const qsizetype mark = fileName.size() - kTempRandom - kTempMark.size();
    if (!fileName.startsWith(u'.') || mark < 0 || QStringView(fileName).mid(mark, kTempMark.size()) != kTempMark)
        return false;
    if (mark != 0 && mark < 2)
        return false;
    for (const QChar c : QStringView(fileName).right(kTempRandom))
        if (!(c.unicode() < 0x80 && (c.isLetterOrNumber())))
            return false;
    return true;
}

int RemoveSaveLeftovers(const QString &folder, const QDateTime &writtenBefore)
{
    int removed = 0;
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        if (!IsSaveLeftoverName(name))
            continue;
        const QByteArray path = Native(folder + u'/' + name);
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            continue;
        struct stat st {};
        // Our own regular file, not written lately, and nobody holds its lock.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid()
            && qint64(st.st_mtime) <= writtenBefore.toSecsSinceEpoch() && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            struct stat now {};
            // Still the same file under that name.
            if (::lstat(path.constData(), &now) == 0 && now.st_ino == st.st_ino && now.st_dev == st.st_dev
                && ::unlink(path.constData()) == 0)
                ++removed;
        }
        ::close(fd);
    }
    return removed;
}

} // namespace kv
