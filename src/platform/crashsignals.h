#pragma once
// Routes fatal signals (segmentation fault, bus error, illegal instruction, arithmetic error,
// abort) to the media library's crash handler with a text naming the signal and the call stack.

namespace platform {

void InstallCrashSignalHandlers();

} // namespace platform
