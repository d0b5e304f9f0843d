// The tray mode's desktop tools under Xvfb: the crop values of a rectangle, the corner marks'
// edges and drags (with X input), the rectangle selector, the auto-hide panel's slides with the
// animation time driven by the test, the interaction panel's tabs and the floating tool bar's
// device, play and recording states and its side-panel buttons; the tray mode's icon clicks and
// its hold on the preview's presses.
#include <lecture/tray/autohidepanel.h>
#include <lecture/tray/cropareawidget.h>
#include <lecture/tray/floatingtoolbar.h>
#include <lecture/tray/interactionpanel.h>
#include <lecture/tray/screencrop.h>
#include <lecture/tray/systemtraymode.h>
#include <lecture/tray/traygeometry.h>
#include <scenes/scenemanage.h>

#include <classroom/popmenu.h>
#include <classroom/sqlutil.h>
#include <classroom/studentinfolist.h>
#include <classroom/studentitemdelegate.h>
#include <classroom/studenttreeview.h>
#include <vorenresources.h>

#include <QApplication>
#include <QCursor>
#include <QDesktopWidget>
#include <QMenu>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>
#include <qpa/qwindowsysteminterface.h>

#include <lessonservices.h>
#include <testsupport.h>

#include <memory>
#include <xinput.h>   // X11 headers last: they define None and Status
#include <windowwait.h>

Q_DECLARE_METATYPE(CropMargins)
Q_DECLARE_METATYPE(std::optional<QRect>)

namespace {

// The lesson's services the tray mode uses, as the lecture window hands them.
LessonContext TrayLesson()
{
    LessonContext lesson = testsupport::RosterLesson();
    lesson.scenes = SceneManage::Instance();
    return lesson;
}

// The global position of the last pointer move a widget received.
class MoveSeen : public QObject {
public:
    explicit MoveSeen(QWidget *widget) { widget->installEventFilter(this); }
    QPoint last;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseMove)
            last = static_cast<QMouseEvent *>(event)->globalPos();
        return false;
    }
};

// A content widget of a fixed size for the auto-hide panel.
QWidget *Block(const QSize &size)
{
    auto *widget = new QWidget;
    widget->setFixedSize(size);
    widget->setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    return widget;
}

// The pointer parked where no test window lies.
void ParkPointer()
{
    const QPoint far(960, QApplication::desktop()->height() - 5);
    QCursor::setPos(far);
    QTRY_COMPARE(QCursor::pos(), far);
}

QString SheetOf(const FloatingToolBar &bar, const char *name)
{
    return bar.findChild<QPushButton *>(name)->styleSheet();
}

} // namespace

class TestTrayTools : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cropMargins_data();
    void cropMargins();
    void cropZone_data();
    void cropZone();
    void cropAreaDrag_data();
    void cropAreaDrag();
    void cropMarksDraggedWithTheMouse();
    void cropMarksColour();
    void selector_data();
    void selector();
    void selectorEscapeEmitsNothing();
    void withoutACompositorTheDesktopStaysVisible();
    void trayPlaces_data();
    void trayPlaces();
    void panelSlides_data();
    void panelSlides();
    void panelHidesOnlyWhereNoScreenFollows_data();
    void panelHidesOnlyWhereNoScreenFollows();
    void panelSkipFlagAndForce();
    void panelSlideKeepsItsSize();
    void panelAutoCollapseTimer();
    void panelStaysWhileTheListMenuIsOpen();
    void interactionPanelTabs();
    void toolBarDevices_data();
    void toolBarDevices();
    void toolBarPlayButton_data();
    void toolBarPlayButton();
    void toolBarRecordingFlash();
    void toolBarSidePanelButtons();
    void trayIconClicks_data();
    void trayIconClicks();
    void trayModeTakesPressesAndTheirDrags();
};

void TestTrayTools::initTestCase()
{
    InitVorenResources();
    const QSize desktop = QApplication::desktop()->size();
    QVERIFY2(desktop == QSize(1920, 1080), "the tests expect Xvfb's 1920 x 1080 screen");
}

// ---- what the crop filter cuts ------------------------------------------------------------------

// The tool bar and its side panel on the screens teachers use: the bar centred when the panel
// leaves room, else moved left; the panel under the bar only when even that is not enough.
void TestTrayTools::trayPlaces_data()
{
    QTest::addColumn<QRect>("workArea");
    QTest::addColumn<QSize>("bar");
    QTest::addColumn<QPoint>("barAt");
    QTest::addColumn<QPoint>("panelAt");
    const QSize bar(760, 49);
    QTest::newRow("1280x800") << QRect(0, 0, 1280, 800) << bar << QPoint(195, 0) << QPoint(959, 1);
    QTest::newRow("1280x800 dock") << QRect(0, 0, 1280, 760) << bar << QPoint(195, 0) << QPoint(959, 1);
    QTest::newRow("1366x768") << QRect(0, 0, 1366, 768) << bar << QPoint(281, 0) << QPoint(1045, 1);
    QTest::newRow("1440x900") << QRect(0, 0, 1440, 900) << bar << QPoint(340, 0) << QPoint(1119, 1);
    QTest::newRow("1920x1080") << QRect(0, 0, 1920, 1040) << bar << QPoint(580, 0) << QPoint(1599, 1);
    QTest::newRow("1280x800 wide bar") << QRect(0, 0, 1280, 800) << QSize(1000, 49) << QPoint(0, 0)
                                       << QPoint(959, 49 + 4);
    QTest::newRow("1024x768") << QRect(0, 0, 1024, 768) << bar << QPoint(0, 0) << QPoint(703, 53);
    QTest::newRow("left dock") << QRect(60, 0, 1220, 800) << bar << QPoint(195, 0) << QPoint(959, 1);
}

