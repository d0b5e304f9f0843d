#include "shell/boxcloser.h"

#include <platform/testhooks.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <cstdio>

void InstallTestBoxCloser(QApplication *app)
{
    const int delayMs = testhooks::CloseBoxesMs();
    if (delayMs <= 0)
        return;
    auto *timer = new QTimer(app);
    QObject::connect(timer, &QTimer::timeout, app, [delayMs] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal->property("testCloserArmed").toBool())
            return;
        modal->setProperty("testCloserArmed", true);
        QStringList texts;
        for (const QLabel *label : modal->findChildren<QLabel *>())
            if (!label->text().isEmpty())
                texts << label->text();
        fprintf(stderr, "test: modal \"%s\" \"%s\"\n", qUtf8Printable(modal->windowTitle()),
                qUtf8Printable(texts.join(" | ")));
        fflush(stderr);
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
