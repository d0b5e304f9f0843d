// The self-painted line edit and combo box: logo, separator, arrow, border and focus glow at the
// pixels the design gives, text margins, and the combo box's pop-up width.
#include <widgets/tqlogolineedit.h>

#include "widgettest.h"

#include <widgets/tqcombobox.h>

#include <windowwait.h>

#include <QListView>
#include <QVBoxLayout>

namespace {

// These colours are built before main() runs, which is fine for QColor as it needs no application
// object.
const QColor Separator("#D1D1D1");
const QColor Red(255, 0, 0);

// A plain white field, so that the decoration's pixels can be told apart.
void plain(QWidget *w) { w->setStyleSheet("border: none; background: white;"); }

// The glow colour as it looks on the white background that plain() sets. At alpha 0x88, the red
// channel goes from 255 to about 255 - 159 * 136 / 255 = 170.
QColor glow(int alpha) { return widgettest::over(QColor("#60dbf1"), alpha, Qt::white); }

} // namespace

// Tests of sizes, margins and static decoration work on fields that are never shown. Those that
// involve focus show a real window, since a widget only has focus inside an active one.
class TestTQLogoLineEdit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initialSize();
    void textMargins();
    void logoPosition_data();
    void logoPosition();
    void separatorAndArrow();
    void noLogoNoSeparator();
    void borderAndGlow();
    void insideComboNoBorderNoGlow();
    void comboPopupAndGlow();
};

void TestTQLogoLineEdit::initialSize()
{
    TQLogoLineEdit edit;
    QCOMPARE(edit.size(), QSize(300, 50));
}

void TestTQLogoLineEdit::textMargins()
{
    const QPixmap logo = widgettest::solidPixmap(QSize(17, 17), Red);

    TQLogoLineEdit standalone;
    standalone.SetLogo(logo);
    // The standalone margin of 49 puts the text just past the arrow, whose tip is at x = 47. In a
    // combo box the separator stands at 39 instead of 42, and the margin is smaller by the same 3
    // pixels.
    QCOMPARE(standalone.textMargins(), QMargins(49, 0, 0, 0));

    QComboBox combo;
    auto *inCombo = new TQLogoLineEdit;
    // setLineEdit() makes the combo box the parent and owner of the field. It comes before
    // SetLogo() because the margin depends on the parent at the moment the logo is set.
    combo.setLineEdit(inCombo);
    inCombo->SetLogo(logo);
    QCOMPARE(inCombo->textMargins(), QMargins(46, 0, 0, 0));

    // Given its logo before it went into the combo box, as the login dialog does: keeps 49.
    QComboBox combo2;
    auto *early = new TQLogoLineEdit;
    early->SetLogo(logo);
    combo2.setLineEdit(early);
    QCOMPARE(early->textMargins(), QMargins(49, 0, 0, 0));

    TQLogoLineEdit nullLogo;
    nullLogo.setTextMargins(3, 0, 0, 0);
    // A null pixmap leaves existing margins alone, so the 3 set beforehand must survive.
    nullLogo.SetLogo(QPixmap());
    QCOMPARE(nullLogo.textMargins(), QMargins(3, 0, 0, 0));
}

void TestTQLogoLineEdit::logoPosition_data()
{
    QTest::addColumn<bool>("inCombo");
    QTest::addColumn<QSize>("logo");
    QTest::addColumn<int>("height");
    QTest::addColumn<QPoint>("topLeft");   // y = -1: centred in the height the field has
    // The height is centred with integer division: (50 - 17) / 2 = 16. Sideways the standalone
    // logos share a centre near x = 21, as 21 - 17 / 2 = 13 and 21 - 20 / 2 = 11.
    QTest::newRow("standalone, 17 x 17, 50 high") << false << QSize(17, 17) << 50 << QPoint(13, 16);
    QTest::newRow("in a combo box, 17 x 17") << true << QSize(17, 17) << 50 << QPoint(10, -1);
    QTest::newRow("standalone, 20 x 14, 41 high") << false << QSize(20, 14) << 41 << QPoint(11, 13);
}

