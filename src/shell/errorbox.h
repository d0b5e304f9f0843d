#pragma once
// A critical box titled "Error" with a printf-style message (at most 4095 characters).

class QWidget;

void ErrorBox(QWidget *parent, const char *format, ...)
#ifdef __GNUC__
    __attribute__((format(printf, 2, 3)))
#endif
    ;
