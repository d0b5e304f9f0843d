#pragma once
// Log category of the answer sheets, quick tests and surveys.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcQuiz)
