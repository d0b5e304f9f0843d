#include "platform/newfile.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

NewFileResult CreateNewFile(const std::string &path, bool ownerOnly)
{
    // O_EXCL fails on any entry of that name, a dangling link included, so nothing is followed.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, ownerOnly ? 0600 : 0666);
    if (fd < 0)
        return errno == EEXIST ? NewFileResult::NameTaken : NewFileResult::Failed;
    ::close(fd);
    return NewFileResult::Created;
}

} // namespace platform
