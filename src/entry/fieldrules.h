// What the entry fields take as they are typed: no more characters than the
// record or file field they end in can hold, digits alone where a number is
// meant, and in the section nothing a file name cannot hold. Texts set by the
// program (read from acts and settings) are not checked here.
#pragma once

#include "model/failure.h"

#include <QString>
#include <QStringView>

namespace kv {

struct FieldRule {
    const char16_t *Control;
    const char16_t *Label;  // the field as the user knows it, for the message
    qsizetype Capacity;     // characters; 0 for no bound of its own
    bool Digits;            // a whole number: digits only
    bool FileName;          // part of the act's file name
};

// The rule of that control, or nullptr when it takes any text.
const FieldRule *FindFieldRule(QStringView control);

// Why the whole text, as it would read after a keystroke or a paste, cannot
// stand in the control; nothing when it can. An empty text always can.
Problem TypedTextFault(QStringView control, const QString &text);

} // namespace kv
