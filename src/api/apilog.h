#pragma once
// Log category of the server API client, the global values and the outgoing class messages.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcApi)
