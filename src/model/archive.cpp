#include "archive.h"

#include "storage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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
    errno = 0;
    if (!QDir().mkpath(folder)) {
        const int code = errno ? errno : ENOTDIR;
        return Failure{Operation::ArchiveCopy, source, CauseOfErrno(code), qt_error_string(code)};
    }
    // The save's own way: only a regular file of at most MaxFileSize is read,
    // the copy goes through a temporary file that the start-up clean-up knows,
    // and never out of the source's folder (a subfolder that is a link out of
    // the acts folder is refused).
    FileBytes bytes = ReadWholeFile(source, Operation::ArchiveCopy);
    if (bytes.Fault)
        return *bytes.Fault;
    Result copied = WriteFileAtomically(QDir(folder).filePath(info.fileName()), bytes.Bytes, Operation::ArchiveCopy,
                                        WriteOptions{true, info.absolutePath(), {}});
    if (!copied) {
        copied.Fault->File = source;
        return copied;
    }

    QFile original(source);
    errno = 0;
    if (!original.remove())
        return Failure{Operation::ArchiveRemove, source, CauseOfErrno(errno), original.errorString()};
    return {};
}

} // namespace kv
