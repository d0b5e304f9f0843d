// The calendar's painted widgets rendered into images: the day cells' marks, the date panel's link
// area, and the labels' overlays.

#include <courses/obstextedit.h>
#include <courses/painttablewidgetitem.h>
#include <courses/tqlabel.h>
#include <platform/fonts.h>

#include <windowwait.h>

#include <QHeaderView>
#include <QPainter>
#include <QSignalSpy>
#include <QTableWidget>
#include <QtTest>

namespace {

constexpr int CellW = 80;
constexpr int CellH = 32;

// Compares red, green and blue separately and ignores alpha; the bound is inclusive. With
// tolerance 20, #fe7043 (254, 112, 67) accepts a green from 92 to 132, while tolerance 0 passes
// only the exact colour.
bool near(const QColor &a, const QColor &b, int tolerance = 40)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance;
}

// Pixels of a colour inside a rectangle of the image.
int countNear(const QImage &image, const QRect &area, const QColor &colour, int tolerance = 40)
{
    int count = 0;
    // QRect's bottom() and right() are the last row and column inside the rectangle, so <= visits
    // exactly height times width pixels. The area must lie within the image, as pixelColor() gives
    // an invalid colour outside it.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (near(image.pixelColor(x, y), colour, tolerance))
                ++count;
    return count;
}

// A one-cell grid painted by the delegate, the cell's roles and selection set as asked.
QImage paintCell(PaintTableWidgetItem &delegate, const QString &text, const QList<int> &roles, bool selected)
{
    QTableWidget grid(1, 1);
    grid.horizontalHeader()->hide();
    grid.verticalHeader()->hide();
    grid.setFrameShape(QFrame::NoFrame);
    grid.setShowGrid(false);
    grid.horizontalHeader()->setDefaultSectionSize(CellW);
    grid.verticalHeader()->setDefaultSectionSize(CellH);
    grid.resize(CellW, CellH);
    auto *item = new QTableWidgetItem(text);
    for (int role : roles)
        item->setData(role, true);
    // The table takes ownership of the item here. Selecting has to come after this, because an
    // item outside a table has no selection model to act on.
    grid.setItem(0, 0, item);
    grid.setItemDelegate(&delegate);
    item->setSelected(selected);
    QImage image(CellW, CellH, QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels, and the tests count white and coloured ones, so the
    // background must be set before painting.
    image.fill(Qt::white);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, CellW, CellH);
    option.state = selected ? QStyle::State_Selected : QStyle::State_None;
    option.font = grid.font();
    QPainter painter(&image);
    delegate.paint(&painter, option, grid.model()->index(0, 0));
    painter.end();
    grid.setItemDelegate(nullptr);
    return image;
}

} // namespace

// Qt Test runs the private slots in declared order and calls a test once for each row of the slot
// with the same name plus _data. The column names there must match the QFETCH names, type
// included.
class TestCalendarWidgets : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { InstallFontSubstitutions(); }
    void cellMarks_data();
    void cellMarks();
    void hoverMarkNeedsTheGrid();
    void datePanelLinkArea_data();
    void datePanelLinkArea();
    void datePanelPaintsItsTexts();
    void labelOverlays();
    void overlayTextStaysOnThePicture_data();
    void overlayTextStaysOnThePicture();
};

void TestCalendarWidgets::cellMarks_data()
{
    QTest::addColumn<QList<int>>("roles");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("orangeCircle");
    QTest::addColumn<bool>("orangeDot");
    QTest::addColumn<bool>("whiteText");   // white text inside the circle
    QTest::addColumn<bool>("greyText");
    QTest::newRow("plain day") << QList<int>{} << false << false << false << false << false;
    QTest::newRow("other month") << QList<int>{PaintTableWidgetItem::OtherMonthRole} << false << false << false << false << true;
    QTest::newRow("selected day with lessons") << QList<int>{PaintTableWidgetItem::HasCourseRole} << true << true << true << true << false;
    // Selected, yet the circle is expected to be missing: the today text takes the place of both
    // number and circle, so all four mark columns are false.
    QTest::newRow("today, selected: today text over the circle")
        << QList<int>{PaintTableWidgetItem::TodayRole} << true << false << false << false << false;
    QTest::newRow("day with lessons") << QList<int>{PaintTableWidgetItem::HasCourseRole} << false << false << true << false << false;
}

