#pragma once
// Creating a file only when its name is free: the stand-in for an exclusive create. A file made
// this way keeps its name reserved until its writer opens it, so two writers that picked the same
// name at once cannot both take it. Any thread; blocks on the file system only.

#include <string>

namespace platform {

enum class NewFileResult {
    Created,     // path is now a new, empty file of this process
    NameTaken,   // something is there already (a link to nothing included); left untouched
    Failed,      // the folder is missing or not writable; errno tells why
};

// ownerOnly makes it readable by its owner only; otherwise the usual creation mask applies.
NewFileResult CreateNewFile(const std::string &path, bool ownerOnly = false);

} // namespace platform
