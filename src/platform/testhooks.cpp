#include "platform/testhooks.h"

#include <QCoreApplication>
#include <QTimer>

#include <util/base.h>

#include <csignal>
#include <cstdio>
#include <limits>
#include <thread>

#include <unistd.h>

namespace testhooks {

#ifdef VOREN_TEST_HOOKS

namespace {

// A whole number from lowest to highest that the test suite set, or the production value; one set
// outside that is refused with a line on the log instead of being cut to fit, so a test sees why
// its switch did nothing.
int Number(const char *variable, int productionValue, int lowest = 1,
           int highest = std::numeric_limits<int>::max())
{
    if (qEnvironmentVariableIsEmpty(variable))
        return productionValue;
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(variable, &ok);
    if (ok && value >= lowest && value <= highest)
        return value;
    blog(LOG_WARNING, "test: %s=\"%s\" is not a whole number from %d to %d; %d is used", variable,
         qgetenv(variable).constData(), lowest, highest, productionValue);
    return productionValue;
}

} // namespace

int WatchdogIntervalMs(int productionMs) { return Number("VOREN_TEST_WATCHDOG_MS", productionMs); }
int HeartbeatIntervalMs(int productionMs) { return Number("VOREN_TEST_HEARTBEAT_MS", productionMs); }
int InstanceRetryMs(int productionMs) { return Number("VOREN_TEST_INSTANCE_RETRY_MS", productionMs); }
int RegistrationWaitMs(int productionMs) { return Number("VOREN_TEST_REGISTRATION_MS", productionMs); }
unsigned short CommandPort(unsigned short productionPort)
{
    return static_cast<unsigned short>(
        Number("VOREN_TEST_COMMAND_PORT", productionPort, 1, std::numeric_limits<unsigned short>::max()));
}
int CommandHandshakeMs(int productionMs) { return Number("VOREN_TEST_COMMAND_HANDSHAKE_MS", productionMs); }
int CommandIdleMs(int productionMs) { return Number("VOREN_TEST_COMMAND_IDLE_MS", productionMs); }
int UpgradeTickMs(int productionMs) { return Number("VOREN_TEST_UPGRADE_TICK_MS", productionMs); }
int OfficeReadyMs(int productionMs) { return Number("VOREN_TEST_OFFICE_READY_MS", productionMs); }
int SettingsApplyMs(int productionMs) { return Number("VOREN_TEST_SETTINGS_APPLY_MS", productionMs); }
int CloseBoxesMs() { return Number("VOREN_TEST_CLOSE_BOXES_MS", 0, 0); }
QByteArray KernelVersion() { return qgetenv("VOREN_TEST_KERNEL_VERSION"); }

std::optional<bool> CompositorShown()
{
    constexpr const char *Variable = "VOREN_TEST_COMPOSITOR";
    if (!qEnvironmentVariableIsSet(Variable))
        return std::nullopt;
    // Set but empty is refused too: a test that meant to force the answer learns it did not.
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(Variable, &ok);
    if (ok && (value == 0 || value == 1))
        return value == 1;
    blog(LOG_WARNING, "test: %s=\"%s\" is not 0 or 1; the window system is asked", Variable,
         qgetenv(Variable).constData());
    return std::nullopt;
}

void ReportModal(const QString &title, const QStringList &texts)
{
    fprintf(stderr, "test: modal \"%s\" \"%s\"\n", qUtf8Printable(title), qUtf8Printable(texts.join(" | ")));
    fflush(stderr);
}

bool RunStage(QCoreApplication &program, QTimer *heartbeat, int &result)
{
    const QByteArray stage = qgetenv("VOREN_TEST_STAGE");
    if (stage.isEmpty())
        return false;
    if (stage == "hang") {
        // Block the GUI thread once the watchdog has seen its first heartbeat; a client in class
        // runs many threads, whose stacks make a long dump.
        QObject::connect(heartbeat, &QTimer::timeout, &program, [] {
            for (int i = Number("VOREN_TEST_HANG_THREADS", 0, 0); i > 0; --i)
                std::thread([] {
                    for (;;)
                        ::pause();
                }).detach();
            blog(LOG_INFO, "test: GUI thread blocks now");
            for (;;)
                ::pause();
        });
    } else if (stage == "crash") {
        QTimer::singleShot(0, &program, [] { std::raise(SIGSEGV); });
    } else if (stage == "stop") {
        result = 0;   // what the start-up did so far is all a test needs
        return true;
    } else if (stage != "hold") {
        return false;
    }
    blog(LOG_INFO, "test: holding the event loop (%s)", stage.constData());
    result = program.exec();
    return true;
}

#else

int WatchdogIntervalMs(int productionMs) { return productionMs; }
int HeartbeatIntervalMs(int productionMs) { return productionMs; }
int InstanceRetryMs(int productionMs) { return productionMs; }
int RegistrationWaitMs(int productionMs) { return productionMs; }
unsigned short CommandPort(unsigned short productionPort) { return productionPort; }
int CommandHandshakeMs(int productionMs) { return productionMs; }
int CommandIdleMs(int productionMs) { return productionMs; }
int UpgradeTickMs(int productionMs) { return productionMs; }
int OfficeReadyMs(int productionMs) { return productionMs; }
int SettingsApplyMs(int productionMs) { return productionMs; }
int CloseBoxesMs() { return 0; }
QByteArray KernelVersion() { return QByteArray(); }
std::optional<bool> CompositorShown() { return std::nullopt; }
void ReportModal(const QString &, const QStringList &) {}
bool RunStage(QCoreApplication &, QTimer *, int &) { return false; }

#endif

} // namespace testhooks
