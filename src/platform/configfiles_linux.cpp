#include "platform/configfiles.h"

#include <util/base.h>
#include <util/platform.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Guards g_paths, and serialises saves: two saves of one file share its temporary file, and the
// fallback changes the process's file creation mask.
std::mutex g_mutex;
std::unordered_map<config_t *, std::string> g_paths;

enum class Probe { Regular, Missing, Refused, Failed };

// What a file of this mode is, for the log.
const char *kindOf(mode_t mode)
{
    return S_ISDIR(mode)                    ? "a folder"
           : S_ISFIFO(mode)                 ? "a FIFO"
           : S_ISSOCK(mode)                 ? "a socket"
           : S_ISCHR(mode) || S_ISBLK(mode) ? "a device"
                                            : "not a regular file";
}

// What is at path, following links, without opening it. Only a regular file is a file here.
Probe probe(const char *path, std::string &why)
{
    struct stat st;
    if (::stat(path, &st) != 0) {
        const int error = errno;
        if (error == ELOOP) {
            why = "a loop of links";
            return Probe::Refused;
        }
        if (error == ENOENT || error == ENOTDIR) {
            if (::lstat(path, &st) == 0) {
                why = "a link to nothing";
                return Probe::Refused;
            }
            return Probe::Missing;
        }
        why = strerror(error);
        return Probe::Failed;
    }
    if (S_ISREG(st.st_mode))
        return Probe::Regular;
    why = kindOf(st.st_mode);
    return Probe::Refused;
}

// A new, empty, owner-only file at path. A link planted there is not followed.
bool createOwnerOnly(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool ok = ::fchmod(fd, 0600) == 0;   // the creation mask may have taken more than others' bits
    ::close(fd);
    return ok;
}

bool createFolderOf(const std::string &path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0)
        return true;
    if (os_mkdirs(path.substr(0, slash).c_str()) != MKDIR_ERROR)
        return true;
    blog(LOG_ERROR, "Cannot create the folder of %s: %s", path.c_str(), strerror(errno));
    return false;
}

bool saveTo(config_t *config, const std::string &path)
{
    std::string why;
    if (probe(path.c_str(), why) == Probe::Refused) {
        blog(LOG_ERROR, "Cannot save the configuration file %s: %s", path.c_str(), why.c_str());
        return false;
    }
    if (!createFolderOf(path))
        return false;
    // libobs writes "<file>.tmp" over an existing file without changing its mode, then renames it
    // over the file: so the temporary file is made new and owner-only first. One left by an
    // interrupted save (with whatever mode) goes.
    const std::string temporary = path + ".tmp";
    if ((::unlink(temporary.c_str()) != 0 && errno != ENOENT) || !createOwnerOnly(temporary)) {
        blog(LOG_ERROR, "Cannot create %s: %s", temporary.c_str(), strerror(errno));
        return false;
    }
    // libobs reports an empty configuration as a failed write; the empty new file is the save.
    const bool written = config_num_sections(config) == 0
                             ? ::rename(temporary.c_str(), path.c_str()) == 0
                             : config_save_safe(config, "tmp", nullptr) == CONFIG_SUCCESS;
    if (!written) {
        blog(LOG_ERROR, "Cannot save %s: %s", path.c_str(), strerror(errno));
        ::unlink(temporary.c_str());
    }
    return written;
}

// Opens for reading without waiting: a FIFO opens at once (and is refused by its type), a socket
// does not open at all. No controlling terminal is taken from a device.
int openForReading(const char *path)
{
    return ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

// Whether libobs's reader may be given the path: it takes a folder for a file of absurd length
// (and aborts allocating it) and waits forever on a FIFO. A missing file is for the caller's mode
// to decide; a link that leads nowhere is no file either.
bool usableAsConfigFile(const char *path, std::string &why)
{
    switch (probe(path, why)) {
    case Probe::Missing:
        return true;
    case Probe::Refused:
    case Probe::Failed:
        return false;
    case Probe::Regular:
        break;
    }
    const int fd = openForReading(path);
    if (fd < 0) {
        why = strerror(errno);
        return false;
    }
    ::close(fd);
    return true;
}

bool writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= size_t(written);
    }
    return true;
}

} // namespace

namespace platform {

int OpenConfigFile(config_t **config, const char *path, config_open_type type)
{
    std::string why;
    if (!usableAsConfigFile(path, why)) {
        blog(LOG_ERROR, "Cannot read the configuration file %s: %s", path, why.c_str());
        *config = nullptr;
        return CONFIG_ERROR;
    }
    // libobs would create a missing file with the default mode, and fail in a missing folder.
    if (type == CONFIG_OPEN_ALWAYS && createFolderOf(path) && !createOwnerOnly(path) && errno != EEXIST)
        blog(LOG_WARNING, "Cannot create %s: %s", path, strerror(errno));
    const int result = config_open(config, path, type);
    if (result == CONFIG_SUCCESS && *config) {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_paths[*config] = path;
    }
    return result;
}

void CloseConfigFile(config_t *config)
{
    if (!config)
        return;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_paths.erase(config);
    }
    config_close(config);
}

