/*
 * Defines the quiz log category; its debug messages are off by default.
 */
#include "quizlog.h"

Q_LOGGING_CATEGORY(lcQuiz, "voren.quiz", QtInfoMsg)
