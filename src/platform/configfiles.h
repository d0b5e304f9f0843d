#pragma once
// The client's libobs configuration files (global.ini holds the user's token, uid and stream key;
// basic.ini the profile). Every save goes through SaveConfigFile: a new owner-only file is written
// beside the old one and renamed over it, so the file is never half-written and never readable by
// other users, whatever mode it had before (a copy made by an installer or a script).
// Any thread; the files' paths are remembered under a lock.

#include <util/config-file.h>

namespace platform {

// config_open, remembering the path for SaveConfigFile. In the open-always mode a missing file is
// created empty and owner-only, with its folder. A path that is there but is no readable regular
// file (a folder, a FIFO, a link to nothing) is refused with CONFIG_ERROR and logged, unread.
int OpenConfigFile(config_t **config, const char *path, config_open_type type);

// Forgets the path and closes the handle. Null is ignored.
void CloseConfigFile(config_t *config);

// Saves the configuration owner-only (0600) and atomically, creating its folder when missing.
// False when the file could not be written (logged); the old file is then left as it was.
// A handle opened elsewhere (config_open) is saved by replacement under an owner-only mask.
bool SaveConfigFile(config_t *config);

} // namespace platform
