/*
 * Defines the log category with info as its default threshold, so the qCDebug lines appear only
 * when a logging rule enables them.
 */
#include "upgraderlog.h"

Q_LOGGING_CATEGORY(lcUpgrader, "voren.upgrader", QtInfoMsg)
