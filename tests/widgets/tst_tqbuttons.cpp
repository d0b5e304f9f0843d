// The self-painted buttons: where their icon goes, which pixmap and text colour they show in
// which state, and the pop-up menu button's menu (items, current item, placement, result).
#include <widgets/tqpushbutton.h>

#include "widgettest.h"

#include <widgets/tqlogopushbutton.h>
#include <widgets/tqpopupmenubutton.h>

#include <windowwait.h>

#include <QAction>
#include <QMenu>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>

#include <functional>

namespace {

// Each pixmap of the test icon has a colour of its own, so a single pixel of a rendered button
// tells which mode and state it asked the icon for.
const QRgb NormalOff = qRgb(255, 0, 0);
const QRgb NormalOn = qRgb(0, 0, 255);
const QRgb DisabledOff = qRgb(128, 128, 0);
const QRgb ActiveOn = qRgb(0, 255, 0);
// The background that darkPanel sets. The two have to stay the same, or textBounds would take the
// whole panel for text.
const QColor Panel("#202020");

// Only four of the mode and state pairs get a pixmap of their own; for any other pair QIcon picks
// one of these as a substitute.
QIcon stateIcon(const QSize &size)
{
    QIcon icon;
    icon.addPixmap(widgettest::solidPixmap(size, QColor(NormalOff)), QIcon::Normal, QIcon::Off);
    icon.addPixmap(widgettest::solidPixmap(size, QColor(NormalOn)), QIcon::Normal, QIcon::On);
    icon.addPixmap(widgettest::solidPixmap(size, QColor(DisabledOff)), QIcon::Disabled, QIcon::Off);
    icon.addPixmap(widgettest::solidPixmap(size, QColor(ActiveOn)), QIcon::Active, QIcon::On);
    return icon;
}

// Sends the event straight to the widget, so the result does not depend on the real pointer and
// works on buttons that are not shown or are disabled.
void hover(QWidget *w, bool on)
{
    QEvent event(on ? QEvent::Enter : QEvent::Leave);
    QApplication::sendEvent(w, &event);
}

// A dark panel and big, bold text, so that text pixels show their pen colour unblended.
void darkPanel(QPushButton *b)
{
    b->setStyleSheet("QPushButton { border: none; background: #202020; color: #ffffff; }");
    QFont f = b->font();
    f.setPixelSize(24);
    f.setBold(true);
    b->setFont(f);
}

// Pixels that are neither panel nor icon: the text.
QRect textBounds(const QImage &image)
{
    // Starts null; uniting a null rectangle with a pixel gives that pixel, so an image without
    // text returns QRect().
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            // The comparison is exact, so the icon has to be drawn unscaled: a blended pixel at
            // its rim would count as text.
            if (p != Panel.rgb() && p != NormalOff && p != NormalOn && p != DisabledOff && p != ActiveOn)
                box |= QRect(x, y, 1, 1);
        }
    return box;
}

// Acts on the next pop-up menu as soon as it shows; polls, so it works inside QMenu::exec.
QTimer *whenMenuShows(QObject *context, std::function<void(QMenu *)> act)
{
    // Has to be called before PopupMenu, which does not return while its menu is open. The action
    // must get the menu closed, by a choice, close() or a key, or the test would hang. It runs
    // once, and the returned timer is then due for deletion, so a caller may use the pointer only
    // if no menu appeared.
    auto *timer = new QTimer(context);
    QObject::connect(timer, &QTimer::timeout, context, [timer, act] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible())
            return;
        // Stopped before acting, because the action may run events itself and the timer would then
        // fire a second time on the same menu.
        timer->stop();
        timer->deleteLater();
        act(menu);
    });
    timer->start(10);
    return timer;
}

} // namespace

