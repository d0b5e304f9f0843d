/*
 * Holds one pending upgrade and the end request in process-wide variables; an empty program path
 * means that no upgrade is recorded.
 */
#include "upgrader/handover.h"

#include "upgrader/upgraderlog.h"

#include <QProcess>

namespace {
PendingUpgrade g_pending;
bool g_endRequested = false;
} // namespace

void SetPendingUpgrade(const PendingUpgrade &upgrade) { g_pending = upgrade; }
bool UpgradePending() { return !g_pending.program.isEmpty(); }
PendingUpgrade GetPendingUpgrade() { return g_pending; }
void RequestClientEnd() { g_endRequested = true; }
bool ClientEndRequested() { return g_endRequested; }

bool StartPendingUpgrade()
{
    if (!UpgradePending())
        return false;
    // Copied and cleared before the start, so a failed start is not repeated: the next call
    // returns false.
    const PendingUpgrade upgrade = g_pending;
    g_pending = PendingUpgrade();
    if (QProcess::startDetached(upgrade.program, upgrade.arguments, upgrade.workingFolder))
        return true;
    qCWarning(lcUpgrader) << "Cannot start the upgrade program" << upgrade.program;
    return false;
}