void TestTQLogoLineEdit::logoPosition()
{
    QFETCH(bool, inCombo);
    QFETCH(QSize, logo);
    QFETCH(int, height);
    QFETCH(QPoint, topLeft);
    QComboBox combo;
    auto *edit = new TQLogoLineEdit;
    // In a combo box the field is owned and deleted by the box; standalone, the test deletes it at
    // the end. The parent is settled before the logo is set, as in real use of either kind.
    if (inCombo)
        combo.setLineEdit(edit);
    plain(edit);
    edit->SetLogo(widgettest::solidPixmap(logo, Red));
    edit->setGeometry(0, 0, 300, height);
    const QImage image = widgettest::render(edit);
    if (topLeft.y() < 0)   // the combo box gives its line edit the height of its edit field
        topLeft.setY((edit->height() - logo.height()) / 2);
    // The logo is the only red in the image, so the bounds of the red pixels give its place.
    // Comparing the size as well shows that it was not scaled.
    QCOMPARE(widgettest::boundsOf(image, QColor(Red).rgba()), QRect(topLeft, logo));
    if (!inCombo)
        delete edit;
}

void TestTQLogoLineEdit::separatorAndArrow()
{
    TQLogoLineEdit edit;
    plain(&edit);
    edit.SetLogo(widgettest::solidPixmap(QSize(17, 17), Red));
    // With a height of 41 the separator runs from y = 9 to 32, so the samples at 10 and 30 lie on
    // it and the one at 6 lies above it.
    edit.resize(300, 41);
    const QImage image = widgettest::render(&edit);
    // The separator: x = 42, from y = 9 to height - 9.
    QCOMPARE(image.pixelColor(42, 10), Separator);
    QCOMPARE(image.pixelColor(42, 30), Separator);
    QCOMPARE(image.pixelColor(42, 6), QColor(Qt::white));
    QCOMPARE(image.pixelColor(41, 10), QColor(Qt::white));
    // The arrow: (42, 14), (47, 20), (42, 27).
    QCOMPARE(image.pixelColor(44, 20), Separator);
    QCOMPARE(image.pixelColor(46, 20), Separator);
    // At x = 44 the arrow's slanted sides are at about y = 16.4 and y = 24.2. So y = 20 is inside
    // the shape, while 13 and 27 are outside it.
    QCOMPARE(image.pixelColor(44, 13), QColor(Qt::white));
    QCOMPARE(image.pixelColor(44, 27), QColor(Qt::white));
    QCOMPARE(image.pixelColor(49, 20), QColor(Qt::white));
}

void TestTQLogoLineEdit::noLogoNoSeparator()
{
    TQLogoLineEdit edit;
    plain(&edit);
    edit.resize(300, 41);
    const QImage image = widgettest::render(&edit);
    QCOMPARE(widgettest::countColour(image, Separator, 0), 0);
    // Still the grey border standalone.
    QCOMPARE_COLOUR(image.pixelColor(3, 20), widgettest::over(QColor("#888888"), 0x55, Qt::white), 1);
}

void TestTQLogoLineEdit::borderAndGlow()
{
    QWidget window;
    auto *edit = new TQLogoLineEdit(&window);
    // A second widget that can take the focus, so that the field can first be painted without it.
    // It sits at y = 60, below the 41-pixel field.
    auto *other = new QLineEdit(&window);
    other->move(0, 60);
    plain(edit);
    edit->resize(300, 41);
    window.resize(320, 120);
    window.show();
    QVERIFY(testsupport::WaitForExposed(&window));
    // hasFocus() is true only in the active window, so the window is activated before either field
    // is given the focus.
    QApplication::setActiveWindow(&window);
    other->setFocus();
    QTRY_VERIFY(other->hasFocus());

    // The alpha 0x55 is 85, a third of 255, so the grey 136 on white becomes about 255 - 119 / 3 =
    // 215.
    const QColor border = widgettest::over(QColor("#888888"), 0x55, Qt::white);
    QImage image = widgettest::render(edit);
    QCOMPARE_COLOUR(image.pixelColor(3, 20), border, 1);
    QCOMPARE_COLOUR(image.pixelColor(150, 3), border, 1);
    QCOMPARE_COLOUR(image.pixelColor(300 - 4, 20), border, 1);   // right: inset 4
    QCOMPARE_COLOUR(image.pixelColor(150, 41 - 4), border, 1);   // bottom: inset 4
    QCOMPARE(image.pixelColor(0, 20), QColor(Qt::white));        // no glow without focus
    QCOMPARE(image.pixelColor(2, 20), QColor(Qt::white));

    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    // The first image is only a snapshot, so the field is rendered again now that it has the
    // focus. The glow gets stronger inwards, 0x05, 0x22 and 0x88 on the outer three pixels, and
    // the border at x = 3 keeps its colour.
    image = widgettest::render(edit);
    QCOMPARE_COLOUR(image.pixelColor(0, 20), glow(0x05), 1);
    QCOMPARE_COLOUR(image.pixelColor(1, 20), glow(0x22), 1);
    QCOMPARE_COLOUR(image.pixelColor(150, 2), glow(0x88), 1);     // (the text cursor stands at x = 2)
    QCOMPARE_COLOUR(image.pixelColor(297, 20), glow(0x88), 1);
    QCOMPARE_COLOUR(image.pixelColor(299, 20), glow(0x05), 1);   // adjusted by -1 on the right
    QCOMPARE_COLOUR(image.pixelColor(150, 38), glow(0x88), 1);   // and -3 for the inner ring
    QCOMPARE_COLOUR(image.pixelColor(3, 20), border, 1);
}

