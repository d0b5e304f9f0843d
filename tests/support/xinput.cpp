#include "xinput.h"

#include <X11/extensions/XTest.h>

#include <iterator>

namespace testsupport {

void TypeOnServer(std::initializer_list<KeySym> keys)
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return;
    for (KeySym key : keys)
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), True, CurrentTime);
    for (auto it = std::rbegin(keys); it != std::rend(keys); ++it)
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, *it), False, CurrentTime);
    XFlush(display);
    XCloseDisplay(display);
}

void ClickOnServer(const QPoint &screenPoint)
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return;
    XTestFakeMotionEvent(display, -1, screenPoint.x(), screenPoint.y(), CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, 50);
    XFlush(display);
    XCloseDisplay(display);
}

} // namespace testsupport
