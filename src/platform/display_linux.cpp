#include "display.h"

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

} // namespace platform
