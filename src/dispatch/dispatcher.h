// The dispatcher mode over the form: switching modes, opening an act from the
// file list, the number entry, the counts and archiving a worked-out act.
#pragma once

#include "dispatch/numberentry.h"
#include "dispatch/statistics.h"
#include "form/form.h"
#include "model/defects.h"

#include <QDate>
#include <QString>

namespace kv {

// Switches between the act and the dispatcher mode. The list is discarded:
// the caller asks about unsaved work first.
void ToggleMode(Form &form, Session &s, const QDate &today);
// Start-up: enters the mode the settings stored (the dispatcher for 1, the act
// mode for anything else).
void EnterStoredMode(Form &form, Session &s, const QDate &today);

// The text after "ПД-" in the act's file name ("3 05.03.2012.cod"); empty when
// the name holds no "ПД-". Only the title line shows it: no file is ever named
// from it (archiving goes by the file's own name).
QString ShortActName(const QString &path);

// Recounts the act in the list, writes the six labels and the title line, and
// when every defect is done saves the act and archives it: MoveActIntoArchive
// under its own file name, only an act of the acts folder itself and only one
// read whole (damaged or longer than its count: the user is told why it
// stays). "АКТ …  отработан." is shown once the act has moved; a merged list
// is never archived. Returns the counts.
ActStatistics RefreshDispatcherSummary(Form &form, Session &s, const QDate &today);

// A double click in the file list: saves the act shown until now, reads the
// chosen one and counts it.
void OpenActFromList(Form &form, Session &s, const QString &path, const QDate &today);

// "Далее" in the dispatcher mode: the number entry of Edit155.
void DispatcherDalee(Form &form, Session &s, const QDate &today);

// A double click on a row of the defect list: the defect becomes due today,
// unless more than four days have passed since the inspection. Returns whether
// the record changed.
bool MakeDueToday(Form &form, Session &s, int index, const QDate &today);

} // namespace kv
