#include "heaprelease.h"

void ReleaseFreeHeap() {}   // the allocator gives back what it can by itself