// The painting tests set a button up, render it to an image without showing it, and look for the
// colours of stateIcon and the text. The menu tests first arm whenMenuShows and then call
// PopupMenu; the timer fires inside the menu's own event loop, and the results are checked after
// the call returns.
class TestTQButtons : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void withoutIconLikePlainButton();
    void pushButtonIconPosition_data();
    void pushButtonIconPosition();
    void pixmapByState_data();
    void pixmapByState();
    void logoButtonStartsLeftAlignedUnhovered();
    void logoButtonLayouts_data();
    void logoButtonLayouts();
    void logoButtonTextColours_data();
    void logoButtonTextColours();
    void otherAlignmentsShowPanelOnly_data();
    void otherAlignmentsShowPanelOnly();
    void menuItems();
    void choosingEmitsWholeItem();
    void currentItemCannotBeChosen();
    void emptyListShowsNothing();
    void menuPlacement_data();
    void menuPlacement();
};

// Compares whole images, so without an icon both classes have to match a plain QPushButton pixel
// by pixel for the same text and size.
void TestTQButtons::withoutIconLikePlainButton()
{
    QPushButton plain("Start class");
    TQPushButton painted;
    TQLogoPushButton logo;
    // The casts give both list entries the same pointer type, which the loop needs to deduce its
    // list.
    for (QPushButton *b : {static_cast<QPushButton *>(&painted), static_cast<QPushButton *>(&logo)}) {
        b->setText("Start class");
        b->resize(140, 40);
    }
    plain.resize(140, 40);
    const QImage expected = widgettest::render(&plain);
    QCOMPARE(widgettest::render(&painted), expected);
    QCOMPARE(widgettest::render(&logo), expected);
}

void TestTQButtons::pushButtonIconPosition_data()
{
    QTest::addColumn<QSize>("button");
    QTest::addColumn<QString>("text");
    QTest::newRow("224 x 49 with text") << QSize(224, 49) << "My courses";
    QTest::newRow("224 x 49 without text") << QSize(224, 49) << "";
    QTest::newRow("120 x 36") << QSize(120, 36) << "Help";
}

void TestTQButtons::pushButtonIconPosition()
{
    QFETCH(QSize, button);
    QFETCH(QString, text);
    TQPushButton b;
    b.setText(text);
    b.setIcon(stateIcon(QSize(28, 28)));
    b.setIconSize(QSize(28, 28));
    b.resize(button);
    const QImage image = widgettest::render(&b);
    // The width depends on the machine's font, so the expected position is computed from the
    // button's own metrics.
    const int textWidth = b.fontMetrics().horizontalAdvance(text);
    // 28 px icon, 224 x 49, text 60 px wide: (63, 10).
    const QPoint expected((button.width() - textWidth - 10 - 28) / 2, (button.height() - 28) / 2);
    // The bounds have to be exactly 28 x 28, so the icon is neither scaled nor clipped. The 10 px
    // gap is deducted even when there is no text: (224 - 0 - 10 - 28) / 2 = 93, and (49 - 28) / 2
    // = 10.
    QCOMPARE(widgettest::boundsOf(image, NormalOff), QRect(expected, QSize(28, 28)));
}

void TestTQButtons::pixmapByState_data()
{
    QTest::addColumn<bool>("logoButton");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("hovered");
    QTest::addColumn<QRgb>("shown");
    // Both button classes have to follow the same rules, so each state is listed once for either.
    for (bool logo : {false, true}) {
        const char *kind = logo ? "logo button" : "push button";
        QTest::addRow("%s: normal", kind) << logo << false << true << false << NormalOff;
        QTest::addRow("%s: checked", kind) << logo << true << true << false << NormalOn;
        QTest::addRow("%s: disabled", kind) << logo << false << false << false << DisabledOff;
        // A hovered button shows the Active, On pixmap even when it is not checked. Hovering also
        // takes precedence over the checked and the disabled look in the two rows below.
        QTest::addRow("%s: hovered", kind) << logo << false << true << true << ActiveOn;
        QTest::addRow("%s: hovered and checked", kind) << logo << true << true << true << ActiveOn;
        QTest::addRow("%s: hovered while disabled", kind) << logo << false << false << true << ActiveOn;
    }
}

