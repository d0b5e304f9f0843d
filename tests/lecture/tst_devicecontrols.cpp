// The status bar's device widgets without a media library: the volume slider's levels, column,
// mute toggle and reset, the microphone button's states, hover images and pop-up placement, and
// the camera check box's style per state.
#include <lecture/tqmiccontrolbtn.h>
#include <lecture/tqvolumeslider.h>

#include <vorenresources.h>

#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>



namespace {

// Size and format match what IconImage returns, because QImage's == reports images of different
// size or format as unequal.
QImage Solid(const QColor &colour)
{
    QImage image(20, 20, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// Renders the icon at 20 x 20 and converts it to ARGB32, so the result can be compared directly
// with a Solid image whatever format the pixmap hands back.
QImage IconImage(const QPushButton &button)
{
    return button.icon().pixmap(20, 20).toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

// Qt Test runs initTestCase first, then the slots in the order declared; a slot with a _data
// partner runs once per row. Each slot builds its own widgets, so no state passes from one to the
// next.
class TestDeviceControls : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { InitVorenResources(); }

    void fillFollowsTheLevel_data()
    {
        QTest::addColumn<float>("level");
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("height");
        // A 100-pixel column from y = 20.
        QTest::newRow("silence draws nothing") << 0.0f << 120 << 0;
        // The gap above the bar is 100 * (1 - 0.5) = 50, so the top is 20 + 50 = 70.
        QTest::newRow("half fills the lower half") << 0.5f << 70 << 50;
        // The gap of 66.7 is cut to 66: top 20 + 66 = 86, height 100 - 66 = 34.
        QTest::newRow("a third rounds the gap down") << 0.333f << 86 << 34;
        QTest::newRow("full") << 1.0f << 20 << 100;
        // The gap turns negative, -20, so the bar starts above the column at 20 - 20 = 0.
        QTest::newRow("above 1 is not clamped") << 1.2f << 0 << 120;
        QTest::newRow("below 0 is not clamped") << -0.1f << 130 << -10;
    }
    void fillFollowsTheLevel()
    {
        QFETCH(float, level);
        QFETCH(int, top);
        QFETCH(int, height);
        const QRect column(30, 20, 10, 100);
        const QRect fill = TQVolumeSlider::FillRect(column, level);
        QCOMPARE(fill.top(), top);
        QCOMPARE(fill.height(), height);
        // QRect::bottom() is top + height - 1, here 119. The fill stays anchored there in every
        // row: silence gives 120 + 0 - 1, and level -0.1 gives 130 - 10 - 1.
        QCOMPARE(fill.bottom(), column.bottom());
    }

    void columnIsTenPixelsInsideTheGroove()
    {
        const QRect column = TQVolumeSlider::LevelColumn(QRect(10, 10, 31, 200));
        QCOMPARE(column, QRect(20, 25, 11, 142));   // (31 - 10) / 2 = 10 off each side; 15 top, 43 bottom
    }

    void levelsClearAfterASecondWithoutReport()
    {
        TQVolumeSlider slider;
        slider.setLevels(0.2f, 0.7f, 0.9f);
        QCOMPARE(slider.Magnitude(), 0.2f);
        QCOMPARE(slider.Peak(), 0.7f);
        QCOMPARE(slider.PeakHold(), 0.9f);
        // The three reads above happen before the event loop runs again, so no timer can have
        // cleared them. This wait runs the loop and leaves slack beyond the one second.
        QTRY_COMPARE_WITH_TIMEOUT(slider.Peak(), 0.0f, 3000);
        // Read once without waiting, so the hold has to be cleared in the same step as the peak.
        QCOMPARE(slider.PeakHold(), 0.0f);
    }

    void muteToggleEmitsOncePerChange()
    {
        TQVolumeSlider slider;
        QSignalSpy toggled(&slider, &TQVolumeSlider::MuteButtonToggled);
        slider.SetMuteChecked(true);
        slider.SetMuteChecked(true);
        QCOMPARE(toggled.count(), 1);
        QCOMPARE(toggled.at(0).at(0).toBool(), true);
        // findChild without a name takes the slider's first push button. Clicking it flips the
        // state set above back to unmuted, which makes the second signal.
        QTest::mouseClick(slider.findChild<QPushButton *>(), Qt::LeftButton);
        QCOMPARE(toggled.count(), 2);
        QVERIFY(!slider.MuteChecked());
        QCOMPARE(slider.value(), 0);
        QCOMPARE(slider.maximum(), 100);
    }

    void meterShowsTheMagnitude()
    {
        TQVolumeMeter meter;
        QCOMPARE(meter.size(), QSize(80, 30));
        meter.setLevels(0.5f, 0.8f, 0.9f);
        QCOMPARE(meter.Magnitude(), 0.5f);
        QCOMPARE(meter.Peak(), 0.8f);
        const QImage lit = meter.grab().toImage();
        QTRY_COMPARE_WITH_TIMEOUT(meter.Peak(), 0.0f, 3000);   // a second without a report
        const QImage dark = meter.grab().toImage();
        QVERIFY(lit != dark);   // the foreground bar went with the level
    }

    // The columns are positions in the order SetStatusPixmaps takes its pictures: 0 to 2 plain, 3
    // to 5 hovered, so the hovered index is the plain one plus 3. -1 means the present icon stays.
    void statusPicksTheIcon_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("plain");
        QTest::addColumn<int>("hovered");
        QTest::newRow("off") << 3 << 0 << 3;
        QTest::newRow("on") << 2 << 1 << 4;
        QTest::newRow("unavailable") << 1 << 2 << 5;
        QTest::newRow("not yet known keeps the icon") << 0 << -1 << -1;
        QTest::newRow("unknown value keeps the icon") << 7 << -1 << -1;
    }
    void statusPicksTheIcon()
    {
        QFETCH(int, status);
        QFETCH(int, plain);
        QFETCH(int, hovered);
        QCOMPARE(TQMicControlBtn::IconIndex(status, false), plain);
        QCOMPARE(TQMicControlBtn::IconIndex(status, true), hovered);

        // One colour per SetStatusPixmaps argument, so colours[i] is the picture for IconIndex i:
        // status 2 shows green at rest (1) and magenta when hovered (4).
        const QList<QColor> colours{Qt::red, Qt::green, Qt::blue, Qt::cyan, Qt::magenta, Qt::yellow};
        TQMicControlBtn button;
        QList<QPixmap> pixmaps;
        for (const QColor &colour : colours)
            pixmaps << QPixmap::fromImage(Solid(colour));
        button.SetStatusPixmaps(pixmaps[0], pixmaps[1], pixmaps[2], pixmaps[3], pixmaps[4], pixmaps[5]);
        // Black is none of the six colours, so the -1 rows can tell an untouched icon from a
        // replaced one.
        button.setIcon(QIcon(QPixmap::fromImage(Solid(Qt::black))));
        QSignalSpy updates(&button, &TQMicControlBtn::DeviceStatusUpdate);
        button.SetStatus(status);
        button.SetStatus(status);   // the same state is announced again
        QCOMPARE(updates.count(), 2);
        QCOMPARE(updates.at(1).at(0).toInt(), status);
        QCOMPARE(button.Status(), status);
        QCOMPARE(IconImage(button), plain < 0 ? Solid(Qt::black) : Solid(colours[plain]));
        // Enter and Leave are sent straight to the button, so the test doesn't depend on where the
        // real pointer is.
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(&button, &enter);
        QCOMPARE(IconImage(button), hovered < 0 ? Solid(Qt::black) : Solid(colours[hovered]));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&button, &leave);
        QCOMPARE(IconImage(button), plain < 0 ? Solid(Qt::black) : Solid(colours[plain]));
    }

    // With no source set, the mute slot and the refresh neither announce nor change the state,
    // which stays at its initial 0. SetUnavailable sets state 1 without needing a source.
    void withoutASourceMuteDoesNothing()
    {
        TQMicControlBtn button;
        QSignalSpy updates(&button, &TQMicControlBtn::DeviceStatusUpdate);
        button.on_MuteButtonToggled(true);
        button.RefreshStatus();
        QCOMPARE(updates.count(), 0);
        QCOMPARE(button.Status(), 0);
        button.SetUnavailable();
        QCOMPARE(button.Status(), 1);
    }

    void popupPlacement_data()
    {
        QTest::addColumn<QRect>("geo");
        QTest::addColumn<QPoint>("expected");
        // Button at (500, 1000), 25 x 20; pop-up 65 x 220; screen 1920 x 1080.
        QTest::newRow("own button: centred above with a 10-pixel gap") << QRect() << QPoint(512 - 32, 1000 - 230);
        // The rectangle's centre is x = 120; minus half the pop-up, 32, gives 88. The pop-up's top
        // is the rectangle's inclusive bottom, 40 + 30 - 1 = 69.
        QTest::newRow("upper half: centred below the rectangle") << QRect(100, 40, 41, 30) << QPoint(100 - 12, 69);
        // The pop-up ends where the rectangle starts, 900 - 220 = 680, without the gap that the
        // button's own placement keeps.
        QTest::newRow("lower half: centred above the rectangle") << QRect(100, 900, 41, 30) << QPoint(100 - 12, 900 - 220);
    }
    void popupPlacement()
    {
        QFETCH(QRect, geo);
        QFETCH(QPoint, expected);
        // The button, pop-up and screen sizes are all passed in, so the result doesn't depend on
        // the display the test runs on.
        QCOMPARE(TQMicControlBtn::PopupPosition(QRect(500, 1000, 25, 20), geo, QSize(65, 220), QRect(0, 0, 1920, 1080)),
                 expected);
    }

    void cameraBoxStyle_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QString>("hovered");
        QTest::newRow("off") << 3 << "camera_close_normal.png" << "camera_close_hover.png";
        QTest::newRow("on") << 2 << "camera_normal.png" << "camera_hover.png";
        QTest::newRow("unavailable") << 1 << "camera_invalid_normal.png" << "camera_invalid_hover.png";
        QTest::newRow("anything else") << 0 << "camera_invalid_normal.png" << "camera_invalid_hover.png";
    }
    void cameraBoxStyle()
    {
        QFETCH(int, status);
        QFETCH(QString, plain);
        QFETCH(QString, hovered);
        CheckBoxCamera box;
        QCOMPARE(box.Status(), 1);
        QVERIFY(box.styleSheet().isEmpty());   // the window's rules until the first state
        box.SetStatus(status);
        const QString folder = ":/lecture-view/images/new_ui/lecture-view/";
        const QString style = box.styleSheet();
        // The tabs are part of the compared text, so a change of white space in the style sheet
        // fails here too.
        QVERIFY(style.startsWith("#checkBox_close_camera::indicator {\t\t\t\t\t\twidth: 25px;"));
        QVERIFY(style.contains("image: url(" + folder + plain + ");"));
        QVERIFY(style.contains("#checkBox_close_camera:hover{\t\t\t\t\t    image: url(" + folder + hovered + ");"));
        // A style sheet with a wrong picture path still passes the text checks; loading the pixmap
        // shows that the picture exists.
        QVERIFY(!QPixmap(folder + plain).isNull());
        QVERIFY(!QPixmap(folder + hovered).isNull());
    }
};

// Supplies main with the QApplication that widgets need. The .moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestDeviceControls)
#include "tst_devicecontrols.moc"
