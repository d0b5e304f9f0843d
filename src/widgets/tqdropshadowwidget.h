#pragma once
// A frameless, translucent dialog window with a white body and a soft grey shadow in a 10-pixel
// band around it; the user drags it by its body with the left button. Without a compositor the
// band is painted over an opaque backdrop, as transparent parts would show black. GUI thread only.

#include <QDialog>
#include <QPoint>

class TQDropShadowWidget : public QDialog {
    Q_OBJECT
public:
    explicit TQDropShadowWidget(QWidget *parent = nullptr);

    static constexpr int ShadowWidth = 10;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QPoint m_dragOffset;
    bool m_dragging = false;
};
