#pragma once
// Log category of the lecture window.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcLecture)
