// The dispatcher's number entry: "1,3-5 7" marks defects 1, 3, 4, 5 and 7 done.
#pragma once

#include "model/defects.h"

#include <QString>
#include <QStringView>

#include <vector>

namespace kv {

struct NumberEntryOutcome {
    enum class Stop {
        None,     // the whole text was read
        BadItem,  // an empty or malformed item (a number 0, no digits)
        TooLarge, // a number beyond the list
    };
    Stop Stopped = Stop::None;
    qsizetype Position = 0; // where the item that stopped the entry begins (0-based)
    QString Item;           // the rest of the text from that item on
    int Named = 0;          // defects the text named before any stop
    int Marked = 0;         // of those, the ones newly marked done (not done before)
    std::vector<int> Numbers; // the numbers named before any stop, in the order named
};

// Reads the text left to right and marks the named defects (1-based, list
// order) done today; a defect already done keeps its date. An item is a run of
// digits and the one character that ends it: ",", "." or a blank (or the end
// of the text) marks the number, "-" reads a second number and marks the range
// (none when it runs backwards), any other character skips the number. An
// empty item or a 0 stops at once; so does a number beyond the list. Marks made
// before a stop stay.
NumberEntryOutcome ApplyNumberEntry(DefectList &list, QStringView text, Day today);

// What the status bar says when the entry stopped at a malformed item (the
// number-beyond-the-list warning has its own fixed text); empty otherwise. It
// names the defects marked before the stop by their numbers («отмечены №3, 5–7»).
QString NumberEntryStopText(const NumberEntryOutcome &o);

// "№3, 5–7": the numbers, sorted, without repeats, runs as ranges.
QString NumberRanges(std::vector<int> numbers);

} // namespace kv
