#pragma once
// Input typed and clicked on the X server, as a user would: it reaches whichever client owns the
// keyboard or the pointer, also in another process.

#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

class QWidget;

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <initializer_list>

namespace testsupport {

void TypeOnServer(std::initializer_list<KeySym> keys);   // pressed in order, released in reverse
void ClickOnServer(const QPoint &screenPoint);           // left button
// Moves the pointer with no button held (hovering); with LeftButtonOnServer, a drag in steps.
void MovePointerOnServer(const QPoint &screenPoint);
void LeftButtonOnServer(bool down);
// Where a window's top left corner lies on the screen, whoever its parent is (an icon embedded in
// a tray host reports its place in the host's window only).
QPoint WindowOriginOnServer(unsigned long window);
// A window's place on the screen and size as the server has them (the toolkit's record may be older
// or newer); empty when the server has no such window.
QRect WindowGeometryOnServer(unsigned long window);
// How long the window manager announced on the root window (_NET_SUPPORTING_WM_CHECK) took to
// answer a request for frame extents, which it serves from its event loop; -1 when none did in time.
int WindowManagerAnswerMs(int timeoutMs);
// Whether a window manager has announced itself and serves requests.
bool WindowManagerRunning();
// Whether a window is mapped and viewable on the server.
bool ViewableOnServer(unsigned long window);
// The process (_NET_WM_PID) of the top-level window that has the keyboard's focus on the server, or
// 0: typed keys reach that window only, so a test that types into another process waits for this.
long FocusedWindowPidOnServer();
// The title of that window (_NET_WM_NAME), or empty: a dialog shown in another process takes keys
// only once the server gives it the focus, which comes after it is mapped.
QString FocusedWindowTitleOnServer();
// Where a top-level window (or the window manager's frame around it) stands among the root's
// children, bottom first; -1 when it is not found. A higher one covers a lower one where they meet.
int StackingIndexOnServer(unsigned long window);
// The states the window manager keeps for a window (_NET_WM_STATE, without that prefix: ABOVE, ...).
QStringList WindowStatesOnServer(unsigned long window);

} // namespace testsupport
