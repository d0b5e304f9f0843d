/*
 * Defines a logging category whose debug messages stay off unless logging rules enable
 * "app.courses".
 */
#include "courseslog.h"
Q_LOGGING_CATEGORY(lcCourses, "app.courses", QtInfoMsg)
