#pragma once
// Log category of the version check, the downloads and the upgrade dialogs.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcUpgrader)
