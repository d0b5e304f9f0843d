// The waiting mask: it covers its parent, follows its size, swallows presses and runs its
// animation only while shown.
#include <widgets/tqwaitingmask.h>

#include "widgettest.h"

#include <windowwait.h>

#include <QMouseEvent>
#include <QMovie>
#include <QPushButton>

namespace {

// Stands in for a page and counts the presses that reach it, including those a child widget
// ignores and Qt passes on to its parent.
class PressCounter : public QWidget {
public:
    using QWidget::QWidget;
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent *) override { ++presses; }
};

} // namespace

class TestTQWaitingMask : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void coversParent();
    void followsParentSize();
    void swallowsPresses();
    void animationRunsOnlyWhileShown();
    void look();
};

void TestTQWaitingMask::coversParent()
{
    PressCounter page;
    page.resize(320, 200);
    // Declared after page, so it is destroyed first; page would otherwise try to delete it as its
    // child.
    TQWaitingMask mask(&page);
    QCOMPARE(mask.geometry(), QRect(0, 0, 320, 200));
    QCOMPARE(mask.alignment(), Qt::AlignCenter);
    QVERIFY(mask.movie());
    QCOMPARE(mask.movie()->fileName(), QStringLiteral(":/images/loading.gif"));
    QCOMPARE(mask.movie()->format(), QByteArray("GIF"));
    QCOMPARE(mask.movie()->state(), QMovie::NotRunning);   // not started by the constructor
}

void TestTQWaitingMask::followsParentSize()
{
    PressCounter page;
    page.resize(320, 200);
    TQWaitingMask mask(&page);
    // Resize events of a hidden widget are held back until it is shown, so the page must be
    // visible for the mask to follow at once.
    page.show();
    QVERIFY(testsupport::WaitForExposed(&page));
    page.resize(500, 260);
    QCOMPARE(mask.size(), QSize(500, 260));   // at once, not later
    page.move(40, 40);
    // The position is relative to the parent, so moving the page leaves the mask at its origin.
    QCOMPARE(mask.pos(), QPoint(0, 0));
}

void TestTQWaitingMask::swallowsPresses()
{
    PressCounter page;
    page.resize(320, 200);
    auto *below = new QPushButton("Load", &page);   // created before the mask: covered by it
    below->setGeometry(10, 10, 100, 30);
    int clicks = 0;
    connect(below, &QPushButton::clicked, this, [&clicks] { ++clicks; });
    TQWaitingMask mask(&page);
    page.show();
    QVERIFY(testsupport::WaitForExposed(&page));
    mask.Show();

    // Sent to the window rather than to a widget, so that Qt itself picks the widget under the
    // point. A click sent straight to the button would bypass the mask. The first point lies on
    // the button, the second on the bare page.
    QTest::mouseClick(page.windowHandle(), Qt::LeftButton, {}, QPoint(40, 20));
    QTest::mouseClick(page.windowHandle(), Qt::LeftButton, {}, QPoint(200, 150));
    QCOMPARE(clicks, 0);
    QCOMPARE(page.presses, 0);

    mask.Hide();
    QTest::mouseClick(page.windowHandle(), Qt::LeftButton, {}, QPoint(40, 20));
    QCOMPARE(clicks, 1);
}

void TestTQWaitingMask::animationRunsOnlyWhileShown()
{
    QWidget page;
    page.resize(200, 200);
    TQWaitingMask mask(&page);
    mask.Show();
    // The page is never shown, so isVisible() would be false; isVisibleTo() tells whether the mask
    // would show along with it.
    QVERIFY(mask.isVisibleTo(&page));
    QCOMPARE(mask.movie()->state(), QMovie::Running);
    mask.Hide();
    QVERIFY(!mask.isVisibleTo(&page));
    QCOMPARE(mask.movie()->state(), QMovie::NotRunning);
    mask.Show();
    QCOMPARE(mask.movie()->state(), QMovie::Running);
    QCOMPARE(mask.movie()->currentFrameNumber(), 0);   // started again from the first frame
}

void TestTQWaitingMask::look()
{
    QWidget page;
    page.resize(200, 120);
    page.setStyleSheet("background: white;");
    page.setAttribute(Qt::WA_StyledBackground);
    TQWaitingMask mask(&page);
    mask.Show();
    // At alpha 136 of 255, grey 238 over white 255 comes to about 246 in each channel, the value
    // expected at the corner.
    const QImage image = widgettest::render(&page);
    // #eeeeee at alpha 0x88 over the white page.
    QCOMPARE_COLOUR(image.pixelColor(5, 5), widgettest::over(QColor("#eeeeee"), 0x88, Qt::white), 2);
    // The animation's accent-blue dots sit in the middle.
    const QRect middle(100 - 21, 60 - 21, 42, 42);
    int blue = 0;
    for (int y = middle.top(); y <= middle.bottom(); ++y)
        for (int x = middle.left(); x <= middle.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Adds 1 for a pixel whose blue exceeds its red by more than 60. The mask's grey has
            // equal red and blue, so it never counts.
            blue += c.blue() > c.red() + 60;
        }
    // More than 50 of the 42 by 42 (1764) pixels must be blue, which leaves room for differences
    // between frames.
    QVERIFY2(blue > 50, qPrintable(QString::number(blue)));
}

VOREN_WIDGET_TEST_MAIN(TestTQWaitingMask)
#include "tst_tqwaitingmask.moc"
