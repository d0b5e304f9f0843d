/*
 * Makes dated file names and reserves one by creating it empty. CreateDatedFile takes the stem
 * from DateTimeStem once, then tries numbered names through CreateNewFile until one is free.
 */
#include "platform/newfile.h"

#include <cstdio>
#include <ctime>

namespace platform {

std::string DateTimeStem()
{
    const time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    char stem[64];
    // tm_year counts from 1900 and tm_mon from 0: 116 and 4 give "2016-05".
    snprintf(stem, sizeof(stem), "%d-%02d-%02d %02d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
             local.tm_hour, local.tm_min, local.tm_sec);
    return stem;
}

std::string CreateDatedFile(const std::string &start, const char *extension, bool ownerOnly)
{
    // Far more than one second can hold; only keeps a file system that answers oddly from looping.
    constexpr unsigned MaxCopies = 1000;
    const std::string stem = start + DateTimeStem();
    for (unsigned copy = 1; copy <= MaxCopies; ++copy) {
        // The first try has no number, so the second ends in " (2)".
        const std::string number = copy > 1 ? " (" + std::to_string(copy) + ")" : std::string();
        const std::string path = stem + number + "." + extension;
        switch (CreateNewFile(path, ownerOnly)) {
        case NewFileResult::Created: return path;
        case NewFileResult::NameTaken: continue;
        // Another number would not cure this failure, so the search ends.
        case NewFileResult::Failed: return std::string();
        }
    }
    return std::string();
}

} // namespace platform
