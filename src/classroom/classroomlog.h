#pragma once
// Log category of the message channel, the roster store and the roster models.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcClassroom)
