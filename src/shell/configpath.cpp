/*
 * Builds configuration paths either from a fixed relative folder or through libobs, depending on
 * one process-wide flag that must be set before the first path is asked for.
 */
#include "shell/configpath.h"

#include <util/bmem.h>
#include <util/platform.h>

#include <cstdio>

static bool portableMode = false;

bool IsPortableMode() { return portableMode; }
void SetPortableMode(bool portable) { portableMode = portable; }

int GetConfigPath(char *buffer, size_t size, const char *name)
{
    if (portableMode) {
        // A null or empty name asks for the configuration folder itself.
        if (name && *name)
            return snprintf(buffer, size, "../../config/%s", name);
        return snprintf(buffer, size, "%s", "../../config");
    }
    return os_get_config_path(buffer, size, name);
}

char *GetConfigPathCopy(const char *name)
{
    if (portableMode) {
        char path[512];
        if (snprintf(path, sizeof(path), "../../config/%s", name) < 1)
            return nullptr;
        // Copied with libobs's allocator so the caller can use bfree whichever branch made the
        // string.
        return bstrdup(path);
    }
    return os_get_config_path_ptr(name);
}
