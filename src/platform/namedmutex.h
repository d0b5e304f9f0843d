#pragma once
// Named, per-user exclusive locks: the stand-in for a session-wide named mutex. A lock is a file
// "<name>.lock" in the user's runtime folder held with flock(), so the system drops it when the
// holding process ends, however it ends.

#include <string>

namespace platform {

// Takes the lock for the rest of the process. False when another process (or another call of
// this process) holds it or the lock file cannot be opened.
bool AcquireNamedLock(const std::string &name);

// Whether some process holds the lock (probed without keeping it).
bool IsNamedLockHeld(const std::string &name);

std::string NamedLockPath(const std::string &name);

} // namespace platform