void TestCalendarWidgets::cellMarks()
{
    QFETCH(QList<int>, roles);
    QFETCH(bool, selected);
    QFETCH(bool, orangeCircle);
    QFETCH(bool, orangeDot);
    QFETCH(bool, whiteText);
    QFETCH(bool, greyText);
    PaintTableWidgetItem delegate;
    delegate.todayText = "Today";
    const QImage image = paintCell(delegate, "18", roles, selected);
    const QColor orange("#fe7043");
    const QPoint centre(CellW / 2, CellH / 2);
    // The circle: 20 x 20 around the centre; its rim, away from the number.
    QCOMPARE(near(image.pixelColor(centre.x() - 8, centre.y()), orange, 20), orangeCircle);
    // The dot: radius 3, 20 right of and 5 above the centre.
    QCOMPARE(near(image.pixelColor(centre.x() + 20, centre.y() - 5), orange, 20), orangeDot);
    const QRect textArea(centre.x() - 9, centre.y() - 8, 18, 16);
    // Checked only where white text is expected, since on an unselected cell the white background
    // alone would pass the count.
    if (whiteText)
        QVERIFY(countNear(image, textArea, Qt::white, 30) > 10);
    // Grey text is light even at its darkest pixel; black or on-orange text is not.
    int darkest = 255;
    for (int y = textArea.top(); y <= textArea.bottom(); ++y)
        for (int x = textArea.left(); x <= textArea.right(); ++x)
            darkest = qMin(darkest, qGray(image.pixel(x, y)));
    // The range separates three cases. The orange has a grey value of 153 and black text falls
    // lower still, so both miss 180; an empty white area stays at 255 and misses the upper bound,
    // so a number that was not painted does not count as grey.
    QCOMPARE(darkest >= 180 && darkest < 240, greyText);
    if (roles.contains(PaintTableWidgetItem::TodayRole)) {
        // "Today" in black on white, wider than a day number, and no circle under it.
        QVERIFY(countNear(image, QRect(centre.x() - 20, centre.y() - 8, 40, 16), Qt::black, 80) > 10);
        QCOMPARE(countNear(image, QRect(0, 0, CellW, CellH), orange, 20), 0);
    }
}

void TestCalendarWidgets::hoverMarkNeedsTheGrid()
{
    // An other-month cell under the pointer is red on white; the delegate of no grid paints no hover.
    QTableWidget grid(1, 1);
    grid.horizontalHeader()->hide();
    grid.verticalHeader()->hide();
    grid.horizontalHeader()->setDefaultSectionSize(CellW);
    grid.verticalHeader()->setDefaultSectionSize(CellH);
    grid.resize(CellW + 4, CellH + 4);
    grid.move(100, 100);
    grid.setItem(0, 0, new QTableWidgetItem("30"));
    grid.item(0, 0)->setData(PaintTableWidgetItem::OtherMonthRole, true);
    PaintTableWidgetItem delegate;
    grid.setItemDelegate(&delegate);
    grid.show();
    QVERIFY(testsupport::WaitForExposed(&grid));
    QCursor::setPos(grid.viewport()->mapToGlobal(grid.visualItemRect(grid.item(0, 0)).center()));
    // A pointer move can take effect after setPos() returns, so the test polls until the position
    // is inside the viewport.
    QTRY_VERIFY(grid.viewport()->rect().contains(grid.viewport()->mapFromGlobal(QCursor::pos())));

    auto render = [&] {
        QImage image(CellW, CellH, QImage::Format_ARGB32);
        image.fill(Qt::white);
        // The state stays at its default, without State_MouseOver, so a red number can only come
        // from the delegate finding the pointer itself.
        QStyleOptionViewItem option;
        option.rect = grid.visualItemRect(grid.item(0, 0));
        option.font = grid.font();
        QPainter painter(&image);
        // The cell's rectangle is in viewport coordinates; shifting by its top left corner puts
        // the cell at the image's (0, 0), where textArea expects it.
        painter.translate(-option.rect.topLeft());
        delegate.paint(&painter, option, grid.model()->index(0, 0));
        return image;
    };
    const QRect textArea(CellW / 2 - 9, CellH / 2 - 8, 18, 16);
    QCOMPARE(countNear(render(), textArea, Qt::red, 60), 0);   // no grid set: grey only
    delegate.tableWidget = &grid;
    QVERIFY(countNear(render(), textArea, Qt::red, 60) > 3);
    // The delegate was declared after the grid and is destroyed first, so the grid lets go of it
    // here.
    grid.setItemDelegate(nullptr);
}

