#pragma once
// The one way the tests wait for a window they showed: until Qt has it exposed, however long a
// loaded machine takes to get there. A window that never gets there is described on the test's log
// (what Qt and the X server say of it, and which of its events arrived), so a failure says why.

#include <functional>

class QObject;
class QWidget;
class QWindow;

namespace testsupport {

// On two busy cores, with other test programs rendering in software beside it, a window has been
// seen to take most of 20 s from show() to its first expose.
constexpr int WindowWaitMs = 60000;

bool WaitForExposed(QWidget *widget, int timeoutMs = WindowWaitMs);   // the widget's top-level window
bool WaitForExposed(QWindow *window, int timeoutMs = WindowWaitMs);

// Acts on the next modal window as soon as it shows; polls, so it works inside exec(). The action
// must close the window whatever it finds, or exec() never returns. The poll lives with context.
void WhenModalShows(QObject *context, std::function<void(QWidget *)> act);

} // namespace testsupport
