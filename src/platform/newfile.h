#pragma once
// Creating a file only when its name is free: the stand-in for an exclusive create. A file made
// this way keeps its name reserved until its writer opens it, so two writers that picked the same
// name at once cannot both take it. Dated files (logs, crash files, recordings) are made the same
// way. Any thread; blocks on the file system only.

#include <string>

namespace platform {

enum class NewFileResult {
    Created,     // path is now a new, empty file of this process
    NameTaken,   // something is there already (a link to nothing included); left untouched
    Failed,      // the folder is missing or not writable; errno tells why
};

// ownerOnly makes it readable by its owner only; otherwise the usual creation mask applies.
NewFileResult CreateNewFile(const std::string &path, bool ownerOnly = false);

// "2016-05-12 09-03-07" of the current local second: the stem of dated file names.
std::string DateTimeStem();

// Creates a new empty file "<start>2016-05-12 09-03-07.<extension>" for the current second and
// returns its path; start is a folder with its separator, maybe followed by a name prefix. When the
// name is taken (a recording or log started in the same second), " (2)", " (3)"... go before the
// extension: a file already there is never opened. Creating it reserves the name: the writer opens
// this empty file later, and no other start can take the name meanwhile. Empty when nothing could
// be created.
std::string CreateDatedFile(const std::string &start, const char *extension, bool ownerOnly = false);

} // namespace platform
