// The flow layout's geometry: rows, wrapping at the last pixel column, oversize items, margins,
// heights for widths, and its item list.
#include <widgets/flowlayout.h>

#include "widgettest.h"

#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

// Qt Test stores column values as metatypes. These declarations specialise a template, so they
// stand at global scope and ahead of the first use.
Q_DECLARE_METATYPE(QList<QSize>)
Q_DECLARE_METATYPE(QList<QPoint>)
Q_DECLARE_METATYPE(QMargins)

class TestFlowLayout : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void placement_data();
    void placement();
    void noItems_data();
    void noItems();
    void itemList();
    void sizes();
    void spacingFromParent();
    void widgetsReflow();
};

void TestFlowLayout::placement_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("margin");
    QTest::addColumn<int>("hGap");
    QTest::addColumn<int>("vGap");
    QTest::addColumn<QList<QSize>>("items");
    QTest::addColumn<QList<QPoint>>("positions");
    QTest::addColumn<int>("height");   // heightForWidth(width)
    using S = QList<QSize>;
    using P = QList<QPoint>;
    // An item may end at most on width - 1, counted as x plus its width. The third one ends at 70
    // + 30 = 100, which just passes at width 101.
    QTest::newRow("one row with a column to spare") << 101 << 0 << 5 << 5 << S{{30, 20}, {30, 20}, {30, 20}}
                                                    << P{{0, 0}, {35, 0}, {70, 0}} << 20;
    // The same items now have a limit of 99, so the third wraps although the three fill exactly
    // 100 pixels. The height becomes 20 + 5 + 20 = 45.
    QTest::newRow("ending on the last column wraps") << 100 << 0 << 5 << 5 << S{{30, 20}, {30, 20}, {30, 20}}
                                                     << P{{0, 0}, {35, 0}, {0, 25}} << 45;
    // The first item of a row is placed even when it is too wide, so no empty row comes before it.
    QTest::newRow("oversize item first: a row of its own") << 50 << 0 << 5 << 5 << S{{80, 10}, {20, 10}}
                                                           << P{{0, 0}, {0, 15}} << 25;
    // The wide item wraps, and the small one after it wraps again: three rows of 10 and two gaps
    // of 5 make 40.
    QTest::newRow("oversize item later: a row of its own") << 50 << 0 << 5 << 5 << S{{20, 10}, {80, 10}, {10, 10}}
                                                           << P{{0, 0}, {0, 15}, {0, 30}} << 40;
    // The second row starts below the tallest item of the first, at 40 + 7 = 47, and ends at 47 +
    // 20 = 67.
    QTest::newRow("rows as tall as their tallest item") << 70 << 0 << 5 << 7 << S{{30, 10}, {30, 40}, {30, 20}}
                                                        << P{{0, 0}, {35, 0}, {0, 47}} << 67;
    // The right margin moves the limit to 100 - 8 = 92, just where the second item ends (52 + 40).
    // The height is 8 + 10 + 4 + 10 + 8 = 40.
    QTest::newRow("margins") << 101 << 8 << 4 << 4 << S{{40, 10}, {40, 10}, {40, 10}}
                             << P{{8, 8}, {52, 8}, {8, 22}} << 40;
    // With the limit at 91 the second item no longer fits, so every item gets its own row: 36 + 10
    // + 8 = 54.
    QTest::newRow("margins, one column short") << 100 << 8 << 4 << 4 << S{{40, 10}, {40, 10}, {40, 10}}
                                               << P{{8, 8}, {8, 22}, {8, 36}} << 54;
    // Three items would end at 60, past the limit of 59, so each row holds two.
    QTest::newRow("no gaps") << 60 << 0 << 0 << 0 << S{{20, 5}, {20, 5}, {20, 5}, {20, 5}}
                             << P{{0, 0}, {20, 0}, {0, 5}, {20, 5}} << 10;
}

void TestFlowLayout::placement()
{
    QFETCH(int, width);
    QFETCH(int, margin);
    QFETCH(int, hGap);
    QFETCH(int, vGap);
    QFETCH(QList<QSize>, items);
    QFETCH(QList<QPoint>, positions);
    QFETCH(int, height);
    FlowLayout layout(margin, hGap, vGap);
    QList<QSpacerItem *> spacers;
    for (const QSize &s : items) {
        // Spacer items simply store the rectangle they are given, so placement can be read back
        // without any widgets. The layout owns them once they are added.
        spacers << new QSpacerItem(s.width(), s.height(), QSizePolicy::Fixed, QSizePolicy::Fixed);
        layout.addItem(spacers.last());
    }
    // Asked before the first setGeometry, because the next check needs the items still unplaced.
    QCOMPARE(layout.heightForWidth(width), height);
    for (QSpacerItem *s : spacers)   // measuring places nothing
        QCOMPARE(s->geometry(), QRect());
    layout.setGeometry(QRect(0, 0, width, 300));
    for (int i = 0; i < spacers.size(); ++i)
        QCOMPARE(spacers[i]->geometry(), QRect(positions[i], items[i]));   // each keeps its size hint
    // Placed in a rectangle elsewhere, everything shifts with it.
    layout.setGeometry(QRect(13, 17, width, 300));
    // Margins are kept in the shifted rectangle: with a margin of 8 the first item lands at (21,
    // 25).
    QCOMPARE(spacers[0]->geometry().topLeft(), positions[0] + QPoint(13, 17));
}

