// Where a window opens beside another one it must not hide (the picture-quality dialog beside the
// detection assistant), on laptop and full-HD screens, a second screen, and a screen too small; and
// how far a dragged frame follows the cursor across several screens.
#include <widgets/screenfit.h>

#include <QtTest>

Q_DECLARE_METATYPE(ScreenArea)

class TestScreenFit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The table: the screen's free area, the assistant, the dialog's size; where the dialog opens and
    // where the assistant is then.
    void placeBeside_data()
    {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QRect>("anchor");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRect>("expected");
        QTest::addColumn<QRect>("anchorAfter");
        const QRect fullHd(0, 0, 1920, 1080), laptop(0, 0, 1280, 800), wide(0, 0, 1366, 768);
        const QSize dialog(468, 300);
        // The assistant where the lecture window opens it on each screen, the dialog at its size there.
        QTest::newRow("full HD: to the right")
            << fullHd << QRect(384, 213, 646, 495) << QSize(468, 274) << QRect(1030, 213, 468, 274) << QRect(384, 213, 646, 495);
        QTest::newRow("1280x800: the assistant moves over")
            << laptop << QRect(256, 172, 646, 495) << QSize(468, 274) << QRect(812, 172, 468, 274) << QRect(166, 172, 646, 495);
        QTest::newRow("1366x768: the assistant moves over")
            << wide << QRect(273, 165, 646, 495) << QSize(468, 274) << QRect(898, 165, 468, 274) << QRect(252, 165, 646, 495);
        // Moved by the teacher.
        QTest::newRow("right, moved up into the area")
            << laptop << QRect(100, 600, 400, 150) << dialog << QRect(500, 500, 468, 300) << QRect(100, 600, 400, 150);
        QTest::newRow("no room right, to the left")
            << laptop << QRect(500, 150, 560, 380) << dialog << QRect(32, 150, 468, 300) << QRect(500, 150, 560, 380);
        QTest::newRow("no room on either side, below")
            << laptop << QRect(256, 100, 560, 380) << dialog << QRect(256, 480, 468, 300) << QRect(256, 100, 560, 380);
        QTest::newRow("1366x768: no room on either side, below")
            << wide << QRect(450, 80, 560, 380) << dialog << QRect(450, 460, 468, 300) << QRect(450, 80, 560, 380);
        QTest::newRow("no room beside or below, above")
            << laptop << QRect(256, 420, 560, 300) << dialog << QRect(256, 120, 468, 300) << QRect(256, 420, 560, 300);
        QTest::newRow("room only on the left once moved")
            << laptop << QRect(400, 100, 860, 600) << QSize(400, 300) << QRect(0, 100, 400, 300) << QRect(400, 100, 860, 600);
        QTest::newRow("moved on to make room on the left")
            << QRect(0, 0, 1000, 500) << QRect(400, 0, 500, 500) << QSize(450, 400) << QRect(0, 0, 450, 400) << QRect(450, 0, 500, 500);
        QTest::newRow("one above the other once moved")
            << QRect(0, 0, 700, 800) << QRect(50, 200, 600, 400) << QSize(500, 300) << QRect(50, 500, 500, 300) << QRect(50, 100, 600, 400);
        // No room for both anywhere: the place that hides the least of it.
        QTest::newRow("nowhere free: least hidden on the right")
            << QRect(0, 0, 900, 600) << QRect(100, 50, 560, 500) << QSize(468, 365) << QRect(432, 50, 468, 365) << QRect(100, 50, 560, 500);
        QTest::newRow("second screen, nowhere free: least hidden below")
            << QRect(1280, 0, 1024, 768) << QRect(1300, 100, 900, 380) << QSize(468, 400) << QRect(1300, 368, 468, 400)
            << QRect(1300, 100, 900, 380);
        QTest::newRow("area smaller than the window")
            << QRect(0, 0, 400, 300) << QRect(0, 0, 200, 100) << QSize(468, 365) << QRect(0, 0, 400, 300) << QRect(0, 0, 200, 100);
    }
    void placeBeside()
    {
        QFETCH(QRect, area);
        QFETCH(QRect, anchor);
        QFETCH(QSize, size);
        QFETCH(QRect, expected);
        QFETCH(QRect, anchorAfter);
        const SidePlacement place = PlaceBeside(anchor, size, area);
        QCOMPARE(place.window, expected);
        QCOMPARE(place.anchor, anchorAfter);
        QVERIFY(area.contains(place.window) || !area.contains(QRect(area.topLeft(), size)));
    }

    // A frame dragged by its title bar follows the cursor down to the task bar of the screen the
    // cursor is on, a second screen beside or below the primary one too; in a gap between screens
    // the primary one's task bar counts.
    void dragFollowsCursor_data()
    {
        QTest::addColumn<QVector<ScreenArea>>("screens");
        QTest::addColumn<QPoint>("cursor");
        QTest::addColumn<QRect>("freeArea");
        QTest::addColumn<bool>("follows");
        const ScreenArea primary{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040)};   // a 40-pixel task bar
        const ScreenArea below{QRect(0, 1080, 1920, 1080), QRect(0, 1080, 1920, 1040)};
        const ScreenArea tallRight{QRect(1920, 0, 1080, 1920), QRect(1920, 0, 1080, 1880)};
        const ScreenArea left{QRect(-1280, 0, 1280, 800), QRect(-1280, 0, 1280, 770)};
        QTest::newRow("one screen, above its task bar")
            << QVector<ScreenArea>{primary} << QPoint(960, 1039) << primary.available << true;
        QTest::newRow("one screen, on its task bar")
            << QVector<ScreenArea>{primary} << QPoint(960, 1040) << primary.available << false;
        QTest::newRow("second screen below the primary")
            << QVector<ScreenArea>{primary, below} << QPoint(960, 1500) << below.available << true;
        QTest::newRow("on the task bar of the screen below")
            << QVector<ScreenArea>{primary, below} << QPoint(960, 2130) << below.available << false;
        QTest::newRow("taller screen right, lower than the primary's task bar")
            << QVector<ScreenArea>{primary, tallRight} << QPoint(2400, 1500) << tallRight.available << true;
        QTest::newRow("taller screen right, on its task bar")
            << QVector<ScreenArea>{primary, tallRight} << QPoint(2400, 1900) << tallRight.available << false;
        QTest::newRow("smaller screen left, on its task bar")
            << QVector<ScreenArea>{primary, left} << QPoint(-600, 780) << left.available << false;
        QTest::newRow("in the gap below the smaller screen: the primary's")
            << QVector<ScreenArea>{primary, left} << QPoint(-600, 900) << primary.available << true;
        QTest::newRow("no screen") << QVector<ScreenArea>{} << QPoint(100, 5000) << QRect() << true;
    }
    void dragFollowsCursor()
    {
        QFETCH(QVector<ScreenArea>, screens);
        QFETCH(QPoint, cursor);
        QFETCH(QRect, freeArea);
        QFETCH(bool, follows);
        QCOMPARE(FreeAreaOf(cursor, screens), freeArea);
        QCOMPARE(DragFollowsCursor(cursor, screens), follows);
    }
};


QTEST_APPLESS_MAIN(TestScreenFit)
#include "tst_screenfit.moc"