void TestTQButtons::pixmapByState()
{
    QFETCH(bool, logoButton);
    QFETCH(bool, checked);
    QFETCH(bool, enabled);
    QFETCH(bool, hovered);
    QFETCH(QRgb, shown);
    std::unique_ptr<QPushButton> b;
    if (logoButton)
        b.reset(new TQLogoPushButton);
    else
        b.reset(new TQPushButton);
    b->setText("Camera");
    b->setIcon(stateIcon(QSize(20, 20)));
    b->setIconSize(QSize(20, 20));
    b->resize(160, 40);
    // setChecked does nothing on a button that is not checkable, so this has to come first.
    b->setCheckable(true);
    b->setChecked(checked);
    b->setEnabled(enabled);
    // Rows without hovering send a Leave event instead, which must not change the look.
    hover(b.get(), hovered);
    const QImage image = widgettest::render(b.get());
    // Only the size is compared, as the position is covered by the layout tests.
    QCOMPARE(widgettest::boundsOf(image, shown).size(), QSize(20, 20));
    // No trace of another pixmap may remain, so the icon was drawn once and in one state.
    for (QRgb other : {NormalOff, NormalOn, DisabledOff, ActiveOn})
        if (other != shown)
            QCOMPARE(widgettest::boundsOf(image, other), QRect());
    // Leaving ends the hover look.
    hover(b.get(), false);
    // Rows that were not hovered expect no ActiveOn pixels in the first place, so rendering them
    // again would prove nothing.
    if (hovered)
        QVERIFY(widgettest::boundsOf(widgettest::render(b.get()), ActiveOn).isNull());
}

void TestTQButtons::logoButtonStartsLeftAlignedUnhovered()
{
    TQLogoPushButton b;
    // The property holds Qt's alignment numbers: 1 is Qt::AlignLeft and 32 is Qt::AlignTop.
    // SetIconAlign and setProperty change the same value.
    QCOMPARE(b.property("iconAlign"), QVariant(1));
    b.SetIconAlign(Qt::AlignTop);
    QCOMPARE(b.property("iconAlign"), QVariant(32));
    b.setIcon(stateIcon(QSize(16, 16)));
    b.resize(80, 40);
    // The Normal, Off colour appears only if the button starts out not hovered; otherwise ActiveOn
    // would be painted.
    QVERIFY(!widgettest::boundsOf(widgettest::render(&b), NormalOff).isNull());
}

void TestTQButtons::logoButtonLayouts_data()
{
    QTest::addColumn<int>("align");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QSize>("button");
    QTest::addColumn<QPoint>("iconAt");   // x = -1: left of the centred text (alignment 1)
    QTest::addColumn<QRect>("textArea");  // where the text's pixels must lie
    // The x depends on the text's width, so -1 tells the test to compute it; y is (50 - 20) / 2 =
    // 15 for the 20 px icon.
    QTest::newRow("1: icon left of the text") << 1 << "HH" << QSize(200, 50) << QPoint(-1, 15) << QRect();
    // Without text the icon is truly centred, (200 - 20) / 2 = 90. This differs from TQPushButton,
    // which still deducts the 10 px gap.
    QTest::newRow("1, no text: icon centred") << 1 << "" << QSize(200, 50) << QPoint(90, 15) << QRect();
    // Horizontally centred at (100 - 20) / 2 = 40, with 5 px above the icon; without text, in the
    // next row, those 5 px go too.
    QTest::newRow("32: icon above the text") << 32 << "HH" << QSize(100, 80) << QPoint(40, 5) << QRect(0, 20, 100, 60);
    QTest::newRow("32, no text: icon at the top") << 32 << "" << QSize(100, 80) << QPoint(40, 0) << QRect();
    // With text the icon keeps 15 px to the right edge, 200 - 20 - 15 = 165. Without text it
    // touches the edge, at 200 - 20 = 180.
    QTest::newRow("2: text left, icon right") << 2 << "HH" << QSize(200, 50) << QPoint(165, 15) << QRect(10, 0, 100, 50);
    QTest::newRow("2, no text: icon at the right edge") << 2 << "" << QSize(200, 50) << QPoint(180, 15) << QRect();
}

