/*
 * Trims the heap, asking for no extra padding at its top.
 */
#include "platform/heaprelease.h"

#include <malloc.h>

void platform::ReleaseFreeHeap() { malloc_trim(0); }
