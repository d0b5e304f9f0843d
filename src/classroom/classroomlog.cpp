/*
 * Defines the classroom log category, with debug messages off by default.
 */
#include "classroomlog.h"

Q_LOGGING_CATEGORY(lcClassroom, "voren.classroom", QtInfoMsg)
