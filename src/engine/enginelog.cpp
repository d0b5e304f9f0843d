/*
 * Defines the engine's logging category, which shows info messages and above by default.
 */
#include "engine/enginelog.h"

Q_LOGGING_CATEGORY(lcEngine, "app.engine", QtInfoMsg)
