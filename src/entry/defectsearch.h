// What the defect finder offers and how typed words find it: every defect a
// checklist gives, read as the sentence it will produce, and the extra
// defects the division has remembered. A line such as «корнях ур 6» finds the
// level reading in the switch's heel and gives it the value 6. Written
// against Form, as the entry rules are: the window's finder shows and takes
// what is found here.
#pragma once

#include "form/defectkinds.h"
#include "form/form.h"
#include "model/defects.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <span>
#include <vector>

namespace kv {

// One defect the finder offers.
struct FinderEntry {
    // The row of the table of defect kinds; nullptr for a remembered extra defect.
    const DefectKind *Row = nullptr;
    // The remembered extra defect (its place in Session::ExtraDefects), or -1.
    int Extra = -1;
    // Further boxes ticked with the row's own, which word its free sentence one
    // way (the verb «Уложить» or «Заменить», a side of the crossing).
    QStringList With;
    // The field that takes a value typed in the same line, and what the sheet calls it.
    QString Field;
    QString FieldCaption;
    // Words as compared (FoldedWords): the entry's own (its sentence, the
    // captions of its box or field) and its group's title.
    QStringList Own, Title;
    // How often the division has written it.
    std::uint32_t Count = 0;
};

// The words of a text as they are compared: lower case, Ё as Е, split at
// anything that is neither letter nor digit.
QStringList FoldedWords(const QString &text);

// The defects of the checklist, in the table's order, then the remembered
// extra defects. `counts` gives how often the division wrote each Kind.
std::vector<FinderEntry> FinderEntries(const Form &form, const Session &s, Checklist list,
                                       std::span<const std::uint32_t> counts);

// An entry a typed line finds, with the value the line gives it (empty: none).
struct FoundEntry {
    int Entry = -1;
    QString Value;
};

// The entries the line finds, best first. Every word typed is the start of a
// word of the entry; a number at the line's end («6», «1530», «1.3.1») is the
// value of an entry that takes one, otherwise a word like the others (the
// block «3», the rod «2»). Best are entries not given yet, then those whose
// own words (not only the group's title, a preposition or «Устранить») hold the words typed, then those
// whose reading the value plausibly is (of a place's gauge and level, the one
// the number fits), then the most written, then the table's order.
std::vector<FoundEntry> FindEntries(const Form &form, const std::vector<FinderEntry> &entries, const QString &typed);

// Whether the value is one the entry's reading plausibly takes (any value,
// when it takes no reading or has no range).
bool ValuePlausible(const FinderEntry &e, const QString &value);

// Whether the form gives the entry now: its boxes ticked, its field filled,
// the extra defect in its field.
bool EntryGiven(const Form &form, const FinderEntry &e);

// The sentence the entry will produce with that value; without one, its
// field's caption stands where the value will («Уровень в корнях остряков - ‹Ур› мм.»).
QString EntrySentence(const Form &form, const Session &s, const FinderEntry &e, const QString &value);

// Sets the form so that it gives the entry: its boxes ticked (their rules
// run), the value put into its field. Returns the field that still waits
// for its value, or an empty name.
QString ChooseEntry(Form &form, const Session &s, const FinderEntry &e, const QString &value);

// A line that found nothing is the extra defect's text; a remembered text
// brings its deadline. Returns whether the deadline is still to be chosen.
bool TakeAsExtraDefect(Form &form, const Session &s, const QString &typed);

} // namespace kv
