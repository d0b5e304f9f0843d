#include "display.h"

#include <QWindow>
#include <QX11Info>

#include <obs-nix-platform.h>

#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>

namespace platform {

bool DisplayReachable(int argc, char *argv[], std::string &why)
{
    // Qt takes the plug-in from "-platform NAME" first, then from QT_QPA_PLATFORM; xcb by default.
    std::string plugin;
    const char *displayName = nullptr;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0)
            plugin = argv[i + 1];
        else if (std::strcmp(argv[i], "-display") == 0)
            displayName = argv[i + 1];
    }
    if (plugin.empty()) {
        const char *env = std::getenv("QT_QPA_PLATFORM");
        plugin = env ? env : "";
    }
    if (!plugin.empty() && plugin.compare(0, 3, "xcb") != 0)
        return true;
    if (!displayName)
        displayName = std::getenv("DISPLAY");
    Display *display = XOpenDisplay(displayName);
    if (display) {
        XCloseDisplay(display);
        return true;
    }
    why = displayName && *displayName ? std::string("the X display \"") + displayName + "\" could not be opened"
                                      : std::string("no X display is set (DISPLAY is empty)");
    return false;
}

bool UseOwnEngineDisplay()
{
    if (!QX11Info::isPlatformX11() || !QX11Info::display())
        return false;
    // Opened once and kept for the process: the graphics driver may refer to it until the end.
    static Display *const engineDisplay = XOpenDisplay(DisplayString(QX11Info::display()));
    if (!engineDisplay)
        return false;
    // libobs's GLX path aborts; EGL works on any X connection.
    obs_set_nix_platform(OBS_NIX_PLATFORM_X11_EGL);
    obs_set_nix_platform_display(engineDisplay);
    return true;
}

void KeepAbove(QWindow *window)
{
    if (!window || !QX11Info::isPlatformX11())
        return;
    Display *display = QX11Info::display();
    if (!display)
        return;
    // As the window managers' common conventions (EWMH) ask: a client message to the root window.
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = Window(window->winId());
    event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1;   // add
    event.xclient.data.l[1] = long(XInternAtom(display, "_NET_WM_STATE_ABOVE", False));
    event.xclient.data.l[2] = 0;
    event.xclient.data.l[3] = 1;   // from an application
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
}

} // namespace platform
