#pragma once
// Four red corner marks on the desktop over the rectangle the students see. The teacher stretches
// the rectangle by its edges and corners; every accepted step is reported with cropAreaChanged.
// A window exactly over the rectangle that draws only the marks: translucent where a compositor
// runs, otherwise cut to the marks' strokes so that it never covers the shared picture.
// Geometry in screen coordinates. GUI thread only.

#include <QPoint>
#include <QWidget>

class CropAreaWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int MarkLength = 60;
    static constexpr int PenWidth = 5;
    static constexpr int FaintAlpha = 20;   // the marks away from the mouse

    explicit CropAreaWidget(QWidget *parent = nullptr);

    // A dragged rectangle, kept on the primary screen; emits cropAreaChanged when it was taken.
    void SetAreaGeometry(const QRect &rect);
    QColor MarkColour() const;
    int Zone() const { return zone; }

Q_SIGNALS:
    void cropAreaChanged(QRect geo);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QPainterPath MarksPath() const;
    void UpdateMask();

    bool pressed = false;
    int zone = 0;
    QPoint lastPoint;
    bool hovered = false;
};
