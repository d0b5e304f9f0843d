#pragma once
// The client's libobs configuration files (global.ini holds the user's token, uid and stream key;
// basic.ini the profile). Every save goes through SaveConfigFile: a new owner-only file is written
// beside the old one and renamed over it, so the file is never half-written and never readable by
// other users, whatever mode it had before (a copy made by an installer or a script).
// Any thread; the files' paths are remembered under a lock.

#include <util/config-file.h>

#include <QByteArray>

#include <string>

namespace platform {

// Every other file of the configuration and data folders is read and written through ReadConfigFile,
// WriteConfigFile or (for readers that take a path) CheckConfigFile. What is in a file's place but is
// no regular file (a FIFO, a socket, a device, a folder, a link to nothing) is refused unread and
// unwritten, and logged: an open() of a FIFO waits for a writer for good, and a device is no file.
// Any thread; they block on the file system only.
enum class FileAccess {
    Done,      // read or written
    Missing,   // nothing there (reading only)
    Refused,   // no regular file: the caller shows ConfigFileErrorBox, where a box is due
    Failed,    // an error of the file system (permissions, space); why tells it
};

struct FileContent {
    FileAccess access = FileAccess::Failed;
    QByteArray content;   // the whole file when Done
    std::string why;      // for the log, when not Done
};

// The whole file, read from the descriptor that was checked (no window between check and read).
// Larger than maxBytes is Failed: a configuration file that size is none.
FileContent ReadConfigFile(const std::string &path, qint64 maxBytes = 64 * 1024 * 1024);

// Replaces the file with content, owner-only (0600) and atomically, creating its folder when missing.
// A path that holds no regular file is Refused and left as it is.
FileAccess WriteConfigFile(const std::string &path, const QByteArray &content, std::string *why = nullptr);

// For readers that take a path (libobs's text lookup, QSettings, style sheets): Done when the path
// is a readable regular file, Missing when nothing is there, else Refused or Failed (logged).
FileAccess CheckConfigFile(const std::string &path, std::string *why = nullptr);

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
