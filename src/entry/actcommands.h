// The act mode's commands as procedures over the form and the session: the
// window only asks for a file name or an answer and calls these.
#pragma once

#include "form/form.h"
#include "model/defects.h"

#include <QDate>
#include <QString>

namespace kv {

// Enters the act mode with an empty act dated `today`: the list is cleared,
// the form reset and the header and commission open for typing.
void EnterActMode(Form &form, Session &s, const QDate &today);

// "Новый": saves what there is (the settings, and the act when it has
// defects) and starts the next act with the same header.
bool NewAct(Form &form, Session &s);

// "Открыть" once a file is chosen: reads the act into the form and the list,
// and locks the header apart from the date and the station. A file whose
// header cannot be read changes nothing (the failure is told).
void OpenAct(Form &form, Session &s, const QString &path);
// The folder "Открыть" starts in (the acts folder), kept as the work path;
// empty, with the notice said, when there is none.
QString OpenDialogFolder(Form &form, Session &s);
// An act picked in "Открыть" or named on the command line, read from where it
// is (the work path then names it).
void OpenActAt(Form &form, Session &s, const QString &path);

// The file name of the act on screen once it has a file (opened or saved in
// this run), else empty; never the merged list of the analyses.
QString ActFileNameShown(const Session &s);
// The window's title: the act's file name ("ПД-3 05.03.2012.cod — Карвелон 1.2"),
// "Новый акт" for defects in no file yet ("Все акты папки" for the merged
// list of an analysis), or the program's title alone with
// neither; "*" follows the name while the act changed since it was last saved or read.
QString WindowTitle(const Session &s);

} // namespace kv
