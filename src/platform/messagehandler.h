#pragma once
// Qt's messages into the media library's log (and so into the log file once it is open).

#include <QtGlobal>

class QMessageLogContext;
class QString;

void customMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);

// The libobs log level of a Qt message type (debug 400, info 300, warning 200, critical/fatal 100).
int LogLevelOfMessageType(QtMsgType type);
