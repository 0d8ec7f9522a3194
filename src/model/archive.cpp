#include "archive.h"

#include "model/actnames.h"
#include "actlock.h"

#include "storage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <functional>
#include <optional>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {

namespace {

QByteArray Native(const QString &path) { return QFile::encodeName(path); }

QString Quote(const QString &path) { return QStringLiteral("«") + QDir::toNativeSeparators(path) + u'»'; }

bool Same(const struct stat &a, const struct stat &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// An open file or folder, closed when it goes.
struct Descriptor {
    int fd = -1;
    explicit Descriptor(int f) : fd(f) {}
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// What the link `name` in the folder holds.
QString LinkTarget(int folder, const QByteArray &name)
{
    QByteArray target(4096, Qt::Uninitialized);
    const ssize_t n = ::readlinkat(folder, name.constData(), target.data(), std::size_t(target.size()));
    return n < 0 ? QString() : QFile::decodeName(target.left(qsizetype(n)));
}

// Renames without ever replacing: a file that is at the new name stays, and
// EEXIST is returned. 0 or the error number.
int RenameNoReplace(int fromFolder, const QByteArray &from, int toFolder, const QByteArray &to)
{
    if (::renameat2(fromFolder, from.constData(), toFolder, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    int code = errno;
    if (code != EINVAL && code != ENOSYS && code != ENOTSUP)
        return code;
    // The disk cannot rename without replacing; a hard link never replaces.
    if (::linkat(fromFolder, from.constData(), toFolder, to.constData(), 0) == 0) {
        if (::unlinkat(fromFolder, from.constData(), 0) == 0)
            return 0;
        code = errno;
        ::unlinkat(toFolder, to.constData(), 0);
        return code;
    }
    code = errno;
    if (code == EEXIST || code == EXDEV)
        return code;
    // Nor can it link (a FAT stick): test, then rename.
    struct stat st {};
    if (::fstatat(toFolder, to.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    return ::renameat(fromFolder, from.constData(), toFolder, to.constData()) == 0 ? 0 : errno;
}

// The bytes of the regular file `name` in the folder, when it is still the
// file `expected` (never through a link); an error number otherwise.
struct Bytes {
    QByteArray Data;
    int Error = 0;
    Cause Why = Cause::Other;
};
Bytes ReadSame(int folder, const QByteArray &name, const struct stat &expected)
{
    Bytes r;
    const int fd = ::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        r.Error = errno;
        r.Why = CauseOfErrno(r.Error);
        return r;
    }
    const Descriptor closer(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        r.Error = errno;
        r.Why = CauseOfErrno(r.Error);
        return r;
    }
    if (!S_ISREG(st.st_mode) || !Same(st, expected)) {
        r.Why = Cause::NotRegular;
        r.Error = -1;
        return r;
    }
    if (st.st_size > MaxFileSize) {
        r.Why = Cause::TooLarge;
        r.Error = -1;
        return r;
    }
    r.Data.resize(qsizetype(st.st_size) + 1);
    qsizetype size = 0;
    for (;;) {
        if (size == r.Data.size()) {
            if (size > MaxFileSize) {
                r.Why = Cause::TooLarge;
                r.Error = -1;
                return r;
            }
            r.Data.resize(size * 2);
        }
        const ssize_t n = ::read(fd, r.Data.data() + size, std::size_t(r.Data.size() - size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            r.Error = errno;
            r.Why = CauseOfErrno(r.Error);
            return r;
        }
        if (n == 0)
            break;
        size += n;
    }
    r.Data.resize(size);
    return r;
}

// The first copy KeepCopyBeside kept of the act `name` in the folder
// ("<name>.повреждён", "-2" ...), or empty: the part of the act that could not
// be read lives only there.
QByteArray KeptCopyOf(int folder, const QByteArray &name)
{
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *listing = fd < 0 ? nullptr : ::fdopendir(fd);
    if (!listing) {
        if (fd >= 0)
            ::close(fd);
        return {};
    }
    const QByteArray mark = name + Native(KeptCopyMark());
    QByteArray found;
    while (const dirent *e = ::readdir(listing)) {
        const QByteArray entry(e->d_name);
        if (!entry.startsWith(mark))
            continue;
        const QByteArray rest = entry.mid(mark.size());
        bool number = rest.size() > 1 && rest.startsWith('-');
        for (qsizetype i = 1; number && i < rest.size(); ++i)
            number = rest[i] >= '0' && rest[i] <= '9';
        if (rest.isEmpty() || number) {
            found = entry;
            break;
        }
    }
    ::closedir(listing);
    return found;
}

// One pair's move, step by step, with what it takes to go back.
class Move {
public:
    // `acts` is where the pair is, `archive` where it goes (the other way
    // round when an archived act is brought back).
    Move(int acts, int archive, const QString &shownActs, const QString &shownArchive, const QString &actPath,
         Operation op = Operation::ArchiveAct)
        : m_acts(acts), m_archive(archive), m_shownActs(shownActs), m_shownArchive(shownArchive), m_actPath(actPath), m_op(op)
    {
    }

    Failure Fail(Cause why, const QString &detail) const { return Failure{m_op, m_actPath, why, detail}; }
    QString InActs(const QByteArray &name) const { return m_shownActs + u'/' + QFile::decodeName(name); }
    QString InArchive(const QByteArray &name) const { return m_shownArchive + u'/' + QFile::decodeName(name); }

    // The file `name` of "Отработанные" goes to "<name>.заменён[-n]".
    Problem Keep(const QByteArray &name)
    {
        const QByteArray base = name + Native(QStringLiteral(".заменён"));
        for (int n = 1; n <= 1000; ++n) {
            const QByteArray keptName = n == 1 ? base : base + '-' + QByteArray::number(n);
            const int code = RenameNoReplace(m_archive, name, m_archive, keptName);
            if (code == 0) {
                m_kept.push_back({name, keptName});
                return std::nullopt;
            }
            if (code != EEXIST)
                return Fail(CauseOfErrno(code), QStringLiteral("прежний файл %1 не удалось переименовать: %2")
                                                    .arg(Quote(InArchive(name)), qt_error_string(code)));
        }
        return Fail(Cause::Exists, QStringLiteral("прежний файл %1").arg(Quote(InArchive(name))));
    }

    // Moves the file `name` (`source` as it was looked at) under the same name.
    Problem Take(const QByteArray &name, const struct stat &source)
    {
        const int code = RenameNoReplace(m_acts, name, m_archive, name);
        if (code == 0) {
            m_moved.push_back({name, false});
            return std::nullopt;
        }
        if (code != EXDEV)
            return Fail(CauseOfErrno(code), QStringLiteral("%1 → %2: %3")
                                                .arg(Quote(InActs(name)), Quote(InArchive(name)), qt_error_string(code)));
        // "Отработанные" is another disk: a copy through the one writer, with
        // the file's own permission bits; the original goes once all is copied.
        const Bytes bytes = ReadSame(m_acts, name, source);
        if (bytes.Error != 0)
            return Fail(bytes.Why, bytes.Error > 0
                                       ? QStringLiteral("%1: %2").arg(Quote(InActs(name)), qt_error_string(bytes.Error))
                                       : Quote(InActs(name)));
        WriteOptions how;
        how.Replace = false;
        how.Permissions = int(source.st_mode & 07777);
        const Result copied = WriteFileAtomically(Native(m_shownArchive) + '/' + name, bytes.Data,
                                                  Operation::ArchiveCopy, how);
        if (!copied) {
            const QString said = copied.Fault->Detail.isEmpty() ? QString() : QStringLiteral(": ") + copied.Fault->Detail;
            return Fail(copied.Fault->Why,
                        QStringLiteral("копия %1 не записана%2").arg(Quote(InArchive(name)), said));
        }
        m_moved.push_back({name, true});
        return std::nullopt;
    }

    // Whether the file `name` was copied rather than renamed.
    bool Copied(const QByteArray &name) const
    {
        for (const Moved &m : m_moved)
            if (m.Name == name)
                return m.Copied;
        return false;
    }

    // The act, then its document when there is one (`doc` null: none);
    // across disks the originals go only now, with both copies whole. A
    // failure is for the caller to undo; a document whose original could not
    // be removed is no failure but `leftover`.
    Problem TakePair(const QByteArray &act, const struct stat &actAt, const QByteArray *doc,
                     const struct stat &docAt, Problem &leftover)
    {
        if (Problem f = Take(act, actAt))
            return f;
        if (doc)
            if (Problem f = Take(*doc, docAt))
                return f;
        if (Copied(act) && ::unlinkat(m_acts, act.constData(), 0) != 0) {
            const int code = errno;
            return Fail(CauseOfErrno(code), Quote(m_actPath) + QStringLiteral(": ") + qt_error_string(code));
        }
        if (doc && Copied(*doc) && ::unlinkat(m_acts, doc->constData(), 0) != 0) {
            const int code = errno;
            leftover = Failure{Operation::ArchiveRemove, InActs(*doc), CauseOfErrno(code), qt_error_string(code)};
        }
        return {};
    }

    // Everything back as it was: the moved files to the acts folder, the
    // copies removed, the kept files under their names again.
    void Undo()
    {
        for (auto m = m_moved.rbegin(); m != m_moved.rend(); ++m) {
            if (m->Copied)
                ::unlinkat(m_archive, m->Name.constData(), 0);
            else
                RenameNoReplace(m_archive, m->Name, m_acts, m->Name);
        }
        m_moved.clear();
        for (auto k = m_kept.rbegin(); k != m_kept.rend(); ++k)
            RenameNoReplace(m_archive, k->second, m_archive, k->first);
        m_kept.clear();
    }

    QStringList Kept() const
    {
        QStringList paths;
        for (const auto &k : m_kept)
            paths << InArchive(k.second);
        return paths;
    }

private:
    struct Moved {
        QByteArray Name;
        bool Copied;
    };
    int m_acts, m_archive;
    QString m_shownActs, m_shownArchive, m_actPath;
    Operation m_op;
    std::vector<Moved> m_moved;
    std::vector<std::pair<QByteArray, QByteArray>> m_kept; // the name and the name it is kept under
};

} // namespace

QByteArray DocumentNameOf(const QByteArray &actName)
{
    // Raw bytes: a name that is not UTF-8 keeps its bytes.
    const QByteArray suffix = ActSuffix().toLatin1();
    const bool cod = actName.size() > suffix.size() && actName.right(suffix.size()).toLower() == suffix;
    return (cod ? actName.chopped(suffix.size()) : actName) + ActDocumentSuffix().toLatin1();
}

namespace {

// An act and its document about to move: which of them are there, and why
// either may not move (a link, a folder, anything but a regular file).
struct SourcePair {
    bool ActThere = false;
    bool DocThere = false;
    QByteArray DocName;
    struct stat ActAt {};
    struct stat DocAt {};
    Problem Fault;
};

// `fail` words a problem with one of the pair: the cause, the file's name and
// a detail to put after its quoted name (empty for none).
using PairFault = std::function<Problem(Cause, const QByteArray &, const QString &)>;

SourcePair FindSourcePair(int dirFd, const QByteArray &actName, const PairFault &fail)
{
    // nullopt: no such file.
    auto source = [&](const QByteArray &name, struct stat &st) -> std::optional<Problem> {
        if (::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            const int code = errno;
            if (code == ENOENT)
                return std::nullopt;
            return fail(CauseOfErrno(code), name, QStringLiteral(": ") + qt_error_string(code));
        }
        if (S_ISLNK(st.st_mode))
            return fail(Cause::IsLink, name, QStringLiteral(" ведёт в ") + Quote(LinkTarget(dirFd, name)));
        if (!S_ISREG(st.st_mode))
            return fail(S_ISDIR(st.st_mode) ? Cause::IsFolder : Cause::NotRegular, name, {});
        return Problem();
    };
    SourcePair pair;
    pair.DocName = DocumentNameOf(actName);
    const std::optional<Problem> act = source(actName, pair.ActAt);
    pair.ActThere = act.has_value();
    if (!act || *act) {
        pair.Fault = act ? *act : Problem();
        return pair;
    }
    const std::optional<Problem> doc = source(pair.DocName, pair.DocAt);
    pair.DocThere = doc.has_value();
    if (doc)
        pair.Fault = *doc;
    return pair;
}

} // namespace


ArchiveResult MoveActIntoArchive(const QString &actsFolder, const QByteArray &actName, const Problem &readFault,
                                 const QString &lockToken)
{
    ArchiveResult r;
    const QString shownActs = QDir::cleanPath(actsFolder);
    const QString shownArchive = shownActs + u'/' + ArchiveFolderName();
    const QString actPath = shownActs + u'/' + QFile::decodeName(actName);
    auto fail = [&](Cause why, const QString &detail = {}) {
        r.Fault = Failure{Operation::ArchiveAct, actPath, why, detail};
        return r;
    };
    // The error number first: building the texts may change errno.
    auto failErrno = [&](int code, const QString &path) {
        return fail(CauseOfErrno(code), Quote(path) + QStringLiteral(": ") + qt_error_string(code));
    };
    // What was not read is not known to be done.
    if (readFault)
        return fail(readFault->Why, readFault->Detail);
    if (actName.isEmpty() || actName.contains('/') || actName == "." || actName == "..")
        return fail(Cause::BadName, Quote(actPath));
    // Open in a program elsewhere: its next save would bring it back.
    if (const std::optional<LockHolder> holder = HeldByOther(actPath, lockToken))
        return fail(Cause::Held, HolderText(*holder));

    const Descriptor acts(::open(Native(actsFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat actsAt {};
    if (acts.fd < 0 || ::fstat(acts.fd, &actsAt) != 0)
        return failErrno(errno, shownActs);
    // Saved since it was read incompletely, the act reads whole, but what
    // could not be read is only in the copy kept beside it: not done either.
    if (const QByteArray kept = KeptCopyOf(acts.fd, actName); !kept.isEmpty())
        return fail(Cause::Damaged,
                    QStringLiteral("его прежнее содержимое, прочитанное не полностью, сохранено в файле %1; когда "
                                   "недостатки из него будут учтены, удалите этот файл")
                        .arg(Quote(shownActs + u'/' + QFile::decodeName(kept))));

    // The pair: regular files of their own, never links (a link's target
    // would be read, or moved out from under whatever else uses it).
    const SourcePair pair = FindSourcePair(acts.fd, actName, [&](Cause why, const QByteArray &name, const QString &detail) {
        const QString shown = Quote(shownActs + u'/' + QFile::decodeName(name));
        return Problem(Failure{Operation::ArchiveAct, actPath, why, detail.isEmpty() ? shown : shown + detail});
    });
    if (!pair.ActThere)
        return fail(Cause::NotFound, Quote(actPath));
    if (pair.Fault) {
        r.Fault = pair.Fault;
        return r;
    }
    const QByteArray &docName = pair.DocName;
    const bool hasDoc = pair.DocThere;
    const struct stat &actAt = pair.ActAt;
    const struct stat &docAt = pair.DocAt;

    // "Отработанные": a folder of its own, never a link (one to the acts
    // folder itself would have the act copied onto itself, then removed).
    const QByteArray archiveName = Native(ArchiveFolderName());
    struct stat st {};
    bool made = false;
    if (::fstatat(acts.fd, archiveName.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT)
            return failErrno(errno, shownArchive);
        made = ::mkdirat(acts.fd, archiveName.constData(), 0777) == 0;
        if (!made && errno != EEXIST)
            return failErrno(errno, shownArchive);
    }
    const Descriptor archive(::openat(acts.fd, archiveName.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // Made here, it is the acts folder's as much as this user's: the others
    // sharing the folder archive into it too.
    if (made && archive.fd >= 0)
        FollowFolderMode(archive.fd, actsFolder);
    if (archive.fd < 0) {
        const int code = errno;
        if (::fstatat(acts.fd, archiveName.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
            struct stat to {};
            if (::fstatat(acts.fd, archiveName.constData(), &to, 0) == 0 && Same(to, actsAt))
                return fail(Cause::SameFile,
                            QStringLiteral("%1 ведёт в саму папку актов").arg(Quote(shownArchive)));
            return fail(Cause::IsLink, QStringLiteral("%1 ведёт в %2")
                                           .arg(Quote(shownArchive), Quote(LinkTarget(acts.fd, archiveName))));
        }
        if (code == ENOTDIR)
            return fail(Cause::NoFolder, QStringLiteral("на месте папки %1 лежит файл").arg(Quote(shownArchive)));
        return failErrno(code, shownArchive);
    }
    if (::fstat(archive.fd, &st) != 0)
        return failErrno(errno, shownArchive);
    if (Same(st, actsAt))
        return fail(Cause::SameFile, QStringLiteral("%1 — это сама папка актов").arg(Quote(shownArchive)));

    // The places the pair takes: never a link, never the file itself (a hard
    // link, or a link leading back to it); whatever is there is kept.
    Move move(acts.fd, archive.fd, shownActs, shownArchive, actPath);
    std::vector<QByteArray> toKeep;
    struct Place {
        const QByteArray &Name;
        const struct stat *From; // null: no such file to move (a missing document)
    };
    for (const Place &p : {Place{actName, &actAt}, Place{docName, hasDoc ? &docAt : nullptr}}) {
        const QString there = move.InArchive(p.Name);
        struct stat to {};
        if (p.From && ::fstatat(archive.fd, p.Name.constData(), &to, 0) == 0 && Same(to, *p.From))
            return fail(Cause::SameFile, QStringLiteral("%1 — тот же файл, что и %2")
                                             .arg(Quote(there), Quote(move.InActs(p.Name))));
        if (::fstatat(archive.fd, p.Name.constData(), &to, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                return failErrno(errno, there);
            continue;
        }
        if (S_ISLNK(to.st_mode))
            return fail(Cause::IsLink,
                        QStringLiteral("%1 ведёт в %2").arg(Quote(there), Quote(LinkTarget(archive.fd, p.Name))));
        if (S_ISDIR(to.st_mode))
            return fail(Cause::IsFolder, Quote(there));
        if (!S_ISREG(to.st_mode))
            return fail(Cause::NotRegular, Quote(there));
        // A document of an earlier act of the same name goes with that act,
        // even when this act has none: it would pass for this act's.
        toKeep.push_back(p.Name);
    }

    auto undo = [&](const Failure &f) {
        move.Undo();
        r.Fault = f;
        return r;
    };
    for (const QByteArray &name : toKeep)
        if (const Problem f = move.Keep(name))
            return undo(*f);
    if (const Problem f = move.TakePair(actName, actAt, hasDoc ? &docName : nullptr, docAt, r.Leftover))
        return undo(*f);
    ::fsync(archive.fd);
    ::fsync(acts.fd);
    r.Kept = move.Kept();
    return r;
}

ArchiveResult MoveActOutOfArchive(const QString &actsFolder, const QByteArray &actName, const QStringList &kept)
{
    ArchiveResult r;
    const QString shownActs = QDir::cleanPath(actsFolder);
    const QString shownArchive = shownActs + u'/' + ArchiveFolderName();
    const QString actPath = shownArchive + u'/' + QFile::decodeName(actName);
    auto fail = [&](Cause why, const QString &detail = {}) {
        r.Fault = Failure{Operation::RestoreAct, actPath, why, detail};
        return r;
    };
    auto failErrno = [&](int code, const QString &path) {
        return fail(CauseOfErrno(code), Quote(path) + QStringLiteral(": ") + qt_error_string(code));
    };
    if (actName.isEmpty() || actName.contains('/') || actName == "." || actName == "..")
        return fail(Cause::BadName, Quote(actPath));
    const Descriptor acts(::open(Native(actsFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat actsAt {};
    if (acts.fd < 0 || ::fstat(acts.fd, &actsAt) != 0)
        return failErrno(errno, shownActs);
    const Descriptor archive(
        ::openat(acts.fd, Native(ArchiveFolderName()).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat archiveAt {};
    if (archive.fd < 0 || ::fstat(archive.fd, &archiveAt) != 0)
        return failErrno(errno, shownArchive);
    if (Same(archiveAt, actsAt))
        return fail(Cause::SameFile, QStringLiteral("%1 — это сама папка актов").arg(Quote(shownArchive)));

    // The pair in "Отработанные": regular files of their own, never links.
    Move move(archive.fd, acts.fd, shownArchive, shownActs, actPath, Operation::RestoreAct);
    const SourcePair pair = FindSourcePair(archive.fd, actName, [&](Cause why, const QByteArray &name, const QString &detail) {
        const QString shown = Quote(move.InActs(name));
        return Problem(move.Fail(why, detail.isEmpty() ? shown : shown + detail));
    });
    if (!pair.ActThere)
        return fail(Cause::NotFound, Quote(actPath));
    if (pair.Fault) {
        r.Fault = pair.Fault;
        return r;
    }
    const QByteArray &docName = pair.DocName;
    const bool hasDoc = pair.DocThere;
    const struct stat &actAt = pair.ActAt;
    const struct stat &docAt = pair.DocAt;
    // Nothing in the acts folder is replaced: an act saved there since
    // under the name stays, and so does the archived pair.
    for (const QByteArray *name : {&actName, hasDoc ? &docName : nullptr}) {
        if (!name)
            continue;
        struct stat there {};
        if (::fstatat(acts.fd, name->constData(), &there, AT_SYMLINK_NOFOLLOW) == 0)
            return fail(Cause::Exists, Quote(move.InArchive(*name)));
    }
    auto undo = [&](const Failure &f) {
        move.Undo();
        r.Fault = f;
        return r;
    };
    if (const Problem f = move.TakePair(actName, actAt, hasDoc ? &docName : nullptr, docAt, r.Leftover))
        return undo(*f);
    // The files the move kept under new names take their places again.
    const QByteArray mark = Native(QStringLiteral(".заменён"));
    for (const QString &path : kept) {
        const QByteArray keptName = Native(QFileInfo(path).fileName());
        const qsizetype at = keptName.lastIndexOf(mark);
        if (at <= 0)
            continue;
        const QByteArray name = keptName.left(at);
        if (const int code = RenameNoReplace(archive.fd, keptName, archive.fd, name); code == 0)
            r.Kept << shownArchive + u'/' + QFile::decodeName(name);
    }
    ::fsync(archive.fd);
    ::fsync(acts.fd);
    return r;
}

} // namespace kv
