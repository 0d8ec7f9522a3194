// What act files are called, written once: the window, the rules, the
// documents and the tool all name them through these.
#pragma once

#include <QString>

namespace kv {

// An act file's suffix, and the pattern that finds act files in a folder.
inline QString ActSuffix() { return QStringLiteral(".cod"); }
inline QString ActFilePattern() { return QStringLiteral("*.cod"); }
// The suffix of the act's document, saved beside it under the act's name.
inline QString ActDocumentSuffix() { return QStringLiteral(".doc"); }
// An act is named "ПД-" + section + " " + inspection date.
inline QString ActNamePrefix() { return QStringLiteral("ПД-"); }
// The subfolder of the acts folder that holds worked-out acts.
inline QString ArchiveFolderName() { return QStringLiteral("Отработанные"); }

// Whether a file name ends with the act suffix, in any case.
inline bool HasActSuffix(const QString &name) { return name.endsWith(ActSuffix(), Qt::CaseInsensitive); }

} // namespace kv
