// The commands' print step through LibreOffice and CUPS (word::Office), the
// way the program printed before it laid pages out itself: the command's
// rules around printing (what is saved first, what is told, whether the
// window closes) are the same whatever prints.
#pragma once

#include "entry/exportcommands.h"
#include "word/office.h"

namespace kvtest {

inline kv::PrintDocument OfficePrint(const kv::word::Office &office)
{
    return [office](const kv::word::Document &document, const QString &file) {
        return kv::PrintOutcome{false, file.isEmpty() ? office.PrintUntitled(document) : office.Print(file)};
    };
}

} // namespace kvtest
