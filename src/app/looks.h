// The program's 27 looks, numbered 0..26 as the settings file stores them:
// Qt's Fusion and Windows styles, each with thirteen colour schemes (light,
// dark, high contrast and tinted ones), and 26, the default, Fusion with its
// own palette.
#pragma once

#include <QString>

#include <optional>

class QApplication;
class QColor;
class QWidget;

namespace kv {

constexpr int LookCount = 27;
constexpr int DefaultLook = 26;

// "Тёмный (Fusion)" and so on; an index outside 0..26 gives an empty text.
QString LookName(int index);
// Applies the look to the whole application; an index outside 0..26 applies
// the default and returns false.
// Every look draws the edges of fields and tick boxes, and dark pictures on a
// dark window, with at least this contrast (WCAG's ratio for controls).
bool ApplyLook(int index);
// The WCAG contrast ratio of two colours, 1 to 21.
double ColourContrast(const QColor &a, const QColor &b);
// "Выбор Скина": the list of looks with `current` chosen; the look picked, or
// nothing when cancelled.
std::optional<int> AskLook(QWidget *parent, int current);

} // namespace kv
