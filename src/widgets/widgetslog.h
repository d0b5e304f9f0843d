#pragma once
// Log category of the shared widgets.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcWidgets)
