// The entry form as data: one row per control with its name, kind, caption,
// items, parent, place and initial state. The window builds its widgets from
// this table and the phrase catalogue is composed from the same captions, so
// every caption is written exactly once.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <span>

namespace kv {

enum class ControlKind : unsigned char {
    Label,
    Edit,
    ComboBox,       // editable text with an unsorted item list
    SortedComboBox, // items kept in alphabetical order as they are added
    SpinEdit,       // whole number 0..999
    DateEdit,       // dd.mm.yyyy with a drop-down calendar
    CheckBox,
    RadioBox,
    GroupBox,
    Picture,
    FileList,       // the act files of a folder, sorted by name
};

enum ControlFlag : unsigned {
    NoFlags = 0,
    Disabled = 1, // starts disabled
    Ticked = 2,   // check or radio box starts ticked
    Hidden = 4,   // group starts hidden
};

struct ControlSpec {
    const char *name;
    ControlKind kind;
    const char *caption; // UTF-8; for edits and combo boxes the initial text
    const char *items;   // '|'-separated items of a combo box, or nullptr
    const char *parent;  // enclosing group box, or nullptr for the window
    int x, y;            // top left inside the parent
    int w, h;            // 0: the kind's usual size (labels and boxes: fit the caption)
    unsigned flags;
};

// The window's client area, which every control's place lies in.
constexpr int ClientWidth = 872;
constexpr int ClientHeight = 684;

// The deadline drop-down "Срок исполнения": its items and the days each stands for.
inline constexpr char DeadlineItemsText[] =
    "1 день|3 дня|1 неделя|2 недели|3 недели|1 месяц|2 месяца|3 месяца|6 месяцев|1 год";
inline constexpr int DeadlineItemDays[] = {1, 3, 7, 14, 21, 30, 60, 90, 180, 365};

// Every control of the header, the place row, both checklists and the
// extra-defect row; a group comes before the controls it holds.
std::span<const ControlSpec> FormControls();

// The control of that name, or nullptr.
const ControlSpec *FindControl(QStringView name);

// Caption (or initial text) of a control; empty for an unknown name.
QString Caption(QStringView name);
QStringList Items(const ControlSpec &ctl);

// Names in tab order of the entry controls: the place row first, then each
// checklist in reading order (as the arrows walk it), the header last.
std::span<const char *const> TabOrder();

// The line a control's text sits on: the rows are laid out so that labels sit
// 2 px below it, boxes 1 px and fields 3 px above it. Controls of one row
// differ by at most 3 px.
int TextLine(const ControlSpec &c);

// The window's commands and frames beside the entry form: its menus, their
// items, the command buttons, the context menus and the panels the rules
// show, hide or grey by name.
enum class CommandKind : unsigned char {
    Menu,     // a menu of the menu bar, or a control's context menu
    MenuItem, // an item of a menu
    Button,   // a command button on the client area or the status bar
    Panel,    // a frame: the defect list's panel, the status bar and what it holds
};

// What a menu item or a button does. Several rows may give one command (a
// menu item and its button); menus and panels give none. The window runs a
// command through a table of one handler per command, checked when it is
// compiled, and every item and button must name one (checked here).
enum class Command : unsigned char {
    None,
    NewAct,
    OpenAct,
    SaveAct,
    ChooseLook,
    Exit,
    SwitchMode,
    Next,
    ActToWord,
    ActToPrinter,
    Preview,
    Analyse,
    ReportAnalysis,
    ReportOverdue,
    ReportDoneLate,
    ReportRepeats,
    PrintReport,
    Deadlines,
    Charts,
    UndoEntry,
    Guide,
    About,
    DeleteExtraDefect,
    DeleteRow,
    ClearMark,
    CancelRun,
    Count
};

struct CommandSpec {
    const char *name;
    CommandKind kind;
    Command command;
    const char *caption;  // UTF-8, as shown (menus keep their framing blanks)
    const char *parent;   // menu of an item, control or panel holding it, nullptr for the window
    const char *shortcut; // QKeySequence portable text, several joined by "; "; nullptr for none
    unsigned flags;       // ControlFlag: Disabled, Hidden
};

// Every command and frame the window builds, menus before their items.
std::span<const CommandSpec> FormCommands();

// The command of that name, or nullptr.
const CommandSpec *FindCommand(QStringView name);
// The caption of the command table's row of that name (empty for none), the
// framing blanks of menu captions left out: for a tool tip or a message.
QString CommandCaption(QStringView name);

// The control that holds a header field (HeaderField, in file order).
QString HeaderControl(int field);

} // namespace kv
