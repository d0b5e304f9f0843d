#pragma once
// Input typed and clicked on the X server, as a user would: it reaches whichever client owns the
// keyboard or the pointer, also in another process.

#include <QPoint>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <initializer_list>

namespace testsupport {

void TypeOnServer(std::initializer_list<KeySym> keys);   // pressed in order, released in reverse
void ClickOnServer(const QPoint &screenPoint);           // left button
// The parts of a drag with the left button, for callers that must let their event loop run between them.
void PressOnServer(const QPoint &screenPoint);
void MoveOnServer(const QPoint &screenPoint);
void ReleaseOnServer(const QPoint &screenPoint);
// Whether a window manager has announced itself on the root window (_NET_SUPPORTING_WM_CHECK).
bool WindowManagerRunning();

} // namespace testsupport
