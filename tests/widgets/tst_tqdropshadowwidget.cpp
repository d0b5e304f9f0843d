// The drop-shadow window: its shadow rings (with and without a compositor) and dragging it.
#include <widgets/tqdropshadowwidget.h>

#include "widgettest.h"

#include <obslogcatcher.h>
#include <platform/testhooks.h>
#include <widgets/translucency.h>

#include <QMouseEvent>

#include <cmath>

namespace {

// Alpha of pixel column k (1..9) of the band: the 1-pixel outlines of the rings at insets k and
// k + 1 lie on pixel edges, so each covers half of pixel k; the outer one is painted last.
int expectedBandAlpha(int k)
{
    // The strength falls with the square root of the distance from the body. Inset 10 gives 150,
    // inset 9 gives 100, inset 2 gives 8 after truncation, and inset 1 gives 150 - 50 * 3 = 0.
    auto ringAlpha = [](int inset) { return int(150 - 50 * std::sqrt(double(10 - inset))); };
    const double inner = ringAlpha(k + 1) / 2.0;
    const double outer = ringAlpha(k) / 2.0;
    // The usual rule for painting one translucent layer over another. For k = 9 the outer half is
    // 50 and the inner half 75, so 50 + 75 * (1 - 50 / 255) is about 110.
    return int(std::lround(outer + inner * (1 - outer / 255.0)));
}

// Delivers the event straight to the widget and returns after it was handled, so a test can check
// the position on the next line and needs no shown window. The local point is worked out from the
// widget's current position, which changes during a drag. button is the one that caused the event,
// buttons those held afterwards.
void sendMouse(QWidget *w, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons, const QPoint &global)
{
    QMouseEvent event(type, w->mapFromGlobal(global), global, button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

} // namespace

class TestTQDropShadowWidget : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void windowKind();
    void shadowRings();
    void opaqueWithoutCompositor();
    void compositorSwitch_data();
    void compositorSwitch();
    void leftButtonDrags();
    void otherButtonsDoNotDrag();
};

// Qt Test runs this after each test function and each data row, also after a failure, so a forced
// value cannot leak into the next test.
void TestTQDropShadowWidget::cleanup() { qunsetenv("VOREN_TEST_COMPOSITOR"); }

void TestTQDropShadowWidget::windowKind()
{
    // The owner is declared first so that it is destroyed last. The other way round, it would try
    // to delete a child that lives on the stack.
    QWidget owner;
    TQDropShadowWidget w(&owner);
    QCOMPARE(w.windowFlags(), Qt::FramelessWindowHint | Qt::Dialog);
    QVERIFY(w.testAttribute(Qt::WA_TranslucentBackground));
    QCOMPARE(w.parentWidget(), &owner);
}

void TestTQDropShadowWidget::shadowRings()
{
    // Set before the widget exists, so the value holds for both its construction and its painting.
    qputenv("VOREN_TEST_COMPOSITOR", "1");
    TQDropShadowWidget w;
    w.resize(120, 90);
    const QImage image = widgettest::render(&w);

    // The body is white and opaque.
    QCOMPARE(image.pixelColor(60, 45), QColor(Qt::white));
    // The outline at inset 10 covers half of pixel 9 and half of pixel 10, so 11 is the first
    // pixel of the body that no ring touches.
    QCOMPARE(image.pixelColor(11, 11), QColor(Qt::white));
    // The outermost pixels are never painted.
    for (int x = 0; x < w.width(); ++x) {
        // The ring at inset 1 also reaches half of pixel 0, but its alpha works out to 0, which
        // leaves the rim fully transparent.
        QCOMPARE(qAlpha(image.pixel(x, 0)), 0);
        QCOMPARE(qAlpha(image.pixel(x, w.height() - 1)), 0);
    }
    for (int y = 0; y < w.height(); ++y) {
        QCOMPARE(qAlpha(image.pixel(0, y)), 0);
        QCOMPARE(qAlpha(image.pixel(w.width() - 1, y)), 0);
    }
    // Across the band, on all four sides: black, darkest next to the body, fading outwards.
    const int midY = 45, midX = 60;
    for (int k = 1; k <= 9; ++k) {
        const int expected = expectedBandAlpha(k);
        const QColor left = image.pixelColor(k, midY);
        const QColor right = image.pixelColor(w.width() - 1 - k, midY);
        const QColor top = image.pixelColor(midX, k);
        const QColor bottom = image.pixelColor(midX, w.height() - 1 - k);
        for (const QColor &c : {left, right, top, bottom}) {
            // The painter rounds in its own way, so a difference of up to 2 is accepted.
            QVERIFY2(std::abs(c.alpha() - expected) <= 2,
                     qPrintable(QString("inset %1: alpha %2, expected %3").arg(k).arg(c.alpha()).arg(expected)));
            // A fully transparent pixel has no meaningful colour, so black is required only where
            // something was painted.
            if (c.alpha() > 0)
                QCOMPARE(qMax(c.red(), qMax(c.green(), c.blue())), 0);
        }
        if (k > 1)
            QVERIFY(image.pixelColor(k, midY).alpha() > image.pixelColor(k - 1, midY).alpha());
    }
    // The other half of the darkest ring (150) lies on the body's edge.
    QCOMPARE(image.pixelColor(10, midY), widgettest::over(Qt::black, 75, Qt::white));
}

void TestTQDropShadowWidget::opaqueWithoutCompositor()
{
    qputenv("VOREN_TEST_COMPOSITOR", "0");
    TQDropShadowWidget w;
    w.resize(120, 90);
    const QImage image = widgettest::render(&w);
    const QColor backdrop = w.palette().color(QPalette::Window);
    // No transparent pixel anywhere: transparency would show black on a screen without one.
    for (int y = 0; y < w.height(); ++y)
        for (int x = 0; x < w.width(); ++x)
            QCOMPARE(qAlpha(image.pixel(x, y)), 255);
    // No visible ring reaches the corner, so the plain backdrop colour must show there.
    QCOMPARE(image.pixelColor(0, 0), backdrop);
    QCOMPARE(image.pixelColor(60, 45), QColor(Qt::white));
    // The shadow still darkens toward the body.
    QVERIFY(image.pixelColor(9, 45).value() < image.pixelColor(3, 45).value());
}

void TestTQDropShadowWidget::compositorSwitch_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("forced");   // -1: refused, the window system is asked
    QTest::newRow("0 honoured") << QByteArray("0") << 0;
    QTest::newRow("1 honoured") << QByteArray("1") << 1;
    QTest::newRow("2 refused") << QByteArray("2") << -1;
    QTest::newRow("yes refused") << QByteArray("yes") << -1;
    // A variable that is set but empty also counts as a wrong value and must be reported.
    QTest::newRow("empty refused") << QByteArray("") << -1;
}

