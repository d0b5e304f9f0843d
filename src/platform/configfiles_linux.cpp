#include "platform/configfiles.h"

#include "platform/processlist.h"

#include <util/base.h>
#include <util/platform.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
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

// The folder the private copies go into: the runtime folder is the user's own and goes at logout;
// without one, the temporary folder.
std::string privateBase()
{
    for (const char *variable : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        const char *value = ::getenv(variable);
        struct stat st;
        if (value && *value == '/' && ::stat(value, &st) == 0 && S_ISDIR(st.st_mode) && ::access(value, W_OK) == 0)
            return value;
    }
    return "/tmp";
}

constexpr char CopiesPrefix[] = "voren-config-";

// This process's folder of private copies, "voren-config-<pid>-<start time>-XXXXXX", made with the
// first copy; each copy has a folder of its own inside it. The name tells a later start whose it
// is, so one that no living process owns can go. Kept in a fixed buffer, written once and published
// by g_processFolderOwner, so that a signal handler can remove it.
char g_processFolder[PATH_MAX];
std::atomic<pid_t> g_processFolderOwner{0};
std::mutex g_processFolderMutex;   // guards making the folder

void removeOwnCopiesAtExit() { platform::RemoveOwnConfigCopies(); }

const char *processFolder()
{
    std::lock_guard<std::mutex> lock(g_processFolderMutex);
    const pid_t self = ::getpid();
    if (g_processFolderOwner.load() == self)
        return g_processFolder;
    const std::string base = privateBase();
    std::string folder = base + "/" + CopiesPrefix + std::to_string(self) + "-" + platform::ProcessStartTime(self) + "-XXXXXX";
    if (folder.size() >= sizeof(g_processFolder) || !::mkdtemp(&folder[0])) {
        blog(LOG_ERROR, "Cannot create a private folder in %s: %s", base.c_str(), strerror(errno));
        return nullptr;
    }
    std::memcpy(g_processFolder, folder.c_str(), folder.size() + 1);
    g_processFolderOwner.store(self);
    // Copies left at exit go with it (the objects that hold them are gone by then: each was made
    // after this was registered). A fork's child never owns the parent's folder.
    static const bool registered = std::atexit(removeOwnCopiesAtExit) == 0;
    (void)registered;
    return g_processFolder;
}

// A new folder only this user can enter, for one private copy, in this process's folder.
std::string makePrivateFolder()
{
    const char *parent = processFolder();
    if (!parent)
        return std::string();
    std::string folder = std::string(parent) + "/XXXXXX";
    if (!::mkdtemp(&folder[0])) {
        blog(LOG_ERROR, "Cannot create a private folder in %s: %s", parent, strerror(errno));
        return std::string();
    }
    return folder;
}

// Removes what a folder holds, `depth` folders deep, with calls a signal handler may make (no
// memory is taken). Links are removed, never followed.
void removeEntries(int folderFd, int depth)
{
    alignas(dirent64) char buffer[4096];
    for (;;) {
        const ssize_t count = ::getdents64(folderFd, buffer, sizeof(buffer));
        if (count <= 0)
            return;
        for (ssize_t offset = 0; offset < count;) {
            const auto *entry = reinterpret_cast<const dirent64 *>(buffer + offset);
            offset += entry->d_reclen;
            const char *name = entry->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0 || ::unlinkat(folderFd, name, 0) == 0)
                continue;
            if (depth <= 0 || (errno != EISDIR && errno != EPERM))
                continue;
            const int inner = ::openat(folderFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (inner >= 0) {
                removeEntries(inner, depth - 1);
                ::close(inner);
            }
            ::unlinkat(folderFd, name, AT_REMOVEDIR);
        }
    }
}

