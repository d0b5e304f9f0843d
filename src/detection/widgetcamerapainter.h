#pragma once
// A plain window with the first camera's picture, captured by its own FrameGrabber (no libobs),
// repainted every 20 ms; a grey placeholder while no frame is there. GUI thread only.

#include <QImage>
#include <QWidget>

#include <memory>

class FrameGrabber;
class QTimer;

class WidgetCameraPainter : public QWidget {
    Q_OBJECT
public:
    // The parent is not used: the painter is a top-level window until a layout takes it in.
    explicit WidgetCameraPainter(QWidget *parent = nullptr);
    ~WidgetCameraPainter() override;

    FrameGrabber *Grabber() const { return grabber.get(); }
    // The picture the next paint draws (null while there is no frame).
    QImage CurrentFrame();

    // Opens the one preview window, or raises it when it is open; it deletes itself on close.
    static WidgetCameraPainter *ShowPreview();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::unique_ptr<FrameGrabber> grabber;
    QTimer *timer;
};
