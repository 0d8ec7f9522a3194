// The window on any screen: the form is laid out in fixed positions, and on a
// screen (or at a scale factor) where it does not fit, it scrolls while the
// menu bar above it and the status bar below it stay in view.
#pragma once

#include <QPoint>
#include <QSize>

class QMainWindow;
class QScreen;
class QWidget;

namespace kv {

// Makes the window's central widget a scrolling view of `client` with the
// status bar (taken out of the client, which loses its height) always below it.
void MakeClientScroll(QMainWindow &window, QWidget *client, QWidget *statusBar);

// The window's fixed size on the screen: the whole form when it fits the
// screen's available area (less room for a window manager's frame), else that
// area, with room for the scroll bar that then appears.
QSize FittedWindowSize(const QMainWindow &window, QSize client, const QScreen *screen);

// The window's top left corner that centres it in the available area without
// ever leaving it (the title bar stays reachable).
QPoint FittedWindowPlace(QSize window, const QScreen *screen);

} // namespace kv
