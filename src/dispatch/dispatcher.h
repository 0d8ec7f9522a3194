// The dispatcher mode over the form: switching modes, opening an act from the
// file list, the number entry, the counts and archiving a worked-out act.
#pragma once

#include "dispatch/numberentry.h"
#include "model/actlock.h"
#include "model/statistics.h"
#include "form/form.h"
#include "model/defects.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>

#include <vector>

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
//
// `archived`, when given, learns whether the act moved and how, so that the
// move can be taken back.
struct ArchivedAct {
    bool Moved = false;
    QString ActsFolder;
    QByteArray Name;  // the file name as the system spells it
    QStringList Kept; // files of the same names the move kept as "….заменён"
    FileStamp Identity; // the act as it lay in "Отработанные" after the move: undo takes back only that one
};
ActStatistics RefreshDispatcherSummary(Form &form, Session &s, const QDate &today, ArchivedAct *archived = nullptr);
// The six labels and the act's name alone, nothing saved or moved: an act
// put back on screen unsaved (after a crash) is counted, not archived.
ActStatistics ShowDispatcherCounts(Form &form, const Session &s, const QDate &today);
// The number entry and its completion date open for the act on screen.
void EnableNumberEntry(Form &form);

// A double click in the file list: saves the act shown until now, reads the
// chosen one and counts it.
void OpenActFromList(Form &form, Session &s, const QString &path, const QDate &today);
// An act chosen in «Сроки»: opened as from the file list, but only in the
// dispatcher mode, which «Сроки» belongs to; false when nothing was opened.
bool OpenActFromDeadlines(Form &form, Session &s, const QString &path, const QDate &today);

// One number entry, as undo takes it back.
struct NumberEntryStep {
    QString ActPath;       // the act's file (in the acts folder when it was archived)
    Day Date = 0;          // the completion date the entry set
    DefectList Marked;     // the records it marked, as they were before (open)
    std::vector<int> Numbers; // their numbers in the list then, 1-based
    ArchivedAct Archive;   // the move into "Отработанные" the entry made
};

// "Далее" in the dispatcher mode: the number entry of Edit155 marks the named
// defects done on the day of DateEdit155, which must be a date no later than
// today and no earlier than the inspection (else nothing is marked and the
// status bar says why). `step`, when given, receives what the entry did; its
// Marked stays empty when nothing was marked.
void DispatcherDalee(Form &form, Session &s, const QDate &today, NumberEntryStep *step = nullptr);

// A double click on a row of the defect list: the defect becomes due today,
// unless more than four days have passed since the inspection. Returns whether
// the record changed.
bool MakeDueToday(Form &form, Session &s, int index, const QDate &today);

} // namespace kv
