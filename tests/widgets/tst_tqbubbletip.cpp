// The bubble tip: its window, time-out, placement next to its anchor, and its painting.
#include <widgets/tqbubbletip.h>

#include "widgettest.h"

#include <windowwait.h>

#include <QElapsedTimer>
#include <QScreen>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// The tests search rendered pixels for these two colours, so they have to change together with the
// colours the tip paints.
const QColor Fill("#f7f1aa");
const QColor Outline("#eb6911");

// A window with one child for the tip to point at. The constructor does not show the window; tests
// that need real screen positions show it and wait. The window owns the anchor, and the anchor
// owns the tips made on it, so leaving a test frees them all.
struct Scene {
    QWidget window;
    QWidget *anchor;
    Scene()
    {
        window.setGeometry(400, 300, 400, 300);
        anchor = new QWidget(&window);
        // With the window's contents at (400, 300), the anchor's top-left corner is at (550, 420)
        // on the screen and its last row is 449.
        anchor->setGeometry(150, 120, 100, 30);
    }
};

} // namespace

// Tests that check construction or painting never show the tip and work on its properties or on a
// rendered image. Those about position show the window first, because the tip is placed from the
// anchor's place on the screen, and poll with QTRY macros, as moves and deletions finish in the
// event loop.
class TestTQBubbleTip : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void windowKind_data();
    void windowKind();
    void timeouts();
    void placement_data();
    void placement();
    void followsTheWindow();
    void goesWithItsHiddenAnchor();
    void staysOnTheScreen_data();
    void staysOnTheScreen();
    void otherSideIsNotPlacedOrPainted();
    void painting_data();
    void painting();
    void opaqueWithoutCompositor();
};

// Runs before every test function and every data row, so the "0" that opaqueWithoutCompositor sets
// cannot reach another test.
void TestTQBubbleTip::init() { qputenv("VOREN_TEST_COMPOSITOR", "1"); }

// Runs after a failed check too, so the variable does not outlive the test.
void TestTQBubbleTip::cleanup() { qunsetenv("VOREN_TEST_COMPOSITOR"); }

void TestTQBubbleTip::windowKind_data()
{
    QTest::addColumn<int>("side");
    // The 10 px of padding are on the arrow's side. An arrow at the top or bottom therefore leaves
    // at least 35 x 25 of the minimum for the rest, one at the left or right 35 x 30.
    QTest::addColumn<QSize>("minimum");
    QTest::addColumn<QString>("sheet");
    QTest::newRow("top") << int(Qt::AlignTop) << QSize(35, 35) << "padding: 2px; padding-top: 10px;";
    QTest::newRow("bottom") << int(Qt::AlignBottom) << QSize(35, 35) << "padding: 2px; padding-bottom: 10px;";
    QTest::newRow("left") << int(Qt::AlignLeft) << QSize(45, 30) << "padding: 2px; padding-left: 10px;";
    QTest::newRow("right") << int(Qt::AlignRight) << QSize(45, 30) << "padding: 2px; padding-right: 10px;";
    QTest::newRow("centre: no side word") << int(Qt::AlignCenter) << QSize(45, 30) << "padding: 2px; padding-: 10px;";
}

