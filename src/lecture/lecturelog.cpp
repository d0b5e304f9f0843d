/*
 * Defines the lecture window's log category, with debug messages off by default.
 */
#include "lecture/lecturelog.h"

Q_LOGGING_CATEGORY(lcLecture, "app.lecture", QtInfoMsg)
