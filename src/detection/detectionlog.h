#pragma once
// Log category of the detection assistant.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcDetection)