void TestTQButtons::logoButtonLayouts()
{
    QFETCH(int, align);
    QFETCH(QString, text);
    QFETCH(QSize, button);
    QFETCH(QPoint, iconAt);
    QFETCH(QRect, textArea);
    TQLogoPushButton b;
    darkPanel(&b);
    b.setProperty("iconAlign", align);
    b.setText(text);
    b.setIcon(stateIcon(QSize(20, 20)));
    b.setIconSize(QSize(20, 20));
    b.resize(button);
    const QImage image = widgettest::render(&b);
    const QRect text1 = textBounds(image);
    if (iconAt.x() < 0) {
        const int textWidth = QFontMetrics(b.font()).horizontalAdvance(text);
        // A text 40 px wide gives (200 - 40 - 10 - 20) / 2 = 65. Its pixels then have to begin
        // between 95 and 99: 20 for the icon, 10 for the gap, and up to 4 for the blank space a
        // letter has on its left.
        iconAt.setX((button.width() - textWidth - 10 - 20) / 2);
        // The text starts 10 px after the icon.
        QVERIFY(text1.left() >= iconAt.x() + 30 && text1.left() <= iconAt.x() + 34);
    }
    QCOMPARE(widgettest::boundsOf(image, NormalOff), QRect(iconAt, QSize(20, 20)));
    if (text.isEmpty())
        QCOMPARE(text1, QRect());
    else if (!textArea.isNull())
        QVERIFY2(textArea.contains(text1),
                 qPrintable(QString("%1,%2 %3x%4").arg(text1.x()).arg(text1.y()).arg(text1.width()).arg(text1.height())));
    if (align == 2 && !text.isEmpty()) {
        QVERIFY(text1.left() <= 13);   // left-aligned from x = 10
        QVERIFY(text1.height() < 16);  // in a 16 px font, not the button's 24 px one
    }
}

void TestTQButtons::logoButtonTextColours_data()
{
    QTest::addColumn<int>("align");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<bool>("hovered");
    QTest::addColumn<QColor>("colour");
    // White comes from the style sheet in darkPanel, so alignment 1 follows the style while
    // alignments 32 and 2 expect colours of their own.
    QTest::newRow("1: palette colour") << 1 << false << false << QColor("#ffffff");
    QTest::newRow("1: hovered") << 1 << false << true << QColor("#42d5ff");
    QTest::newRow("1: checked") << 1 << true << false << QColor("#e6ab85");
    // For the text the checked state wins, while the icon in pixmapByState shows the hover look in
    // the same situation.
    QTest::newRow("1: checked wins over hovered") << 1 << true << true << QColor("#e6ab85");
    QTest::newRow("32") << 32 << false << false << QColor("#e7e7e7");
    QTest::newRow("32: hovered") << 32 << false << true << QColor("#c2e5ee");
    QTest::newRow("32: checked keeps its colour") << 32 << true << false << QColor("#e7e7e7");
    QTest::newRow("2") << 2 << false << false << QColor("#aeaeae");
    QTest::newRow("2: hovered") << 2 << false << true << QColor("#c2e5ee");
}

void TestTQButtons::logoButtonTextColours()
{
    QFETCH(int, align);
    QFETCH(bool, checked);
    QFETCH(bool, hovered);
    QFETCH(QColor, colour);
    TQLogoPushButton b;
    darkPanel(&b);
    b.setProperty("iconAlign", align);
    b.setText("HIH");
    b.setIcon(stateIcon(QSize(20, 20)));
    b.setIconSize(QSize(20, 20));
    b.setCheckable(true);
    b.setChecked(checked);
    b.resize(200, 80);
    hover(&b, hovered);
    const QImage image = widgettest::render(&b);
    // The stems of the letters are drawn in the pen colour itself; another text colour shows at
    // most on a few edge pixels where a grey happens to be a blend with the panel.
    const int stems = widgettest::countColour(image, colour, 1);
    QVERIFY2(stems >= 20, qPrintable(QString::number(stems)));
    // Another candidate colour may reach less than a fifth of the expected one: with 100 stem
    // pixels, at most 19.
    for (const char *other : {"#ffffff", "#42d5ff", "#e6ab85", "#e7e7e7", "#c2e5ee", "#aeaeae"})
        if (QColor(other) != colour)
            QVERIFY2(widgettest::countColour(image, QColor(other), 1) * 5 < stems, other);
}

