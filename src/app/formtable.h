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

// Every control of the header, the place row, both checklists and the
// extra-defect row; a group comes before the controls it holds.
std::span<const ControlSpec> FormControls();

// The control of that name, or nullptr.
const ControlSpec *FindControl(QStringView name);

// Caption (or initial text) of a control; empty for an unknown name.
QString Caption(QStringView name);
QStringList Items(const ControlSpec &ctl);

// Names in tab order of the entry controls (the place field first, the last picket last).
std::span<const char *const> TabOrder();

} // namespace kv
