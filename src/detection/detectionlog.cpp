/*
 * Defines the log category; its debug messages are off by default.
 */
#include "detection/detectionlog.h"

Q_LOGGING_CATEGORY(lcDetection, "app.detection", QtInfoMsg)
