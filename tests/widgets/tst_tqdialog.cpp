// The frameless dialog base: its title bar, its buttons and results, its content area, its
// look, and moving and resizing it without a native frame.
#include <widgets/tqdialog.h>

#include "widgettest.h"

#include <widgets/stylesheet.h>
#include <widgets/tqdialogform.h>

#include <windowwait.h>

#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

// Counts how often the virtual accept() and reject() are reached, then forwards to the base so
// that the dialog still closes with the right result. form() hands out the base's ui pointer,
// through which the tests reach the child widgets.
class RecordingDialog : public TQDialog {
    Q_OBJECT
public:
    using TQDialog::TQDialog;
    Ui_TQDialog *form() const { return ui; }
    int accepts = 0;
    int rejects = 0;
    void accept() override
    {
        // The count is raised before the base call. Without the forwarding, exec() in results()
        // would not return after a click on OK.
        ++accepts;
        TQDialog::accept();
    }
    void reject() override
    {
        ++rejects;
        TQDialog::reject();
    }
};

class OwnSheetDialog : public TQDialog {
    Q_OBJECT
public:
    // The base constructor has finished by the time this body runs, so this sheet is loaded last.
    OwnSheetDialog() { LoadStyleSheet(this, ":/qss/qss/CollpasedStackWidget.qss"); }
};

// A left-button drag as a pointer does it: the release comes where the pointer is on the screen,
// wherever the window has gone meanwhile.
void drag(QWindow *window, const QPoint &press, const QPoint &delta)
{
    // The end point is fixed in screen coordinates before anything moves. With press (60, 20) and
    // delta (30, 40), a window that followed the pointer gets its release at (60, 20) again, while
    // one that stayed gets it at (90, 60).
    const QPoint globalEnd = window->mapToGlobal(press) + delta;
    QTest::mousePress(window, Qt::LeftButton, {}, press);
    // This is the only move event, so the dialog has to apply the whole delta from it. The window
    // has not moved yet, so press + delta is still right in its own coordinates.
    QTest::mouseMove(window, press + delta);
    QTest::mouseRelease(window, Qt::LeftButton, {}, window->mapFromGlobal(globalEnd));
}

class TestTQDialog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void titleBarShowsTitleAndCloseOnly();
    void setTitleChangesOnlyTheLabel();
    void buttonsFromTheFactories();
    void results_data();
    void results();
    void unplacedButtonOutlivesDialog();
    void secondContentWidgetReplacesLayoutOnly();
    void look();
    void subclassSheetReplacesBaseSheet();
    void dragByTitleBarMovesWindow();
    void pressOnCloseButtonDoesNotMove();
    void edgesResize_data();
    void edgesResize();
    void fixedSizeIsNotResized();
    void cursorShowsEdges();
    void dragAfterNewNativeWindow();
    void nativeWindowIsMadeAtContentSize();
};

