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

void MovePointerOnServer(const QPoint &screenPoint)
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return;
    XTestFakeMotionEvent(display, -1, screenPoint.x(), screenPoint.y(), CurrentTime);
    XFlush(display);
    XCloseDisplay(display);
}

void LeftButtonOnServer(bool down)
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return;
    XTestFakeButtonEvent(display, 1, down ? True : False, CurrentTime);
    XFlush(display);
    XCloseDisplay(display);
}

QPoint WindowOriginOnServer(unsigned long window)
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return QPoint(-1, -1);
    int x = -1, y = -1;
    Window child;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    XCloseDisplay(display);
    return QPoint(x, y);
}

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

bool ViewableOnServer(unsigned long window)
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    XWindowAttributes attributes;
    const bool viewable = XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
    XCloseDisplay(display);
    return viewable;
}

} // namespace testsupport
