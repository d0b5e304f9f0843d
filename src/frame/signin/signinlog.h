#pragma once
// Log category of the sign-in: login service, login dialog, remembered logins, submit-log dialog.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcSignin)
