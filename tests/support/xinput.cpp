#include "xinput.h"

#include <X11/Xatom.h>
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

namespace {

void PointerOnServer(const QPoint &screenPoint, int press)   // press: 1 down, 0 up, -1 move only
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return;
    XTestFakeMotionEvent(display, -1, screenPoint.x(), screenPoint.y(), CurrentTime);
    if (press >= 0)
        XTestFakeButtonEvent(display, 1, press ? True : False, CurrentTime);
    XFlush(display);
    XCloseDisplay(display);
}

} // namespace

void PressOnServer(const QPoint &screenPoint) { PointerOnServer(screenPoint, 1); }
void MoveOnServer(const QPoint &screenPoint) { PointerOnServer(screenPoint, -1); }
void ReleaseOnServer(const QPoint &screenPoint) { PointerOnServer(screenPoint, 0); }

bool WindowManagerRunning()
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    bool found = false;
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check != None) {
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char *data = nullptr;
        found = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type, &format,
                                   &count, &after, &data) == Success &&
                count == 1;
        XFree(data);
    }
    XCloseDisplay(display);
    return found;
}

} // namespace testsupport
