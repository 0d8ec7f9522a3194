// A division's acts folder tree as the sync sees it: every act file listed
// with what the system says of it, in the order the folder scan reads the
// tree (ScanActsTree), by the names' own bytes; and one act's bytes read
// once, with the state they were read in.
#pragma once

#include "model/failure.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace kv::db {

struct TreeAct {
    QByteArray Path;  // below the folder, '/' between folders, as the system spells it
    QString File;     // the same as a scan names it (bytes that are no UTF-8 as U+FFFD)
    QByteArray Key;   // the reading order: the acts of a tree sort by it as the scan reads them
    QByteArray Stamp; // size, inode, modification and change times; empty when the system says nothing
    bool Regular = false;
};

struct TreeListing {
    std::vector<TreeAct> Acts;     // in reading order
    std::vector<QByteArray> Unlisted; // folders below (as Path prefixes, ending in '/') that could not be listed
    std::vector<Failure> Failures; // why, in the scan's words
    Problem RootFault;             // the folder itself could not be listed
};

// Lists the act files (*.cod) of the folder, "Отработанные" and the folders
// below, by the scan's rules: hidden folders and links to folders are not
// entered, a special file is listed (and cannot be read). `shown` is the
// folder as the user named it, for the failures.
TreeListing ListActsTree(const QString &folder);

// The order key of one name (a file, or a folder when `folder`), as
// ActNameLess orders names: letter case first, then exact, then the bytes.
QByteArray NameKey(const QByteArray &native, const QString &name, bool folder);

struct ActBytes {
    QByteArray Bytes;
    // The stamp of the file the bytes are from, taken before they were
    // read; empty when the file changed while it was read, or so shortly
    // before that a change to come could leave the same stamp.
    QByteArray Stamp;
    Problem Fault; // could not be read: why, in the scan's words
};

// Reads the file at `path` (the folder's bytes, '/', the act's Path) whole,
// by the scan's rules: only a regular file of at most MaxFileSize.
ActBytes ReadActBytes(const QByteArray &path, const QString &shown);

} // namespace kv::db
