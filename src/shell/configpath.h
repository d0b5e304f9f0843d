#pragma once
// Where the user's configuration lives: the XDG config folder, or "../../config" (relative to the
// working directory) in portable mode.

#include <cstddef>

bool IsPortableMode();
void SetPortableMode(bool portable);   // set once, by main

// Configuration path of a name into the buffer; the result is the length written, 0 or less on failure.
int GetConfigPath(char *buffer, size_t size, const char *name);
// The same path in a new libobs string (free it with bfree); null on failure.
char *GetConfigPathCopy(const char *name);
