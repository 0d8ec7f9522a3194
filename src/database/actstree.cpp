#include "actstree.h"

#include "model/actnames.h"
#include "model/storage.h"

#include <QFile>
#include <QStringView>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv::db {

namespace {

// Upper case as the scans order names (ActNameLess); the common characters inline.
char16_t Upper(char16_t c)
{
    if (c < 0x80)
        return c >= u'a' && c <= u'z' ? char16_t(c - 0x20) : c;
    if (c >= 0x410 && c <= 0x42F)
        return c;
    return c >= 0x430 && c <= 0x44F ? char16_t(c - 0x20) : QChar(c).toUpper().unicode();
}

// UTF-16 units big-endian, so that bytes compare as the units do, and a
// zero unit after them, which no name holds: a shorter name sorts first.
void AppendUnits(QByteArray &key, QStringView text, bool upper)
{
    for (const QChar c : text) {
        const char16_t u = upper ? Upper(c.unicode()) : c.unicode();
        key += char(u >> 8);
        key += char(u & 0xFF);
    }
    key += '\0';
    key += '\0';
}

QByteArray StampOf(const struct stat &st)
{
    return QByteArray::number(qint64(st.st_size)) + ':' + QByteArray::number(quint64(st.st_ino)) + ':' +
           QByteArray::number(qint64(st.st_mtim.tv_sec)) + '.' + QByteArray::number(qint64(st.st_mtim.tv_nsec)) +
           ':' + QByteArray::number(qint64(st.st_ctim.tv_sec)) + '.' + QByteArray::number(qint64(st.st_ctim.tv_nsec));
}

bool SameFile(const struct stat &a, const struct stat &b)
{
    return a.st_ino == b.st_ino && a.st_dev == b.st_dev && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

class Walker {
public:
    Walker(const QString &folder) : m_shown(folder)
    {
        m_root = QFile::encodeName(folder);
        while (m_root.size() > 1 && m_root.endsWith('/'))
            m_root.chop(1);
    }

    TreeListing Take() { return std::move(m_out); }

    // The folder `rel` ("" or "a/b/") below the root.
    void Walk(const QByteArray &rel, const QString &shownFolder, const QByteArray &keyPrefix)
    {
        const QByteArray native = rel.isEmpty() ? m_root : m_root + '/' + rel.chopped(1);
        DIR *listing = ::opendir(native.constData());
        if (!listing) {
            const int code = errno;
            const Cause why = CauseOfErrno(code);
            const Failure f{Operation::ScanFolder, shownFolder, why, why == Cause::Other ? qt_error_string(code) : QString()};
            if (rel.isEmpty()) {
                m_out.RootFault = f;
            } else {
                m_out.Failures.push_back(f);
                m_out.Unlisted.push_back(rel);
            }
            return;
        }
        const int fd = ::dirfd(listing);
        struct Name {
            QByteArray Native;
            QString Text;
            QByteArray Key;
        };
        std::vector<Name> files, folders;
        while (const dirent *e = ::readdir(listing)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
                continue;
            bool folder = e->d_type == DT_DIR;
            bool link = e->d_type == DT_LNK;
            if (e->d_type == DT_UNKNOWN) {
                struct stat st;
                if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
                    folder = S_ISDIR(st.st_mode);
                    link = S_ISLNK(st.st_mode);
                }
            }
            if (link) {
                // A link to a folder is neither entered nor read.
                struct stat st;
                if (::fstatat(fd, e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode))
                    continue;
            }
            Name n{QByteArray(e->d_name), QString::fromUtf8(e->d_name), {}};
            if (folder) {
                // Hidden folders are not entered, as the Windows enumeration leaves them out.
                if (e->d_name[0] == '.')
                    continue;
                n.Key = NameKey(n.Native, n.Text, true);
                folders.push_back(std::move(n));
            } else if (HasActSuffix(n.Text)) {
                n.Key = NameKey(n.Native, n.Text, false);
                files.push_back(std::move(n));
            }
        }
        auto byKey = [](const Name &a, const Name &b) { return a.Key < b.Key; };
        std::sort(files.begin(), files.end(), byKey);
        std::sort(folders.begin(), folders.end(), byKey);
        const QString shownPrefix = shownFolder.endsWith(u'/') ? shownFolder : shownFolder + u'/';
        for (Name &n : files) {
            TreeAct act;
            act.Path = rel + n.Native;
            act.File = QString::fromUtf8(act.Path);
            act.Key = keyPrefix + n.Key;
            struct stat st;
            if (::fstatat(fd, n.Native.constData(), &st, 0) == 0) {
                act.Stamp = StampOf(st);
                act.Regular = S_ISREG(st.st_mode);
            }
            m_out.Acts.push_back(std::move(act));
        }
        ::closedir(listing);
        for (const Name &n : folders)
            Walk(rel + n.Native + '/', shownPrefix + n.Text, keyPrefix + n.Key);
    }

private:
    QByteArray m_root;
    QString m_shown;
    TreeListing m_out;
};

} // namespace

