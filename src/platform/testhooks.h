#pragma once
// Switches that only the test suite sets, through the environment. Each names the value it shortens;
// an absent or invalid variable gives the production default.
//   VOREN_TEST_WATCHDOG_MS        watchdog check interval (21000)
//   VOREN_TEST_HEARTBEAT_MS       heartbeat interval (5000)
//   VOREN_TEST_INSTANCE_RETRY_MS  pause between single-instance tries (1000)
//   VOREN_TEST_STAGE              what the start-up does once it holds the single instance:
//                                 "hold" runs the event loop, "hang" blocks the GUI thread after
//                                 the first heartbeat, "crash" raises SIGSEGV, "stop" ends there
//                                 with 0 (no sign-in)
//   VOREN_TEST_HANG_THREADS       idle threads the "hang" stage starts first (0)
//   VOREN_TEST_COMMAND_PORT       port of the launch command server (5998)
//   VOREN_TEST_UPGRADE_TICK_MS    countdown step of the upgrade dialogs (1000)
//   VOREN_TEST_OFFICE_READY_MS    wait for the kept office converter to show it is ready (45000)

#include <QByteArray>

int TestIntervalMs(const char *variable, int defaultMs);
QByteArray TestStage();
