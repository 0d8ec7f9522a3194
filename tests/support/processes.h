// Processes as the system lists them in /proc, for the tests that check that
// a program run leaves nothing behind. Zombies count as gone: here an orphan's
// zombie may wait for a reaper that never comes.
#pragma once

#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

namespace kvtest {

struct ProcessEntry {
    qint64 pid = 0;
    qint64 group = 0;
    QString commandLine; // arguments joined by blanks
};

// Every live (not zombie) process.
inline QList<ProcessEntry> LiveProcesses()
{
    QList<ProcessEntry> out;
    const QStringList names = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        bool number = false;
        const qint64 pid = name.toLongLong(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(name));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // "pid (name) state ppid pgrp ...": the fields after the name's last bracket.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 1).simplified().split(' ');
        if (fields.size() < 3 || fields[0] == "Z" || fields[0] == "X")
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(name));
        QByteArray args = cmdline.open(QIODevice::ReadOnly) ? cmdline.readAll() : QByteArray();
        args.replace('\0', ' ');
        out.append({pid, fields[2].toLongLong(), QString::fromUtf8(args).trimmed()});
    }
    return out;
}

inline bool GroupAlive(qint64 group)
{
    for (const ProcessEntry &p : LiveProcesses())
        if (p.group == group)
            return true;
    return false;
}

inline bool ProcessAlive(qint64 pid)
{
    for (const ProcessEntry &p : LiveProcesses())
        if (p.pid == pid)
            return true;
    return false;
}

// The live processes whose command line holds `text` (a path of the test's own).
inline QStringList ProcessesMentioning(const QString &text)
{
    QStringList out;
    for (const ProcessEntry &p : LiveProcesses())
        if (p.commandLine.contains(text))
            out << QString::number(p.pid) + u' ' + p.commandLine;
    return out;
}

} // namespace kvtest
