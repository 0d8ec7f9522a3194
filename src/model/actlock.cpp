#include "actlock.h"

#include "storage.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSysInfo>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <limits>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {

namespace {

const QString kLockMark = QStringLiteral(".~kvlock.");
const QByteArray kFirstLine = QByteArrayLiteral("karvelon-lock");

// The lines: the mark, user, host, process id, since, token; then the boot
// id and the process's start. Older programs read the first six and ignore
// the rest; their locks, without the last two, are read all the same.
QByteArray Encode(const LockHolder &h)
{
    return kFirstLine + '\n' + h.User.toUtf8() + '\n' + h.Host.toUtf8() + '\n' + QByteArray::number(h.Pid) + '\n'
        + h.Since.toString(Qt::ISODate).toUtf8() + '\n' + h.Token.toUtf8() + '\n' + h.Boot.toUtf8() + '\n'
        + QByteArray::number(h.Started) + '\n';
}

std::optional<LockHolder> Decode(const QByteArray &bytes)
{
    const QList<QByteArray> lines = bytes.split('\n');
    if (lines.size() < 6 || lines[0] != kFirstLine)
        return std::nullopt;
    LockHolder h;
    h.User = QString::fromUtf8(lines[1]);
    h.Host = QString::fromUtf8(lines[2]);
    bool number = false;
    h.Pid = lines[3].toLongLong(&number);
    // Not a number is no process: the lock holds nothing (IsStale).
    if (!number)
        h.Pid = 0;
    h.Since = QDateTime::fromString(QString::fromUtf8(lines[4]), Qt::ISODate);
    h.Token = QString::fromUtf8(lines[5]);
    if (lines.size() > 7) {
        h.Boot = QString::fromUtf8(lines[6]);
        h.Started = std::max<qint64>(0, lines[7].toLongLong());
    }
    return h;
}

// A process of this computer as /proc tells it: whether it runs (a zombie
// does not), and its start in clock ticks after boot.
struct ProcessSeen {
    bool Known = false; // /proc answered
    bool Runs = false;
    qint64 Started = 0;
};

ProcessSeen SeeProcess(pid_t pid)
{
    ProcessSeen seen;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // Gone, or hidden from this user (/proc mounted with hidepid): the caller asks kill().
    if (!stat.open(QIODevice::ReadOnly))
        return seen;
    const QByteArray line = stat.readAll();
    // "pid (name) state ppid ..."; the name may hold blanks and brackets.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return seen;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    // After the name: the state is field 3, the start field 22.
    if (fields.size() < 20)
        return seen;
    seen.Known = true;
    seen.Runs = fields[0] != "Z" && fields[0] != "X";
    seen.Started = fields[19].toLongLong();
    return seen;
}

// When this computer started, in seconds since the epoch (/proc/stat's btime).
qint64 BootTime()
{
    QFile stat(QStringLiteral("/proc/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : stat.readAll().split('\n'))
        if (line.startsWith("btime "))
            return line.mid(6).trimmed().toLongLong();
    return 0;
}

std::optional<LockHolder> ReadLockFile(const QString &lockPath)
{
    // A lock is a few dozen bytes; anything else there is no lock of ours.
    const FileBytes read = ReadWholeFile(lockPath, Operation::LockAct);
    if (read.Fault || read.Bytes.size() > 4096)
        return std::nullopt;
    return Decode(read.Bytes);
}

// Moves a lock judged stale (or taken over by the user's choice) out of the
// way, as one step: of several programs taking it over at once, one renames
// it. When what was renamed is not the lock judged (a new one came in
// meanwhile), it goes back, unless yet another took its place.
bool RemoveJudgedLock(const QString &lockPath, const LockHolder &judged, const QString &token)
{
    const QString aside = lockPath + QStringLiteral(".taken-") + token;
    const QByteArray from = QFile::encodeName(lockPath);
    const QByteArray to = QFile::encodeName(aside);
    if (::rename(from.constData(), to.constData()) != 0)
        return errno == ENOENT; // another took it first: try again from the start
    const std::optional<LockHolder> moved = ReadLockFile(aside);
    if (moved && *moved == judged) {
        ::unlink(to.constData());
        return true;
    }
    // Not the one judged: it goes back (a link never replaces).
    if (::link(to.constData(), from.constData()) != 0) {
        // Its place is taken again: it was a live lock all the same, and the
        // one there now keeps the act.
    }
    ::unlink(to.constData());
    return true;
}

} // namespace

QString LockPathOf(const QString &actPath)
{
    const QFileInfo info(actPath);
    return info.path() + u'/' + kLockMark + info.fileName() + u'#';
}

bool IsLockFileName(const QString &fileName) { return fileName.startsWith(kLockMark) && fileName.endsWith(u'#'); }

QString HolderText(const LockHolder &h, const QDateTime &now)
{
    QString since = h.Since.toString(QStringLiteral("HH:mm"));
    if (h.Since.isValid() && now.isValid() && h.Since.date() != now.date())
        since = h.Since.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
    QString who = h.User + u'@' + h.Host;
    return since.isEmpty() ? who : who + QStringLiteral(" с ") + since;
}

QString ThisHost()
{
    const QString name = QSysInfo::machineHostName();
    return name.isEmpty() ? QStringLiteral("localhost") : name;
}

QString ThisUser()
{
    if (const passwd *pw = ::getpwuid(::getuid()); pw && pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER", QString::number(::getuid()));
}

QString NewLockToken()
{
    const quint64 a = QRandomGenerator::global()->generate64();
    return QString::number(a, 36) + u'-' + QString::number(::getpid());
}

std::optional<LockHolder> ReadActLock(const QString &actPath) { return ReadLockFile(LockPathOf(actPath)); }

QString ThisBoot()
{
    QFile boot(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    return boot.open(QIODevice::ReadOnly) ? QString::fromLatin1(boot.readAll().trimmed()) : QString();
}

qint64 ThisProcessStarted() { return SeeProcess(::getpid()).Started; }

bool IsStale(const LockHolder &h)
{
    if (h.Host != ThisHost())
        return false;
    // A number beyond pid_t names no process; cut to pid_t it would name another.
    if (h.Pid <= 0 || h.Pid > std::numeric_limits<pid_t>::max())
        return true;
    // Made before this computer last started: every process of then is gone.
    if (!h.Boot.isEmpty() && h.Boot != ThisBoot())
        return true;
    const pid_t pid = pid_t(h.Pid);
    const ProcessSeen seen = SeeProcess(pid);
    if (!seen.Known) {
        // EPERM: it lives, only under another user.
        return ::kill(pid, 0) != 0 && errno == ESRCH;
    }
    if (!seen.Runs)
        return true;
    // The number was given to another process since.
    if (h.Started > 0)
        return seen.Started != h.Started;
    // An older program's lock: a process that started after the lock was made
    // did not make it (the lock's time has whole seconds; a tick is 1/100 s).
    const qint64 boot = BootTime();
    const long ticks = ::sysconf(_SC_CLK_TCK);
    if (h.Since.isValid() && boot > 0 && ticks > 0)
        return boot + seen.Started / ticks > h.Since.toSecsSinceEpoch() + 1;
    return false;
}

LockAttempt AcquireActLock(const QString &actPath, const QString &actsFolder, const QString &token,
                           const QDateTime &now, bool takeOverAway)
{
    LockAttempt out;
    const QString lockPath = LockPathOf(actPath);
    const LockHolder mine{ThisUser(), ThisHost(), qint64(::getpid()), now, token, ThisBoot(), ThisProcessStarted()};
    // A network disk shows a lock released elsewhere for a second or two more:
    // it is looked at again before it counts as held.
    const bool network = OnNetworkDisk(actPath);
    QElapsedTimer settling;
    settling.start();
    auto settle = [&] {
        if (!network || settling.elapsed() >= NetworkSettleMs)
            return false;
        PauseForNetworkDisk();
        return true;
    };
    for (int attempt = 0; attempt < 20 || settle(); ++attempt) {
        // Its bits for group and others are the acts folder's: a lock another
        // user of the folder can read is a lock they can judge.
        const Result made =
            WriteFileAtomically(lockPath, Encode(mine), Operation::LockAct, WriteOptions{false, actsFolder, {}});
        if (made) {
            out.State = LockAttempt::State::Taken;
            return out;
        }
        if (made.Fault->Why != Cause::Exists) {
            out.Fault = made.Fault;
            out.Fault->File = actPath;
            return out;
        }
        const std::optional<LockHolder> there = ReadLockFile(lockPath);
        if (!there) {
            if (!QFileInfo::exists(lockPath))
                continue; // released meanwhile
            if (settle())
                continue; // shown by a listing that lags: looked at again
            // Something under the lock's name that is no lock of ours: only
            // the user may decide to take it over.
            if (!takeOverAway) {
                out.State = LockAttempt::State::HeldAway;
                out.Holder = LockHolder{QStringLiteral("?"), QStringLiteral("?"), 0, {}, {}, {}, 0};
                return out;
            }
            QFile::remove(lockPath);
            continue;
        }
        if (there->Token == token) {
            out.State = LockAttempt::State::Taken;
            return out;
        }
        const bool stale = IsStale(*there);
        if (!stale && there->Host == ThisHost()) {
            out.State = LockAttempt::State::HeldHere;
            out.Holder = *there;
            return out;
        }
        if (!stale && !takeOverAway) {
            out.State = LockAttempt::State::HeldAway;
            out.Holder = *there;
            return out;
        }
        RemoveJudgedLock(lockPath, *there, token);
    }
    out.Fault = Failure{Operation::LockAct, actPath, Cause::Exists, {}};
    return out;
}

void ReleaseActLock(const QString &actPath, const QString &token)
{
    if (actPath.isEmpty() || token.isEmpty())
        return;
    const QString lockPath = LockPathOf(actPath);
    const std::optional<LockHolder> there = ReadLockFile(lockPath);
    if (there && there->Token == token)
        QFile::remove(lockPath);
}

void RemoveOwnStaleLocks(const QString &folder)
{
    // At every start, over a folder of thousands of acts: the names as the
    // system lists them, only the locks' decoded (QDir would sort and match
    // every name, ten times as long).
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return;
    const QByteArray mark = kLockMark.toUtf8();
    QStringList names;
    while (const dirent *entry = ::readdir(dir))
        if (std::strncmp(entry->d_name, mark.constData(), std::size_t(mark.size())) == 0)
            names << QFile::decodeName(entry->d_name);
    ::closedir(dir);
    for (const QString &name : std::as_const(names)) {
        if (!IsLockFileName(name))
            continue;
        const QString lockPath = folder + u'/' + name;
        const std::optional<LockHolder> there = ReadLockFile(lockPath);
        if (there && there->User == ThisUser() && IsStale(*there))
            RemoveJudgedLock(lockPath, *there, NewLockToken());
    }
}

std::optional<LockHolder> HeldByOther(const QString &actPath, const QString &token)
{
    const std::optional<LockHolder> there = ReadActLock(actPath);
    if (!there || (!token.isEmpty() && there->Token == token) || IsStale(*there))
        return std::nullopt;
    return there;
}

namespace {

std::optional<FileStamp> StampOnce(const QString &path)
{
    FileStamp s;
    const QByteArray native = QFile::encodeName(path);
    struct stat before {};
    if (::stat(native.constData(), &before) != 0)
        return s;
    const FileBytes read = ReadWholeFile(path, Operation::ReadAct);
    if (read.Missing)
        return s;
    s.Missing = false;
    s.Size = qint64(before.st_size);
    s.ModifiedNs = qint64(before.st_mtim.tv_sec) * 1000000000 + qint64(before.st_mtim.tv_nsec);
    s.Hash = QCryptographicHash::hash(read.Bytes, QCryptographicHash::Sha256);
    // Written meanwhile: the bytes read may be the new ones; the size and
    // time must be theirs too.
    struct stat after {};
    if (::stat(native.constData(), &after) != 0 || after.st_ino != before.st_ino || after.st_size != before.st_size
        || after.st_mtim.tv_sec != before.st_mtim.tv_sec || after.st_mtim.tv_nsec != before.st_mtim.tv_nsec)
        return std::nullopt;
    return s;
}

} // namespace

FileStamp StampOf(const QString &path)
{
    for (int attempt = 0; attempt < 10; ++attempt)
        if (std::optional<FileStamp> s = StampOnce(path))
            return *s;
    return StampOnce(path).value_or(FileStamp{false, -1, 0, {}});
}

bool SameContent(const FileStamp &a, const FileStamp &b)
{
    return a.Missing == b.Missing && (a.Missing || (!a.Hash.isEmpty() && a.Hash == b.Hash));
}

} // namespace kv
