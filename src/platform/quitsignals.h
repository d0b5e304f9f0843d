#pragma once
// SIGTERM and SIGINT end the event loop (so the normal shut-down runs) instead of killing the
// process on the spot.

#include <functional>

class QCoreApplication;

namespace platform {

// On a signal, `beforeQuit` runs on the GUI thread (the caller ends what would hold the quit, such
// as an open box), then every event loop of the thread is told to quit.
void QuitOnTerminateSignals(QCoreApplication *app, std::function<void()> beforeQuit = {});

} // namespace platform
