#include "widgets/windowplace.h"

#include <QRect>
#include <QWidget>
#include <QWindow>

// Qt asks the window system only for what changed against the widget's record of the window and
// takes the rest from the native window's record, which a late report of an earlier request (a busy
// window manager answers them in turn) may have set to an old size: a move would then bring the old
// size back, and nothing moves the window again. Where the two records differ, the whole rectangle
// is asked for; the window system's last report is then the last request's.
void PlaceWindow(QWidget *window, const QRect &rect)
{
    window->setGeometry(rect);
    QWindow *native = window->windowHandle();
    if (native && window->isVisible() && native->geometry() != window->geometry())
        native->setGeometry(window->geometry());
}
