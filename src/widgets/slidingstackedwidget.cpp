/*
 * Slides between pages by animating the positions of the leaving and the arriving page together.
 * The slideIn calls end in slideInWidget(), which starts the animations and remembers both
 * indexes; animationDoneSlot() then makes the new page current and puts the old one back. m_active
 * is set from the start of a slide until that slot has run.
 */
#include "widgets/slidingstackedwidget.h"

#include <QParallelAnimationGroup>
#include <QPropertyAnimation>

SlidingStackedWidget::SlidingStackedWidget(QWidget *parent) : QStackedWidget(parent) {}

void SlidingStackedWidget::setSpeed(int speed) { m_speed = speed; }

void SlidingStackedWidget::setAnimation(QEasingCurve::Type animationtype) { m_animationType = animationtype; }

void SlidingStackedWidget::setVerticalMode(bool vertical) { m_vertical = vertical; }

void SlidingStackedWidget::setWrap(bool wrap) { m_wrap = wrap; }

void SlidingStackedWidget::slideInNext()
{
    const int now = currentIndex();
    if (m_wrap || now < count() - 1)
        slideInIdx(now + 1);
}

void SlidingStackedWidget::slideInPrev()
{
    const int now = currentIndex();
    if (m_wrap || now > 0)
        slideInIdx(now - 1);
}

void SlidingStackedWidget::slideInIdx(int idx, t_direction direction)
{
    const int n = count();
    if (n == 0)
        return;   // no pages: nothing to slide to (and no modulo by zero)
    // Past either end the direction is forced, since the page order would give the opposite one.
    // With 3 pages, index 3 becomes 0 and still slides as a step forward, and -1 becomes 2 as a
    // step back.
    if (idx > n - 1) {
        direction = m_vertical ? SlideDown : SlideLeft;
        idx = idx % n;
    } else if (idx < 0) {
        direction = m_vertical ? SlideUp : SlideRight;
        // The remainder of a negative number is negative or zero in C++, hence the added n: -1 % 3
        // is -1, then 2.
        idx = ((idx % n) + n) % n;
    }
    slideInWidget(widget(idx), direction);
}

void SlidingStackedWidget::slideInWidget(QWidget *page, t_direction direction)
{
    if (m_active || !page)
        return;
    m_active = true;
    const int now = currentIndex();
    const int next = indexOf(page);
    // A page that is already current or not in the stack starts no slide, so the flag is released
    // again or later requests would be dropped.
    if (now == next || next < 0) {
        m_active = false;
        return;
    }

    t_direction hint;
    if (now < next)
        hint = m_vertical ? SlideDown : SlideLeft;
    else
        hint = m_vertical ? SlideUp : SlideRight;
    if (direction == SlideAuto)
        direction = hint;

    int dx = frameRect().width();
    int dy = frameRect().height();
    QWidget *current = widget(now);
    // The arriving page gets its full size at the origin, so pNext below is (0, 0).
    page->setGeometry(0, 0, dx, dy);

    switch (direction) {
    case SlideUp:
        dx = 0;
        dy = -dy;
        break;
    case SlideDown:
        dx = 0;
        break;
    case SlideLeft:
        dx = -dx;
        dy = 0;
        break;
    case SlideRight:
        dy = 0;
        break;
    case SlideAuto:
        break;
    }

    const QPoint pNext = page->pos();
    const QPoint pNow = current->pos();
    m_pNow = pNow;
    const QPoint offset(dx, dy);

    // The new page starts one offset before its place and the old one ends one offset beyond its
    // own. At width 400, SlideLeft gives an offset of -400: the new page goes from 400 to 0, the
    // old one from 0 to -400.
    page->move(pNext - offset);
    page->show();
    page->raise();

    auto *leaving = new QPropertyAnimation(current, "pos");
    leaving->setDuration(m_speed);
    leaving->setEasingCurve(m_animationType);
    leaving->setStartValue(pNow);
    leaving->setEndValue(pNow + offset);

    auto *arriving = new QPropertyAnimation(page, "pos");
    arriving->setDuration(m_speed);
    arriving->setEasingCurve(m_animationType);
    arriving->setStartValue(pNext - offset);
    arriving->setEndValue(pNext);

    auto *group = new QParallelAnimationGroup;
    group->addAnimation(leaving);
    group->addAnimation(arriving);
    connect(group, &QParallelAnimationGroup::finished, this, &SlidingStackedWidget::animationDoneSlot);
    m_next = next;
    m_now = now;
    m_active = true;
    // The group has no parent; it deletes itself and its two animations when it stops.
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void SlidingStackedWidget::animationDoneSlot()
{
    setCurrentIndex(m_next);
    if (QWidget *leaving = widget(m_now)) {
        leaving->hide();
        // The slide left the old page outside the frame, so it goes back to where it started.
        leaving->move(m_pNow);
    }
    // Cleared before the signal, so that a listener can start the next slide at once.
    m_active = false;
    emit animationFinished();
}
