// The display widget and the preview drawing under Xvfb (xcb): the display is made once the
// window is exposed, follows the widget's size, and the engine draws the program fitted and
// centred into it (checked on a screenshot of the X display).
#include <mediatest.h>
#include <windowwait.h>

#include <engine/obsbasic.h>
#include <engine/qtdisplay.h>
#include <scenes/scenebase.h>
#include <scenes/sceneitem.h>
#include <scenes/scenemanage.h>

#include <QAbstractNativeEventFilter>
#include <QDeadlineTimer>
#include <QImage>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <qpa/qwindowsysteminterface.h>

#include <atomic>

#include <xcb/xcb.h>

namespace {

QColor PixelOnScreen(const QImage &shot, const QPoint &global) { return shot.pixelColor(global); }

using testsupport::Near;
constexpr int Tolerance = 20;   // per colour channel

QString Describe(const QColor &c) { return QString("(%1,%2,%3)").arg(c.red()).arg(c.green()).arg(c.blue()); }

uint32_t DisplayWidth(obs_display_t *display)
{
    uint32_t cx = 0, cy = 0;
    obs_display_size(display, &cx, &cy);
    return cx;
}

// Counts the property notices Qt receives for one window.
class PropertyNotices : public QAbstractNativeEventFilter {
public:
    explicit PropertyNotices(xcb_window_t window) : m_window(window) { QCoreApplication::instance()->installNativeEventFilter(this); }
    ~PropertyNotices() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
    bool nativeEventFilter(const QByteArray &type, void *message, long *) override
    {
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if (type != "xcb_generic_event_t" || (event->response_type & ~0x80) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto *notice = reinterpret_cast<const xcb_property_notify_event_t *>(event);
        if (notice->window == m_window)
            (notice->state == XCB_PROPERTY_DELETE ? m_deleted : m_changes) += 1;
        return false;
    }
    int changes() const { return m_changes; }
    bool deleted() const { return m_deleted > 0; }

private:
    xcb_window_t m_window;
    int m_changes = 0;
    int m_deleted = 0;
};

// A window's place inside another window and its size, as the X server has them.
QRect ServerPlace(WId window, WId within)
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    const auto disconnect = qScopeGuard([connection] { xcb_disconnect(connection); });
    if (xcb_connection_has_error(connection))
        return QRect();
    xcb_get_geometry_reply_t *geometry =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, xcb_window_t(window)), nullptr);
    xcb_translate_coordinates_reply_t *place = xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, xcb_window_t(window), xcb_window_t(within), 0, 0), nullptr);
    QRect found;
    if (geometry && place)
        found = QRect(place->dst_x, place->dst_y, geometry->width, geometry->height);
    free(geometry);
    free(place);
    return found;
}

QString Describe(const QRect &r) { return QString::asprintf("%dx%d%+d%+d", r.width(), r.height(), r.x(), r.y()); }

// How the display's surroundings change in a case.
enum class Change { ColumnBesideNarrows, RowAboveGrows, OwnMarginGrows, NarrowsWhileHidden, ParentReparented, GrowsAndComesBack };

} // namespace

Q_DECLARE_METATYPE(Change)