void TestTrayTools::trayPlaces()
{
    QFETCH(QRect, workArea);
    QFETCH(QSize, bar);
    QFETCH(QPoint, barAt);
    QFETCH(QPoint, panelAt);
    const QSize panel(319, 600);
    const TrayPlaces places = PlaceTrayWindows(bar, panel, workArea);
    QCOMPARE(places.bar, barAt);
    QCOMPARE(places.panel, panelAt);
    const QRect barRect(places.bar, bar);
    const QRect panelRect(places.panel, panel);
    QVERIFY(!barRect.intersects(panelRect));
    QVERIFY(workArea.contains(panelRect));
    QVERIFY(barRect.left() >= workArea.left() && barRect.right() <= workArea.right());
}

void TestTrayTools::cropMargins_data()
{
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<QRect>("monitor");
    QTest::addColumn<CropMargins>("expected");
    const QRect screen(0, 0, 1920, 1080);
    QTest::newRow("work area above a 40-pixel task bar") << QRect(0, 0, 1920, 1040) << screen << CropMargins{0, 0, 1, 41};
    QTest::newRow("100,100 800x600") << QRect(100, 100, 800, 600) << screen << CropMargins{100, 100, 1021, 381};
    QTest::newRow("whole screen") << screen << screen << CropMargins{0, 0, 1, 1};
    // Measured on monitor 0, which the capture shows, wherever it lies on the desktop.
    QTest::newRow("monitor 0 right of another") << QRect(2020, 100, 800, 600) << QRect(1920, 0, 1920, 1080)
                                                << CropMargins{100, 100, 1021, 381};
}

void TestTrayTools::cropMargins()
{
    QFETCH(QRect, rect);
    QFETCH(QRect, monitor);
    QFETCH(CropMargins, expected);
    const CropMargins got = CropMarginsFor(rect, monitor);
    QVERIFY2(got == expected, qPrintable(QString("%1 %2 %3 %4").arg(got.left).arg(got.top).arg(got.right).arg(got.bottom)));
}

// ---- the corner marks ---------------------------------------------------------------------------

void TestTrayTools::cropZone_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<int>("zone");
    // A 400 x 300 window.
    QTest::newRow("top-left corner") << QPoint(3, 3) << int(ZoneTopLeft);
    QTest::newRow("top-right corner") << QPoint(395, 2) << int(ZoneTopRight);
    QTest::newRow("bottom-left corner") << QPoint(1, 295) << int(ZoneBottomLeft);
    QTest::newRow("bottom-right corner") << QPoint(396, 296) << int(ZoneBottomRight);
    QTest::newRow("left edge") << QPoint(2, 150) << int(ZoneLeft);
    QTest::newRow("right edge") << QPoint(397, 150) << int(ZoneRight);
    QTest::newRow("top edge") << QPoint(200, 4) << int(ZoneTop);
    QTest::newRow("bottom edge") << QPoint(200, 298) << int(ZoneBottom);
    QTest::newRow("inside") << QPoint(200, 150) << int(ZoneNone);
    QTest::newRow("just inside the left band") << QPoint(5, 150) << int(ZoneNone);
}

void TestTrayTools::cropZone()
{
    QFETCH(QPoint, point);
    QFETCH(int, zone);
    QCOMPARE(CropZoneAt(point, QSize(400, 300)), zone);
}

void TestTrayTools::cropAreaDrag_data()
{
    QTest::addColumn<int>("zone");
    QTest::addColumn<QRect>("from");
    QTest::addColumn<QPoint>("mouseMove");
    QTest::addColumn<std::optional<QRect>>("expected");
    const QRect area(100, 100, 800, 600);
    QTest::newRow("right edge +50") << int(ZoneRight) << area << QPoint(50, 0)
                                    << std::optional<QRect>(QRect(100, 100, 850, 600));
    QTest::newRow("left edge -40") << int(ZoneLeft) << area << QPoint(-40, 0) << std::optional<QRect>(QRect(60, 100, 840, 600));
    QTest::newRow("bottom edge +20") << int(ZoneBottom) << area << QPoint(0, 20)
                                     << std::optional<QRect>(QRect(100, 100, 800, 620));
    QTest::newRow("top-right corner") << int(ZoneTopRight) << area << QPoint(10, -10)
                                      << std::optional<QRect>(QRect(100, 90, 810, 610));
    QTest::newRow("bottom-left corner") << int(ZoneBottomLeft) << area << QPoint(-10, 10)
                                        << std::optional<QRect>(QRect(90, 100, 810, 610));
    QTest::newRow("top-left corner past the screen's corner")
        << int(ZoneTopLeft) << QRect(10, 10, 400, 300) << QPoint(-30, -30) << std::optional<QRect>(QRect(0, 0, 410, 310));
    QTest::newRow("left edge shrunk below the minimum keeps 120, right edge fixed")
        << int(ZoneLeft) << area << QPoint(760, 0) << std::optional<QRect>(QRect(780, 100, 120, 600));
    QTest::newRow("bottom edge shrunk below the minimum keeps 120")
        << int(ZoneBottom) << area << QPoint(0, -590) << std::optional<QRect>(QRect(100, 100, 800, 120));
    QTest::newRow("right edge past the screen stops") << int(ZoneRight) << QRect(1000, 100, 800, 600) << QPoint(130, 0)
                                                      << std::optional<QRect>();
    QTest::newRow("bottom edge past the screen stops") << int(ZoneBottom) << QRect(100, 400, 800, 600) << QPoint(0, 90)
                                                       << std::optional<QRect>();
    QTest::newRow("whole screen cut by a pixel") << int(ZoneNone) << QRect(0, 0, 1920, 1080) << QPoint()
                                                 << std::optional<QRect>(QRect(0, 0, 1919, 1079));
}

