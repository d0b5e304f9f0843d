// The sliding stacked widget's slide state machine: one animationFinished per slide, the index
// changing only at the end, dropped requests, wrap and forced directions, page positions.
#include <widgets/slidingstackedwidget.h>

#include "widgettest.h"

#include <QLabel>
#include <QSignalSpy>

namespace {

// Runs slides on a SlidingStackedWidget and checks page positions, visibility, the current index
// and how often animationFinished comes. Stack supplies a widget with quick slides and labelled
// pages; its list only points at the pages, which belong to the widget once added. A test attaches
// its spy before asking for a slide and then waits in the event loop, since the slide advances
// only there. Tests of a slide's start go through startOfArrival, which reads the position before
// the event loop runs again. The size of 300 by 200 is tied to the tables, whose offsets are one
// full width or height.
struct Stack {
    SlidingStackedWidget widget;
    QList<QWidget *> pages;
    explicit Stack(int count)
    {
        widget.resize(300, 200);
        widget.setSpeed(40);
        for (int i = 0; i < count; ++i) {
            pages << new QLabel(QString("page %1").arg(i));
            widget.addWidget(pages.last());
        }
        // Not shown: the slide works on the pages' geometry alone, and the test stays off the
        // shared display.
    }
};

// Where the arriving page starts a slide requested with index and direction (a slow one, so it
// can be watched).
QPoint startOfArrival(Stack &stack, int index, SlidingStackedWidget::t_direction direction, int arriving)
{
    // Slower than the 40 of Stack: the caller polls for movement in steps of some 50 ms, and a
    // quick slide could be over between two looks.
    stack.widget.setSpeed(300);
    stack.widget.setAnimation(QEasingCurve::Linear);
    stack.widget.slideInIdx(index, direction);
    // No event has been processed since the request, so this is still the starting position. The
    // page is passed apart from the index because the index may be out of range: 7 with three
    // pages brings in page 1.
    return stack.pages[arriving]->pos();
}

} // namespace

// Each test builds its own widget, so no running slide, speed or wrap setting carries over to the
// next one.
class TestSlidingStackedWidget : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initialState();
    void slideChangesIndexAtTheEndOnly();
    void requestDuringSlideIsDropped();
    void slideToCurrentDoesNothing();
    void nextAndPrevious_data();
    void nextAndPrevious();
    void outOfRangeForcesDirection_data();
    void outOfRangeForcesDirection();
    void arrivingPageStart_data();
    void arrivingPageStart();
    void emptyStack();
};

void TestSlidingStackedWidget::initialState()
{
    Stack stack(2);
    const QMetaObject *mo = stack.widget.metaObject();
    QVERIFY(mo->indexOfSignal("animationFinished()") >= 0);
    // The names are looked up as text, as string-based connections do, and a missing one gives -1.
    // The forms with fewer arguments, such as setVerticalMode(), are entries of their own in the
    // meta-object, so dropping a default argument fails here too.
    for (const char *slot : {"setSpeed(int)", "setVerticalMode(bool)", "setVerticalMode()", "setWrap(bool)",
                             "slideInNext()", "slideInPrev()", "slideInIdx(int)", "animationDoneSlot()"})
        QVERIFY2(mo->indexOfSlot(slot) >= 0, slot);
    // The numbers themselves are pinned, so that reordering the enum does not pass unnoticed.
    QCOMPARE(int(SlidingStackedWidget::SlideRight), 0);
    QCOMPARE(int(SlidingStackedWidget::SlideAuto), 4);
    QCOMPARE(stack.widget.currentIndex(), 0);
}

void TestSlidingStackedWidget::slideChangesIndexAtTheEndOnly()
{
    Stack stack(3);
    QSignalSpy finished(&stack.widget, &SlidingStackedWidget::animationFinished);
    stack.widget.slideInIdx(2);
    QCOMPARE(stack.widget.currentIndex(), 0);          // still the leaving page
    // isVisibleTo asks whether the page would show if the stack did. isVisible would be false for
    // both pages, as the stack itself is never shown.
    QVERIFY(stack.pages[0]->isVisibleTo(&stack.widget));
    QVERIFY(stack.pages[2]->isVisibleTo(&stack.widget));   // both show during the slide
    QVERIFY(finished.wait(2000));
    QCOMPARE(stack.widget.currentIndex(), 2);
    QVERIFY(!stack.pages[0]->isVisibleTo(&stack.widget));
    // A page left at its slide offset would be out of view the next time it is made current.
    QCOMPARE(stack.pages[0]->pos(), QPoint(0, 0));     // moved back where it stood
    QCOMPARE(stack.pages[2]->pos(), QPoint(0, 0));
    // The wait above returns at the first signal; this pause gives a second one, for instance one
    // per moving page, time to arrive and be counted.
    QTest::qWait(100);
    QCOMPARE(finished.count(), 1);
}

