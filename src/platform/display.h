#pragma once
// Whether the windowing system Qt is about to use can be reached, asked before the application
// object exists: without a display Qt aborts in its constructor, which would read as a crash.

#include <string>

namespace platform {

// False when the program would open its windows on an X display that cannot be opened; `why`
// then names the display. True for every other platform plug-in (offscreen, wayland …).
bool DisplayReachable(int argc, char *argv[], std::string &why);

} // namespace platform
