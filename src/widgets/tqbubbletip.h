#pragma once
// A short-lived hint bubble: a frameless tool window in light yellow with an orange outline and
// an arrow on the side that faces its anchor. It follows the anchor's place on the screen, closes after
// its time-out (a negative one keeps it) or when its anchor is hidden, and deletes itself when
// closed; the anchor owns it.
// GUI thread only.

#include <QLabel>
#include <QPolygonF>

class TQBubbleTip : public QLabel {
    Q_OBJECT
public:
    // side is the side that carries the arrow: AlignBottom puts the bubble above the anchor,
    // AlignTop below it, AlignLeft to its right, AlignRight to its left.
    TQBubbleTip(const QString &text, int timeoutMs, QWidget *anchor, Qt::Alignment side);

    void UpdatePosition();

    static constexpr int ArrowDepth = 10;
    // The outline for a tip of the given size; empty for a side other than the four. arrowShift
    // moves the arrow along its side, away from the corner it starts at (pixels).
    static QPolygonF OutlinePoints(Qt::Alignment side, const QSize &size, qreal arrowShift = 0);
    // Where the arrow sits along its side now: beyond 0 when the screen's edge pushed the tip aside.
    int ArrowShift() const { return m_arrowShift; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    Qt::Alignment m_side;
    int m_arrowShift = 0;
};
