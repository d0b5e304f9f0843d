#include "platform/configfiles.h"

#include <util/base.h>
#include <util/platform.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <unordered_map>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Guards g_copies, and serialises saves: two saves of one handle share its copy.
std::mutex g_mutex;
std::unordered_map<config_t *, std::unique_ptr<platform::ConfigFileCopy>> g_copies;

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

std::string tooLarge(qint64 maxBytes) { return "larger than " + std::to_string(maxBytes) + " bytes"; }

// What is at path, following links, without opening it. Only a regular file of at most maxBytes
// is a file here.
Probe probe(const char *path, std::string &why, qint64 maxBytes = platform::MaxConfigFileBytes)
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
    if (!S_ISREG(st.st_mode)) {
        why = kindOf(st.st_mode);
        return Probe::Refused;
    }
    if (st.st_size > maxBytes) {
        why = tooLarge(maxBytes);
        return Probe::Refused;
    }
    return Probe::Regular;
}

// A new, empty, owner-only file at path. A link planted there is not followed.
int createOwnerOnlyFd(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 && ::fchmod(fd, 0600) != 0) {   // the creation mask may have taken more than others' bits
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

bool createOwnerOnly(const std::string &path)
{
    const int fd = createOwnerOnlyFd(path);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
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

// Opens for reading without waiting: a FIFO opens at once (and is refused by its type), a socket
// does not open at all. No controlling terminal is taken from a device.
int openForReading(const char *path)
{
    return ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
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

// WriteConfigFile without its log line. A new owner-only file of a free name beside the file,
// renamed over it: never half-written, never readable by others, and a rename opens nothing, so
// what appears in the file's place meanwhile is replaced, not written into. Through a link, the
// file it leads to is replaced in its own folder and the link stays.
platform::FileAccess replaceFile(const std::string &path, const QByteArray &content, std::string &reason)
{
    using platform::FileAccess;
    const Probe found = probe(path.c_str(), reason);
    if (found == Probe::Refused || found == Probe::Failed)
        return found == Probe::Refused ? FileAccess::Refused : FileAccess::Failed;
    std::string target = path;
    struct stat st;
    if (found == Probe::Regular && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char *resolved = ::realpath(path.c_str(), nullptr);
        if (!resolved) {
            reason = strerror(errno);
            return FileAccess::Failed;
        }
        target = resolved;
        ::free(resolved);
    }
    if (!createFolderOf(target)) {
        reason = "its folder cannot be made";
        return FileAccess::Failed;
    }
    std::string temporary = target + ".XXXXXX";
    const int fd = ::mkostemp(&temporary[0], O_CLOEXEC);
    if (fd < 0) {
        reason = strerror(errno);
        return FileAccess::Failed;
    }
    bool ok = ::fchmod(fd, 0600) == 0 && writeAll(fd, content.constData(), size_t(content.size())) && ::fsync(fd) == 0;
    if (!ok)
        reason = strerror(errno);
    if (::close(fd) != 0 && ok) {
        reason = strerror(errno);
        ok = false;
    }
    if (ok && ::rename(temporary.c_str(), target.c_str()) != 0) {
        reason = strerror(errno);
        ok = false;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        return FileAccess::Failed;
    }
    return FileAccess::Done;
}

// A new folder only this user can enter, for private copies: the runtime folder is the user's
// own and goes at logout; without one, the temporary folder.
std::string makePrivateFolder()
{
    std::string base;
    for (const char *variable : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        const char *value = ::getenv(variable);
        struct stat st;
        if (value && *value == '/' && ::stat(value, &st) == 0 && S_ISDIR(st.st_mode) && ::access(value, W_OK) == 0) {
            base = value;
            break;
        }
    }
    if (base.empty())
        base = "/tmp";
    std::string folder = base + "/voren-config-XXXXXX";
    if (!::mkdtemp(&folder[0])) {
        blog(LOG_ERROR, "Cannot create a private folder in %s: %s", base.c_str(), strerror(errno));
        return std::string();
    }
    return folder;
}

// Removes a private folder with what its users left in it (libobs's and QSettings's temporary
// and lock files). It holds files only.
void removePrivateFolder(const std::string &folder)
{
    if (folder.empty())
        return;
    if (DIR *dir = ::opendir(folder.c_str())) {
        while (const dirent *entry = ::readdir(dir)) {
            if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
                ::unlink((folder + "/" + entry->d_name).c_str());
        }
        ::closedir(dir);
    }
    ::rmdir(folder.c_str());
}

// Reads path from the descriptor that was checked. A whole read refuses a file larger than
// maxBytes; a tail read takes the file from `from` on, at most its last maxBytes.
platform::FileContent readChecked(const std::string &path, qint64 from, qint64 maxBytes, bool tail)
{
    using platform::FileAccess;
    platform::FileContent result;
    const int fd = openForReading(path.c_str());
    if (fd < 0) {
        const int error = errno;
        const Probe found = probe(path.c_str(), result.why, tail ? std::numeric_limits<qint64>::max() : maxBytes);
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
        } else if (!tail && st.st_size > maxBytes) {
            result.access = FileAccess::Refused;
            result.why = tooLarge(maxBytes);
        } else if (tail && (result.offset = qBound(from, qint64(st.st_size) - maxBytes, qint64(st.st_size))) > 0 &&
                   ::lseek(fd, result.offset, SEEK_SET) != result.offset) {
            result.why = strerror(errno);
        } else {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            QByteArray content;
            char buffer[65536];
            bool ok = true;
            for (;;) {
                const qint64 room = maxBytes - content.size();
                const ssize_t got = room > 0 ? ::read(fd, buffer, size_t(qMin<qint64>(room, sizeof(buffer)))) : 0;
                if (got < 0 && errno == EINTR)
                    continue;
                if (got < 0) {
                    result.why = strerror(errno);
                    ok = false;
                    break;
                }
                if (got == 0) {
                    // Full: a file read whole that grew while being read is too large; a tail's
                    // growth is for the next read.
                    char more;
                    if (!tail && room <= 0 && ::read(fd, &more, 1) > 0) {
                        result.access = FileAccess::Refused;
                        result.why = tooLarge(maxBytes);
                        ok = false;
                    }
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

} // namespace

namespace platform {

FileContent ReadConfigFile(const std::string &path, qint64 maxBytes) { return readChecked(path, 0, maxBytes, false); }

FileContent ReadConfigFileTail(const std::string &path, qint64 from, qint64 maxBytes)
{
    return readChecked(path, from, maxBytes, true);
}

FileAccess WriteConfigFile(const std::string &path, const QByteArray &content, std::string *why)
{
    std::string reason;
    const FileAccess access = replaceFile(path, content, reason);
    if (access != FileAccess::Done) {
        blog(LOG_ERROR, "Cannot write the configuration file %s: %s", path.c_str(), reason.c_str());
        if (why)
            *why = reason;
    }
    return access;
}

FileAccess CheckConfigFile(const std::string &path, std::string *why, qint64 maxBytes)
{
    std::string reason;
    const Probe found = probe(path.c_str(), reason, maxBytes);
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

ConfigFileCopy::ConfigFileCopy(const std::string &path, qint64 maxBytes)
    : m_original(path), m_maxBytes(maxBytes), m_read(ReadConfigFile(path, maxBytes))
{
    // Without a copy there is nothing to hand over: as a failed read.
    const auto noCopy = [this](const std::string &why) {
        m_read = FileContent{FileAccess::Failed, QByteArray(), "no private copy: " + why};
    };
    m_folder = makePrivateFolder();
    if (m_folder.empty()) {
        noCopy("no private folder");
        return;
    }
    const size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..")
        name = "file";
    const std::string copy = m_folder + "/" + name;
    const int fd = createOwnerOnlyFd(copy);
    bool ok = fd >= 0 && writeAll(fd, m_read.content.constData(), size_t(m_read.content.size()));
    const int error = errno;
    if (fd >= 0 && ::close(fd) != 0)
        ok = false;
    if (!ok) {
        blog(LOG_ERROR, "Cannot copy %s to %s: %s", path.c_str(), copy.c_str(), strerror(error));
        noCopy(strerror(error));
        return;
    }
    m_copy = copy;
}

ConfigFileCopy::~ConfigFileCopy() { removePrivateFolder(m_folder); }

FileAccess ConfigFileCopy::writeBack(std::string *why)
{
    std::string reason;
    FileAccess access = FileAccess::Done;
    if (m_read.access == FileAccess::Refused || m_read.access == FileAccess::Failed) {
        reason = "it was not read: " + m_read.why;
        access = FileAccess::Refused;
    } else {
        const FileContent copy = ReadConfigFile(m_copy, m_maxBytes);
        if (copy.access != FileAccess::Done) {
            reason = "its copy cannot be read: " + copy.why;
            access = FileAccess::Failed;
        } else if (m_read.access == FileAccess::Done || !copy.content.isEmpty() || m_created) {
            access = replaceFile(m_original, copy.content, reason);
            m_created = m_created || access == FileAccess::Done;
        }
    }
    if (why)
        *why = reason;
    return access;
}

int OpenConfigFile(config_t **config, const char *path, config_open_type type)
{
    *config = nullptr;
    auto copy = std::make_unique<ConfigFileCopy>(path);   // logs what it refuses
    switch (copy->access()) {
    case FileAccess::Refused:
    case FileAccess::Failed:
        return CONFIG_ERROR;
    case FileAccess::Missing:
        if (type != CONFIG_OPEN_ALWAYS)
            return CONFIG_FILENOTFOUND;
        // As libobs would, but owner-only and with its folder.
        if (createFolderOf(path) && !createOwnerOnly(path) && errno != EEXIST)
            blog(LOG_WARNING, "Cannot create %s: %s", path, strerror(errno));
        break;
    case FileAccess::Done:
        break;
    }
    const int result = config_open(config, copy->path().c_str(), CONFIG_OPEN_EXISTING);
    if (result == CONFIG_SUCCESS && *config) {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_copies[*config] = std::move(copy);
    }
    return result;
}

void CloseConfigFile(config_t *config)
{
    if (!config)
        return;
    std::unique_ptr<ConfigFileCopy> copy;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        const auto known = g_copies.find(config);
        if (known != g_copies.end()) {
            copy = std::move(known->second);
            g_copies.erase(known);
        }
    }
    config_close(config);
}

bool SaveConfigFile(config_t *config)
{
    if (!config)
        return false;
    std::lock_guard<std::mutex> lock(g_mutex);
    const auto known = g_copies.find(config);
    if (known != g_copies.end()) {
        ConfigFileCopy &copy = *known->second;
        std::string why;
        // libobs reports an empty configuration as a failed write; an emptied copy is its save.
        bool saved;
        if (config_num_sections(config) == 0) {
            const int fd = ::open(copy.path().c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
            saved = fd >= 0 && ::close(fd) == 0;
        } else {
            saved = config_save_safe(config, "tmp", nullptr) == CONFIG_SUCCESS;
        }
        if (!saved)
            why = std::string("its copy cannot be written: ") + strerror(errno);
        else
            saved = copy.writeBack(&why) == FileAccess::Done;
        if (!saved)
            blog(LOG_ERROR, "Cannot save the configuration file %s: %s", copy.originalPath().c_str(), why.c_str());
        return saved;
    }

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