void TestFlowLayout::noItems_data()
{
    QTest::addColumn<QMargins>("margins");
    QTest::addColumn<int>("height");
    QTest::newRow("no margins") << QMargins(0, 0, 0, 0) << 0;
    QTest::newRow("equal margins") << QMargins(7, 7, 7, 7) << 14;
    // Top and bottom differ so that counting one of them twice is noticed: 5 + 9 is 14, but twice
    // the top would be 10.
    QTest::newRow("top and bottom differ") << QMargins(3, 5, 3, 9) << 14;
}

void TestFlowLayout::noItems()
{
    QFETCH(QMargins, margins);
    QFETCH(int, height);
    FlowLayout layout(0, 4, 4);
    layout.setContentsMargins(margins);
    QCOMPARE(layout.heightForWidth(200), height);
    // A width smaller than the side margins must not alter the result, as the height of an empty
    // layout is just its top and bottom margins.
    QCOMPARE(layout.heightForWidth(1), height);
}

void TestFlowLayout::itemList()
{
    FlowLayout layout(0, 2, 2);
    auto *a = new QSpacerItem(10, 10);
    auto *b = new QSpacerItem(20, 10);
    layout.addItem(a);
    layout.addItem(b);
    QCOMPARE(layout.count(), 2);
    QCOMPARE(layout.itemAt(0), a);
    QCOMPARE(layout.itemAt(1), b);
    // An index outside the list gives null for both itemAt and takeAt, and a takeAt of that kind
    // removes nothing, as the takeAt(0) below still finds the first item.
    QCOMPARE(layout.itemAt(-1), nullptr);
    QCOMPARE(layout.itemAt(2), nullptr);
    QCOMPARE(layout.takeAt(-1), nullptr);
    QCOMPARE(layout.takeAt(2), nullptr);
    QCOMPARE(layout.takeAt(0), a);
    // takeAt hands the item over to the caller, so the test deletes it. The other one moves up to
    // index 0 and stays with the layout.
    delete a;
    QCOMPARE(layout.count(), 1);
    QCOMPARE(layout.itemAt(0), b);
    QCOMPARE(layout.expandingDirections(), Qt::Orientations());
    QVERIFY(layout.hasHeightForWidth());
}

void TestFlowLayout::sizes()
{
    FlowLayout layout(6, 2, 2);
    layout.addItem(new QSpacerItem(30, 12, QSizePolicy::Fixed, QSizePolicy::Fixed));
    layout.addItem(new QSpacerItem(18, 40, QSizePolicy::Fixed, QSizePolicy::Fixed));
    // The largest item in each direction plus the margins on both sides.
    QCOMPARE(layout.minimumSize(), QSize(30 + 12, 40 + 12));
    QCOMPARE(layout.sizeHint(), layout.minimumSize());
}

void TestFlowLayout::spacingFromParent()
{
    // A gap of -1 stands for the parent's spacing, and without a parent it is reported as -1.
    FlowLayout parentless(0, -1, -1);
    QCOMPARE(parentless.ColumnGap(), -1);
    QCOMPARE(parentless.RowGap(), -1);

    FlowLayout given(0, 3, 9);
    QCOMPARE(given.ColumnGap(), 3);
    QCOMPARE(given.RowGap(), 9);

    // Nested in another layout, a flow layout takes that layout's spacing.
    QWidget host;
    auto *outer = new QVBoxLayout(&host);
    outer->setSpacing(11);
    auto *nested = new FlowLayout(0, -1, -1);
    // This gives the nested layout its parent, so it has to come before the gaps are read.
    outer->addLayout(nested);
    QCOMPARE(nested->ColumnGap(), 11);
    QCOMPARE(nested->RowGap(), 11);
}

void TestFlowLayout::widgetsReflow()
{
    QWidget container;
    // Built on the container, the layout makes every widget added to it a child of that container.
    auto *layout = new FlowLayout(&container, 0, 10, 10);
    QList<QPushButton *> buttons;
    for (int i = 0; i < 5; ++i) {
        buttons << new QPushButton(QString::number(i));
        buttons.last()->setFixedSize(60, 30);
        layout->addWidget(buttons.last());
        buttons.last()->show();   // laid out while the container itself stays off the screen
    }
    QCOMPARE(buttons[0]->parentWidget(), &container);

    layout->setGeometry(QRect(0, 0, 400, 200));   // 5 x 60 + 4 x 10 = 340: one row
    // Each button and its gap take 70 pixels, so the fifth starts at 4 x 70 = 280.
    QCOMPARE(buttons[4]->geometry(), QRect(280, 0, 60, 30));
    QCOMPARE(layout->heightForWidth(400), 30);

    // Two buttons end at 130 and a third would end at 200, so five buttons need three rows: 3 x 30
    // + 2 x 10 = 110.
    layout->setGeometry(QRect(0, 0, 150, 200));   // two a row
    QCOMPARE(buttons[1]->geometry(), QRect(70, 0, 60, 30));
    QCOMPARE(buttons[2]->geometry(), QRect(0, 40, 60, 30));
    QCOMPARE(buttons[4]->geometry(), QRect(0, 80, 60, 30));
    QCOMPARE(layout->heightForWidth(150), 110);
}

VOREN_WIDGET_TEST_MAIN(TestFlowLayout)
#include "tst_flowlayout.moc"