void TestTQLogoLineEdit::insideComboNoBorderNoGlow()
{
    QWidget window;
    auto *combo = new QComboBox(&window);
    auto *edit = new TQLogoLineEdit;
    combo->setLineEdit(edit);
    plain(edit);
    edit->SetLogo(widgettest::solidPixmap(QSize(17, 17), Red));
    window.resize(320, 80);
    window.show();
    QVERIFY(testsupport::WaitForExposed(&window));
    QApplication::setActiveWindow(&window);
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    // The combo box lays out its line edit itself when it is shown, so the wanted size is set
    // last, right before rendering.
    edit->setGeometry(0, 0, 300, 50);
    const QImage image = widgettest::render(edit);
    // The field has the focus here, so white at the border's column and at two of the glow's
    // columns shows that both are left out inside a combo box.
    QCOMPARE(image.pixelColor(3, 25), QColor(Qt::white));
    QCOMPARE(image.pixelColor(0, 25), QColor(Qt::white));
    QCOMPARE(image.pixelColor(2, 25), QColor(Qt::white));
    // Separator one pixel right of the logo's column band: x = 39, from y = 6.
    QCOMPARE(image.pixelColor(39, 7), Separator);
    QCOMPARE(image.pixelColor(39, 4), QColor(Qt::white));
}

void TestTQLogoLineEdit::comboPopupAndGlow()
{
    QWidget window;
    auto *combo = new TQComboBox(&window);
    auto *other = new QLineEdit(&window);
    other->move(0, 60);
    combo->addItems({"13800000000", "13900000000"});
    combo->setStyleSheet("QComboBox { border: none; background: white; }");
    combo->setGeometry(0, 0, 240, 40);
    window.resize(320, 120);
    window.show();
    QVERIFY(testsupport::WaitForExposed(&window));
    // The exact class name is compared because a cast would also accept a subclass of QListView,
    // such as the private view that QComboBox makes by default.
    QCOMPARE(QByteArray(combo->view()->metaObject()->className()), QByteArray("QListView"));

    QWidget *container = combo->view()->parentWidget();
    // repaint() paints at once, unlike update(), so the new width can be checked on the next line.
    combo->repaint();
    // The pop-up is 3 pixels narrower than the field: 240 - 3 = 237, and 300 - 3 = 297 after the
    // resize. Equal minimum and maximum fix the width.
    QCOMPARE(container->minimumWidth(), 237);
    QCOMPARE(container->maximumWidth(), 237);
    combo->resize(300, 40);
    combo->repaint();   // the width follows at the next paint of the field
    QCOMPARE(container->maximumWidth(), 297);

    QApplication::setActiveWindow(&window);
    other->setFocus();
    QTRY_VERIFY(other->hasFocus());
    QImage image = widgettest::render(combo);
    // The unfocused colour is measured from the field itself. The focused pixels are then compared
    // with the glow painted over this colour.
    const QColor base = image.pixelColor(2, 20);
    combo->setFocus();
    QTRY_VERIFY(combo->hasFocus());
    image = widgettest::render(combo);
    QCOMPARE_COLOUR(image.pixelColor(0, 20), widgettest::over(QColor("#60dbf1"), 0x05, image.pixelColor(0, 20)), 4);
    QCOMPARE_COLOUR(image.pixelColor(2, 20), widgettest::over(QColor("#60dbf1"), 0x88, base), 2);
    // The inner ring lies 3 pixels from the bottom, at y = 40 - 3 = 37.
    QCOMPARE_COLOUR(image.pixelColor(150, 37), widgettest::over(QColor("#60dbf1"), 0x88, base), 2);
}

VOREN_WIDGET_TEST_MAIN(TestTQLogoLineEdit)
#include "tst_tqlogolineedit.moc"
