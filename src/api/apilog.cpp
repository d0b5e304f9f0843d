/*
 * Defines the category with info as its lowest level, so debug lines stay silent until logging
 * rules enable them.
 */
#include "apilog.h"

Q_LOGGING_CATEGORY(lcApi, "voren.api", QtInfoMsg)