void TestTQButtons::otherAlignmentsShowPanelOnly_data()
{
    QTest::addColumn<int>("align");
    // 33 is 32 + 1, top and left together. The button therefore has to compare the whole value:
    // testing single bits would pick one of the supported layouts here.
    QTest::newRow("4 (horizontal centre)") << 4;
    QTest::newRow("33 (top left)") << 33;
}

void TestTQButtons::otherAlignmentsShowPanelOnly()
{
    QFETCH(int, align);
    TQLogoPushButton b;
    darkPanel(&b);
    b.setProperty("iconAlign", align);
    b.setText("HH");
    b.setIcon(stateIcon(QSize(20, 20)));
    b.resize(120, 40);
    const QImage image = widgettest::render(&b);
    // All 4800 pixels have to match the panel exactly, so neither icon nor text leaves a mark.
    QCOMPARE(widgettest::countColour(image, Panel, 0), 120 * 40);
}

void TestTQButtons::menuItems()
{
    TQPopupMenuButton button;
    QList<QAction *> seen;
    QStringList texts, data;
    QList<bool> checked, enabled, checkable;
    // The lists are filled while PopupMenu is still running and compared after it has returned, so
    // capturing them by reference is sound.
    whenMenuShows(this, [&](QMenu *menu) {
        for (QAction *a : menu->actions()) {
            texts << a->text();
            data << a->data().toString();
            checked << a->isChecked();
            enabled << a->isEnabled();
            checkable << a->isCheckable();
        }
        menu->close();
    });
    // In memory the separator is a colon, two backslashes and a question mark. The menu shows what
    // stands before the first one and keeps the whole string as the action's data. "Screen" in the
    // third item has two separators and is cut at the first; "Laptop camera" has none and is shown
    // whole.
    const QString usb = QString::fromUtf8("USB 摄像头:\\\\?/dev/video0");
    button.PopupMenu({usb, "Laptop camera", "Screen:\\\\?:0.0:\\\\?extra"}, usb, QRect());
    QCOMPARE(texts, (QStringList{QString::fromUtf8("USB 摄像头"), "Laptop camera", "Screen"}));
    QCOMPARE(data, (QStringList{usb, "Laptop camera", "Screen:\\\\?:0.0:\\\\?extra"}));
    // The current item is recognised by its whole string, not by its visible text. It is ticked
    // and disabled, the others are neither.
    QCOMPARE(checked, (QList<bool>{true, false, false}));
    QCOMPARE(enabled, (QList<bool>{false, true, true}));
    QCOMPARE(checkable, (QList<bool>{true, true, true}));
    QCOMPARE(QApplication::activePopupWidget(), nullptr);
}

void TestTQButtons::choosingEmitsWholeItem()
{
    TQPopupMenuButton button;
    QSignalSpy spy(&button, &TQPopupMenuButton::triggered);
    whenMenuShows(this, [](QMenu *menu) {
        QAction *second = menu->actions().at(1);
        // Clicks the middle of the entry in the menu's own coordinates, so the choice goes through
        // QMenu's mouse handling, which also closes the menu.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(second).center());
    });
    button.PopupMenu({"Mic A:\\\\?alsa_input.a", "Mic B:\\\\?alsa_input.b"}, "Mic A:\\\\?alsa_input.a", QRect());
    QCOMPARE(spy.count(), 1);
    // The signal carries the whole string, including the part that the menu hides.
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("Mic B:\\\\?alsa_input.b"));
}