void TestTrayTools::cropAreaDrag()
{
    QFETCH(int, zone);
    QFETCH(QRect, from);
    QFETCH(QPoint, mouseMove);
    QFETCH(std::optional<QRect>, expected);
    // The mouse moving right or down is a negative step (last point minus new point).
    const QRect dragged = zone == ZoneNone ? from : DraggedCropArea(zone, from, -mouseMove);
    const std::optional<QRect> taken = ClampCropArea(dragged, QRect(0, 0, 1920, 1080));
    QCOMPARE(taken.has_value(), expected.has_value());
    if (expected)
        QCOMPARE(*taken, *expected);

    // The widget takes the same, and reports exactly the accepted steps.
    CropAreaWidget marks;
    marks.setGeometry(from.intersected(QRect(0, 0, 1919, 1079)));
    QSignalSpy changed(&marks, &CropAreaWidget::cropAreaChanged);
    QCOMPARE(changed.count(), 0);   // geometry from outside says nothing
    marks.SetAreaGeometry(dragged);
    QCOMPARE(changed.count(), expected ? 1 : 0);
    if (expected) {
        QCOMPARE(marks.geometry(), *expected);
        QCOMPARE(changed.at(0).at(0).toRect(), *expected);
    }
}

// The teacher drags the right edge with the mouse on the X server: one change per move, the left
// edge stays; past the screen's edge the rectangle stops, and moving back counts from there.
void TestTrayTools::cropMarksDraggedWithTheMouse()
{
    ParkPointer();
    CropAreaWidget marks;
    marks.setGeometry(100, 100, 800, 600);
    marks.show();
    QVERIFY(testsupport::WaitForExposed(&marks));
    QSignalSpy changed(&marks, &CropAreaWidget::cropAreaChanged);

    // Hovering the right edge (on the top right mark: without a compositor the window is only its
    // marks) picks it; the zone stays when the pointer moves on.
    const QPoint grip(898, 130);
    testsupport::MovePointerOnServer(grip);
    QTRY_COMPARE(marks.Zone(), int(ZoneRight));
    testsupport::MovePointerOnServer(QPoint(880, 400));
    QTRY_COMPARE(QCursor::pos(), QPoint(880, 400));
    QCOMPARE(marks.Zone(), int(ZoneRight));
    testsupport::MovePointerOnServer(grip);
    QTRY_COMPARE(QCursor::pos(), grip);
    testsupport::LeftButtonOnServer(true);
    for (int step = 1; step <= 5; ++step) {
        testsupport::MovePointerOnServer(grip + QPoint(10 * step, 0));
        QTRY_COMPARE(changed.count(), step);
    }
    QCOMPARE(marks.geometry(), QRect(100, 100, 850, 600));

    // Far past the right screen edge: refused, the rectangle stays.
    const QRect before = marks.geometry();
    MoveSeen moves(&marks);
    testsupport::MovePointerOnServer(QPoint(1919, 130));
    QTRY_COMPARE(moves.last, QPoint(1919, 130));
    const int accepted = changed.count();
    QVERIFY(marks.geometry().right() <= 1919);
    // Back 100 pixels from the new point: the edge follows by 100 from where it stopped.
    const QRect stopped = marks.geometry();
    testsupport::MovePointerOnServer(QPoint(1819, 130));
    QTRY_COMPARE(changed.count(), accepted + 1);
    QCOMPARE(marks.geometry(), QRect(stopped.x(), stopped.y(), stopped.width() - 100, stopped.height()));
    QCOMPARE(marks.geometry().left(), before.left());
    testsupport::LeftButtonOnServer(false);
    ParkPointer();
}

void TestTrayTools::cropMarksColour()
{
    CropAreaWidget marks;
    QCOMPARE(marks.MarkColour().name(), QString("#a62d32"));
    QCOMPARE(marks.MarkColour().alpha(), CropAreaWidget::FaintAlpha);
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&marks, &enter);
    QCOMPARE(marks.MarkColour().alpha(), 255);
    QCOMPARE(marks.minimumSize(), QSize(120, 120));
}

// ---- the rectangle selector ------------------------------------------------------------------------

void TestTrayTools::selector_data()
{
    QTest::addColumn<QList<QPoint>>("drag");   // press, moves..., release
    QTest::addColumn<QRect>("expected");
    QTest::newRow("up and left") << QList<QPoint>{{500, 400}, {300, 250}, {100, 100}, {100, 100}}
                                 << QRect(100, 100, 401, 301);
    QTest::newRow("down and right") << QList<QPoint>{{960, 0}, {1500, 300}, {1919, 539}, {1919, 539}}
                                    << QRect(960, 0, 960, 540);
    // A click without a drag as the first action spans from the origin.
    QTest::newRow("a click only") << QList<QPoint>{{200, 150}, {200, 150}} << QRect(0, 0, 201, 151);
}

