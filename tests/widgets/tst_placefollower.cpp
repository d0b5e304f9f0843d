// The place follower: a frameless tool window kept over a widget deep inside a window, as the quiz
// panels are kept over the preview, whatever moves the widget on the screen. The places are read
// from the X server.
#include <widgets/placefollower.h>
#include <widgets/windowplace.h>

#include "widgettest.h"

#include <windowwait.h>

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <qpa/qwindowsysteminterface.h>

#include <xinput.h>   // after Qt: X11's macros clash with Qt's names

namespace {

enum class Change { ColumnBesideNarrows, RowAboveGrows, WindowMoves, ParentReparented, MovedWhileHidden };

QString Describe(const QRect &r) { return QString("%1x%2+%3+%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y()); }

// The frame made a frameless row, edge to edge, that starts with a panel 200 px wide.
QHBoxLayout *PanelRow(QWidget &frame, QWidget **panel)
{
    frame.setWindowFlag(Qt::FramelessWindowHint);
    auto *across = new QHBoxLayout(&frame);
    across->setContentsMargins(0, 0, 0, 0);
    across->setSpacing(0);
    *panel = new QWidget(&frame);
    (*panel)->setFixedWidth(200);
    across->addWidget(*panel);
    return across;
}

} // namespace

Q_DECLARE_METATYPE(Change)

class TestPlaceFollower : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void followsTheWidgetsPlace_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<bool>("native");   // the widget has a native window, as the preview has
        QTest::newRow("the panel beside its column narrows") << Change::ColumnBesideNarrows << false;
        QTest::newRow("the row above its parent grows") << Change::RowAboveGrows << false;
        QTest::newRow("the window moves") << Change::WindowMoves << false;
        QTest::newRow("its parent goes into another column") << Change::ParentReparented << false;
        QTest::newRow("the panel narrows while the follower is hidden") << Change::MovedWhileHidden << false;
        // Qt leaves a native child's window where it was when only an ancestor moves: its place on
        // the screen is the widgets' one, not that window's.
        QTest::newRow("native: the panel beside its column narrows") << Change::ColumnBesideNarrows << true;
        QTest::newRow("native: the row above its parent grows") << Change::RowAboveGrows << true;
        QTest::newRow("native: the panel narrows while the follower is hidden") << Change::MovedWhileHidden << true;
    }
    void followsTheWidgetsPlace()
    {
        QFETCH(Change, change);
        QFETCH(bool, native);
        // frame: [panel | column: [row above; holder: [anchor]] | other column], each of a fixed size
        // so that a change beside them moves them without resizing them.
        QWidget frame;
        QWidget *panel = nullptr;
        QHBoxLayout *across = PanelRow(frame, &panel);
        auto *column = new QWidget(&frame);
        column->setFixedWidth(440);
        auto *down = new QVBoxLayout(column);
        down->setContentsMargins(0, 0, 0, 0);
        down->setSpacing(0);
        auto *above = new QWidget(column);
        above->setFixedHeight(50);
        down->addWidget(above);
        auto *holder = new QWidget(column);
        holder->setFixedHeight(300);
        auto *inHolder = new QVBoxLayout(holder);
        inHolder->setContentsMargins(4, 4, 4, 4);
        auto *anchor = new QWidget(holder);
        if (native) {
            anchor->setAttribute(Qt::WA_DontCreateNativeAncestors);
            anchor->setAttribute(Qt::WA_NativeWindow);
        }
        inHolder->addWidget(anchor);
        down->addWidget(holder);
        across->addWidget(column);
        auto *other = new QWidget(&frame);
        auto *otherDown = new QVBoxLayout(other);
        otherDown->setContentsMargins(0, 30, 0, 0);
        across->addWidget(other, 1);
        frame.setGeometry(50, 50, 1000, 500);

        // The follower: a tool window of the anchor, over its lower half.
        QWidget follower(anchor, Qt::Tool | Qt::FramelessWindowHint);
        // Where the layout has the widget inside the frame, and the frame on the server.
        const auto wanted = [anchor, &frame] {
            QRect place(testsupport::WindowOriginOnServer(frame.winId()) + anchor->mapTo(&frame, QPoint(0, 0)), anchor->size());
            place.setTop(place.top() + place.height() / 2);
            return place;
        };
        const auto requested = [anchor] {
            QRect place = PlaceFollower::ScreenRect(anchor);
            place.setTop(place.top() + place.height() / 2);
            return place;
        };
        int reports = 0;
        connect(new PlaceFollower(anchor, &follower), &PlaceFollower::PlaceChanged, &follower, [&] {
            ++reports;
            follower.setGeometry(requested());
        });
        frame.show();
        QVERIFY(testsupport::WaitForExposed(&frame));
        follower.show();
        QVERIFY(testsupport::WaitForExposed(&follower));
        const auto onServer = [&] {
            return QRect(testsupport::WindowOriginOnServer(follower.winId()), follower.size());
        };
        QTRY_COMPARE(Describe(onServer()), Describe(wanted()));
        QVERIFY(!native || (anchor->internalWinId() && !holder->internalWinId()));
        const QRect before = wanted();

        switch (change) {
        case Change::ColumnBesideNarrows:
            panel->setFixedWidth(166);
            break;
        case Change::RowAboveGrows:
            above->setFixedHeight(90);
            break;
        case Change::WindowMoves:
            frame.move(frame.pos() + QPoint(70, 40));
            break;
        case Change::ParentReparented:
            down->removeWidget(holder);
            otherDown->addWidget(holder);
            holder->show();
            break;
        case Change::MovedWhileHidden:
            follower.hide();
            panel->setFixedWidth(166);
            QTRY_COMPARE(column->x(), 166);
            reports = 0;
            follower.show();
            QVERIFY(reports > 0);   // placed before it is mapped, not after
            break;
        }
        QTRY_VERIFY2(wanted() != before, qPrintable(Describe(wanted())));
        QTRY_COMPARE_WITH_TIMEOUT(Describe(onServer()), Describe(wanted()), 5000);
        // And still there once everything that was queued has run.
        QCoreApplication::processEvents();
        QCOMPARE(Describe(onServer()), Describe(wanted()));
    }

