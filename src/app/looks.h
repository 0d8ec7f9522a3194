// The program's 27 looks, numbered 0..26 as the settings file stores them:
// Qt's Fusion and Windows styles, each with thirteen colour schemes (light,
// dark, high contrast and tinted ones), and 26, the default, Fusion with its
// own palette.
#pragma once

#include <QString>

class QApplication;

namespace kv {

constexpr int LookCount = 27;
constexpr int DefaultLook = 26;

// "Тёмный (Fusion)" and so on; an index outside 0..26 gives an empty text.
QString LookName(int index);
// Applies the look to the whole application; an index outside 0..26 applies
// the default and returns false.
bool ApplyLook(int index);

} // namespace kv
