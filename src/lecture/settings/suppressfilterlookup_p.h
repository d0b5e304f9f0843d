#pragma once
// Binding of the suppression pages: the wrap over the source's suppression filter, or null (and
// the warning) when the source has none.

#include "lecture/settings/noisesuppressfilterwrap.h"
#include "lecture/settings/placedwarning.h"

inline NoiseSuppressFilterWrap *FindSuppressFilter(OBSSource &source, QObject *page, const char *file, int line,
                                                   const char *function)
{
    if (!source)
        return nullptr;
    OBSSourceAutoRelease filter = obs_source_get_filter_by_name(source, NOISE_SUPPRESS_FILTER_NAME);
    if (!filter) {
        PlacedWarning(file, line, function, "dont add noise suppress filter!");
        return nullptr;
    }
    return new NoiseSuppressFilterWrap(OBSSource(filter.Get()), page);
}
