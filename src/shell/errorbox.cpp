#include "shell/errorbox.h"

#include <widgets/tqmessagebox.h>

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
    TQMessageBox::critical(parent, "Error", QString::fromLocal8Bit(text), TQMessageBox::Ok);
}
