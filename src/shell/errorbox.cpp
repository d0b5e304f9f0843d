/*
 * Formats error messages and shows them in a critical box with a single OK button.
 */
#include "shell/errorbox.h"

#include <widgets/tqmessagebox.h>

#include <QCoreApplication>
#include <QString>

#include <cstdarg>
#include <cstdio>

void ErrorBox(QWidget *parent, const char *format, ...)
{
    char text[4096];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // The formatted bytes are decoded with the locale's 8-bit encoding, so string arguments must
    // be in that encoding.
    TQMessageBox::critical(parent, "Error", QString::fromLocal8Bit(text), TQMessageBox::Ok);
}

QString ConfigFileErrorText(const char *path)
{
    return QCoreApplication::translate("ConfigFile", "Cannot read the configuration file \"%1\".\n"
                                                     "Move it away or delete it, then start the client again.")
        .arg(QString::fromLocal8Bit(path));
}

void ConfigFileErrorBox(const char *path)
{
    // Has no parent, so it can be shown before any window exists.
    TQMessageBox::critical(nullptr, "Error", ConfigFileErrorText(path), TQMessageBox::Ok);
}
