// Bytes and files of a test's temporary home: read and written whole, the acts folder
// and the program's config, cleared between cases.
#pragma once

#include "bytetree.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

namespace kvtest {

// A file's bytes; empty when it cannot be read.
inline QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool WriteAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Bytes written out in hexadecimal, blanks between them allowed ("03000231 32").
inline QByteArray Hex(const char *hex) { return QByteArray::fromHex(hex); }

// A path as the file system holds it.
inline QByteArray Native(const QString &path) { return QFile::encodeName(path); }

// The acts folder the program uses in the temporary home.
inline QString ActsDir() { return QDir::homePath() + QStringLiteral("/Documents/Карвелон"); }

// The acts folder and the program's settings gone, as before the first start,
// and a file some case put in the place of either. By bytes: some tests make
// names that are not valid UTF-8.
inline void CleanHome()
{
    RemoveTree(Native(ActsDir()));
    RemoveTree(Native(QDir::homePath() + QStringLiteral("/config/karvelon")));
}

} // namespace kvtest
