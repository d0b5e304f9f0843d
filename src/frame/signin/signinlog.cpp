/*
 * Defines the sign-in log category; debug messages are off by default.
 */
#include "frame/signin/signinlog.h"

Q_LOGGING_CATEGORY(lcSignin, "app.signin", QtInfoMsg)