// Checks what the constructor alone sets up; the tip is never shown, and the scene deletes it
// through the anchor. The side travels as an int in the data table and is turned back into an
// alignment here.
void TestTQBubbleTip::windowKind()
{
    QFETCH(int, side);
    QFETCH(QSize, minimum);
    QFETCH(QString, sheet);
    Scene scene;
    auto *tip = new TQBubbleTip("Out of range", -1, scene.anchor, Qt::Alignment(side));
    // The tip is a child for ownership and still a window of its own, so it can reach beyond the
    // anchor and the window.
    QCOMPARE(tip->parentWidget(), scene.anchor);
    QVERIFY(tip->isWindow());
    QVERIFY(tip->windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(tip->windowType(), Qt::Tool);
    // The time-out and close() both rely on this: closing is also what frees the tip.
    QVERIFY(tip->testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(tip->testAttribute(Qt::WA_TranslucentBackground));
    QCOMPARE(tip->minimumSize(), minimum);
    QCOMPARE(tip->styleSheet(), sheet);
    QVERIFY(!tip->isVisible());
    QCOMPARE(tip->text(), QStringLiteral("Out of range"));
}

// QPointer becomes null when its object is deleted, which lets the test watch tips that delete
// themselves. A time-out of 0 closes at once, a positive one after that many milliseconds, and -1
// never.
void TestTQBubbleTip::timeouts()
{
    Scene scene;
    QElapsedTimer clock;
    // Started before the tips are made, so the elapsed time is never less than a tip's age. A 500
    // ms timer that fires 5 % early still runs 475 ms, which leaves 25 ms above the limit of 450.
    clock.start();
    QPointer<TQBubbleTip> immediate = new TQBubbleTip("a", 0, scene.anchor, Qt::AlignBottom);
    QPointer<TQBubbleTip> shortLived = new TQBubbleTip("b", 500, scene.anchor, Qt::AlignBottom);
    QPointer<TQBubbleTip> lasting = new TQBubbleTip("c", -1, scene.anchor, Qt::AlignBottom);
    for (TQBubbleTip *tip : {immediate.data(), shortLived.data(), lasting.data()})
        tip->show();
    QTRY_VERIFY(!immediate);   // closed at the first pass of the event loop, then deleted
    QVERIFY(shortLived || clock.elapsed() >= 450);   // a busy machine may get here only after its time
    QTRY_VERIFY(!shortLived);
    QVERIFY(clock.elapsed() >= 450);   // it lived its time (a coarse timer may fire 5 % early)
    // Keeps the event loop running a little longer, so that a pending close of the lasting tip
    // would have its chance.
    QTest::qWait(100);
    QVERIFY(lasting);
    QVERIFY(lasting->isVisible());
    // Deletion on close is left to the event loop, hence the polling in the next check.
    lasting->close();
    QTRY_VERIFY(!lasting);

    // The anchor owns the tip.
    QPointer<TQBubbleTip> owned = new TQBubbleTip("d", -1, scene.anchor, Qt::AlignTop);
    // Deleting a parent deletes its children on the spot, so the next check needs no waiting. The
    // anchor also leaves its window's list of children, so the scene does not delete it again;
    // scene.anchor must not be used after this.
    delete scene.anchor;
    QVERIFY(!owned);
}

void TestTQBubbleTip::placement_data()
{
    QTest::addColumn<int>("side");
    QTest::newRow("arrow at the top: below the anchor") << int(Qt::AlignTop);
    QTest::newRow("arrow at the bottom: above the anchor") << int(Qt::AlignBottom);
    QTest::newRow("arrow on the left: right of the anchor") << int(Qt::AlignLeft);
    QTest::newRow("arrow on the right: left of the anchor") << int(Qt::AlignRight);
}

void TestTQBubbleTip::placement()
{
    QFETCH(int, side);
    Scene scene;
    scene.window.show();
    QVERIFY(testsupport::WaitForExposed(&scene.window));
    // Read after the window is exposed, so the expected positions start from where the window
    // really is.
    const QPoint a = scene.anchor->mapToGlobal(QPoint(0, 0));
    const QSize as = scene.anchor->size();

    auto *tip = new TQBubbleTip("Value must be 1-100", -1, scene.anchor, Qt::Alignment(side));
    // Placed at its final size right away, before it is shown or anything else happens.
    const QSize size = tip->size();
    // The size hint depends on the font, so the expected size is computed: the hint, raised to the
    // minimum where it is smaller.
    QCOMPARE(size, tip->sizeHint().expandedTo(tip->minimumSize()));
    QPoint expected;
    switch (side) {
    case Qt::AlignTop:
        // The tip overlaps the anchor by one pixel: for an anchor 30 px high at y = 420 the tip
        // starts at 449, the anchor's last row.
        expected = a + QPoint(0, as.height() - 1);
        break;
    case Qt::AlignBottom:
        // No overlap on this side: a tip 35 px high over an anchor at y = 420 covers rows 385 to
        // 419.
        expected = a - QPoint(0, size.height());
        break;
    case Qt::AlignLeft:
        // One pixel of overlap again: an anchor 100 px wide at x = 550 puts the tip at 649, its
        // last column.
        expected = a + QPoint(as.width() - 1, 0);
        break;
    default:
        // As above the anchor, the tip ends on the pixel just before it.
        expected = a - QPoint(size.width(), 0);
        break;
    }
    QCOMPARE(tip->pos(), expected);
    tip->show();
    QVERIFY(testsupport::WaitForExposed(tip));
    QCOMPARE(tip->size(), size);
    // The window system may report the position some time after the window shows, so this polls.
    QTRY_COMPARE(tip->geometry().topLeft(), expected);
    // QRect::bottom() is the last row inside the rectangle, so a tip at 385 with 35 rows gives
    // 419, and 420 after adding 1.
    if (side == Qt::AlignBottom)   // its bottom edge touches the anchor's top edge
        QCOMPARE(tip->geometry().bottom() + 1, a.y());
}

void TestTQBubbleTip::followsTheWindow()
{
    Scene scene;
    scene.window.show();
    QVERIFY(testsupport::WaitForExposed(&scene.window));
    auto *tip = new TQBubbleTip("Camera busy", -1, scene.anchor, Qt::AlignBottom);
    tip->show();
    QVERIFY(testsupport::WaitForExposed(tip));
    // The distance to the anchor is compared rather than a position, so the check holds for any
    // tip size.
    const QPoint offset = tip->pos() - scene.anchor->mapToGlobal(QPoint(0, 0));
    scene.window.move(scene.window.pos() + QPoint(60, -40));
    // From (400, 300) by (60, -40). Waiting for this first makes sure the comparison after it is
    // made with the window already moved.
    QTRY_COMPARE(scene.window.pos(), QPoint(460, 260));
    QTRY_COMPARE(tip->pos() - scene.anchor->mapToGlobal(QPoint(0, 0)), offset);
    // The anchor moving inside its window counts too.
    scene.anchor->move(20, 30);
    // The anchor went from (150, 120) to (20, 30), so the tip has to move by (-130, -90) although
    // the window stood still.
    QTRY_COMPARE(tip->pos() - scene.anchor->mapToGlobal(QPoint(0, 0)), offset);
}

// A mode change hides the control a notice points at: the notice goes at once, not after its time.
void TestTQBubbleTip::goesWithItsHiddenAnchor()
{
    Scene scene;
    scene.window.show();
    QVERIFY(testsupport::WaitForExposed(&scene.window));
    // A minute is far longer than the checks wait, so if the tip goes it is not because its time
    // ran out.
    QPointer<TQBubbleTip> tip = new TQBubbleTip("Camera available!", 60000, scene.anchor, Qt::AlignBottom);
    tip->show();
    QVERIFY(testsupport::WaitForExposed(tip));
    scene.window.move(scene.window.pos() + QPoint(10, 10));   // moving keeps it
    QTRY_COMPARE(scene.window.pos(), QPoint(410, 310));
    // The pointer is tested first, as the tip could already have been deleted.
    QVERIFY(tip && tip->isVisible());

    scene.anchor->hide();
    // No event loop runs between hide() and this check, so the tip has to disappear during the
    // call; its deletion may follow later, which the next line waits for.
    QVERIFY(!tip || !tip->isVisible());
    QTRY_VERIFY(tip.isNull());
    scene.anchor->show();   // nothing comes back
    QVERIFY(tip.isNull());
}

void TestTQBubbleTip::staysOnTheScreen_data()
{
    QTest::addColumn<int>("side");
    QTest::newRow("above an anchor at the right edge") << int(Qt::AlignBottom);
    QTest::newRow("below an anchor at the right edge") << int(Qt::AlignTop);
    QTest::newRow("right of an anchor at the bottom edge") << int(Qt::AlignLeft);
    QTest::newRow("left of an anchor at the bottom edge") << int(Qt::AlignRight);
}

// An anchor at the screen's edge: the tip slides along the anchor's side until it is whole on the
// screen, and its arrow still points at the anchor.
void TestTQBubbleTip::staysOnTheScreen()
{
    QFETCH(int, side);
    // True when the tip sits above or below the anchor and so slides sideways; otherwise it slides
    // up or down.
    const bool across = side == Qt::AlignTop || side == Qt::AlignBottom;
    QWidget window;
    const QRect screen = window.screen()->availableGeometry();
    // QRect::right() is the last column inside. On a screen with columns 0 to 1919 the window
    // starts at 1620, and its 300 columns end exactly at 1919. The other case does the same with
    // the bottom row.
    window.setGeometry(across ? QRect(screen.right() - 299, screen.top() + 300, 300, 200)
                              : QRect(screen.left() + 400, screen.bottom() - 199, 400, 200));
    auto *anchor = new QWidget(&window);
    // The anchor is flush with the window's edge, and so with the screen's: 230 + 70 = 300 across,
    // 170 + 30 = 200 down.
    anchor->setGeometry(across ? QRect(230, 80, 70, 30) : QRect(150, 170, 100, 30));
    window.show();
    QVERIFY(testsupport::WaitForExposed(&window));
    // Waits for the window to be at the edge, as the rest means nothing elsewhere: 300 + 200 - 1 =
    // 499 and 400 + 400 - 1 = 799.
    QTRY_COMPARE(window.geometry().bottomRight(), across ? QPoint(screen.right(), screen.top() + 499) : QPoint(screen.left() + 799, screen.bottom()));
    // The long first line and the second line make the tip larger than the anchor in both
    // directions, so it cannot fit without sliding.
    auto *tip = new TQBubbleTip("The camera is busy in another program; close it there, then try again.\nA second line.", -1,
                                anchor, Qt::Alignment(side));
    tip->show();
    QVERIFY(testsupport::WaitForExposed(tip));
    QTRY_VERIFY2(screen.contains(tip->frameGeometry()),
                 qPrintable(QString("%1,%2 %3 x %4").arg(tip->x()).arg(tip->y()).arg(tip->width()).arg(tip->height())));
    const QRect a(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    // The arrow's base runs from ArrowDepth to twice ArrowDepth along its side, moved by the shift.
    const int arrow = (across ? tip->x() : tip->y()) + tip->ArrowShift() + TQBubbleTip::ArrowDepth;
    // The whole base of the arrow has to lie on the anchor, not just its tip. The base ends before
    // arrow + ArrowDepth, so that sum may equal right() + 1 or bottom() + 1, the first pixel past
    // the anchor.
    if (across)
        QVERIFY2(arrow >= a.left() && arrow + TQBubbleTip::ArrowDepth <= a.right() + 1, qPrintable(QString::number(arrow)));
    else
        QVERIFY2(arrow >= a.top() && arrow + TQBubbleTip::ArrowDepth <= a.bottom() + 1, qPrintable(QString::number(arrow)));
    // Shows that the tip did slide: it moved left or up, and the arrow moved the other way inside
    // it by the same idea.
    QVERIFY(tip->ArrowShift() > 0);
    // Still beside the anchor on its side.
    switch (side) {
    case Qt::AlignBottom:
        QCOMPARE(tip->geometry().bottom() + 1, a.top());
        break;
    // The one-pixel overlap of placement() is kept, since bottom() is the anchor's last row.
    case Qt::AlignTop:
        QCOMPARE(tip->y(), a.bottom());
        break;
    case Qt::AlignLeft:
        QCOMPARE(tip->x(), a.right());
        break;
    default:
        QCOMPARE(tip->geometry().right() + 1, a.left());
        break;
    }
}

void TestTQBubbleTip::otherSideIsNotPlacedOrPainted()
{
    Scene scene;
    scene.window.show();
    QVERIFY(testsupport::WaitForExposed(&scene.window));
    TQBubbleTip *tip = new TQBubbleTip("plain", -1, scene.anchor, Qt::AlignCenter);
    // Only staying put matters here, so the position is taken as it is and not compared with a
    // computed one.
    const QPoint before = tip->pos();
    scene.window.move(scene.window.pos() + QPoint(10, 10));
    // Nothing is expected to happen, so there is no condition to poll for; the wait gives a wrong
    // move time to show.
    QTest::qWait(50);
    QCOMPARE(tip->pos(), before);
    const QImage image = widgettest::render(tip);
    QCOMPARE(widgettest::countColour(image, Fill, 2), 0);
    QCOMPARE(widgettest::countColour(image, Outline, 30), 0);
    // Near the corner the image is fully transparent, so no background is filled in either.
    QCOMPARE(qAlpha(image.pixel(1, 1)), 0);
}

void TestTQBubbleTip::painting_data()
{
    // The points belong to an 80 x 50 tip. Each body point lies near the edge away from the arrow,
    // so it cannot hit the arrow by mistake.
    QTest::addColumn<int>("side");
    QTest::addColumn<QPoint>("insideArrow");     // from the top-left, or negative from the far edge
    QTest::addColumn<QPoint>("besideArrow");     // a corner outside the body, next to the arrow
    QTest::addColumn<QPoint>("body");
    QTest::newRow("top") << int(Qt::AlignTop) << QPoint(13, 5) << QPoint(3, 3) << QPoint(-8, -6);
    QTest::newRow("bottom") << int(Qt::AlignBottom) << QPoint(13, -5) << QPoint(3, -3) << QPoint(-8, 6);
    QTest::newRow("left") << int(Qt::AlignLeft) << QPoint(5, 13) << QPoint(3, 3) << QPoint(-8, -6);
    QTest::newRow("right") << int(Qt::AlignRight) << QPoint(-5, 13) << QPoint(-3, 3) << QPoint(8, -6);
}

void TestTQBubbleTip::painting()
{
    QFETCH(int, side);
    QFETCH(QPoint, insideArrow);
    QFETCH(QPoint, besideArrow);
    QFETCH(QPoint, body);
    Scene scene;
    auto *tip = new TQBubbleTip("Too big", -1, scene.anchor, Qt::Alignment(side));
    // The fixed size is above both minimum sizes, 35 x 35 and 45 x 30, so it is not enlarged and
    // the coordinates below hold.
    tip->resize(80, 50);
    const QImage image = widgettest::render(tip);
    auto at = [&](QPoint p) {
        // A negative coordinate counts back from the far edge, with -1 as the last pixel: for a
        // height of 50, -5 is row 45. Zero means the near edge.
        return image.pixelColor(p.x() < 0 ? image.width() + p.x() : p.x(), p.y() < 0 ? image.height() + p.y() : p.y());
    };
    QCOMPARE(at(insideArrow), Fill);
    QCOMPARE(at(body), Fill);
    QCOMPARE(at(besideArrow).alpha(), 0);
    // The outline runs along the edges: half a pixel of it on the outermost row or column that
    // has no arrow.
    QPoint edge;
    switch (side) {
    // The edge opposite the arrow is sampled, halfway along: row 49 is the last of 50, column 79
    // the last of 80.
    case Qt::AlignTop:
        edge = QPoint(40, 49);
        break;
    case Qt::AlignBottom:
        edge = QPoint(40, 0);
        break;
    case Qt::AlignLeft:
        edge = QPoint(79, 25);
        break;
    default:
        edge = QPoint(0, 25);
        break;
    }
    const QColor line = at(edge);
    // Half of 255 is 127.5, so 126 to 130 is accepted to allow for rounding.
    QVERIFY2(std::abs(line.alpha() - 128) <= 2, widgettest::describe(line));
    // The colour is compared without its alpha, which was checked above; the tolerance of 3
    // absorbs what rounding loses at half opacity.
    QCOMPARE_COLOUR(QColor(line.red(), line.green(), line.blue()), Outline, 3);
    // Some text is drawn over the fill.
    QVERIFY(widgettest::countColour(image, Qt::black, 60, tip->contentsRect()) > 5);
}

void TestTQBubbleTip::opaqueWithoutCompositor()
{
    // Replaces the "1" from init() and has to be set before the tip is made; cleanup() removes it.
    qputenv("VOREN_TEST_COMPOSITOR", "0");
    Scene scene;
    auto *tip = new TQBubbleTip("Too big", -1, scene.anchor, Qt::AlignBottom);
    tip->resize(80, 50);
    const QImage image = widgettest::render(tip);
    const QColor behind = scene.window.palette().color(QPalette::Window);
    // In a 50 px high tip, row 47 is the point that painting() reads at (3, -3) for this side,
    // where it expects alpha 0.
    QCOMPARE(image.pixelColor(3, 47), behind);   // beside the arrow: the window's colour, opaque
    QCOMPARE(image.pixelColor(40, 20), Fill);
}

VOREN_WIDGET_TEST_MAIN(TestTQBubbleTip)
#include "tst_tqbubbletip.moc"