void TestSlidingStackedWidget::requestDuringSlideIsDropped()
{
    Stack stack(3);
    // The three calls after the first follow without a return to the event loop, so the first
    // slide is surely still running when they come.
    stack.widget.setSpeed(150);
    QSignalSpy finished(&stack.widget, &SlidingStackedWidget::animationFinished);
    stack.widget.slideInIdx(1);
    stack.widget.slideInIdx(2);
    stack.widget.slideInNext();
    stack.widget.slideInPrev();
    QVERIFY(finished.wait(2000));
    // Longer than one slide at this speed: a request that had been queued instead of dropped would
    // finish in this time and raise the count to 2.
    QTest::qWait(250);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(stack.widget.currentIndex(), 1);
    // Idle again: the next request runs.
    stack.widget.slideInIdx(2);
    // The spy already holds one signal, but wait returns true only for a new one, so this is the
    // second slide's end.
    QVERIFY(finished.wait(2000));
    QCOMPARE(stack.widget.currentIndex(), 2);
}

void TestSlidingStackedWidget::slideToCurrentDoesNothing()
{
    Stack stack(2);
    QSignalSpy finished(&stack.widget, &SlidingStackedWidget::animationFinished);
    stack.widget.slideInIdx(0, SlidingStackedWidget::SlideLeft);
    // There is no signal to wait for, so the test lets more time pass than a slide at speed 40
    // takes.
    QTest::qWait(100);
    QCOMPARE(finished.count(), 0);
    // And it leaves the widget free for the next slide.
    stack.widget.slideInIdx(1);
    QVERIFY(finished.wait(2000));
    QCOMPARE(stack.widget.currentIndex(), 1);
}

void TestSlidingStackedWidget::nextAndPrevious_data()
{
    QTest::addColumn<bool>("wrap");
    QTest::addColumn<int>("start");
    QTest::addColumn<bool>("next");
    // The three pages have indexes 0 to 2. With wrap, next from 2 gives 0 and previous from 0
    // gives 2; without it both requests are ignored.
    QTest::addColumn<int>("expected");   // -1: nothing happens
    QTest::newRow("next") << false << 0 << true << 1;
    QTest::newRow("previous") << false << 2 << false << 1;
    QTest::newRow("next on the last, no wrap") << false << 2 << true << -1;
    QTest::newRow("previous on the first, no wrap") << false << 0 << false << -1;
    QTest::newRow("next on the last, wrap") << true << 2 << true << 0;
    QTest::newRow("previous on the first, wrap") << true << 0 << false << 2;
}

void TestSlidingStackedWidget::nextAndPrevious()
{
    QFETCH(bool, wrap);
    QFETCH(int, start);
    QFETCH(bool, next);
    QFETCH(int, expected);
    Stack stack(3);
    // Set before the spy is attached and without a slide, so that only the request under test can
    // be counted.
    stack.widget.setCurrentIndex(start);
    stack.widget.setWrap(wrap);
    QSignalSpy finished(&stack.widget, &SlidingStackedWidget::animationFinished);
    next ? stack.widget.slideInNext() : stack.widget.slideInPrev();
    if (expected < 0) {
        QTest::qWait(100);
        QCOMPARE(finished.count(), 0);
        QCOMPARE(stack.widget.currentIndex(), start);
    } else {
        QVERIFY(finished.wait(2000));
        QCOMPARE(stack.widget.currentIndex(), expected);
    }
}

void TestSlidingStackedWidget::outOfRangeForcesDirection_data()
{
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("expectedIndex");
    // The index is taken modulo the three pages and never ends negative: 7 gives 1, and -5 gives
    // -5 + 6 = 1. The side depends only on which end was passed: past the end comes from the
    // right, or from above when vertical; below zero comes from the left, or from below.
    QTest::addColumn<QPoint>("arrivalStart");   // page comes in from: right (300,0), left (-300,0)…
    QTest::newRow("past the end") << false << 3 << 0 << QPoint(300, 0);
    QTest::newRow("past the end, twice round") << false << 7 << 1 << QPoint(300, 0);
    QTest::newRow("below zero") << false << -1 << 2 << QPoint(-300, 0);
    QTest::newRow("below zero, far") << false << -5 << 1 << QPoint(-300, 0);
    QTest::newRow("past the end, vertical") << true << 4 << 1 << QPoint(0, -200);
    QTest::newRow("below zero, vertical") << true << -3 << 0 << QPoint(0, 200);
}

