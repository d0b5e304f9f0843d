#pragma once
// Starting a worker thread without exceptions: std::thread throws when the system has no thread to
// give (process or memory limits), and the callers log that and carry on instead.

#include <functional>
#include <thread>

namespace platform {

// Starts `body` on `thread`; false, with `thread` left empty, when the system refuses the thread.
bool StartThread(std::thread &thread, std::function<void()> body);

// For tests: the next `count` starts are refused as the system refuses them at its thread limit.
void RefuseThreadStarts(int count);

} // namespace platform
