// The reference of the reading benchmarks: the act files' bytes read whole
// and not parsed.
#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QStringList>

// Nanoseconds to read every file; *bytes gets how many bytes they held.
inline qint64 ReadRaw(const QStringList &paths, qint64 *bytes)
{
    QElapsedTimer t;
    t.start();
    qint64 total = 0;
    for (const QString &p : paths) {
        QFile f(p);
        if (f.open(QIODevice::ReadOnly))
            total += f.readAll().size();
    }
    *bytes = total;
    return t.nsecsElapsed();
}
