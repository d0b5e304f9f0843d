#pragma once
// SIGTERM and SIGINT end the event loop (so the normal shut-down runs) instead of killing the
// process on the spot.

class QCoreApplication;

namespace platform {

void QuitOnTerminateSignals(QCoreApplication *app);

} // namespace platform