void TestTQButtons::currentItemCannotBeChosen()
{
    TQPopupMenuButton button;
    QSignalSpy spy(&button, &TQPopupMenuButton::triggered);
    bool stillOpen = false;
    whenMenuShows(this, [&stillOpen](QMenu *menu) {
        QAction *current = menu->actions().at(0);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(current).center());
        // Recorded before Escape is sent: the click on the disabled entry leaves the menu open,
        // and without the key PopupMenu would not return.
        stillOpen = menu->isVisible();
        QTest::keyClick(menu, Qt::Key_Escape);
    });
    button.PopupMenu({"Speakers", "Headphones"}, "Speakers", QRect());
    QVERIFY(stillOpen);
    QCOMPARE(spy.count(), 0);
}

void TestTQButtons::emptyListShowsNothing()
{
    TQPopupMenuButton button;
    QSignalSpy spy(&button, &TQPopupMenuButton::triggered);
    bool shown = false;
    QTimer *watcher = whenMenuShows(this, [&shown](QMenu *menu) {
        shown = true;
        menu->close();
    });
    button.PopupMenu({}, "anything", QRect(10, 10, 50, 20));   // returns: no menu runs
    // The watcher polls every 10 ms, so 50 ms gives it several chances to catch a menu that opens
    // late.
    QTest::qWait(50);
    QVERIFY(!shown);
    QCOMPARE(spy.count(), 0);
    // No menu stopped the watcher, and its lambda refers to the local variable shown, so it has to
    // go before this function returns.
    delete watcher;
}

void TestTQButtons::menuPlacement_data()
{
    // The rows are placed relative to the middle of the primary screen, so they hold for any
    // resolution that has room for them.
    const int half = QGuiApplication::primaryScreen()->geometry().height() / 2;
    QTest::addColumn<QRect>("anchor");
    QTest::addColumn<QString>("where");
    QTest::newRow("null anchor: at the button's bottom-right corner") << QRect() << "button";
    QTest::newRow("upper half: below the anchor") << QRect(500, half - 240, 120, 40) << "below";
    // The height of 41 puts the centre on a whole pixel. With half at 540 the anchor covers 519 to
    // 559 and its centre is 539, still in the upper half; one pixel lower, in the next row, it is
    // 540 and the menu goes above.
    QTest::newRow("centre one pixel above half: below") << QRect(500, half - 21, 120, 41) << "below";
    QTest::newRow("centre exactly at half: above") << QRect(500, half - 20, 120, 41) << "above";
    QTest::newRow("lower half: above the anchor") << QRect(500, half + 200, 120, 40) << "above";
}

void TestTQButtons::menuPlacement()
{
    QFETCH(QRect, anchor);
    QFETCH(QString, where);
    QWidget window;
    window.setGeometry(300, 200, 300, 200);
    auto *button = new TQPopupMenuButton(&window);
    button->setGeometry(20, 30, 100, 30);
    window.show();
    QVERIFY(testsupport::WaitForExposed(&window));
    QPoint menuPos;
    int menuHeight = 0;
    // Position and height are read while the menu is open, as it no longer exists for the checks
    // below; the height is needed to work out the place above an anchor.
    whenMenuShows(this, [&](QMenu *menu) {
        menuPos = menu->pos();
        menuHeight = menu->height();
        menu->close();
    });
    button->PopupMenu({"One", "Two", "Three"}, "Two", anchor);
    QVERIFY(menuHeight > 0);
    // The corner is the button's last pixel, (99, 29) for 100 x 30, hence the - 1. bottomLeft()
    // likewise is the anchor's last row, so a menu below overlaps it by one pixel, while a menu
    // above ends on the row just before the anchor: 100 px high over an anchor at 740, it covers
    // 640 to 739.
    if (where == "button")
        QCOMPARE(menuPos, button->mapToGlobal(QPoint(button->width() - 1, button->height() - 1)));
    else if (where == "below")
        QCOMPARE(menuPos, anchor.bottomLeft());
    else
        QCOMPARE(menuPos, anchor.topLeft() - QPoint(0, menuHeight));
}

VOREN_WIDGET_TEST_MAIN(TestTQButtons)
#include "tst_tqbuttons.moc"
