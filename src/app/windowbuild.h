// Builds the window's widgets from the control table and its commands (menus,
// buttons), connecting each to a handler the window gives by name.
#pragma once

#include "form/formtable.h"

#include <QString>

#include <functional>

class QMainWindow;
class QMenuBar;
class QWidget;

namespace kv {

class Controls;
class WidgetForm;
struct Session;

struct EntryFormHooks {
    // Runs a control's rule as the window runs a command.
    std::function<void(const std::function<void()> &)> run;
    std::function<void(const QString &)> fileChosen;  // an act chosen in the file list
    std::function<void()> actsChanged;                 // the acts folder changed on disk
    std::function<void(const QString &)> fieldRefused; // what a field refused as typed, and why
    std::function<void(Command)> command;              // a command of a context menu
};

// The window's frame: title, icon, font, fixed frame, and its client area
// (ClientArea), which is returned.
QWidget *BuildMainWindow(QMainWindow &window, Controls &controls);

// Every control of the entry form, in the window's client area, each connected
// to its rule over `form` and `session` (a list closed up, a text changed, a
// box ticked); the starting states are set before any rule may run.
void BuildEntryForm(QWidget *client, Controls &controls, WidgetForm &form, Session &session,
                    const EntryFormHooks &hooks);

// The menus and the command buttons; `run` gets the command of the row clicked.
void BuildCommands(QMenuBar *menus, QWidget *client, Controls &controls, const std::function<void(Command)> &run);

} // namespace kv