QByteArray NameKey(const QByteArray &native, const QString &name, bool folder)
{
    // A folder's acts come after those of the folder above it.
    QByteArray key(1, folder ? '\x02' : '\x01');
    AppendUnits(key, name, true);
    AppendUnits(key, name, false);
    // Two names that read alike (bytes that are no UTF-8) still differ.
    key += native;
    key += '\0';
    return key;
}

TreeListing ListActsTree(const QString &folder)
{
    Walker w(folder);
    w.Walk({}, folder, {});
    return w.Take();
}

ActBytes ReadActBytes(const QByteArray &path, const QString &shown)
{
    ActBytes out;
    // Non-blocking: a pipe put in the file's place never blocks the open.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        const int code = errno;
        out.Fault = Failure{Operation::ReadAct, shown, CauseOfErrno(code), qt_error_string(code)};
        return out;
    }
    struct stat before;
    if (::fstat(fd, &before) != 0 || !S_ISREG(before.st_mode) || before.st_size > MaxFileSize) {
        ::close(fd);
        out.Fault = Failure{Operation::ReadAct, shown, S_ISREG(before.st_mode) ? Cause::TooLarge : Cause::NotRegular, {}};
        return out;
    }
    QByteArray &bytes = out.Bytes;
    bytes.resize(qsizetype(before.st_size) + 1);
    qsizetype size = 0;
    for (;;) {
        const qsizetype asked = bytes.size() - size;
        const ssize_t got = ::read(fd, bytes.data() + size, std::size_t(asked));
        if (got > 0) {
            size += got;
            if (got < asked)
                continue; // a short read is not yet the end: the next one says 0
            if (size > MaxFileSize) {
                ::close(fd);
                out.Bytes.clear();
                out.Fault = Failure{Operation::ReadAct, shown, Cause::TooLarge, {}};
                return out;
            }
            bytes.resize(2 * bytes.size());
        } else if (got == 0) {
            break;
        } else if (errno != EINTR) {
            const int code = errno;
            ::close(fd);
            out.Bytes.clear();
            out.Fault = Failure{Operation::ReadAct, shown, CauseOfErrno(code), qt_error_string(code)};
            return out;
        }
    }
    bytes.truncate(size);
    struct stat after;
    const bool steady = ::fstat(fd, &after) == 0 && SameFile(before, after);
    ::close(fd);
    // A file changed just before it was read may change again within the
    // same tick of the file system's clock and keep its stamp: such a stamp
    // is not trusted, and the file is read again next time. The tick is a
    // few milliseconds where times have nanoseconds, up to two seconds on
    // a file system that keeps whole seconds.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const bool coarse = before.st_mtim.tv_nsec == 0 && before.st_ctim.tv_nsec == 0;
    const qint64 margin = coarse ? qint64(2000000000) : qint64(20000000);
    auto ns = [](const timespec &t) { return qint64(t.tv_sec) * 1000000000 + t.tv_nsec; };
    const bool settled = std::max(ns(before.st_mtim), ns(before.st_ctim)) + margin < ns(now);
    if (steady && settled)
        out.Stamp = StampOf(before);
    return out;
}

} // namespace kv::db