    // The window system reports each request back in turn; a busy window manager can send the report
    // of an earlier size after a later request, and Qt keeps it as its record of the native window
    // before the widget hears of it. The follower moved then (the panel beside its anchor narrows in
    // that turn) stays at the size its anchor has, not the reported one.
    void lateReportOfAnEarlierSize()
    {
        QWidget frame;
        QWidget *panel = nullptr;
        QHBoxLayout *across = PanelRow(frame, &panel);
        auto *anchor = new QWidget(&frame);
        anchor->setFixedWidth(440);
        across->addWidget(anchor);
        across->addStretch(1);
        frame.setGeometry(50, 50, 1000, 500);
        QWidget follower(anchor, Qt::Tool | Qt::FramelessWindowHint);
        connect(new PlaceFollower(anchor, &follower), &PlaceFollower::PlaceChanged, &follower,
                [&] { PlaceWindow(&follower, PlaceFollower::ScreenRect(anchor)); });
        const auto wanted = [anchor, &frame] {
            return QRect(testsupport::WindowOriginOnServer(frame.winId()) + anchor->mapTo(&frame, QPoint(0, 0)), anchor->size());
        };
        const auto onServer = [&follower] {
            return testsupport::WindowGeometryOnServer(follower.winId());
        };
        frame.show();
        QVERIFY(testsupport::WaitForExposed(&frame));
        follower.show();
        QVERIFY(testsupport::WaitForExposed(&follower));
        QTRY_COMPARE(Describe(onServer()), Describe(wanted()));
        QTRY_COMPARE(Describe(follower.windowHandle()->geometry()), Describe(follower.geometry()));

        // The report of a wider size asked for before, handed to Qt as its X11 plugin hands over
        // the server's notice; its delivery to the widget stays queued.
        const QRect now = follower.geometry();
        const QRect earlier(now.topLeft(), now.size() + QSize(120, 0));
        QWindowSystemInterface::handleGeometryChange(follower.windowHandle(), earlier);
        QCOMPARE(Describe(follower.windowHandle()->geometry()), Describe(earlier));
        QCOMPARE(Describe(follower.geometry()), Describe(now));
        panel->setFixedWidth(166);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCOMPARE(PlaceFollower::ScreenRect(anchor).topLeft(), now.topLeft() - QPoint(34, 0));

        QTRY_COMPARE_WITH_TIMEOUT(Describe(onServer()), Describe(wanted()), 5000);
        QCoreApplication::processEvents();
        QCOMPARE(Describe(onServer()), Describe(wanted()));
        QCOMPARE(Describe(follower.geometry()), Describe(PlaceFollower::ScreenRect(anchor)));
    }

    // The anchor going first leaves a follower that no longer reports, and no dangling watch.
    void anchorGoesFirst()
    {
        QWidget frame;
        frame.setGeometry(100, 100, 400, 300);
        auto *anchor = new QWidget(&frame);
        QWidget follower(nullptr, Qt::Tool | Qt::FramelessWindowHint);
        auto *place = new PlaceFollower(anchor, &follower);
        int reports = 0;
        connect(place, &PlaceFollower::PlaceChanged, &follower, [&reports] { ++reports; });
        frame.show();
        QVERIFY(testsupport::WaitForExposed(&frame));
        QTRY_VERIFY(reports > 0);   // the window shown
        delete anchor;
        QVERIFY(!place->Anchor());
        reports = 0;
        frame.move(QPoint(160, 140));
        QTRY_COMPARE(frame.pos(), QPoint(160, 140));
        frame.resize(300, 200);
        QTRY_COMPARE(frame.size(), QSize(300, 200));
        QCoreApplication::processEvents();
        QCOMPARE(reports, 0);
    }
};

VOREN_WIDGET_TEST_MAIN(TestPlaceFollower)
#include "tst_placefollower.moc"
