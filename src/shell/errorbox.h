#pragma once
// A critical box titled "Error" with a printf-style message (at most 4095 characters).

class QWidget;

void ErrorBox(QWidget *parent, const char *format, ...)
#ifdef __GNUC__
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// The box for a configuration file the client cannot use (missing folder, a folder or FIFO in its
// place, unreadable, refused by the reader): the same text whatever is wrong, naming the file and
// what to do. The details go to the log where the file is opened.
void ConfigFileErrorBox(const char *path);
// Its text, for a caller that shows the reason in its own box or dialog.
class QString;
QString ConfigFileErrorText(const char *path);
