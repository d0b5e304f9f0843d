#pragma once
// Hands the C library's free heap pages back to the system. After a large reply has been read and
// freed, the allocator would otherwise keep its pages resident for the next one, and a flood's
// working set would stay in the process's memory long after the flood. Any thread; takes a few
// milliseconds for a heap of hundreds of megabytes.

namespace platform {

void ReleaseFreeHeap();

} // namespace platform