bool SaveConfigFile(config_t *config)
{
    if (!config)
        return false;
    std::lock_guard<std::mutex> lock(g_mutex);
    const auto known = g_paths.find(config);
    if (known != g_paths.end())
        return saveTo(config, known->second);

    // Opened elsewhere, so its path is unknown here: libobs's own replacement, under a mask that
    // makes the new file owner-only. Nothing stored means nothing to write.
    if (config_num_sections(config) == 0)
        return true;
    const mode_t previous = ::umask(077);
    const int result = config_save_safe(config, "tmp", nullptr);
    ::umask(previous);
    if (result != CONFIG_SUCCESS)
        blog(LOG_ERROR, "Cannot save a configuration file: %d", result);
    return result == CONFIG_SUCCESS;
}

} // namespace platform

namespace platform {

FileContent ReadConfigFile(const std::string &path, qint64 maxBytes)
{
    FileContent result;
    const int fd = openForReading(path.c_str());
    if (fd < 0) {
        const int error = errno;
        const Probe found = probe(path.c_str(), result.why);
        result.access = found == Probe::Missing   ? FileAccess::Missing
                        : found == Probe::Refused ? FileAccess::Refused
                                                  : FileAccess::Failed;
        if (found == Probe::Regular || result.why.empty())
            result.why = strerror(error);
    } else {
        // The type of what was opened, not of what the name meant a moment before.
        struct stat st;
        if (::fstat(fd, &st) != 0) {
            result.why = strerror(errno);
        } else if (!S_ISREG(st.st_mode)) {
            result.access = FileAccess::Refused;
            result.why = kindOf(st.st_mode);
        } else if (st.st_size > maxBytes) {
            result.why = "larger than " + std::to_string(maxBytes) + " bytes";
        } else {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            QByteArray content;
            char buffer[65536];
            bool ok = true;
            for (;;) {
                const ssize_t got = ::read(fd, buffer, sizeof(buffer));
                if (got < 0 && errno == EINTR)
                    continue;
                if (got < 0) {
                    result.why = strerror(errno);
                    ok = false;
                    break;
                }
                if (got == 0)
                    break;
                if (content.size() + got > maxBytes) {
                    result.why = "larger than " + std::to_string(maxBytes) + " bytes";
                    ok = false;
                    break;
                }
                content.append(buffer, int(got));
            }
            if (ok) {
                result.access = FileAccess::Done;
                result.content = content;
            }
        }
        ::close(fd);
    }
    if (result.access == FileAccess::Refused || result.access == FileAccess::Failed)
        blog(LOG_ERROR, "Cannot read the configuration file %s: %s", path.c_str(), result.why.c_str());
    return result;
}

FileAccess WriteConfigFile(const std::string &path, const QByteArray &content, std::string *why)
{
    std::string reason;
    const auto fail = [&](FileAccess access) {
        blog(LOG_ERROR, "Cannot write the configuration file %s: %s", path.c_str(), reason.c_str());
        if (why)
            *why = reason;
        return access;
    };
    const Probe found = probe(path.c_str(), reason);
    if (found == Probe::Refused || found == Probe::Failed)
        return fail(found == Probe::Refused ? FileAccess::Refused : FileAccess::Failed);
    if (!createFolderOf(path)) {
        reason = "its folder cannot be made";
        return fail(FileAccess::Failed);
    }
    // A new owner-only file of a free name beside it, renamed over it: never half-written, never
    // readable by others, and a rename opens nothing, so what appears in the file's place meanwhile
    // is replaced, not written into.
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkostemp(&temporary[0], O_CLOEXEC);
    if (fd < 0) {
        reason = strerror(errno);
        return fail(FileAccess::Failed);
    }
    bool ok = ::fchmod(fd, 0600) == 0 && writeAll(fd, content.constData(), size_t(content.size())) && ::fsync(fd) == 0;
    if (!ok)
        reason = strerror(errno);
    if (::close(fd) != 0 && ok) {
        reason = strerror(errno);
        ok = false;
    }
    if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) {
        reason = strerror(errno);
        ok = false;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        return fail(FileAccess::Failed);
    }
    return FileAccess::Done;
}

FileAccess CheckConfigFile(const std::string &path, std::string *why)
{
    std::string reason;
    const Probe found = probe(path.c_str(), reason);
    if (found == Probe::Missing)
        return FileAccess::Missing;
    FileAccess access = found == Probe::Refused ? FileAccess::Refused : FileAccess::Failed;
    if (found == Probe::Regular) {
        const int fd = openForReading(path.c_str());
        if (fd >= 0) {
            ::close(fd);
            return FileAccess::Done;
        }
        reason = strerror(errno);
    }
    blog(LOG_ERROR, "Cannot read the configuration file %s: %s", path.c_str(), reason.c_str());
    if (why)
        *why = reason;
    return access;
}

} // namespace platform
