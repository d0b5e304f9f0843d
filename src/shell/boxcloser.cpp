/*
 * Closes boxes from timers on the application object. A modal box runs its own event loop, which
 * still serves those timers, so the polling goes on while the caller is blocked in the box. One
 * function reports and closes each modal window after a delay; the other closes whatever is open
 * at once and then at every tick.
 */
#include "shell/boxcloser.h"

#include <platform/testhooks.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

void InstallTestBoxCloser(QApplication *app)
{
    const int delayMs = testhooks::CloseBoxesMs();
    if (delayMs <= 0)
        return;
    auto *timer = new QTimer(app);
    QObject::connect(timer, &QTimer::timeout, app, [delayMs] {
        QWidget *modal = QApplication::activeModalWidget();
        // The property marks a window as already reported, so the 50 ms polling does not log it
        // again or start a second closing timer.
        if (!modal || modal->property("closerArmed").toBool())
            return;
        modal->setProperty("closerArmed", true);
        QStringList texts;
        for (const QLabel *label : modal->findChildren<QLabel *>())
            if (!label->text().isEmpty())
                texts << label->text();
        testhooks::ReportModal(modal->windowTitle(), texts);
        // The window is the timer's context object, so the call is dropped if the window is
        // deleted before the delay ends.
        QTimer::singleShot(delayMs, modal, [modal] { modal->close(); });
    });
    timer->start(50);
}

static void CloseOpenBoxes()
{
    while (QWidget *popup = QApplication::activePopupWidget())
        if (!popup->close())
            break;
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->isModal())
            window->close();
}

void CloseBoxesFromNowOn(QApplication *app)
{
    CloseOpenBoxes();
    auto *closer = new QTimer(app);
    QObject::connect(closer, &QTimer::timeout, app, &CloseOpenBoxes);
    closer->start(50);
}
