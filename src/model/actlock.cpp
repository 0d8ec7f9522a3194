#include "actlock.h"

#include "storage.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSysInfo>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {

namespace {

const QString kLockMark = QStringLiteral(".~kvlock.");
const QByteArray kFirstLine = QByteArrayLiteral("karvelon-lock");

QByteArray Encode(const LockHolder &h)
{
    return kFirstLine + '\n' + h.User.toUtf8() + '\n' + h.Host.toUtf8() + '\n' + QByteArray::number(h.Pid) + '\n'
        + h.Since.toString(Qt::ISODate).toUtf8() + '\n' + h.Token.toUtf8() + '\n';
}

std::optional<LockHolder> Decode(const QByteArray &bytes)
{
    const QList<QByteArray> lines = bytes.split('\n');
    if (lines.size() < 6 || lines[0] != kFirstLine)
        return std::nullopt;
    LockHolder h;
    h.User = QString::fromUtf8(lines[1]);
    h.Host = QString::fromUtf8(lines[2]);
    h.Pid = lines[3].toLongLong();
    h.Since = QDateTime::fromString(QString::fromUtf8(lines[4]), Qt::ISODate);
    h.Token = QString::fromUtf8(lines[5]);
    return h;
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

bool IsStale(const LockHolder &h)
{
    if (h.Host != ThisHost())
        return false;
    if (h.Pid <= 0)
        return true;
    // EPERM: it lives, only under another user.
    return ::kill(pid_t(h.Pid), 0) != 0 && errno == ESRCH;
}

LockAttempt AcquireActLock(const QString &actPath, const QString &actsFolder, const QString &token,
                           const QDateTime &now, bool takeOverAway)
{
    LockAttempt out;
    const QString lockPath = LockPathOf(actPath);
    LockHolder mine{ThisUser(), ThisHost(), qint64(::getpid()), now, token};
    for (int attempt = 0; attempt < 20; ++attempt) {
        const Result made = WriteFileAtomically(lockPath, Encode(mine), Operation::LockAct,
                                                WriteOptions{false, actsFolder, {}, 0644});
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
            // Something under the lock's name that is no lock of ours: only
            // the user may decide to take it over.
            if (!takeOverAway) {
                out.State = LockAttempt::State::HeldAway;
                out.Holder = LockHolder{QStringLiteral("?"), QStringLiteral("?"), 0, {}, {}};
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

} // namespace kv
