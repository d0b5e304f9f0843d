#pragma once
// A stacked widget that changes pages by sliding: the old page moves out while the new one moves
// in from the opposite side. The current index changes only when the slide is over, then
// animationFinished() is emitted once. A request while a slide runs is dropped. GUI thread only.

#include <QEasingCurve>
#include <QPoint>
#include <QStackedWidget>

class SlidingStackedWidget : public QStackedWidget {
    Q_OBJECT
public:
    enum t_direction {
        SlideRight = 0,   // pages move left to right, the new one comes in from the left
        SlideLeft = 1,
        SlideDown = 2,
        SlideUp = 3,
        SlideAuto = 4,    // chosen from the page order
    };
    Q_ENUM(t_direction)

    explicit SlidingStackedWidget(QWidget *parent = nullptr);

Q_SIGNALS:
    void animationFinished();

public Q_SLOTS:
    void setSpeed(int speed);   // duration of a slide, in ms
    void setAnimation(QEasingCurve::Type animationtype);
    void setVerticalMode(bool vertical = true);
    void setWrap(bool wrap);
    void slideInNext();
    void slideInPrev();
    void slideInIdx(int idx, SlidingStackedWidget::t_direction direction = SlideAuto);
    void animationDoneSlot();

protected:
    void slideInWidget(QWidget *page, SlidingStackedWidget::t_direction direction);

private:
    int m_speed = 500;
    QEasingCurve::Type m_animationType = QEasingCurve::Linear;
    bool m_vertical = false;
    int m_now = 0;
    int m_next = 0;
    bool m_wrap = false;
    QPoint m_pNow;
    bool m_active = false;
};
