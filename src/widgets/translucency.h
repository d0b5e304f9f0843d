#pragma once
// Whether translucent top-level windows show as such on the screen. Under X11 that needs a
// compositing manager; without one the transparent parts of a window show black, so painted
// windows draw an opaque backdrop instead. Cheap enough to ask at every paint. GUI thread only.
// The test suite may force the answer (platform/testhooks.h).

bool TranslucentWindowsShown();
