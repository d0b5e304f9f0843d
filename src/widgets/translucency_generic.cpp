/*
 * Answers yes unless the test hook forces another answer.
 */
#include "widgets/translucency.h"

#include <platform/testhooks.h>

bool TranslucentWindowsShown()
{
    return testhooks::CompositorShown().value_or(true);
}
