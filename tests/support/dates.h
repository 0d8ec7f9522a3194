// Dates written as the program writes them, for tables of cases.
#pragma once

#include "model/dates.h"

#include <QString>
#include <QtGlobal>

namespace kvtest {

// A date written dd.mm.yyyy; a text that is no date ends the test run.
inline kv::Day D(const QString &text)
{
    const auto day = kv::ParseDate(text);
    if (!day)
        qFatal("no date: %s", qPrintable(text));
    return *day;
}
inline kv::Day D(const char *text) { return D(QString::fromUtf8(text)); }

} // namespace kvtest
