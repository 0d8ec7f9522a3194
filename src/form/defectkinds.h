// The defects the checklists give, one row per defect: the control that gives
// it (and how), its days, and its phrase as composed from the form's captions.
// "Далее" appends records by walking these rows, the phrase catalogue is
// composed from them, and the defect finder offers their controls; a new kind
// of defect is a new row here.
#pragma once

#include "form/form.h"

#include <QStringList>

#include <cstdint>
#include <span>

namespace kv {

// When a row's control gives its defect.
enum class Gives : unsigned char {
    Ticked, // the box is ticked
    Unless, // the box is ticked and `partner` is not
    With,   // the box and `partner` are both ticked
    TextIs, // the field holds exactly `text`
    Filled, // the field is not empty: its text, followed by `text`, is the record's Detail
};

// The free-text defects (Kind 0) word their own sentence from the form; the
// entry rules know each by this name.
enum class Sentence : unsigned char { None, RoadSigns, Slabs, GuardRails, TiePlates, SleeperCluster };

// The checklist a control lies on.
enum class Checklist : unsigned char { None, Switch, Track };

struct DefectKind {
    // What the act file stores; 0: the record's Detail holds the whole sentence.
    std::uint8_t kind;
    // The box or field that gives the defect; nullptr: no control gives it.
    const char *control;
    Gives gives;
    const char *partner; // Unless, With
    const char *text;    // TextIs: the text; Filled: what follows the value
    // Calendar days from the inspection to the due date, before the move off
    // weekends and holidays; -1 when nothing gives the defect. The sleeper
    // cluster's due date is two days sooner for each sleeper.
    int days;
    // The phrase of a catalogue kind: captions named in braces ({GroupBox13};
    // {GroupBox20:lower} lower-cased, {Label231:capital} with a capital), the
    // block words of BlockNames as {block:1}..{block:4}, the rest as written.
    // A sentence gets its capital and full stop when the catalogue is built;
    // a phrase that a value completes (Filled) stays as written.
    const char *phrase;
    Sentence sentence;
    // Further controls of the sheet that the sentence reads, blank-separated.
    const char *reads;
    // A reading's plausible values, as typed (whole millimetres): the finder
    // lets a value that only one of a place's two readings takes choose that
    // one, and says a value neither takes. Empty (least > most) for the rest.
    int least = 0, most = -1;
};

// Whether a value typed for the row is one of its plausible readings; a row
// without a range takes any.
bool Plausible(const DefectKind &row, const QString &value);
bool HasRange(const DefectKind &row);

// Every row: the rows of each checklist in the order "Далее" appends their records.
std::span<const DefectKind> DefectKinds();

// The checklist the row's control lies on (None for a row without a control).
Checklist ChecklistOf(const DefectKind &row);

// Whether the form, as it stands, gives the row's defect.
bool GivenBy(const DefectKind &row, const Form &form);

// The controls of a checklist that give or shape its defects: each row's
// control, partner and what its sentence reads, once each, in row order.
QStringList ChecklistControls(Checklist list);

} // namespace kv
