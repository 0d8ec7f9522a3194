#include "archive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>

namespace kv {

Result MoveIntoFolder(const QString &source, const QString &folder, bool *missing)
{
    if (missing)
        *missing = false;
    const QFileInfo info(source);
    if (!info.exists()) {
        if (missing)
            *missing = true;
        return {};
    }
    auto fail = [&](Operation what, int code, const QString &system) {
        return Failure{what, source, CauseOfErrno(code), system};
    };
    errno = 0;
    if (!QDir().mkpath(folder))
        return fail(Operation::ArchiveCopy, errno ? errno : ENOTDIR, {});

    QFile in(source);
    errno = 0;
    if (!in.open(QIODevice::ReadOnly))
        return fail(Operation::ArchiveCopy, errno, in.errorString());
    QSaveFile out(QDir(folder).filePath(info.fileName()));
    errno = 0;
    // Unbuffered, so that a short write is seen here and not lost at commit().
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(Operation::ArchiveCopy, errno, out.errorString());
    QByteArray chunk;
    while (!in.atEnd()) {
        chunk = in.read(1 << 20);
        if (in.error() != QFileDevice::NoError) {
            out.cancelWriting();
            return fail(Operation::ArchiveCopy, 0, in.errorString());
        }
        errno = 0;
        if (out.write(chunk) != chunk.size()) {
            const int code = errno;
            out.cancelWriting();
            return fail(Operation::ArchiveCopy, code, code ? qt_error_string(code) : out.errorString());
        }
    }
    errno = 0;
    // commit() syncs the copy to disk before it takes the name.
    if (!out.commit())
        return fail(Operation::ArchiveCopy, errno, out.errorString());

    QFile original(source);
    errno = 0;
    if (!original.remove())
        return fail(Operation::ArchiveRemove, errno, original.errorString());
    return {};
}

} // namespace kv
