#pragma once
// The windowing system: whether the one Qt is about to use can be reached, and the X connection
// the engine draws on.

#include <string>

class QWindow;

namespace platform {

// False when the program would open its windows on an X display that cannot be opened; `why`
// then names the display. True for every other platform plug-in (offscreen, wayland …).
// Asked before the application object exists: without a display Qt aborts in its constructor,
// which would read as a crash.
bool DisplayReachable(int argc, char *argv[], std::string &why);

// Gives libobs a connection of its own to the application's X server; call before obs_startup.
// libobs throws away every event queued on the connection it presents its displays on: on Qt's
// connection that takes map and expose events from Qt, and a window shown meanwhile is never
// painted. False when Qt does not run on X11 (libobs then finds its platform itself) or the server
// cannot be reached again.
bool UseOwnEngineDisplay();

// Asks the window manager once more to keep a shown top-level window above the normal ones, as
// its stays-on-top flag asked when it was mapped. A window hidden and shown again before the
// window manager has let go of it loses that state (the manager clears it as it lets go, after the
// window set it again), and goes under every window that kept it. Nothing off X11.
void KeepAbove(QWindow *window);

} // namespace platform
