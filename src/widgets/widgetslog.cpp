/*
 * Defines the category; debug messages stay off unless logging rules enable them.
 */
#include "widgets/widgetslog.h"

Q_LOGGING_CATEGORY(lcWidgets, "app.widgets", QtInfoMsg)