void TestCalendarWidgets::datePanelLinkArea_data()
{
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<bool>("emitted");
    QTest::newRow("on the link") << QPoint(20, 10) << true;
    // The rectangle spans 70 x 27 from (10, 5), so (79, 31) is its last pixel inside, and x = 81
    // in the next row is outside.
    QTest::newRow("link area's far corner") << QPoint(79, 31) << true;
    QTest::newRow("just right of it") << QPoint(81, 10) << false;
    QTest::newRow("below it") << QPoint(20, 40) << false;
    QTest::newRow("day number") << QPoint(140, 96) << false;
}

void TestCalendarWidgets::datePanelLinkArea()
{
    QFETCH(QPoint, press);
    QFETCH(bool, emitted);
    OBSTextEdit panel;
    panel.setFixedSize(280, 192);
    panel.show();
    QVERIFY(testsupport::WaitForExposed(&panel));
    QVERIFY(!panel.backToTodayInfo.clicked);
    int signals_ = 0;
    connect(&panel, &OBSTextEdit::BackToToday, &panel, [&](ClickBackToday &info) {
        QVERIFY(info.clicked);
        ++signals_;
    });
    // The panel's own rectangle, in which the link area (10, 5) .. (80, 32) lies.
    QTest::mouseClick(panel.viewport(), Qt::LeftButton, {}, panel.viewport()->mapFrom(&panel, press));
    QCOMPARE(signals_, emitted ? 1 : 0);
    // Holds for the rows without a signal too: a press off the link sets the flag as well, and
    // only the link area decides whether BackToToday is emitted.
    QVERIFY(panel.backToTodayInfo.clicked);
}

void TestCalendarWidgets::datePanelPaintsItsTexts()
{
    OBSTextEdit panel;
    panel.setFixedSize(280, 192);
    // Without a frame the viewport fills the panel, so the painter's positions are also the
    // image's.
    panel.setFrameShape(QFrame::NoFrame);
    panel.dayNumber = "8";
    panel.weekDay = "Mon";
    panel.SetCourseCount("3");
    panel.countSuffix = "x";
    QCOMPARE(panel.GetCourseCount(), QString("3"));
    const QImage image = panel.grab().toImage();
    const QColor ink("#3d4557");
    // The area is the 100 x 100 square around the panel's centre (140, 96). The big number must
    // cover more than 200 of its pixels, the small texts below only a handful.
    QVERIFY(countNear(image, QRect(90, 46, 100, 100), ink, 30) > 200);   // the big day number
    QVERIFY(countNear(image, QRect(230, 5, 50, 35), ink, 30) > 5);       // weekday top right
    QVERIFY(countNear(image, QRect(230, 152, 50, 35), ink, 30) > 5);     // count bottom right
    // #333333 differs from the other ink, #3d4557, by 36 in blue, more than the tolerance of 30,
    // so solid pixels of one colour are not taken for the other.
    QVERIFY(countNear(image, QRect(10, 5, 170, 87), QColor("#333333"), 30) > 5);   // the link
}

