/*
 * Covers the primary screen's free area with a dimming window on which the user drags out a
 * rectangle. Press and move store the two corners, painting leaves the area between them undimmed,
 * and release places an OK button at its centre. OK reports the rectangle through RectSelected and
 * closes; Escape closes without reporting.
 */
#include "lecture/tray/screencrop.h"

#include "lecture/tray/traygeometry.h"

#include <widgets/screenfit.h>
#include <widgets/translucency.h>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

ScreenCrop::ScreenCrop(QWidget *parent) : QWidget(parent)
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
    setAttribute(Qt::WA_TranslucentBackground);
    // Made anew for every request, so the one that closes goes.
    setAttribute(Qt::WA_DeleteOnClose);
    // The free area of monitor 0, the one the tray mode shares and crops to.
    const QRect desktop = FreeAreaOf(QGuiApplication::primaryScreen());
    setFixedSize(desktop.size());
    move(desktop.topLeft());

    okButton = new QPushButton(tr("OK"), this);
    QFont font = okButton->font();
    font.setPixelSize(30);
    okButton->setFont(font);
    okButton->setStyleSheet(QStringLiteral("color: #444444; background: #68af45; border: 1px solid #aaca55; "
                                           "border-radius: 4px; padding: 10px; padding-top:5px;padding-bottom:5px;"));
    okButton->hide();
    connect(okButton, &QPushButton::clicked, this, &ScreenCrop::OkButtonClicked);

    // Without translucency the window would hide the desktop, so a picture of it becomes the
    // background. It is taken in the constructor, before the window is shown, so the window is not
    // in it.
    if (!TranslucentWindowsShown()) {
        if (QScreen *screen = QGuiApplication::primaryScreen())
            desktopPicture = screen->grabWindow(0, desktop.x(), desktop.y(), desktop.width(), desktop.height());
    }
}

QRect ScreenCrop::Selection() const { return SelectionRect(startPoint, endPoint); }

void ScreenCrop::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Source mode replaces the pixels, alpha included, where blending would only add to what is
    // there.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    if (!desktopPicture.isNull())
        painter.drawPixmap(0, 0, desktopPicture);
    else
        painter.fillRect(rect(), QColor(QStringLiteral("#01000000")));   // clear, yet the window takes the mouse
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Clipping to the window minus the selection lets one fill dim everything around the rectangle
    // while its inside stays as painted before.
    QRegion dimmed(rect());
    dimmed -= QRegion(Selection());
    painter.setClipRegion(dimmed);
    painter.fillRect(rect(), QColor(QStringLiteral("#88888888")));
}

void ScreenCrop::mousePressEvent(QMouseEvent *event)
{
    okButton->hide();
    startPoint = event->pos();
    QWidget::mousePressEvent(event);
}

void ScreenCrop::mouseMoveEvent(QMouseEvent *event)
{
    // A new drag makes the button's position out of date, so it stays hidden until the next
    // release.
    okButton->hide();
    endPoint = event->pos();
    QWidget::mouseMoveEvent(event);
    update();
}

void ScreenCrop::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint centre = Selection().center();
    // The size has to be settled before centring: for a centre of (400, 300) and a button of 80 by
    // 50 the corner goes to (360, 275).
    okButton->adjustSize();
    okButton->move(centre.x() - okButton->width() / 2, centre.y() - okButton->height() / 2);
    okButton->show();
    update();
    QWidget::mouseReleaseEvent(event);
}

void ScreenCrop::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        close();
    QWidget::keyPressEvent(event);
}

void ScreenCrop::OkButtonClicked()
{
    // The selection is in window coordinates, so the window's position is added: a corner at (10,
    // 20) in a window at (0, 25) is reported as (10, 45). Receivers should take the rectangle from
    // the signal, as the window is deleted after closing.
    emit RectSelected(Selection().translated(pos()));   // in the screen's coordinates
    close();
}
