#include "shell/errorbox.h"

#include <QMessageBox>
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
    QMessageBox::critical(parent, "Error", QString::fromLocal8Bit(text), QMessageBox::Ok, QMessageBox::NoButton);
}