void TestCalendarWidgets::labelOverlays()
{
    TQLabel plain;
    plain.resize(132, 76);
    plain.setStyleSheet("background: white;");
    const QImage plainImage = plain.grab().toImage();
    // Tolerance 0 over all 10032 pixels: a label with the default paintType paints nothing over
    // its background. The total fits a device pixel ratio of 1, at which grab() gives one image
    // pixel per widget pixel.
    QCOMPARE(countNear(plainImage, plainImage.rect(), Qt::white, 0), 132 * 76);

    TQLabel overlay;
    overlay.resize(132, 76);
    overlay.setStyleSheet("background: white;");
    overlay.paintType = 1;
    overlay.currentText = "5";
    const QImage dark = overlay.grab().toImage();
    QVERIFY(near(dark.pixelColor(2, 2), QColor(128, 128, 128), 4));   // half-black over white
    QVERIFY(countNear(dark, dark.rect(), Qt::white, 10) > 10);        // the white text

    TQLabel empty;
    empty.resize(400, 60);
    empty.setStyleSheet("background: white;");
    empty.paintType = 2;
    const QImage emptyImage = empty.grab().toImage();
    QVERIFY(countNear(emptyImage, emptyImage.rect(), QColor("#999999"), 20) > 20);
    // Type 2 writes grey text but lays no fill, so the corner keeps the exact background colour.
    QVERIFY(near(emptyImage.pixelColor(1, 1), Qt::white, 0));
}

// The current section over a lesson's 132 x 76 picture: the whole text inside the picture, never
// running past its edges.
void TestCalendarWidgets::overlayTextStaysOnThePicture_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<bool>("whole");   // false: one word too long for any size, cut with "…"
    QTest::newRow("a number") << "5" << true;
    QTest::newRow("a lesson's name") << "Lesson 1" << true;
    QTest::newRow("a name of several words") << "Lesson 12 Forces and motion" << true;
    QTest::newRow("Chinese") << QString::fromUtf8("一 牛顿运动定律") << true;
    QTest::newRow("one endless word") << "Electromagnetohydrodynamically" << false;
}

void TestCalendarWidgets::overlayTextStaysOnThePicture()
{
    QFETCH(QString, section);
    QFETCH(bool, whole);
    TQLabel overlay;
    overlay.resize(132, 76);
    overlay.setStyleSheet("background: white;");
    overlay.paintType = 1;
    overlay.currentText = section;
    const QImage image = overlay.grab().toImage();
    // The text is the only white over the half-black fill: where it lies.
    QRect ink;
    // Joins one-pixel rectangles; a null QRect joined with another gives the other, so the first
    // white pixel starts the box. Tolerance 60 also takes in the softened edges of the glyphs,
    // down to a channel value of 195.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (near(image.pixelColor(x, y), Qt::white, 60))
                ink |= QRect(x, y, 1, 1);
    QVERIFY(ink.width() > 10);
    QVERIFY2(image.rect().adjusted(2, 2, -2, -2).contains(ink),
             qPrintable(QString("text at %1,%2 %3 x %4").arg(ink.x()).arg(ink.y()).arg(ink.width()).arg(ink.height())));
    int flags = 0;
    // Asks the fitting step directly, with a box of 126 x 70, the picture less 3 pixels on each
    // side. A negative flags value reports that no size takes the text whole.
    TQLabel::FitFont(QString("Current: %1").arg(section), QSize(126, 70), &flags);
    QCOMPARE(flags >= 0, whole);
}

QTEST_MAIN(TestCalendarWidgets)
#include "tst_calendarwidgets.moc"
