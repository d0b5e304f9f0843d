#pragma once
// The one way the tests wait for a window they showed: until Qt has it exposed, however long a
// loaded machine takes to get there. A window that never gets there is described on the test's log
// (what Qt and the X server say of it, and which of its events arrived), so a failure says why.

#include <functional>

class QObject;
class QSize;
class QWidget;
class QWindow;

namespace testsupport {

// On two busy cores, with other test programs rendering in software beside it, a window has been
// seen to take most of 20 s from show() to its first expose.
constexpr int WindowWaitMs = 60000;

bool WaitForExposed(QWidget *widget, int timeoutMs = WindowWaitMs);   // the widget's top-level window
bool WaitForExposed(QWindow *window, int timeoutMs = WindowWaitMs);

// Resizes the widget's shown top-level window and waits until the X server has it at that size
// (kept within the window's least and largest sizes, as Qt keeps it) and Qt has taken every
// configure notice the server sent before: the window manager answers in its own time, and a late
// notice of an earlier size would otherwise put the window back after the test moved on. False
// (with a line saying where it stood) when that does not happen in time.
bool ResizeAndWait(QWidget *widget, const QSize &size, int timeoutMs = WindowWaitMs);

// Acts on the next modal window as soon as it shows; polls, so it works inside exec(). The action
// must close the window whatever it finds, or exec() never returns. The poll lives with context.
void WhenModalShows(QObject *context, std::function<void(QWidget *)> act);

} // namespace testsupport
