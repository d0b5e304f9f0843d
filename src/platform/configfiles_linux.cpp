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

// Whether libobs's reader may be given the path: it takes a folder for a file of absurd length
// (and aborts allocating it) and waits forever on a FIFO. A missing file is for the caller's mode
// to decide; a link that leads nowhere is no file either.
bool usableAsConfigFile(const char *path, std::string &why)
{
    struct stat st;
    if (::stat(path, &st) != 0) {
        if (errno != ENOENT)
            why = strerror(errno);
        else if (::lstat(path, &st) == 0)
            why = "a link to nothing";
        return why.empty();
    }
    if (!S_ISREG(st.st_mode)) {
        why = S_ISDIR(st.st_mode) ? "a folder" : S_ISFIFO(st.st_mode) ? "a FIFO" : "not a regular file";
        return false;
    }
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        why = strerror(errno);
        return false;
    }
    ::close(fd);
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
