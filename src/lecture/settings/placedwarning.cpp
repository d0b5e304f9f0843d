/*
 * Formats a warning with its place in the source and sends it to the libobs log.
 */
#include "lecture/settings/placedwarning.h"

#include <cstring>

#include <util/base.h>

void PlacedWarning(const char *file, int line, const char *function, const char *text)
{
    // "a/b.cpp" is printed as "b.cpp", a name without a slash whole, and a null file as empty
    // text.
    const char *slash = file ? std::strrchr(file, '/') : nullptr;
    blog(LOG_WARNING, "%s(%d)-<%s>: %s", slash ? slash + 1 : (file ? file : ""), line, function, text);
}
