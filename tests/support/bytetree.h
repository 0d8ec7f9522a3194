// Files named by their bytes, as the system spells them: a name need not be
// valid UTF-8, and Qt's paths would not give such a name back. For tests that
// make such files, look at a folder whole, and remove it again.
#pragma once

#include <QByteArray>
#include <QMap>

#include <cerrno>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvtest {

// Writes the file anew (never through a link) with exactly these permission bits.
inline bool WriteBytes(const QByteArray &path, const QByteArray &bytes, mode_t mode = 0644)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, bytes.constData(), std::size_t(bytes.size())) == bytes.size();
    const bool moded = ::fchmod(fd, mode) == 0;
    return ::close(fd) == 0 && written && moded;
}

// The file's bytes (through a link); empty when it cannot be read.
inline QByteArray ReadBytes(const QByteArray &path)
{
    QByteArray out;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return out;
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        out.append(buffer, qsizetype(n));
    ::close(fd);
    return out;
}

// Whether anything (a dangling link too) has this name.
inline bool Present(const QByteArray &path)
{
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0;
}

// The permission bits of the file itself (a link is not followed); -1 when missing.
inline int ModeOf(const QByteArray &path)
{
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

namespace detail {
inline QByteArray &TreeRoot()
{
    static thread_local QByteArray root;
    return root;
}
inline QMap<QByteArray, QByteArray> *&TreeOut()
{
    static thread_local QMap<QByteArray, QByteArray> *out = nullptr;
    return out;
}
} // namespace detail

// Every entry below the folder by its bytes, with what it is: "link → target",
// "folder", or the file's mode and content. Equal trees: nothing changed.
inline QMap<QByteArray, QByteArray> Tree(const QByteArray &folder)
{
    QMap<QByteArray, QByteArray> out;
    detail::TreeRoot() = folder;
    detail::TreeOut() = &out;
    ::nftw(
        folder.constData(),
        [](const char *path, const struct stat *st, int, struct FTW *) {
            const QByteArray p(path);
            if (p == detail::TreeRoot())
                return 0;
            const QByteArray name = p.mid(detail::TreeRoot().size() + 1);
            QByteArray what;
            if (S_ISLNK(st->st_mode)) {
                char target[4096];
                const ssize_t n = ::readlink(path, target, sizeof target);
                what = "link → " + QByteArray(target, n < 0 ? 0 : qsizetype(n));
            } else if (S_ISDIR(st->st_mode)) {
                what = "folder";
            } else {
                what = "mode " + QByteArray::number(st->st_mode & 07777, 8) + ": " + ReadBytes(p);
            }
            detail::TreeOut()->insert(name, what);
            return 0;
        },
        16, FTW_PHYS);
    detail::TreeOut() = nullptr;
    return out;
}

// Removes the folder and everything below it, names taken as bytes; links are
// removed, never followed.
inline void RemoveTree(const QByteArray &folder)
{
    ::nftw(
        folder.constData(),
        [](const char *path, const struct stat *, int type, struct FTW *) {
            if (type == FTW_DP)
                ::rmdir(path);
            else
                ::unlink(path);
            return 0;
        },
        16, FTW_PHYS | FTW_DEPTH);
    ::unlink(folder.constData()); // a link or a file in the folder's place
}

} // namespace kvtest
