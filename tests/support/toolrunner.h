// karvelon-tool run as a process, and a fingerprint of a folder to show
// that a command changed nothing.
#pragma once

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStringList>

#include <functional>

namespace kvtest {

struct Run {
    int exitCode = -1;
    QStringList lines; // stdout, one per row
    QString err;
};

// A run that takes longer than `timeoutMs` (a tool that hangs), or that a
// signal ends, gives exit code -1. `inChild` runs in the new process before
// the tool starts (a signal's disposition, a limit); it must be async-signal-safe.
inline Run Tool(const QStringList &args, int timeoutMs = 120000, const std::function<void()> &inChild = {})
{
    QProcess p;
    if (inChild)
        p.setChildProcessModifier(inChild);
    p.start(QStringLiteral(KV_TOOL_PATH), args);
    Run r;
    if (!p.waitForFinished(timeoutMs) || p.exitStatus() != QProcess::NormalExit)
        return r;
    r.exitCode = p.exitCode();
    r.lines = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Names and contents of every file below the folder.
inline QByteArray Snapshot(const QString &folder)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    QStringList entries;
    while (it.hasNext())
        entries << it.next();
    entries.sort();
    for (const QString &path : entries) {
        hash.addData(path.toUtf8());
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            hash.addData(f.readAll());
    }
    return hash.result();
}

} // namespace kvtest
