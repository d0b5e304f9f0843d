#pragma once
// The one place the client reads the switches that only the test suite sets, through the
// environment. Each shortens or forces one value; an absent or invalid variable gives the
// production value, which the caller passes. They are compiled in only where CMake's
// VOREN_TEST_HOOKS is on: the default, so the builds of scripts/build.sh and scripts/test.sh, whose
// bin/voren the tests start, have them; a build configured with -DVOREN_TEST_HOOKS=OFF (one to hand
// out) ignores these variables and gives the production values.
//   VOREN_TEST_WATCHDOG_MS        watchdog check interval (21000)
//   VOREN_TEST_HEARTBEAT_MS       heartbeat interval (5000)
//   VOREN_TEST_INSTANCE_RETRY_MS  pause between single-instance tries (1000)
//   VOREN_TEST_REGISTRATION_MS    longest wait for the registration step at the start (10000)
//   VOREN_TEST_STAGE              what the start-up does once it holds the single instance:
//                                 "hold" runs the event loop, "hang" blocks the GUI thread after
//                                 the first heartbeat, "crash" raises SIGSEGV, "stop" ends there
//                                 with 0 (no sign-in)
//   VOREN_TEST_HANG_THREADS       idle threads the "hang" stage starts first (0)
//   VOREN_TEST_COMMAND_PORT       port of the launch command server, 1 to 65535 (5998)
//   VOREN_TEST_COMMAND_HANDSHAKE_MS  how long a connection to that server may take to open (5000)
//   VOREN_TEST_COMMAND_IDLE_MS    how long an open one may stay without a whole message (60000)
//   VOREN_TEST_UPGRADE_TICK_MS    countdown step of the upgrade dialogs (1000)
//   VOREN_TEST_OFFICE_READY_MS    wait for the kept office converter to show it is ready (45000)
//   VOREN_TEST_SETTINGS_APPLY_MS  how long an edit on the encoding page waits before it is applied
//                                 (2000 after typing, 1500 after a choice, 100 after a restore)
//   VOREN_TEST_CLOSE_BOXES_MS     every modal window is logged on stderr and closed after that many
//                                 ms, so a whole start-up never waits for a person (off)
//                                 (shell/boxcloser.h; the line is written here: ReportModal)
//   VOREN_TEST_KERNEL_VERSION     the kernel version the environment check sees (the real one)
//   VOREN_TEST_COMPOSITOR         0 or 1: whether translucent windows show (asked of the X server)
// A number set outside what its switch takes is refused with a "test:" line on the log.
// The lines the tests read from the client's output begin with "test: " and are written only from
// here, so a build without the hooks holds neither those nor the variables' names
// (scripts/test.sh compiles one and looks).
//
// Configuration for users, not test hooks: read where it is used, in every build.
//   VOREN_SOFFICE                 the office program that converts presentations (soffice on PATH)
//   VOREN_SOFFICE_TIMEOUT_MS      the time limit of one conversion (120000)
//   VOREN_API_PORT, VOREN_WS_PORT, VOREN_RTMP_PORT, VOREN_TLS_PORT
//                                 the local servers' ports for scripts/run.sh, which writes them
//                                 into the client's global.ini (the client reads that file)

#include <QByteArray>
#include <QStringList>

#include <optional>

class QCoreApplication;
class QTimer;

namespace testhooks {

int WatchdogIntervalMs(int productionMs);
int HeartbeatIntervalMs(int productionMs);
int InstanceRetryMs(int productionMs);
int RegistrationWaitMs(int productionMs);
unsigned short CommandPort(unsigned short productionPort);
int CommandHandshakeMs(int productionMs);
int CommandIdleMs(int productionMs);
int UpgradeTickMs(int productionMs);
int OfficeReadyMs(int productionMs);
int SettingsApplyMs(int productionMs);
int CloseBoxesMs();                        // 0: boxes stay
QByteArray KernelVersion();                // empty: the real one
std::optional<bool> CompositorShown();     // none: ask the window system
// The line on stderr by which the tests know a modal window the box closer met.
void ReportModal(const QString &title, const QStringList &texts);

// Runs the stage VOREN_TEST_STAGE names in place of the sign-in: true with the exit code in result,
// false when none is set. The heartbeat is the one the watchdog sees.
bool RunStage(QCoreApplication &program, QTimer *heartbeat, int &result);

} // namespace testhooks
