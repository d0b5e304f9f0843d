/*
 * Captures device 0 through its own FrameGrabber and draws the latest frame whenever the 20 ms
 * timer asks for a repaint. Each paint fetches the frame through CurrentFrame and scales it to the
 * widget, or fills the widget grey when there is none.
 */
#include "detection/widgetcamerapainter.h"

#include "detection/framegrabber.h"

#include <QPainter>
#include <QPointer>
#include <QTimer>

WidgetCameraPainter::WidgetCameraPainter(QWidget *) : QWidget(nullptr), grabber(std::make_unique<FrameGrabber>())
{
    setObjectName(QStringLiteral("WidgetCameraPainter"));
    resize(FrameGrabber::RequestedWidth, FrameGrabber::RequestedHeight);
    grabber->SetupDevice(0);
    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, QOverload<>::of(&QWidget::update));
    timer->start(20);
}

WidgetCameraPainter::~WidgetCameraPainter()
{
    // Repaints end before the grabber goes, since CurrentFrame uses it unchecked.
    timer->stop();
    grabber.reset();
}

QImage WidgetCameraPainter::CurrentFrame()
{
    // The QImage below wraps this buffer, and mirroring makes the copy that is returned. The
    // stride is explicit because QImage would assume rows padded to 4 bytes: 968 instead of 966
    // for a width of 322.
    unsigned char *pixels = grabber->GetPixels(0, true, false);
    const int width = grabber->GetWidth(0);
    const int height = grabber->GetHeight(0);
    if (!pixels || width <= 0 || height <= 0)
        return QImage();
    // Built from the delivered size; the camera's rows arrive bottom row first.
    return QImage(pixels, width, height, width * 3, QImage::Format_RGB888).mirrored(false, true);
}

void WidgetCameraPainter::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QImage frame = CurrentFrame();
    if (frame.isNull()) {
        painter.fillRect(rect(), QColor(0xE9, 0xE9, 0xE9));
        return;
    }
    // The whole picture, kept in proportion: a smaller place (the camera check's) shows it smaller,
    // not a corner of it.
    const QSize shown = frame.size().scaled(size(), Qt::KeepAspectRatio);
    // A 640x480 frame in a 300x300 widget becomes 300x225, centred vertically.
    QRect target(QPoint(0, 0), shown);
    target.moveCenter(rect().center());
    painter.drawImage(target, frame);
}

WidgetCameraPainter *WidgetCameraPainter::ShowPreview()
{
    // Becomes null when the closed window is deleted, so the next call builds a new one.
    static QPointer<WidgetCameraPainter> preview;
    if (!preview) {
        preview = new WidgetCameraPainter;
        preview->setAttribute(Qt::WA_DeleteOnClose);
    }
    preview->show();
    preview->raise();
    preview->activateWindow();
    return preview;
}
