#pragma once
// The client's configuration and data files: global.ini (the user's token, uid and stream key),
// basic.ini (the profile), the JSON files beside them, the remembered logins, the installation
// entry, the texts and the style sheets. Each is opened once, here: what is in a file's place but
// is no regular file (a FIFO, a socket, a device, a folder, a link to nothing), and a file larger
// than a configuration file can be, is refused unread and unwritten, and logged. An open() of a
// FIFO waits for a writer for good, a device is no file, and libobs and Qt read a file whole.
// Readers that take a path (libobs, QSettings) are given a private copy of what was read, never
// the user's path, so nothing put in the file's place after the check reaches them.
// Every write replaces the file atomically with a new owner-only one (0600), whatever mode it had
// before (a copy made by an installer or a script); a link to a regular file keeps being a link:
// the file it leads to is replaced, in its own folder. A link to anything else is refused.
// Any thread; the calls block on the file system only.

#include <util/config-file.h>

#include <QByteArray>

#include <memory>
#include <string>

namespace platform {

// Larger than this, a settings file, a style sheet or a text file is none: it is refused unread
// (libobs and the style loader would read it whole into memory, holding the GUI meanwhile).
constexpr qint64 MaxConfigFileBytes = 4 * 1024 * 1024;

enum class FileAccess {
    Done,      // read or written
    Missing,   // nothing there (reading only)
    Refused,   // no regular file, or too large: the caller shows ConfigFileErrorBox, where a box is due
    Failed,    // an error of the file system (permissions, space); why tells it
};

struct FileContent {
    FileAccess access = FileAccess::Failed;
    QByteArray content;   // the whole file when Done (of a tail read, what was read)
    std::string why;      // for the log, when not Done
    qint64 offset = 0;    // where content starts in the file
};

// The whole file, read from the descriptor that was checked (no window between check and read),
// opened without waiting (a FIFO with no writer is refused at once). Larger than maxBytes is Refused.
FileContent ReadConfigFile(const std::string &path, qint64 maxBytes = MaxConfigFileBytes);

// For a file that grows (a log): what it holds from byte `from` on, read as ReadConfigFile reads,
// but of any size; of more than maxBytes, only the last maxBytes (offset tells where they start).
FileContent ReadConfigFileTail(const std::string &path, qint64 from, qint64 maxBytes);

// Replaces the file with content, owner-only (0600) and atomically, creating its folder when
// missing; through a link, the regular file it leads to. A path that holds no regular file (or a
// link to none, or a file larger than MaxConfigFileBytes) is Refused and left as it is. A failed
// write (no space, a file size limit) leaves the old file whole.
FileAccess WriteConfigFile(const std::string &path, const QByteArray &content, std::string *why = nullptr);

// Done when the path is a readable regular file of at most maxBytes, Missing when nothing is there,
// else Refused or Failed (logged). Only a hint: what is there may change after the check, so a
// reader is given a ConfigFileCopy instead.
FileAccess CheckConfigFile(const std::string &path, std::string *why = nullptr, qint64 maxBytes = MaxConfigFileBytes);

// A file read once through ReadConfigFile and kept as a private copy, owner-only in a folder of
// its own, for readers and writers that take a path: libobs's text lookup and config_open,
// QSettings. They never open the user's path. The copy is made for every outcome (empty unless the
// read was Done), so a writer has somewhere to write for the run; only writeBack reaches the
// user's file, and never after a refused read.
// The copies of one process lie in its folder "voren-config-<pid>-<start time>-XXXXXX" in the
// user's runtime folder (else the temporary one), which goes at the process's exit.
// One thread at a time; the copy and its folder go with the object.
class ConfigFileCopy {
public:
    explicit ConfigFileCopy(const std::string &path, qint64 maxBytes = MaxConfigFileBytes);
    // A copy of what was read from path already (as ReadConfigFile gives it), named as path is.
    ConfigFileCopy(const std::string &path, FileContent read, qint64 maxBytes = MaxConfigFileBytes);
    ~ConfigFileCopy();
    ConfigFileCopy(const ConfigFileCopy &) = delete;
    ConfigFileCopy &operator=(const ConfigFileCopy &) = delete;

    // How the user's file was read: Done, Missing, Refused or Failed.
    FileAccess access() const { return m_read.access; }
    const std::string &why() const { return m_read.why; }
    const QByteArray &content() const { return m_read.content; }
    const std::string &originalPath() const { return m_original; }

    // The copy. When it cannot be made (logged), access() is Failed and this is empty.
    const std::string &path() const { return m_copy; }

    // Replaces the user's file with the copy's content (as WriteConfigFile), also when unchanged: the
    // new file is owner-only whatever the old one's mode. A missing file is not made while the copy
    // is empty. Refused after a refused or failed read: that file is never written.
    FileAccess writeBack(std::string *why = nullptr);

private:
    std::string m_original;
    std::string m_folder;
    std::string m_copy;
    qint64 m_maxBytes;
    FileContent m_read;
    bool m_created = false;   // a file missing at the read was written since
};

// Removes this process's folder of copies with every copy in it, at once. Fit for a signal handler
// and for the last steps of a process that ends without its destructors (a crash, a watchdog).
void RemoveOwnConfigCopies();

// For each signal that would end the process without a handler (hang-up, quit, a broken pipe, an
// alarm, the user signals, the CPU and file size limits), one that removes this process's copies
// first; the signal then ends the process as before. Signals ignored or handled already are left.
void RemoveCopiesOnEndingSignals();

// Removes the folders of copies in the runtime (or temporary) folder that no running process
// owns: a crashed or killed run's, which hold what its files held (global.ini's token). Returns how
// many went (logged). Run at start; never touches a living process's folder.
int RemoveStaleConfigCopies();

// config_open of a ConfigFileCopy of path, kept for SaveConfigFile. In the open-always mode a
// missing file is created empty and owner-only, with its folder. A path that is there but is no
// readable regular file of at most MaxConfigFileBytes (a folder, a FIFO, a link to nothing, 2 GB
// of anything) is refused with CONFIG_ERROR and logged, unread.
int OpenConfigFile(config_t **config, const char *path, config_open_type type);

// Forgets the path, closes the handle and removes its copy. Null is ignored.
void CloseConfigFile(config_t *config);

// Saves the configuration into its copy, then the copy over the file as WriteConfigFile does
// (owner-only, atomic, through a link to a regular file). False when the file could not be written
// (logged); the old file is then left as it was.
// A handle opened elsewhere (config_open) is saved by libobs's replacement under an owner-only mask.
bool SaveConfigFile(config_t *config);

} // namespace platform
