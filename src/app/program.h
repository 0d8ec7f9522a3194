// The program's life from its command line to its end: one copy per user,
// the window, the hand-over of a second start, the recovery question, and
// SIGTERM or the end of the desktop session keeping the unsaved act.
#pragma once

#include <functional>

namespace kv {

class TAForm1;

// Runs the program; returns its exit status. `shown`, when given, is called
// once the window is shown, before the events are processed (a test
// program adds its driver there; the installed program gives none).
int RunProgram(int argc, char **argv, const std::function<void(TAForm1 &)> &shown = {});

} // namespace kv
