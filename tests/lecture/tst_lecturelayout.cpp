// How the lecture window shares its width, as plain arithmetic: the side panels' least widths, the
// panels giving way down to them and never below, and the head's choice of one row or two.
#include <lecture/lecturelayout.h>

#include <QtTest>

using Widths = QVector<int>;
Q_DECLARE_METATYPE(Widths)

class TestLectureLayout : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sidePanelLeast_data()
    {
        QTest::addColumn<int>("wanted");
        QTest::addColumn<int>("content");
        QTest::addColumn<int>("least");
        QTest::newRow("camera rows need more than half") << 200 << 188 << 188;
        QTest::newRow("little content: half the width") << 220 << 60 << 110;
        QTest::newRow("content wider than wanted: its own width") << 200 << 230 << 200;
        QTest::newRow("chat title bar") << 325 << 213 << 213;
    }
    void sidePanelLeast()
    {
        QFETCH(int, wanted);
        QFETCH(int, content);
        QFETCH(int, least);
        QCOMPARE(SidePanelLeast(wanted, content), least);
    }

    void fitSidePanels_data()
    {
        QTest::addColumn<Widths>("wanted");
        QTest::addColumn<Widths>("least");
        QTest::addColumn<int>("room");
        QTest::addColumn<Widths>("widths");
        // The lecture window's four panels: students, documents, cameras (rows of 188 px), chat.
        const Widths four{250, 220, 200, 325};
        const Widths leastOfFour{242, 138, 188, 213};
        QTest::newRow("room for their own widths") << four << leastOfFour << 1000 << four;
        QTest::newRow("each gives in proportion to what it can give")
            << Widths{200, 100} << Widths{100, 50} << 240 << Widths{160, 80};
        // 195 px short: 8, 82, 12 and 112 px to give; rounding's two pixels from the first ones.
        QTest::newRow("the cameras give only down to their rows, the others give the rest")
            << four << leastOfFour << 800 << Widths{242, 145, 190, 223};
        QTest::newRow("short of the least widths: each keeps its least")
            << four << leastOfFour << 744 << leastOfFour;
        QTest::newRow("a panel whose content needs more than it wants gives nothing")
            << Widths{200, 325} << Widths{230, 162} << 400 << Widths{200, 200};
        QTest::newRow("rounding leaves the sum exact") << Widths{101, 101, 101} << Widths{0, 0, 0} << 200 << Widths{66, 67, 67};
        QTest::newRow("no panel open") << Widths{} << Widths{} << 300 << Widths{};
    }
    void fitSidePanels()
    {
        QFETCH(Widths, wanted);
        QFETCH(Widths, least);
        QFETCH(int, room);
        QFETCH(Widths, widths);
        QVector<SidePanelWidth> open;
        for (int i = 0; i < wanted.size(); ++i)
            open << SidePanelWidth{wanted[i], least[i]};
        const Widths fitted = FitSidePanels(open, room);
        QCOMPARE(fitted, widths);
        for (int i = 0; i < fitted.size(); ++i)
            QVERIFY2(fitted[i] >= qMin(least[i], wanted[i]), qPrintable(QString("panel %1 below its least").arg(i)));
    }

    void panelsToClose_data()
    {
        QTest::addColumn<Widths>("wanted");
        QTest::addColumn<Widths>("least");
        QTest::addColumn<int>("room");
        QTest::addColumn<int>("closed");
        // Documents, students, cameras and chat at their least need 781 px; closed a panel is 29.
        const Widths four{220, 250, 200, 325};
        const Widths leastOfFour{138, 242, 188, 213};
        QTest::newRow("all fit at their least") << four << leastOfFour << 781 << 0;
        QTest::newRow("a pixel short: the one opened longest ago closes") << four << leastOfFour << 780 << 1;
        // The English tabs' own row in a 1200 px window leaves 748 px: the documents' closing frees 109.
        QTest::newRow("laptop window, English tabs") << four << leastOfFour << 1199 - 451 << 1;
        QTest::newRow("two must close") << four << leastOfFour << 600 << 2;
        QTest::newRow("the one opened last stays, even alone too wide") << four << leastOfFour << 100 << 3;
        QTest::newRow("a single panel never closes") << Widths{325} << Widths{213} << 50 << 0;
        QTest::newRow("no panel open") << Widths{} << Widths{} << 10 << 0;
    }
    void panelsToClose()
    {
        QFETCH(Widths, wanted);
        QFETCH(Widths, least);
        QFETCH(int, room);
        QFETCH(int, closed);
        QVector<SidePanelWidth> order;
        for (int i = 0; i < wanted.size(); ++i)
            order << SidePanelWidth{wanted[i], least[i]};
        QCOMPARE(PanelsToClose(order, room, 29), closed);
    }

    void headRows_data()
    {
        QTest::addColumn<int>("tabs");
        QTest::addColumn<int>("controls");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("twoRows");
        QTest::addColumn<bool>("tabsWhole");   // the tabs have their width in the rows chosen
        // The English tabs (451 px with the head's margins) and the class buttons (277 px), 6 px apart.
        QTest::newRow("one row holds both") << 451 << 277 << 734 << false << true;
        QTest::newRow("a pixel short of one row: two rows") << 451 << 277 << 733 << true << true;
        QTest::newRow("two rows, the tabs' row just wide enough") << 451 << 277 << 451 << true << true;
        QTest::newRow("too narrow even for the tabs alone") << 451 << 277 << 450 << true << false;
        QTest::newRow("controls wider than the tabs") << 300 << 350 << 400 << true << true;
    }
    void headRows()
    {
        QFETCH(int, tabs);
        QFETCH(int, controls);
        QFETCH(int, width);
        QFETCH(bool, twoRows);
        QFETCH(bool, tabsWhole);
        LectureHeadWidths head;
        head.tabs = tabs;
        head.controls = controls;
        head.spacing = 6;
        QCOMPARE(head.needsTwoRows(width), twoRows);
        QCOMPARE(width >= (head.needsTwoRows(width) ? head.twoRows() : head.oneRow()), tabsWhole);
    }
};

QTEST_MAIN(TestLectureLayout)
#include "tst_lecturelayout.moc"
