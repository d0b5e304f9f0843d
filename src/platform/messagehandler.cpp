/*
 * Passes Qt messages to the libobs log through blog, at the matching level and with the category
 * in front unless it is Qt's "default".
 */
#include "platform/messagehandler.h"

#include <QString>

#include <util/base.h>

int LogLevelOfMessageType(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return LOG_DEBUG;
    case QtInfoMsg: return LOG_INFO;
    case QtWarningMsg: return LOG_WARNING;
    case QtCriticalMsg:
    case QtFatalMsg: return LOG_ERROR;
    }
    return LOG_INFO;
}

void customMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QByteArray text = message.toUtf8();
    // The message is an argument, never the format, so a "%" in it stays plain text.
    if (context.category && qstrcmp(context.category, "default") != 0)
        blog(LogLevelOfMessageType(type), "[%s] %s", context.category, text.constData());
    else
        blog(LogLevelOfMessageType(type), "%s", text.constData());
}