void TestTrayTools::selector()
{
    QFETCH(QList<QPoint>, drag);
    QFETCH(QRect, expected);
    QPointer<ScreenCrop> selector = new ScreenCrop;
    QVERIFY(selector->testAttribute(Qt::WA_DeleteOnClose));
    selector->show();
    QVERIFY(testsupport::WaitForExposed(selector));
    QCOMPARE(selector->geometry(), QRect(0, 0, 1920, 1080));   // its own coordinates are the screen's
    QSignalSpy selected(selector.data(), &ScreenCrop::RectSelected);

    QTest::mousePress(selector, Qt::LeftButton, Qt::NoModifier, drag.first());
    for (int i = 1; i + 1 < drag.size(); ++i) {
        QMouseEvent move(QEvent::MouseMove, drag.at(i), selector->mapToGlobal(drag.at(i)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(selector, &move);
        QVERIFY(!selector->OkButton()->isVisible());
    }
    QTest::mouseRelease(selector, Qt::LeftButton, Qt::NoModifier, drag.last());
    QCOMPARE(selector->Selection(), expected);
    QPushButton *ok = selector->OkButton();
    QVERIFY(ok->isVisible());
    QVERIFY2(std::abs(ok->geometry().center().x() - expected.center().x()) <= 1 &&
                 std::abs(ok->geometry().center().y() - expected.center().y()) <= 1,
             "the OK button sits in the middle of the rectangle");
    // A second drag hides the button until its release.
    QTest::mousePress(selector, Qt::LeftButton, Qt::NoModifier, drag.first());
    QVERIFY(!ok->isVisible());
    QTest::mouseRelease(selector, Qt::LeftButton, Qt::NoModifier, drag.last());
    QVERIFY(ok->isVisible());

    ok->click();
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.at(0).at(0).toRect(), expected);
    QTRY_VERIFY(!selector);   // gone once closed
}

void TestTrayTools::selectorEscapeEmitsNothing()
{
    QPointer<ScreenCrop> selector = new ScreenCrop;
    selector->show();
    QVERIFY(testsupport::WaitForExposed(selector));
    QSignalSpy selected(selector.data(), &ScreenCrop::RectSelected);
    QTest::mousePress(selector, Qt::LeftButton, Qt::NoModifier, QPoint(300, 300));
    QMouseEvent move(QEvent::MouseMove, QPoint(600, 500), selector->mapToGlobal(QPoint(600, 500)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(selector, &move);
    QTest::keyClick(selector, Qt::Key_Escape);
    QTRY_VERIFY(!selector);
    QCOMPARE(selected.count(), 0);
}

// Without a compositor translucent windows would show garbage: the marks are cut to their strokes
// (the picture under them shows), and the selector paints the screen it covers, dimmed outside
// the rectangle.
void TestTrayTools::withoutACompositorTheDesktopStaysVisible()
{
    ParkPointer();
    QWidget board;
    board.setWindowFlags(Qt::FramelessWindowHint);
    board.setStyleSheet("background: rgb(220, 30, 30);");
    board.setGeometry(200, 200, 800, 600);
    board.show();
    QVERIFY(testsupport::WaitForExposed(&board));
    CropAreaWidget marks;
    marks.setGeometry(300, 300, 400, 300);
    marks.show();
    QVERIFY(testsupport::WaitForExposed(&marks));
    const QColor red(220, 30, 30);
    QImage shot = testsupport::screenshotWhen("tray-marks-without-compositor", [&](const QImage &image) {
        return image.pixelColor(500, 450) == red && image.pixelColor(250, 250) == red;
    });
    QCOMPARE(shot.pixelColor(500, 450), red);   // the middle of the marks' window
    QCOMPARE(shot.pixelColor(301, 500), red);   // the left edge between the marks
    QCOMPARE(shot.pixelColor(302, 320), QColor("#a62d32"));   // a stroke of the top left mark, in full colour
    marks.hide();

    auto *selector = new ScreenCrop;
    selector->show();
    QVERIFY(testsupport::WaitForExposed(selector));
    QTest::mousePress(selector, Qt::LeftButton, Qt::NoModifier, QPoint(250, 250));
    QMouseEvent move(QEvent::MouseMove, QPoint(450, 450), QPoint(450, 450), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(selector, &move);
    // #888888 at alpha 0x88 over the red board.
    const auto dimmed = [](const QColor &c) {
        return std::abs(c.red() - 175) <= 12 && std::abs(c.green() - 87) <= 12 && std::abs(c.blue() - 87) <= 12;
    };
    shot = testsupport::screenshotWhen("tray-selector-without-compositor", [&](const QImage &image) {
        return image.pixelColor(350, 350) == red && dimmed(image.pixelColor(700, 700));
    });
    QCOMPARE(shot.pixelColor(350, 350), red);   // inside the rectangle: clear
    QVERIFY2(dimmed(shot.pixelColor(700, 700)), qPrintable(shot.pixelColor(700, 700).name()));
    QTest::keyClick(selector, Qt::Key_Escape);
}

// ---- the auto-hide panel ----------------------------------------------------------------------------

void TestTrayTools::panelSlides_data()
{
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("snapped");   // where the slide starts
    QTest::addColumn<QPoint>("hidden");    // where it ends; equal to `at` when it stays
    QTest::addColumn<bool>("collapses");
    QTest::newRow("top edge") << QPoint(610, 0) << QSize(700, 49) << QPoint(610, 0) << QPoint(610, -46) << true;
    QTest::newRow("a pixel below the top snaps") << QPoint(600, 1) << QSize(319, 600) << QPoint(600, 0) << QPoint(600, -597)
                                                << true;
    QTest::newRow("left of the screen") << QPoint(-20, 300) << QSize(319, 600) << QPoint(0, 300) << QPoint(-316, 300) << true;
    QTest::newRow("near the right edge") << QPoint(1600, 300) << QSize(319, 600) << QPoint(1601, 300)
                                         << QPoint(1917, 300) << true;
    QTest::newRow("away from the right edge") << QPoint(1598, 300) << QSize(319, 600) << QPoint(1598, 300)
                                              << QPoint(1598, 300) << false;
    QTest::newRow("already above the top") << QPoint(600, -15) << QSize(319, 600) << QPoint(600, -15) << QPoint(600, -15)
                                           << false;
}

// With a second monitor beside the first, the edge they share is no place to hide: the panel
// would slide onto the neighbour and stay in sight there. The edges of the whole desktop still are.
void TestTrayTools::panelHidesOnlyWhereNoScreenFollows_data()
{
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QRect>("neighbour");
    QTest::addColumn<bool>("collapses");
    const QRect right(1920, 0, 1280, 800);
    QTest::newRow("right edge, screen to the right") << QPoint(1600, 300) << right << false;
    QTest::newRow("right edge, screen to the right but lower") << QPoint(1600, 100) << QRect(1920, 800, 1280, 800) << true;
    QTest::newRow("top edge, screen to the right") << QPoint(600, 0) << right << true;
    QTest::newRow("left edge, screen to the left") << QPoint(-20, 300) << QRect(-1280, 0, 1280, 1024) << false;
    QTest::newRow("left edge, screen to the right") << QPoint(-20, 300) << right << true;
    QTest::newRow("top edge, screen above") << QPoint(600, 0) << QRect(0, -1080, 1920, 1080) << false;
    QTest::newRow("right edge, screen above") << QPoint(1600, 300) << QRect(0, -1080, 1920, 1080) << true;
}

void TestTrayTools::panelHidesOnlyWhereNoScreenFollows()
{
    QFETCH(QPoint, at);
    QFETCH(QRect, neighbour);
    QFETCH(bool, collapses);
    const QSize size(319, 600);
    const QRect screen(0, 0, 1920, 1080);
    QVERIFY(CollapseSlide(at, size, screen).has_value());   // alone on its screen it hides there
    const std::optional<PanelSlide> slide = CollapseSlide(at, size, screen, {neighbour});
    QCOMPARE(slide.has_value(), collapses);
    if (slide)
        QVERIFY(!QRect(slide->end, size).intersects(neighbour));
}

// The mouse leaves a shown panel: it snaps to the edge, slides out in 500 ms (time driven here) and
// all but vanishes; touching the strip brings it back the same way.
void TestTrayTools::panelSlides()
{
    QFETCH(QPoint, at);
    QFETCH(QSize, size);
    QFETCH(QPoint, snapped);
    QFETCH(QPoint, hidden);
    QFETCH(bool, collapses);
    const std::optional<PanelSlide> slide = CollapseSlide(at, size, QRect(0, 0, 1920, 1080));
    QCOMPARE(slide.has_value(), collapses);

    ParkPointer();
    AutoHidePanel panel(false);
    panel.SetContentWidget(Block(size));
    panel.move(at);
    panel.show();
    QVERIFY(testsupport::WaitForExposed(&panel));
    QVERIFY(panel.windowFlags() & Qt::Tool);
    QVERIFY(panel.windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(panel.size(), size);
    QVERIFY(panel.IsCollapsed());   // a new panel counts as hidden: leaving does nothing yet
    panel.Collapse(false);
    QCOMPARE(panel.pos(), at);
    panel.ShowPanel();
    QVERIFY(!panel.IsCollapsed());
    QCOMPARE(panel.pos(), at);

    QPropertyAnimation *animation = panel.SlideAnimation();
    animation->setCurrentTime(0);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&panel, &leave);
    if (!collapses) {
        QVERIFY(!panel.IsCollapsed());
        QCOMPARE(animation->state(), QAbstractAnimation::Stopped);
        QCOMPARE(panel.pos(), at);
        return;
    }
    QVERIFY(panel.IsCollapsed());
    QCOMPARE(animation->state(), QAbstractAnimation::Running);
    QCOMPARE(animation->duration(), 500);
    QCOMPARE(animation->easingCurve().type(), QEasingCurve::OutCubic);
    animation->pause();
    animation->setCurrentTime(0);
    QCOMPARE(panel.pos(), snapped);
    animation->setCurrentTime(250);
    const QPoint half = panel.pos();
    QVERIFY(half != snapped && half != hidden);
    animation->resume();
    animation->setCurrentTime(500);   // the end: the pointer is away, so the strip fades
    QCOMPARE(animation->state(), QAbstractAnimation::Stopped);
    QCOMPARE(panel.pos(), hidden);
    QVERIFY(qAbs(panel.windowOpacity() - 0.01) < 0.005);

    // The pointer touches the strip: back to where it was snapped, fully opaque.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&panel, &enter);
    QVERIFY(!panel.IsCollapsed());
    QCOMPARE(panel.windowOpacity(), 1.0);
    QCOMPARE(animation->state(), QAbstractAnimation::Running);
    animation->setCurrentTime(500);
    QTRY_COMPARE(panel.pos(), snapped);
    // The pointer is not over it when that slide ends, so it goes again.
    QVERIFY(panel.IsCollapsed());
}

void TestTrayTools::panelSkipFlagAndForce()
{
    ParkPointer();
    AutoHidePanel panel(true);
    panel.SetContentWidget(Block(QSize(700, 49)));
    panel.move(610, 0);
    panel.show();
    QVERIFY(testsupport::WaitForExposed(&panel));
    panel.ShowPanel();

    panel.SkipNextCollapse();
    panel.Collapse(false);   // used up
    QVERIFY(!panel.IsCollapsed());
    QVERIFY(!panel.SkipsNextCollapse());
    panel.Collapse(false);
    QVERIFY(panel.IsCollapsed());
    panel.SlideAnimation()->setCurrentTime(500);
    panel.ShowPanel();
    panel.SlideAnimation()->stop();   // shown again
    panel.move(610, 0);

    // A forced collapse neither reads nor clears the flag.
    panel.SkipNextCollapse();
    panel.CollapsePanel();
    QVERIFY(panel.IsCollapsed());
    QVERIFY(panel.SkipsNextCollapse());
}

// The window system reports each request back in turn, and a busy window manager can send the
// report of an earlier size late: Qt keeps it as its record of the native window before the widget
// hears of it. The slide's steps are moves; each still asks for the panel's own size, so the panel
// does not end its slide at the reported one.
void TestTrayTools::panelSlideKeepsItsSize()
{
    ParkPointer();
    const QSize size(319, 600);
    AutoHidePanel panel(false);
    panel.SetContentWidget(Block(size));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    panel.move(screen.right() + 1 - size.width(), 200);   // against the right edge
    panel.show();
    QVERIFY(testsupport::WaitForExposed(&panel));
    QTRY_COMPARE(testsupport::WindowGeometryOnServer(panel.winId()).size(), size);
    QTRY_COMPARE(panel.windowHandle()->geometry(), panel.geometry());
    panel.ShowPanel();

    // The report of the 1x1 window it was created as, handed to Qt as its X11 plugin hands over
    // the server's notice; its delivery to the widget stays queued.
    QWindowSystemInterface::handleGeometryChange(panel.windowHandle(), QRect(panel.pos(), QSize(1, 1)));
    QCOMPARE(panel.windowHandle()->geometry().size(), QSize(1, 1));
    QCOMPARE(panel.size(), size);
    panel.Collapse(true);
    QVERIFY(panel.IsCollapsed());
    panel.SlideAnimation()->setCurrentTime(500);
    QCOMPARE(panel.SlideAnimation()->state(), QAbstractAnimation::Stopped);
    const QPoint hidden = panel.pos();
    QCOMPARE(hidden.x(), screen.right() + 1 - 3);   // a 3-pixel strip left on the screen
    QTRY_COMPARE(testsupport::WindowGeometryOnServer(panel.winId()).topLeft(), hidden);
    QTRY_COMPARE(testsupport::WindowGeometryOnServer(panel.winId()).size(), size);
    QCoreApplication::processEvents();
    QCOMPARE(testsupport::WindowGeometryOnServer(panel.winId()).size(), size);
    QCOMPARE(panel.size(), size);
}

// Every ShowPanel restarts the one countdown: the earlier timer is gone.
void TestTrayTools::panelAutoCollapseTimer()
{
    AutoHidePanel panel(false);
    panel.SetContentWidget(Block(QSize(700, 49)));
    panel.move(610, 0);
    panel.ShowPanel();
    QVERIFY(!panel.CollapseTimer());   // only with auto collapse
    panel.SetAutoCollapse(true);
    panel.ShowPanel();
    QPointer<QTimer> first = panel.CollapseTimer();
    QVERIFY(first);
    panel.ShowPanel();
    QVERIFY(!first);
    QTimer *timer = panel.CollapseTimer();
    QVERIFY(timer);
    QCOMPARE(panel.findChildren<QTimer *>().size(), 1);
    QVERIFY(timer->isSingleShot());
    QCOMPARE(timer->interval(), 3000);
    QVERIFY(timer->isActive());
    // Its end (shortened here) is a forced collapse, which a pending skip does not stop.
    panel.SkipNextCollapse();
    timer->start(10);
    QTRY_VERIFY(panel.IsCollapsed());
    QVERIFY(panel.SkipsNextCollapse());
}

// An open pop-up of the interaction panel keeps the side panel in view.
void TestTrayTools::panelStaysWhileTheListMenuIsOpen()
{
    ParkPointer();
    AutoHidePanel panel(true);
    auto *interaction = new InteractionPanel(testsupport::RosterLesson().students);   // as the bar makes it
    panel.SetContentWidget(interaction);
    panel.move(1598, 1);
    panel.show();
    QVERIFY(testsupport::WaitForExposed(&panel));
    panel.ShowPanel();
    QVERIFY(!interaction->IsBusy());
    // The student list's menu, which its tree opens over a student.
    QMenu *menu = interaction->StudentList()->GetTreeView()->GetDelegate()->GetPopMenu();
    menu->addAction("probe");
    menu->popup(QPoint(1650, 200));
    QTRY_VERIFY(menu->isVisible());
    QVERIFY(interaction->IsBusy());
    panel.Collapse(false);
    QVERIFY(!panel.IsCollapsed());
    menu->hide();
    QTRY_VERIFY(!interaction->IsBusy());
    panel.Collapse(false);
    QVERIFY(panel.IsCollapsed());
}

// ---- the interaction panel ------------------------------------------------------------------------

void TestTrayTools::interactionPanelTabs()
{
    InteractionPanel panel(testsupport::RosterLesson().students);
    QCOMPARE(panel.CurrentIndex(), 1);   // opens on the discussion
    QVERIFY(!panel.SetCurrentIndex(2));
    QVERIFY(!panel.SetCurrentIndex(-1));
    QCOMPARE(panel.CurrentIndex(), 1);
    QVERIFY(panel.SetCurrentIndex(0));
    QCOMPARE(panel.CurrentIndex(), 0);
    auto *tabs = panel.findChild<QTabWidget *>("tabWidget");
    QCOMPARE(tabs->tabText(0), QString::fromUtf8("学生列表"));
    QCOMPARE(tabs->tabText(1), QString::fromUtf8("课堂讨论"));
    QCOMPARE(panel.findChild<QWidget *>("studentTreeList")->parentWidget()->objectName(), QString("tab"));
    QCOMPARE(panel.minimumSize(), QSize(300, 600));
    QCOMPARE(panel.maximumSize(), QSize(502, 600));

    // Any widget shows in the discussion tab; a plain one leaves the busy test to the list's menu.
    auto *chat = new QWidget;
    panel.SetChatRoom(chat);
    QCOMPARE(chat->parentWidget()->objectName(), QString("tab_2"));
    QVERIFY(!panel.IsBusy());
}

// ---- the floating tool bar --------------------------------------------------------------------------

void TestTrayTools::toolBarDevices_data()
{
    QTest::addColumn<QList<int>>("states");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("arrow");
    QTest::addColumn<QString>("picture");
    QTest::newRow("new bar") << QList<int>{} << false << false << "_invalid_normal.png";
    QTest::newRow("on after unavailable") << QList<int>{1, 2} << true << true << "_normal.png";
    QTest::newRow("off after unavailable") << QList<int>{1, 3} << true << true << "_normal.png";
    QTest::newRow("unavailable after on") << QList<int>{2, 1} << false << false << "_invalid_normal.png";
    QTest::newRow("unknown value changes nothing") << QList<int>{3, 0} << true << true << "_normal.png";
}

void TestTrayTools::toolBarDevices()
{
    QFETCH(QList<int>, states);
    QFETCH(bool, enabled);
    QFETCH(bool, arrow);
    QFETCH(QString, picture);
    FloatingToolBar bar;
    bar.show();
    QVERIFY(testsupport::WaitForExposed(&bar));
    const struct {
        void (FloatingToolBar::*update)(int);
        const char *button;
        const char *list;
        const char *stem;
    } devices[] = {{&FloatingToolBar::MicStatusUpdate, "pushButton_mic", "pushButton_mic_list", "microphone"},
                   {&FloatingToolBar::VoiceStatusUpdate, "pushButton_voice", "pushButton_voice_list", "speaker"},
                   {&FloatingToolBar::CameraStatusUpdate, "pushButton_camera", "pushButton_camera_list", "camera"}};
    for (const auto &device : devices) {
        for (int state : states)
            (bar.*device.update)(state);
        QCOMPARE(bar.findChild<QPushButton *>(device.button)->isEnabled(), enabled);
        QCOMPARE(bar.findChild<QPushButton *>(device.list)->isVisible(), arrow);
        const QString sheet = SheetOf(bar, device.button);
        QVERIFY2(sheet.contains(QString("#FloatingToolBar #%1{border-image: url(:/lecture-view/images/new_ui/lecture-view/"
                                        "mode/system-tray-mode/%2%3);}")
                                    .arg(device.button, device.stem, picture)),
                 qPrintable(sheet));
    }
}

void TestTrayTools::toolBarPlayButton_data()
{
    QTest::addColumn<int>("stopCode");
    QTest::newRow("success") << 0;
    QTest::newRow("disconnected") << -3;
    QTest::newRow("other") << 7;
}

void TestTrayTools::toolBarPlayButton()
{
    QFETCH(int, stopCode);
    FloatingToolBar bar;
    auto *play = bar.findChild<QPushButton *>("pushButton_play");
    QVERIFY(play->isCheckable());
    bar.OnStreamingInitialize();
    QVERIFY(!play->isEnabled());
    bar.OnStreamingStarted();
    QVERIFY(play->isEnabled());
    QVERIFY(play->isChecked());
    bar.OnStreamingInitialize();
    bar.OnStreamingStoped(stopCode);
    QVERIFY(play->isEnabled());
    QVERIFY(!play->isChecked());
}

// While recording the button alternates every 500 ms, plain first; the stop leaves it plain.
void TestTrayTools::toolBarRecordingFlash()
{
    FloatingToolBar bar;
    QTimer *flash = bar.FlashTimer();
    QVERIFY(!flash->isActive());
    bar.OnRecordingStarted();
    QVERIFY(flash->isActive());
    QCOMPARE(flash->interval(), 500);
    QSignalSpy ticks(flash, &QTimer::timeout);
    QStringList seen;
    for (int i = 0; i < 3; ++i) {
        QVERIFY(ticks.wait(5000));
        seen << (SheetOf(bar, "pushButton_record").contains("record_dot_normal.png") ? "dot" : "plain");
    }
    QCOMPARE(seen, (QStringList{"plain", "dot", "plain"}));
    bar.OnRecordingStoped();
    QVERIFY(!flash->isActive());
    QVERIFY(SheetOf(bar, "pushButton_record").contains("system-tray-mode/record_normal.png"));
}

void TestTrayTools::toolBarSidePanelButtons()
{
    FloatingToolBar bar;
    bar.show();
    QVERIFY(testsupport::WaitForExposed(&bar));
    AutoHidePanel *side = bar.SidePanel();
    InteractionPanel *interaction = bar.Interaction();
    QVERIFY(!side->isVisible());
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QCOMPARE(side->pos(), QPoint(available.width() - interaction->width() - 2, 1));
    auto *students = bar.findChild<QPushButton *>("pushButton_show_student_list");
    auto *chat = bar.findChild<QPushButton *>("pushButton_show_chat_view");

    students->click();   // opens the list
    QVERIFY(side->isVisible());
    QCOMPARE(interaction->CurrentIndex(), 0);
    QVERIFY(students->isChecked());
    chat->click();   // switches the tab, the panel stays
    QVERIFY(side->isVisible());
    QCOMPARE(interaction->CurrentIndex(), 1);
    chat->click();   // the tab on view: closes
    QVERIFY(!side->isVisible());
    QVERIFY(!chat->isChecked());
    students->click();
    QVERIFY(side->isVisible());
    students->click();
    QVERIFY(!side->isVisible());
    QVERIFY(!students->isChecked());

    // The side panel goes and comes back with the bar exactly when it was open.
    students->click();
    bar.ShowToolBar(false);
    QVERIFY(!side->isVisible());
    bar.ShowToolBar(true);
    QVERIFY(side->isVisible());
    students->click();
    bar.ShowToolBar(false);
    bar.ShowToolBar(true);
    QVERIFY(!side->isVisible());

    // From the tray icon: the list tab, the panel kept open against the next leave.
    bar.ShowStudentList();
    QVERIFY(side->isVisible());
    QCOMPARE(interaction->CurrentIndex(), 0);
    QVERIFY(side->SkipsNextCollapse());
    bar.ShowChatView();
    QCOMPARE(interaction->CurrentIndex(), 1);
}

// ---- the tray mode's icon and preview input -------------------------------------------------------

void TestTrayTools::trayIconClicks_data()
{
    QTest::addColumn<bool>("hand");
    QTest::addColumn<bool>("message");
    QTest::addColumn<QString>("opens");   // "students", "discussion" or "bar"
    QTest::newRow("a hand") << true << false << "students";
    QTest::newRow("a message") << false << true << "discussion";
    QTest::newRow("a hand and a message: the hand wins") << true << true << "students";
    QTest::newRow("nothing pending: the bar slides in") << false << false << "bar";
}

void TestTrayTools::trayIconClicks()
{
    QFETCH(bool, hand);
    QFETCH(bool, message);
    QFETCH(QString, opens);
    SystemTrayMode mode(nullptr, TrayLesson(), nullptr, nullptr);
    QCOMPARE(mode.FlickerTimer()->interval(), 300);
    QVERIFY(!mode.FlickerTimer()->isActive());
    if (hand)
        emit SqlUtil::Instance()->studentHandsup();
    if (message)
        emit SqlUtil::Instance()->receiveMsg();
    QCOMPARE(mode.HandPending(), hand);
    QCOMPARE(mode.MessagePending(), message);
    QCOMPARE(mode.FlickerTimer()->isActive(), hand || message);
    // One blink step takes the icon away, the next brings it back.
    mode.FlickerIcon();
    QVERIFY(mode.TrayIcon()->icon().isNull());
    mode.FlickerIcon();
    QVERIFY(!mode.TrayIcon()->icon().isNull());
    mode.FlickerIcon();

    mode.IconClicked();
    QVERIFY(!mode.FlickerTimer()->isActive());
    QVERIFY(!mode.HandPending());
    QVERIFY(!mode.MessagePending());
    QVERIFY(!mode.TrayIcon()->icon().isNull());   // the normal icon whatever the phase
    FloatingToolBar *bar = mode.ToolBar();
    if (opens == "bar") {
        QVERIFY(!mode.TopPanel()->IsCollapsed());
        QVERIFY(mode.TopPanel()->SkipsNextCollapse());
        QVERIFY(!bar->SidePanel()->isVisible());
    } else {
        QVERIFY(bar->SidePanel()->isVisible());
        QCOMPARE(bar->Interaction()->CurrentIndex(), opens == "students" ? 0 : 1);
    }
}

// While the mode is current, a press and the drag after it are the mode's; a release without a
// press is not.
void TestTrayTools::trayModeTakesPressesAndTheirDrags()
{
    SystemTrayMode mode(nullptr, TrayLesson(), nullptr, nullptr);
    QMouseEvent press(QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent move(QEvent::MouseMove, QPoint(20, 20), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPoint(20, 20), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QVERIFY(!mode.mouseReleaseEvent(&release));
    QVERIFY(!mode.mouseMoveEvent(&move));
    QVERIFY(mode.mousePressEvent(&press));
    QVERIFY(mode.mouseMoveEvent(&move));
    QVERIFY(mode.mouseReleaseEvent(&release));
    QVERIFY(!mode.mouseMoveEvent(&move));
    QVERIFY(!mode.mouseReleaseEvent(&release));
    QVERIFY(mode.mouseDoubleClickEvent(&press));
    QCOMPARE(mode.GetShortcut(), QKeySequence(Qt::CTRL + Qt::Key_2));
    const QList<QWidget *> tools = mode.ToolWidgets();
    QCOMPARE(tools.size(), 2);
    QCOMPARE(qobject_cast<QPushButton *>(tools.at(0))->text(), QString("Crop area"));
    QCOMPARE(tools.at(1)->objectName(), QString("selectMonitorPbt"));
    QCOMPARE(tools.at(1)->toolTip(), QString::fromUtf8("托盘化"));
}

QTEST_MAIN(TestTrayTools)
#include "tst_traytools.moc"
