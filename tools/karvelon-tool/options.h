// What the tool's commands share: the exit statuses, printing, and reading
// options that take a value, in any order among the other arguments.
#pragma once

#include "model/failure.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <functional>

namespace tool {

enum Exit { Ok = 0, Damaged = 1, Usage = 2, Failed = 3, Nothing = 4 };

void Print(std::FILE *to, const QString &text);
// A bad argument: said with a pointer to --help; exit status Usage.
int UsageError(const QString &what);
// A failure: worded by Describe; exit status Failed.
int FailedWith(const kv::Failure &f);

// Reads `args`: each option of `valued` takes the argument after it, handed
// to `take` (which returns why the value is refused, or an empty text); the
// other arguments are collected in order. Returns why the options are not
// sound, or an empty text.
QString ParseOptions(const QStringList &args, const QStringList &valued,
                     const std::function<QString(const QString &option, const QString &value)> &take,
                     QStringList &rest);
// The one argument of `report`: overdue, late, analysis or repeats; why it
// is not, or an empty text.
QString CheckReportKind(const QStringList &rest);
// A report command's kind and output file (-o, ending in .doc, .docx, .pdf or
// .csv): why they are not usable, or an empty text; `suffix` gets the
// output's suffix in lower case.
QString CheckReportRequest(const QStringList &rest, const QString &out, QString &suffix);
// --today's value: the date, or why it is none.
QString ParseToday(const QString &value, QDate &today);

} // namespace tool
