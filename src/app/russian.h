// Qt's own texts in Russian whatever the system's language: the standard
// dialogs through Debian's Qt translations, key names of our own, and message
// box buttons named explicitly so they read in Russian even without them.
#pragma once

class QCoreApplication;
class QMessageBox;

namespace kv {

// Loads Qt's Russian translations (qtbase_ru from Qt's translations folder)
// and the Russian key names ("Ввод" for Enter) into the application, once;
// makes Russian the program's locale (dates, month names, sizes).
// Returns whether Qt's translations were found; the key names load either way.
bool InstallRussianTranslations(QCoreApplication &app);

// Names the box's standard buttons in Russian: "ОК", "Да", "Нет", "Отмена".
void NameButtonsInRussian(QMessageBox &box);

} // namespace kv
