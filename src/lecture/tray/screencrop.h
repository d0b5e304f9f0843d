#pragma once
// The rectangle selector over the free area of monitor 0 (the shared screen): everything but the
// rectangle being dragged is dimmed; after the drag an OK button in the middle of the rectangle
// reports it (RectSelected, in screen coordinates) and closes the selector. Escape closes it
// without a result. Each selector deletes itself when it closes. Where no compositor shows
// translucent windows, the selector paints a picture of the screen taken as it opens, so the
// teacher still sees what is chosen. GUI thread only.

#include <QPixmap>
#include <QPoint>
#include <QWidget>

class QPushButton;

class ScreenCrop : public QWidget {
    Q_OBJECT
public:
    explicit ScreenCrop(QWidget *parent = nullptr);

    QRect Selection() const;
    QPushButton *OkButton() const { return okButton; }

Q_SIGNALS:
    void RectSelected(QRect rect);

public Q_SLOTS:
    void OkButtonClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QPoint startPoint;
    QPoint endPoint;
    QPushButton *okButton;
    QPixmap desktopPicture;   // null where translucency works
};