// The folder and what it holds, `depth` folders deep; as removeEntries, fit for a signal handler.
void removeTree(const char *folder, int depth)
{
    const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    // What a writer adds while the folder is read is caught by another pass.
    for (int pass = 0; pass < 3; ++pass) {
        removeEntries(fd, depth);
        if (::rmdir(folder) == 0 || errno != ENOTEMPTY || ::lseek(fd, 0, SEEK_SET) != 0)
            break;
    }
    ::close(fd);
}

// Removes a private folder with what its users left in it (libobs's and QSettings's temporary
// and lock files). It holds files only.
void removePrivateFolder(const std::string &folder)
{
    if (!folder.empty())
        removeTree(folder.c_str(), 0);
}

// Whether a folder of copies in the base folder belongs to no living process: its name names its
// owner, "voren-config-<pid>-<start time>-XXXXXX", and that run has ended. Folders named without
// an owner ("voren-config-XXXXXX") come from builds that never removed what a crash left: none of
// them has a living owner that could still use it.
bool ownerEnded(const std::string &name)
{
    const std::string rest = name.substr(sizeof(CopiesPrefix) - 1);
    const size_t first = rest.find('-');
    if (first == std::string::npos)
        return rest.size() == 6;
    const size_t second = rest.find('-', first + 1);
    if (second == std::string::npos || second == first + 1)
        return false;   // not one of ours
    const std::string pid = rest.substr(0, first);
    const std::string start = rest.substr(first + 1, second - first - 1);
    if (pid.empty() || pid.size() > 9 || pid.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const std::string running = platform::ProcessStartTime(pid_t(std::stol(pid)));
    return running.empty() || running != start;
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
    : ConfigFileCopy(path, ReadConfigFile(path, maxBytes), maxBytes)
{
}

ConfigFileCopy::ConfigFileCopy(const std::string &path, FileContent read, qint64 maxBytes)
    : m_original(path), m_maxBytes(maxBytes), m_read(std::move(read))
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

void RemoveOwnConfigCopies()
{
    if (g_processFolderOwner.load() == ::getpid())
        removeTree(g_processFolder, 1);
}

namespace {

// Ends the process as the signal would have without this handler (its exit status included), but
// without the copies.
void removeCopiesAndEnd(int signal)
{
    RemoveOwnConfigCopies();
    ::raise(signal);   // the default action again (SA_RESETHAND), once this handler returns
}

} // namespace

void RemoveCopiesOnEndingSignals()
{
    for (int signal : {SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ}) {
        struct sigaction current = {};
        if (::sigaction(signal, nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO) || current.sa_handler != SIG_DFL)
            continue;   // ignored or handled: left as it is
        struct sigaction action = {};
        action.sa_handler = removeCopiesAndEnd;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;
        ::sigaction(signal, &action, nullptr);
    }
}

int RemoveStaleConfigCopies()
{
    // Without /proc no owner can be told alive: nothing is taken for ended then.
    if (ProcessStartTime(::getpid()).empty())
        return 0;
    const std::string base = privateBase();
    DIR *dir = ::opendir(base.c_str());
    if (!dir)
        return 0;
    std::vector<std::pair<std::string, int>> ended;   // path, how many folders deep
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.compare(0, sizeof(CopiesPrefix) - 1, CopiesPrefix) != 0 || !ownerEnded(name))
            continue;
        // Only a folder of this user's: never through a link, never another user's.
        struct stat st;
        const std::string path = base + "/" + name;
        if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid()) {
            // A run's folder holds a folder per copy; one named without an owner is a copy's own.
            const bool ofOneRun = name.find('-', sizeof(CopiesPrefix) - 1) != std::string::npos;
            ended.emplace_back(path, ofOneRun ? 1 : 0);
        }
    }
    ::closedir(dir);
    for (const auto &folder : ended)
        removeTree(folder.first.c_str(), folder.second);
    if (!ended.empty())
        blog(LOG_INFO, "Removed %zu folder(s) of configuration copies that no running program owns", ended.size());
    return int(ended.size());
}

} // namespace platform