void TestTQDialog::titleBarShowsTitleAndCloseOnly()
{
    RecordingDialog dialog;
    // isVisible() is false for every child of an unshown dialog. Without showing it first, the
    // checks that the Min and Max buttons are hidden would prove nothing.
    dialog.show();
    QVERIFY(testsupport::WaitForExposed(&dialog));
    Ui_TQDialog *ui = dialog.form();
    QVERIFY(dialog.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(ui->label_Title->isVisible());
    QVERIFY(ui->btnMenu_Close->isVisible());
    QVERIFY(!ui->btnMenu_Min->isVisible());
    QVERIFY(!ui->btnMenu_Max->isVisible());
    QCOMPARE(ui->label_Title->text(), QString::fromUtf8("温馨提示"));
    QCOMPARE(ui->widget_menu->height(), 40);
    QCOMPARE(ui->btnMenu_Close->size(), QSize(40, 40));
    // The close button sits at the right end of the title bar.
    QCOMPARE(ui->btnMenu_Close->geometry().right(), ui->widget_menu->width() - 1);
    QCOMPARE(ui->label_Title->x(), 10);
}

void TestTQDialog::setTitleChangesOnlyTheLabel()
{
    RecordingDialog dialog;
    dialog.SetTitle("Saved");
    QCOMPARE(dialog.form()->label_Title->text(), QStringLiteral("Saved"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Dialog"));
}

void TestTQDialog::buttonsFromTheFactories()
{
    RecordingDialog dialog;
    // The factories return buttons without a parent, so the test owns them. They are declared
    // after the dialog and therefore destroyed before it.
    std::unique_ptr<QPushButton> ok(dialog.CreateOkButton());
    std::unique_ptr<QPushButton> cancel(dialog.CreateCancelButton());
    QCOMPARE(ok->objectName(), QStringLiteral("pushButton_OK"));
    QCOMPARE(ok->text(), QStringLiteral("Ensure"));
    QCOMPARE(cancel->objectName(), QStringLiteral("pushButton_Cancel"));
    QCOMPARE(cancel->text(), QStringLiteral("Cancel"));
    for (QPushButton *b : {ok.get(), cancel.get()}) {
        QCOMPARE(b->parent(), nullptr);
        QCOMPARE(b->minimumSize(), QSize(85, 30));
        QCOMPARE(b->maximumSize(), QSize(85, 30));
    }
    // The connections go to the virtual slots, so a subclass's override runs.
    ok->click();
    cancel->click();
    // The dialog is never shown, as click() works on a hidden button too. Comparing with exactly 1
    // also catches a signal connected twice.
    QCOMPARE(dialog.accepts, 1);
    QCOMPARE(dialog.rejects, 1);
}

void TestTQDialog::results_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("expected");
    QTest::newRow("OK button") << "ok" << int(QDialog::Accepted);
    QTest::newRow("Cancel button") << "cancel" << int(QDialog::Rejected);
    QTest::newRow("close button") << "close" << int(QDialog::Rejected);
    QTest::newRow("Escape") << "escape" << int(QDialog::Rejected);
}

void TestTQDialog::results()
{
    QFETCH(QString, action);
    QFETCH(int, expected);
    RecordingDialog dialog;
    // Nothing here has an owner at first. setLayout() makes both buttons children of content, and
    // SetContentWidget() then places content in the dialog, so the test deletes nothing itself.
    auto *row = new QHBoxLayout;
    QPushButton *ok = dialog.CreateOkButton();
    QPushButton *cancel = dialog.CreateCancelButton();
    row->addWidget(ok);
    row->addWidget(cancel);
    auto *content = new QWidget;
    content->setLayout(row);
    dialog.SetContentWidget(content);

    bool acted = false;
    // A zero timer fires only once exec() runs its event loop, which is how the test acts on a
    // dialog that blocks its caller. The captured locals stay valid because exec() returns before
    // they go out of scope.
    QTimer::singleShot(0, &dialog, [&] {
        // Visibility is read before the action, because the action hides the dialog.
        acted = dialog.isVisible();
        if (action == "ok")
            QTest::mouseClick(ok, Qt::LeftButton);
        else if (action == "cancel")
            QTest::mouseClick(cancel, Qt::LeftButton);
        else if (action == "close")
            QTest::mouseClick(dialog.form()->btnMenu_Close, Qt::LeftButton);
        else
            QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    // Blocks until the action ends the dialog. An action that closed nothing would leave the test
    // waiting here.
    QCOMPARE(dialog.exec(), expected);
    // Rejected is 0, which is also the result of a dialog that nobody answered. This check proves
    // that the action ran while the dialog was on screen.
    QVERIFY(acted);
}

void TestTQDialog::unplacedButtonOutlivesDialog()
{
    auto *dialog = new RecordingDialog;
    // QPointer turns null when its object is destroyed, so it shows whether deleting the dialog
    // took the button along. An unplaced button belongs to the caller, who must delete it.
    QPointer<QPushButton> button = dialog->CreateOkButton();
    delete dialog;
    QVERIFY(button);
    delete button;
}

void TestTQDialog::secondContentWidgetReplacesLayoutOnly()
{
    RecordingDialog dialog;
    QWidget *container = dialog.form()->widget_Container;
    auto *first = new QLabel("first");
    auto *second = new QLabel("second");
    dialog.SetContentWidget(first);
    // A widget holds one layout at a time, so the old one must be gone before the next can be set.
    // No event loop runs between the two calls, so the null pointer below also shows that the
    // layout was deleted at once and not later.
    QPointer<QLayout> firstLayout = container->layout();
    dialog.SetContentWidget(second);
    QVERIFY(!firstLayout);
    QCOMPARE(container->layout()->count(), 1);
    QCOMPARE(container->layout()->itemAt(0)->widget(), second);
    QCOMPARE(first->parentWidget(), container);   // not deleted, no longer laid out
    QCOMPARE(container->layout()->indexOf(first), -1);
}

void TestTQDialog::look()
{
    RecordingDialog dialog;
    dialog.resize(296, 175);
    // The dialog is not shown here, so the pending layout is carried out by hand. The geometries
    // read below depend on it.
    dialog.layout()->activate();
    Ui_TQDialog *ui = dialog.form();
    const QImage image = widgettest::render(&dialog);
    // The sample point must miss the text and the button. Four characters of 13 pixels starting at
    // x = 10 end at about x = 62, and the close button begins at 296 - 40 = 256, so x = 100 is
    // bare title bar.
    QCOMPARE(image.pixelColor(100, 20), QColor("#454444"));          // title bar
    QCOMPARE(image.pixelColor(150, 120), QColor(Qt::white));         // content area
    const QRect container = ui->widget_Container->geometry();
    QCOMPARE(image.pixelColor(container.left(), container.center().y()), QColor("#595959"));   // its border
    QCOMPARE(ui->label_Title->font().pixelSize(), 13);
    QCOMPARE(ui->label_Title->palette().color(QPalette::WindowText), QColor(Qt::white));
    // The close glyph is drawn in the middle of its button.
    const QRect close = ui->btnMenu_Close->geometry();
    // Taking 12 pixels off each side of the 40 x 40 button leaves a square of 16 x 16. If nothing
    // were drawn there, all 256 pixels would have the bar's colour, so a lower count means that a
    // glyph is present.
    QVERIFY(widgettest::countColour(image, QColor("#454444"), 8, close.adjusted(12, 12, -12, -12)) < 16 * 16);
}

void TestTQDialog::subclassSheetReplacesBaseSheet()
{
    OwnSheetDialog own;
    QVERIFY(own.styleSheet().contains("pushButton_expand") || own.styleSheet().contains("label_title"));
    QVERIFY(!own.styleSheet().contains("widget_menu"));
    // The plain dialog is the control. Without it, the missing "widget_menu" above could simply
    // mean that the base sheet never mentions that name.
    RecordingDialog plain;
    QVERIFY(plain.styleSheet().contains("widget_menu"));
}

void TestTQDialog::dragByTitleBarMovesWindow()
{
    RecordingDialog dialog;
    dialog.setGeometry(200, 150, 296, 175);
    dialog.show();
    QVERIFY(testsupport::WaitForExposed(&dialog));
    // The native window handle exists only once the dialog has been shown, so it is fetched after
    // the wait.
    QWindow *window = dialog.windowHandle();
    // The position is read back instead of taken as (200, 150), since the window manager may place
    // the window elsewhere.
    const QPoint start = dialog.pos();

    drag(window, QPoint(60, 20), QPoint(30, 40));
    // The move may reach the widget late through the window system, so the position is polled
    // until it matches.
    QTRY_COMPARE(dialog.pos(), start + QPoint(30, 40));

    // Presses on the content area do not move it.
    const QPoint moved = dialog.pos();
    drag(window, QPoint(100, 100), QPoint(40, 30));
    // A position that must not change gives nothing to poll for. The fixed wait gives a wrong move
    // time to arrive before the comparison.
    QTest::qWait(50);
    QCOMPARE(dialog.pos(), moved);
}

void TestTQDialog::pressOnCloseButtonDoesNotMove()
{
    RecordingDialog dialog;
    dialog.setGeometry(200, 150, 296, 175);
    dialog.show();
    QVERIFY(testsupport::WaitForExposed(&dialog));
    const QPoint start = dialog.pos();
    // With the button at x = 256 to 295 and y = 0 to 39, its centre is (275, 19). The drag ends at
    // (225, 49), outside the button and below the title bar.
    const QPoint onClose = dialog.form()->btnMenu_Close->geometry().center();
    drag(dialog.windowHandle(), onClose, QPoint(-50, 30));
    QTest::qWait(50);
    QCOMPARE(dialog.pos(), start);
    QCOMPARE(dialog.rejects, 0);   // released away from the button: no click
}

void TestTQDialog::edgesResize_data()
{
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<QPoint>("delta");
    QTest::addColumn<QRect>("expected");   // relative to (200, 150, 300, 200)
    // The press is one pixel inside the last column, 299. Only the width follows, 300 + 40 = 340,
    // and the vertical 10 is ignored because this edge moves sideways only.
    QTest::newRow("right edge") << QPoint(298, 100) << QPoint(40, 10) << QRect(200, 150, 340, 200);
    QTest::newRow("bottom edge") << QPoint(150, 198) << QPoint(5, 30) << QRect(200, 150, 300, 230);
    // Moving the left edge changes position and width together: x = 200 - 20 = 180 and width = 300
    // + 20 = 320, so the right side stays at 500.
    QTest::newRow("left edge") << QPoint(1, 100) << QPoint(-20, 0) << QRect(180, 150, 320, 200);
    QTest::newRow("bottom-right corner") << QPoint(298, 198) << QPoint(10, 20) << QRect(200, 150, 310, 220);
    QTest::newRow("top-left corner") << QPoint(1, 1) << QPoint(10, 20) << QRect(210, 170, 290, 180);
    // Not below the minimum size; the right edge stays.
    QTest::newRow("left edge, to the minimum") << QPoint(1, 100) << QPoint(250, 0) << QRect(300, 150, 200, 200);
}

void TestTQDialog::edgesResize()
{
    QFETCH(QPoint, press);
    QFETCH(QPoint, delta);
    QFETCH(QRect, expected);
    RecordingDialog dialog;
    // This minimum decides the last data row. Dragging the left edge by 250 would leave a width of
    // 50, so the width stops at 200 and x stops at 500 - 200 = 300.
    dialog.setMinimumSize(200, 120);
    dialog.setGeometry(200, 150, 300, 200);
    dialog.show();
    QVERIFY(testsupport::WaitForExposed(&dialog));
    // The expected rectangles are absolute, so the drag must not begin before the window has
    // really reached its starting geometry.
    QTRY_COMPARE(dialog.geometry(), QRect(200, 150, 300, 200));
    drag(dialog.windowHandle(), press, delta);
    QTRY_COMPARE(dialog.geometry(), expected);
}

void TestTQDialog::fixedSizeIsNotResized()
{
    RecordingDialog dialog;
    dialog.setFixedSize(300, 200);
    dialog.move(200, 150);
    dialog.show();
    QVERIFY(testsupport::WaitForExposed(&dialog));
    const QRect before = dialog.geometry();
    // This is the same press point that resizes the dialog in the "right edge" row, so an
    // unchanged geometry cannot come from missing the edge. The comparison covers the position
    // too, so the press must not move the window either.
    drag(dialog.windowHandle(), QPoint(298, 100), QPoint(42, 0));
    QTest::qWait(50);
    QCOMPARE(dialog.geometry(), before);
}

void TestTQDialog::cursorShowsEdges()
{
    RecordingDialog dialog;
    dialog.setGeometry(200, 150, 300, 200);
    dialog.show();
    QVERIFY(testsupport::WaitForExposed(&dialog));
    // No button is held, so the dialog has to react to the mere movement of the pointer. Each step
    // expects a different shape from the one before, and the last one checks that the cursor is
    // reset away from the edges.
    QTest::mouseMove(dialog.windowHandle(), QPoint(298, 100));
    QTRY_COMPARE(dialog.cursor().shape(), Qt::SizeHorCursor);
    QTest::mouseMove(dialog.windowHandle(), QPoint(298, 198));
    QTRY_COMPARE(dialog.cursor().shape(), Qt::SizeFDiagCursor);
    QTest::mouseMove(dialog.windowHandle(), QPoint(150, 100));
    QTRY_COMPARE(dialog.cursor().shape(), Qt::ArrowCursor);
}

void TestTQDialog::dragAfterNewNativeWindow()
{
    // Changing the flags of a shown window replaces its native window; dragging still works.
    RecordingDialog dialog;
    dialog.setGeometry(200, 150, 296, 175);
    dialog.show();
    QVERIFY(testsupport::WaitForExposed(&dialog));
    // setWindowFlags() hides a visible widget, hence the second show(). The handle and the start
    // position are read only after that, as the earlier ones belong to the replaced window.
    dialog.setWindowFlags(dialog.windowFlags() | Qt::WindowStaysOnTopHint);
    dialog.show();
    QVERIFY(testsupport::WaitForExposed(&dialog));
    const QPoint start = dialog.pos();
    drag(dialog.windowHandle(), QPoint(60, 20), QPoint(-20, 25));
    QTRY_COMPARE(dialog.pos(), start + QPoint(-20, 25));
}

// The size the dialog has when its native window is made: the one the window manager first sees.
class CreationSize : public QObject {
public:
    // A default QSize is (-1, -1) and counts as empty, so it also serves as the mark for "nothing
    // recorded yet".
    QSize size;
    // WinIdChange is sent when the widget's native window changes. Only the first non-empty size
    // is kept, so later changes cannot overwrite it. The cast holds because the filter is
    // installed on a widget only.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::WinIdChange && size.isEmpty())
            size = static_cast<QWidget *>(watched)->size();
        // Returning false lets the event go on to the dialog, which still has to handle it.
        return false;
    }
};

void TestTQDialog::nativeWindowIsMadeAtContentSize()
{
    RecordingDialog dialog;
    auto *content = new QWidget;
    content->setMinimumSize(600, 450);
    dialog.SetContentWidget(content);
    CreationSize creation;
    // Must come before show(), which makes the native window. The filter is destroyed before the
    // dialog, and Qt then drops it from the dialog's filters by itself.
    dialog.installEventFilter(&creation);
    dialog.show();
    QVERIFY(testsupport::WaitForExposed(&dialog));
    // Tells a missing event apart from a window made too small.
    QVERIFY(!creation.size.isEmpty());
    QVERIFY2(creation.size.width() >= 600 && creation.size.height() >= 450,
             qPrintable(QStringLiteral("made at %1x%2").arg(creation.size.width()).arg(creation.size.height())));
    QVERIFY(dialog.width() >= 600 && dialog.height() >= 450);
}

VOREN_WIDGET_TEST_MAIN(TestTQDialog)
#include "tst_tqdialog.moc"