class TestQtDisplay : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The engine starts once for the program with its preview in a window: its video reset gives
    // libobs the graphics that every display needs.
    void initTestCase()
    {
        m_frame.setWindowFlag(Qt::FramelessWindowHint);
        auto *layout = new QVBoxLayout(&m_frame);
        layout->setContentsMargins(0, 0, 0, 0);
        m_preview = new OBSQTDisplay(&m_frame);
        layout->addWidget(m_preview);
        m_frame.setGeometry(100, 100, 1002, 452);   // wider than 16:9: letterboxed left and right

        m_engine.SetPreview(m_preview);
        m_engine.SetMainWidget(&m_frame);
        m_engine.Init();   // shows the frame
    }
    void cleanupTestCase() { SceneManage::Instance()->Clear(); }

    void previewShowsTheProgramFittedAndCentred()
    {
        QVERIFY(testsupport::WaitForExposed(&m_frame));
        QTRY_VERIFY(m_preview->GetDisplay());

        SceneItem *item = SceneManage::Instance()->CurrentScene()->AddItem("program", "");
        const auto removeItem = qScopeGuard([] { SceneManage::Instance()->CurrentScene()->RemoveItem("program"); });
        item->BindSource(mediatest::ColorSource("program red", 0xffff0000, 640, 360));
        item->FitToCanvas();
        obs_display_set_background_color(m_preview->GetDisplay(), 0x00ff00);   // letterbox in green

        QTRY_COMPARE(m_engine.previewLeft.load(), 101);
        QCOMPARE(m_engine.previewTop.load(), 1);
        QCOMPARE(m_engine.previewScale.load(), 0.625f);
        QTRY_COMPARE(m_engine.previewWidth.load(), 800);
        QCOMPARE(m_engine.previewHeight.load(), 450);

        QImage shot;
        const QPoint origin = m_preview->mapToGlobal(QPoint(0, 0));
        const QPoint middle = origin + QPoint(501, 226);
        const QPoint edge = origin + QPoint(40, 226);
        QTRY_VERIFY_WITH_TIMEOUT(
            (shot = QImage(testsupport::takeScreenshot("preview-fitted")),
             !shot.isNull() && Near(PixelOnScreen(shot, middle), 255, 0, 0, Tolerance) &&
                 Near(PixelOnScreen(shot, edge), 0, 255, 0, Tolerance)),
            10000);
        QVERIFY2(Near(PixelOnScreen(shot, origin + QPoint(103, 5)), 255, 0, 0, Tolerance),
                 qPrintable(Describe(PixelOnScreen(shot, origin + QPoint(103, 5)))));   // left edge of the canvas
        QVERIFY2(Near(PixelOnScreen(shot, origin + QPoint(99, 226)), 0, 255, 0, Tolerance),
                 qPrintable(Describe(PixelOnScreen(shot, origin + QPoint(99, 226)))));   // just left of it
        QVERIFY(Near(PixelOnScreen(shot, origin + QPoint(960, 226)), 0, 255, 0, Tolerance));
    }

    void displayAppearsWhenExposed()
    {
        OBSQTDisplay display;
        QSignalSpy created(&display, &OBSQTDisplay::DisplayCreated);
        QSignalSpy resized(&display, &OBSQTDisplay::DisplayResized);
        display.resize(400, 300);   // hidden: no display yet
        QVERIFY(!display.GetDisplay());
        QCOMPARE(created.count(), 0);

        display.show();
        QVERIFY(testsupport::WaitForExposed(&display));
        QTRY_VERIFY(display.GetDisplay());
        QCOMPARE(created.count(), 1);
        QCOMPARE(qvariant_cast<OBSQTDisplay *>(created.at(0).at(0)), &display);
        QCOMPARE(DisplayWidth(display.GetDisplay()), uint32_t(400 * display.devicePixelRatioF()));

        display.resize(500, 250);
        QTRY_COMPARE(DisplayWidth(display.GetDisplay()), uint32_t(500 * display.devicePixelRatioF()));
        display.hide();
        const int before = resized.count();
        display.resize(300, 200);   // hidden: Qt delivers the resize when the widget shows again
        QCOMPARE(DisplayWidth(display.GetDisplay()), uint32_t(500 * display.devicePixelRatioF()));
        display.show();
        QTRY_COMPARE(DisplayWidth(display.GetDisplay()), uint32_t(300 * display.devicePixelRatioF()));
        QVERIFY(resized.count() > before);
        QCOMPARE(created.count(), 1);   // never made twice
    }

    // Every event the server sends the application reaches Qt while the engine draws: a map or an
    // expose taken from Qt leaves a shown window unpainted. Another client changes a property of the
    // preview's window in a burst while the preview is being drawn; Qt must see every change.
    void everyEventReachesQtWhileDisplaysDraw()
    {
        QVERIFY(testsupport::WaitForExposed(&m_frame));
        QTRY_VERIFY(m_preview->GetDisplay());
        const xcb_window_t window = xcb_window_t(m_frame.winId());
        PropertyNotices notices(window);
        const uint32_t framesBefore = obs_get_total_frames();

        xcb_connection_t *other = xcb_connect(nullptr, nullptr);
        QVERIFY(!xcb_connection_has_error(other));
        const auto disconnect = qScopeGuard([other] { xcb_disconnect(other); });
        const char name[] = "VOREN_TEST_COUNTER";
        xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(other, xcb_intern_atom(other, 0, sizeof name - 1, name), nullptr);
        QVERIFY(atom);
        const xcb_atom_t property = atom->atom;
        free(atom);
        // Changes in small bursts until the engine has drawn a number of frames meanwhile.
        int changes = 0;
        const QDeadlineTimer drawing(60000);
        while (obs_get_total_frames() < framesBefore + 15 && !drawing.hasExpired()) {
            for (int i = 0; i < 100; ++i, ++changes) {
                const uint32_t value = uint32_t(changes);
                xcb_change_property(other, XCB_PROP_MODE_REPLACE, window, property, XCB_ATOM_INTEGER, 32, 1, &value);
            }
            free(xcb_get_input_focus_reply(other, xcb_get_input_focus(other), nullptr));
        }
        QVERIFY2(!drawing.hasExpired(), "the engine drew fewer than 15 frames in a minute");
        xcb_delete_property(other, window, property);
        xcb_flush(other);

        // The deletion is the last change: once Qt has it, every earlier one has come or is lost.
        QTRY_VERIFY_WITH_TIMEOUT(notices.deleted(), 30000);
        QCOMPARE(notices.changes(), changes);
    }

    // Deleting a shown display, alone or inside its window: its native window goes in QWidget's
    // destructor and reports itself hidden then; the display must not answer (the sanitizer build
    // sees a member call on the half-destroyed widget), and libobs stops drawing on it.
    void deletedWhileShown_data()
    {
        QTest::addColumn<bool>("insideAWindow");
        QTest::newRow("top-level") << false;
        QTest::newRow("inside a window") << true;
    }
    void deletedWhileShown()
    {
        QFETCH(bool, insideAWindow);
        QWidget *frame = insideAWindow ? new QWidget : nullptr;
        auto *display = new OBSQTDisplay(frame);
        QWidget *window = frame ? frame : display;
        display->resize(320, 180);
        window->resize(320, 180);
        window->show();
        QVERIFY(testsupport::WaitForExposed(window));
        QTRY_VERIFY(display->GetDisplay());
        static std::atomic<int> draws{0};
        draws = 0;
        obs_display_add_draw_callback(display->GetDisplay(), [](void *, uint32_t, uint32_t) { ++draws; }, nullptr);
        QTRY_VERIFY(draws > 2);

        delete window;   // the display alone, or the window with the display in it
        const int afterDeletion = draws;
        const uint32_t frames = obs_get_total_frames();
        QTRY_VERIFY(obs_get_total_frames() > frames + 5);   // libobs went on rendering
        QVERIFY(draws <= afterDeletion + 1);                 // a draw already under way may finish
    }

    // The display's X window stays where the widget is inside its window after a layout change, also
    // when only an ancestor without a native window moves (the widget itself keeps its place in its
    // parent and its size): a side panel that closes shifts the whole preview column.
    void nativeWindowFollowsItsWidget_data()
    {
        QTest::addColumn<Change>("change");
        QTest::newRow("the panel beside its column narrows") << Change::ColumnBesideNarrows;
        QTest::newRow("the row above its parent grows") << Change::RowAboveGrows;
        QTest::newRow("its own margin grows") << Change::OwnMarginGrows;
        QTest::newRow("the panel narrows while it is hidden") << Change::NarrowsWhileHidden;
        QTest::newRow("its parent goes into another column") << Change::ParentReparented;
        // It grows and comes back, and between the two the window system's late report of the
        // former size comes in (a busy machine answers requests in turn): the report of the growth
        // comes after both.
        QTest::newRow("it grows and comes back around a late report") << Change::GrowsAndComesBack;
    }
    void nativeWindowFollowsItsWidget()
    {
        QFETCH(Change, change);
        // frame: [panel | column: [row above; holder: [display]] | other column], each made inside its
        // parent as the lecture window's form makes them.
        QWidget frame;
        frame.setWindowFlag(Qt::FramelessWindowHint);
        auto *across = new QHBoxLayout(&frame);
        across->setContentsMargins(0, 0, 0, 0);
        across->setSpacing(0);
        auto *panel = new QWidget(&frame);
        panel->setFixedWidth(200);
        across->addWidget(panel);
        auto *column = new QWidget(&frame);
        auto *down = new QVBoxLayout(column);
        down->setContentsMargins(0, 0, 0, 0);
        down->setSpacing(0);
        auto *above = new QWidget(column);
        above->setFixedHeight(50);
        down->addWidget(above);
        auto *holder = new QWidget(column);
        // Of fixed sizes, so a change beside them moves them without resizing them, as the closing
        // of one panel and the opening of another moves the preview's column.
        column->setFixedWidth(440);
        holder->setFixedHeight(300);
        auto *inHolder = new QVBoxLayout(holder);
        inHolder->setContentsMargins(4, 4, 4, 4);
        auto *display = new OBSQTDisplay(holder);
        inHolder->addWidget(display);
        down->addWidget(holder);
        across->addWidget(column);
        auto *other = new QWidget(&frame);
        auto *otherDown = new QVBoxLayout(other);
        otherDown->setContentsMargins(0, 30, 0, 0);
        across->addWidget(other, 1);
        frame.setGeometry(50, 50, 1000, 500);
        frame.show();
        QVERIFY(testsupport::WaitForExposed(&frame));
        QVERIFY(display->internalWinId() && !column->internalWinId() && !holder->internalWinId());

        const auto expected = [&] { return QRect(display->mapTo(&frame, QPoint(0, 0)), display->size()); };
        const auto onServer = [&] { return ServerPlace(display->winId(), frame.winId()); };
        // Qt's own idea of the widget's place: where the layout puts it in its parent.
        const auto laidOut = [&] { return display->geometry() == holder->rect().marginsRemoved(inHolder->contentsMargins()); };
        QTRY_VERIFY2(laidOut(), qPrintable(Describe(display->geometry())));
        QTRY_COMPARE(Describe(onServer()), Describe(expected()));
        const QRect before = expected();

        switch (change) {
        case Change::ColumnBesideNarrows:
            panel->setFixedWidth(166);
            break;
        case Change::RowAboveGrows:
            above->setFixedHeight(90);
            break;
        case Change::OwnMarginGrows:
            inHolder->setContentsMargins(24, 4, 4, 4);
            break;
        case Change::NarrowsWhileHidden:
            holder->hide();
            panel->setFixedWidth(166);
            QTRY_COMPARE(column->x(), 166);
            holder->show();
            break;
        case Change::ParentReparented:
            down->removeWidget(holder);
            otherDown->addWidget(holder);
            holder->show();
            break;
        case Change::GrowsAndComesBack: {
            const QRect former = display->windowHandle()->geometry();
            inHolder->setContentsMargins(4, 4, 44, 4);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCOMPARE(display->width(), 392);
            // Handed to Qt as its X11 plug-in hands over the server's notice; its delivery to the
            // widget stays queued.
            QWindowSystemInterface::handleGeometryChange(display->windowHandle(), former);
            inHolder->setContentsMargins(4, 4, 4, 4);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCOMPARE(display->width(), 432);
            break;
        }
        }
        QTRY_VERIFY2((change == Change::GrowsAndComesBack || expected() != before) && laidOut(),
                     qPrintable(Describe(display->geometry())));
        QTRY_COMPARE_WITH_TIMEOUT(Describe(onServer()), Describe(expected()), 5000);
        // And still there once the server's reports of every request have reached the widget (Qt's
        // record of the window then agrees with the server), laid out where its layout puts it.
        QTRY_COMPARE(Describe(display->windowHandle()->geometry()), Describe(onServer()));
        QCoreApplication::processEvents();
        QVERIFY2(laidOut(), qPrintable(Describe(display->geometry())));
        QCOMPARE(Describe(onServer()), Describe(expected()));
    }

private:
    QWidget m_frame;
    OBSQTDisplay *m_preview = nullptr;
    OBSBasic m_engine;
};

int main(int argc, char **argv)
{
    testsupport::TempProfile profile;
    profile.applyToThisProcess();
    OBSApp app(argc, argv);
    try {
        app.InitEnvironment();
        app.StartEngine(QString(), QString());
    } catch (const char *text) {
        fprintf(stderr, "engine start failed: %s\n", text);
        return 1;
    }
    TestQtDisplay test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_qtdisplay.moc"
