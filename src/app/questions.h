// The program's message boxes: notices and the questions the rules ask
// through `Form`, in Russian, with the window as their parent.
#pragma once

#include "form/form.h"

#include <QString>

class QWidget;

namespace kv {

void ShowNoticeBox(QWidget *parent, const QString &text, bool warning);
// A failure that escaped a command: the program goes on.
void ShowErrorBox(QWidget *parent, const QString &text);
SaveAnswer AskSaveFirst(QWidget *parent);
ExistingActAnswer AskExistingAct(QWidget *parent, const QString &fileName, const QString &headerNote);
SaveConflictAnswer AskSaveConflict(QWidget *parent, const QString &fileName, bool gone);
bool AskTakeOverLock(QWidget *parent, const QString &fileName, const QString &holder);
// The about box, with the guide's links when it is installed.
void ShowAboutBox(QWidget *parent, const QString &guide);
// The user guide's start page, or empty when it is not installed.
QString GuidePage();
// Opens the guide in the desktop's browser, or says why it cannot.
void OpenGuide(QWidget *parent);
// "Открыть": the act file picked in the acts folder, or empty when cancelled.
QString AskActToOpen(QWidget *parent, const QString &actsFolder);
// The recovery question at start; true for "Да".
bool AskRecovery(QWidget *parent, const QString &question);

} // namespace kv