void TestSlidingStackedWidget::outOfRangeForcesDirection()
{
    QFETCH(bool, vertical);
    QFETCH(int, index);
    QFETCH(int, expectedIndex);
    QFETCH(QPoint, arrivalStart);
    Stack stack(3);
    // The start page has to differ from the target, since a slide to the current page does
    // nothing. Target 2 starts from 0, targets 0 and 1 start from 2.
    stack.widget.setCurrentIndex(expectedIndex == 2 ? 0 : 2);
    stack.widget.setVerticalMode(vertical);
    QSignalSpy finished(&stack.widget, &SlidingStackedWidget::animationFinished);
    // The direction asked for is ignored.
    QCOMPARE(startOfArrival(stack, index, SlidingStackedWidget::SlideUp, expectedIndex), arrivalStart);
    stack.widget.setSpeed(40);
    QVERIFY(finished.wait(4000));
    QCOMPARE(stack.widget.currentIndex(), expectedIndex);
}

void TestSlidingStackedWidget::arrivingPageStart_data()
{
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    // Carried as int and cast back in the test, so the enum needs no metatype declaration.
    QTest::addColumn<int>("direction");
    QTest::addColumn<QPoint>("arrivalStart");
    // The leaving page goes out on the side opposite the arrival: a page coming from (300, 0)
    // pushes the old one towards (-300, 0).
    QTest::addColumn<QPoint>("leavingEnd");
    using S = SlidingStackedWidget;
    QTest::newRow("auto forward") << false << 0 << 1 << int(S::SlideAuto) << QPoint(300, 0) << QPoint(-300, 0);
    QTest::newRow("auto back") << false << 1 << 0 << int(S::SlideAuto) << QPoint(-300, 0) << QPoint(300, 0);
    QTest::newRow("auto forward, vertical") << true << 0 << 1 << int(S::SlideAuto) << QPoint(0, -200) << QPoint(0, 200);
    QTest::newRow("auto back, vertical") << true << 1 << 0 << int(S::SlideAuto) << QPoint(0, 200) << QPoint(0, -200);
    QTest::newRow("forced right") << false << 0 << 1 << int(S::SlideRight) << QPoint(-300, 0) << QPoint(300, 0);
    // Up and down are asked for in horizontal mode, and left further down in vertical mode: a
    // forced direction overrides the mode, which only decides what SlideAuto means.
    QTest::newRow("forced up") << false << 0 << 1 << int(S::SlideUp) << QPoint(0, 200) << QPoint(0, -200);
    QTest::newRow("forced down") << false << 1 << 0 << int(S::SlideDown) << QPoint(0, -200) << QPoint(0, 200);
    QTest::newRow("forced left") << true << 1 << 0 << int(S::SlideLeft) << QPoint(300, 0) << QPoint(-300, 0);
}

void TestSlidingStackedWidget::arrivingPageStart()
{
    QFETCH(bool, vertical);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, direction);
    QFETCH(QPoint, arrivalStart);
    QFETCH(QPoint, leavingEnd);
    Stack stack(2);
    stack.widget.setCurrentIndex(from);
    stack.widget.setVerticalMode(vertical);
    QSignalSpy finished(&stack.widget, &SlidingStackedWidget::animationFinished);
    QCOMPARE(startOfArrival(stack, to, SlidingStackedWidget::t_direction(direction), to), arrivalStart);
    // Both pages move the same way: halfway through, each has covered half of the offset.
    QTRY_VERIFY(stack.pages[from]->pos() != QPoint(0, 0));
    // Both positions are read with no event processing between them, so they belong to the same
    // moment of the slide.
    const QPoint leaving = stack.pages[from]->pos();
    const QPoint arriving = stack.pages[to]->pos();
    // A positive product means movement towards leavingEnd: with the leaving page at (-30, 0) and
    // the end at (-300, 0) it is 9000. The wrong way would make it negative.
    QVERIFY(QPoint::dotProduct(leaving, leavingEnd) > 0);
    QVERIFY(QPoint::dotProduct(arriving - arrivalStart, leavingEnd) > 0);
    // The pages must keep edge to edge: an arriving page at (270, 0) has moved (-30, 0) from (300,
    // 0), the same as the leaving one. Two pixels are allowed for rounding.
    QVERIFY((arriving - arrivalStart - leaving).manhattanLength() <= 2);
    QVERIFY(finished.wait(4000));
    QCOMPARE(stack.widget.currentIndex(), to);
}

void TestSlidingStackedWidget::emptyStack()
{
    SlidingStackedWidget widget;
    // With wrap on, next and previous are not stopped at the ends, so the count of zero pages has
    // to be handled before any modulo by it.
    widget.setWrap(true);
    QSignalSpy finished(&widget, &SlidingStackedWidget::animationFinished);
    widget.slideInNext();
    widget.slideInPrev();
    widget.slideInIdx(0);
    widget.slideInIdx(5);
    widget.slideInIdx(-2);
    QTest::qWait(50);
    QCOMPARE(finished.count(), 0);
    // QStackedWidget reports -1 when it has no pages.
    QCOMPARE(widget.currentIndex(), -1);
}

VOREN_WIDGET_TEST_MAIN(TestSlidingStackedWidget)
#include "tst_slidingstackedwidget.moc"