void TestTQDropShadowWidget::compositorSwitch()
{
    QFETCH(QByteArray, value);
    QFETCH(int, forced);
    // The window system's own answer is taken first, with no override in place. The refused rows
    // must give that same answer again.
    qunsetenv("VOREN_TEST_COMPOSITOR");
    const bool asked = TranslucentWindowsShown();
    QVERIFY(!testhooks::CompositorShown());

    // The catcher starts after the baseline calls, so it sees only messages caused by the value
    // under test.
    testsupport::ObsLogCatcher log;
    qputenv("VOREN_TEST_COMPOSITOR", value);
    const std::optional<bool> switched = testhooks::CompositorShown();
    // The messages are collected before TranslucentWindowsShown() is called again, so a report
    // from that call cannot disturb the count of exactly one.
    const QStringList refusals = log.matching("test: VOREN_TEST_COMPOSITOR=");
    if (forced < 0) {
        // This is true only for an empty optional. A forced "0" gives an optional that holds
        // false, which is a different result.
        QVERIFY(!switched);
        QCOMPARE(TranslucentWindowsShown(), asked);
        QCOMPARE(refusals.size(), 1);
        QVERIFY2(refusals.first().contains("\"" + QString::fromLatin1(value) + "\" is not 0 or 1"),
                 qPrintable(refusals.first()));
    } else {
        QCOMPARE(switched, std::optional<bool>(forced == 1));
        QCOMPARE(TranslucentWindowsShown(), forced == 1);
        QVERIFY2(refusals.isEmpty(), qPrintable(refusals.join('\n')));
    }
}

void TestTQDropShadowWidget::leftButtonDrags()
{
    TQDropShadowWidget w;
    w.setGeometry(300, 200, 200, 150);
    const QPoint start = w.pos();
    const QPoint grab = start + QPoint(50, 40);
    sendMouse(&w, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, grab);
    sendMouse(&w, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, grab + QPoint(25, -10));
    QCOMPARE(w.pos(), start + QPoint(25, -10));
    // The pointer offsets count from the grab point, not from the last move. The window must end
    // at start + (70, 30), where adding up the steps would give (95, 20).
    sendMouse(&w, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, grab + QPoint(70, 30));
    QCOMPARE(w.pos(), start + QPoint(70, 30));
    // Any release ends the drag.
    sendMouse(&w, QEvent::MouseButtonRelease, Qt::RightButton, Qt::LeftButton, grab + QPoint(70, 30));
    sendMouse(&w, QEvent::MouseMove, Qt::NoButton, Qt::NoButton, grab + QPoint(200, 200));
    QCOMPARE(w.pos(), start + QPoint(70, 30));
}

void TestTQDropShadowWidget::otherButtonsDoNotDrag()
{
    TQDropShadowWidget w;
    w.setGeometry(300, 200, 200, 150);
    const QPoint start = w.pos();
    sendMouse(&w, QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, start + QPoint(20, 20));
    sendMouse(&w, QEvent::MouseMove, Qt::NoButton, Qt::RightButton, start + QPoint(80, 90));
    QCOMPARE(w.pos(), start);
    // Only a left press starts a drag.
    sendMouse(&w, QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, start + QPoint(80, 90));
    // The window is still at its start, so moving the pointer from (20, 20) to (30, 20) shifts it
    // by (10, 0). Anything kept from the right-button events at (80, 90) would show up as another
    // offset.
    sendMouse(&w, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, start + QPoint(20, 20));
    sendMouse(&w, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, start + QPoint(30, 20));
    QCOMPARE(w.pos(), start + QPoint(10, 0));
}

VOREN_WIDGET_TEST_MAIN(TestTQDropShadowWidget)
#include "tst_tqdropshadowwidget.moc"
