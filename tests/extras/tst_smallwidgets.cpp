// The small widgets: the collapsing wrapper and its animations, the side handle, the status button,
// the preview's mouse filter, and the crash dialog (its Exit ends a child run of this program).
#include <extras/crash/crashreport.h>
#include <extras/widgets/collapsewrap.h>

#include <testsupport.h>
#include <windowwait.h>
#include <vorenresources.h>

#include <QClipboard>
#include <QPropertyAnimation>
#include <QSplitter>
#include <QtTest>

// Drives each small widget directly and reads back the state it leaves: geometry, visibility,
// painted pixels, clipboard text or exit code. Qt Test calls the private slots through main,
// starting with initTestCase, which registers the resources before a widget is built. A slot
// ending in _data fills the table for the slot of the same name, which then runs once per row.
// Widgets are local to their slot, so the slots share no state. The crash dialog is the exception
// in method: part of its check runs in a child process that main recognises by an argument.
class TestSmallWidgets : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { InitVorenResources(); }

    void collapseShrinksToTheBottomAndHandsBack();
    void expandShowsTheWidgetAgain();
    void wrapperClosesWithItsWidget();
    void handleSticksToTheRightEdge();
    void handleFollowsASplitter_data();
    void handleFollowsASplitter();
    void statusButton();
    void previewFilter_data();
    void previewFilter();
    void previewFilterRecords();
    void installedFilterLetsTheTargetThrough();
    void crashDialog();
};

void TestSmallWidgets::collapseShrinksToTheBottomAndHandsBack()
{
    QWidget host;
    host.resize(600, 500);
    auto *panel = new QWidget(&host);
    panel->setGeometry(10, 20, 300, 200);
    panel->setWindowFlags(Qt::Widget);
    // Recorded before wrapping, so the comparison at the end shows that the panel comes back with
    // the same flags.
    const Qt::WindowFlags before = panel->windowFlags();
    host.show();
    QVERIFY(testsupport::WaitForExposed(&host));

    // The wrapper deletes itself when its animation ends, so it is held in a QPointer, which then
    // reads as null. It takes over the panel's place in the host, and the panel moves to (0, 0)
    // inside it.
    QPointer<CollapseWrap> wrap = new CollapseWrap(panel);
    QCOMPARE(panel->parentWidget(), wrap.data());
    QCOMPARE(wrap->geometry(), QRect(10, 20, 300, 200));
    QCOMPARE(panel->pos(), QPoint(0, 0));
    wrap->Collpase();
    auto *animation = wrap->findChild<QPropertyAnimation *>();
    QVERIFY(animation);
    QCOMPARE(animation->duration(), 800);
    // The bottom edge stays put while the height goes to zero: top 20 plus height 200 gives y 220.
    QCOMPARE(animation->endValue().toRect(), QRect(10, 220, 300, 0));
    // The animation needs the event loop, which this wait runs. Ten seconds is only an upper bound
    // for a slow machine; the animation itself takes 800 ms.
    QTRY_VERIFY_WITH_TIMEOUT(!wrap, 10000);
    QCOMPARE(panel->parentWidget(), &host);
    QCOMPARE(panel->windowFlags(), before);
    QVERIFY(panel->isHidden());
}

void TestSmallWidgets::expandShowsTheWidgetAgain()
{
    QWidget host;
    host.resize(600, 500);
    auto *panel = new QWidget(&host);
    panel->setGeometry(30, 40, 200, 100);
    panel->hide();
    host.show();
    QVERIFY(testsupport::WaitForExposed(&host));
    QPointer<CollapseWrap> wrap = new CollapseWrap(panel);
    wrap->Expand();
    auto *animation = wrap->findChild<QPropertyAnimation *>();
    QVERIFY(animation);
    // With 1 ms to run, the animation could soon be over, but the test processes no events between
    // Expand and these reads, so its values can still be looked at.
    QCOMPARE(animation->duration(), 1);
    // Expanding starts from the flat rectangle at the bottom edge, here 40 + 100 = 140, the mirror
    // image of how collapsing ends.
    QCOMPARE(animation->startValue().toRect(), QRect(30, 140, 200, 0));
    QTRY_VERIFY_WITH_TIMEOUT(!wrap, 10000);
    QCOMPARE(panel->parentWidget(), &host);
    QVERIFY(panel->isVisible());
    QCOMPARE(panel->pos(), QPoint(30, 40));
}

void TestSmallWidgets::wrapperClosesWithItsWidget()
{
    QWidget host;
    auto *panel = new QWidget(&host);
    panel->resize(50, 50);
    host.show();
    QVERIFY(testsupport::WaitForExposed(&host));
    QPointer<CollapseWrap> wrap = new CollapseWrap(panel);
    QVERIFY(wrap->isVisible());
    // The wrapper must notice its panel's destruction and hide at once. It is still read on the
    // next line, so it may not delete itself synchronously; the test deletes it afterwards.
    delete panel;
    QVERIFY(!wrap->isVisible());
    delete wrap.data();
}

void TestSmallWidgets::handleSticksToTheRightEdge()
{
    QWidget parent;
    parent.setGeometry(100, 100, 400, 300);
    parent.show();
    QVERIFY(testsupport::WaitForExposed(&parent));
    TQCollapseHandle handle(&parent);
    QCOMPARE(handle.size(), QSize(17, 110));
    handle.AdjustPostion();
    const QPoint corner = parent.mapToGlobal(parent.rect().topRight());
    // The handle is centred vertically: (300 - 110) / 2 = 95, and (500 - 110) / 2 = 195 after the
    // resize below. Going through mapToGlobal keeps the check independent of where the window
    // manager put the window.
    QCOMPARE(handle.pos(), QPoint(corner.x() - 2, parent.mapToGlobal(QPoint(0, 0)).y() + 95));
    QVERIFY(handle.isVisible());
    // It follows its parent's moves and resizes by itself.
    parent.resize(400, 500);
    QTRY_COMPARE(handle.pos().y(), parent.mapToGlobal(QPoint(0, 0)).y() + 195);
    handle.SetSide(Qt::AlignRight);
    handle.SetSide(Qt::AlignTop);   // not a side: the right picture stays
    QImage image = handle.grab().toImage();
    QVERIFY(image.pixelColor(13, 5).alpha() > 0);   // the right-hand handle is drawn at its left edge
}

void TestSmallWidgets::handleFollowsASplitter_data()
{
    QTest::addColumn<bool>("inSplitter");
    QTest::newRow("in a visible splitter") << true;
    QTest::newRow("no splitter") << false;
}

void TestSmallWidgets::handleFollowsASplitter()
{
    QFETCH(bool, inSplitter);
    QWidget window;
    window.resize(500, 400);
    // Created without a parent because the two cases adopt it differently: the splitter takes it
    // through addWidget, otherwise the window does through setParent.
    QWidget *parent = new QWidget;
    if (inSplitter) {
        auto *splitter = new QSplitter(&window);
        splitter->resize(500, 400);
        splitter->addWidget(parent);
        splitter->addWidget(new QWidget);
    } else {
        parent->setParent(&window);
        parent->resize(200, 300);
    }
    window.show();
    QVERIFY(testsupport::WaitForExposed(&window));
    TQCollapseHandle handle(parent);
    // Only the parent is hidden; the window, and the splitter if there is one, stay visible. The
    // handle has to remain in the splitter case, and must vanish with its parent otherwise.
    parent->hide();
    handle.AdjustPostion();
    QCOMPARE(handle.isVisible(), inSplitter);
}

void TestSmallWidgets::statusButton()
{
    // Two plain colours, one for each icon state, so that counting pixels tells which picture was
    // painted.
    QPixmap off(16, 16), on(16, 16);
    off.fill(Qt::red);
    on.fill(Qt::green);
    QIcon icon;
    icon.addPixmap(off, QIcon::Active, QIcon::Off);
    icon.addPixmap(on, QIcon::Active, QIcon::On);
    TQStatusPushButton button;
    button.AddStatus(1, "Start", icon);
    button.AddStatus(2, "Stop", QIcon());
    // Adding statuses selects none of them: the button stays at 0 until SetStatus is called with a
    // known one.
    QCOMPARE(button.GetStatus(), 0);
    button.SetStatus(1);
    QCOMPARE(button.GetStatus(), 1);
    QCOMPARE(button.text(), QStringLiteral("Start"));
    button.SetStatus(7);   // unknown: nothing changes
    QCOMPARE(button.GetStatus(), 1);
    QCOMPARE(button.text(), QStringLiteral("Start"));
    button.AddStatus(1, "Go", icon);   // replaced
    button.SetStatus(1);
    QCOMPARE(button.text(), QStringLiteral("Go"));
    button.resize(120, 40);
    const QImage image = button.grab().toImage();   // not under the mouse: the "off" picture
    int red = 0, green = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            red += image.pixelColor(x, y) == QColor(Qt::red);
            green += image.pixelColor(x, y) == QColor(Qt::green);
        }
    // The picture has 16 x 16 = 256 pixels, so asking for more than 100 leaves room for scaling or
    // blended edges, while a single green pixel already fails.
    QVERIFY2(red > 100 && green == 0, qPrintable(QString("%1 %2").arg(red).arg(green)));
    button.SetStatus(2);
    QCOMPARE(button.text(), QStringLiteral("Stop"));
}

void TestSmallWidgets::previewFilter_data()
{
    QTest::addColumn<bool>("allowTarget");
    QTest::addColumn<int>("eventType");
    QTest::addColumn<bool>("swallowed");
    QTest::newRow("nothing allowed: press") << false << int(QEvent::MouseButtonPress) << true;
    QTest::newRow("nothing allowed: move") << false << int(QEvent::MouseMove) << true;
    // Keys pass even with nothing allowed, since the filter holds back mouse events only.
    QTest::newRow("nothing allowed: key") << false << int(QEvent::KeyPress) << false;
    QTest::newRow("target allowed: press") << true << int(QEvent::MouseButtonPress) << false;
    QTest::newRow("target allowed: double click") << true << int(QEvent::MouseButtonDblClick) << false;
    // The allowance made for the target does not cover non-client presses, so these stay
    // swallowed.
    QTest::newRow("target allowed: non-client press") << true << int(QEvent::NonClientAreaMouseButtonPress) << true;
}

void TestSmallWidgets::previewFilter()
{
    QFETCH(bool, allowTarget);
    QFETCH(int, eventType);
    QFETCH(bool, swallowed);
    QObject target;
    PreviewEventFilter filter;
    filter.SetTarget(&target);
    if (allowTarget)
        filter.SetMouseBlocked(false);
    // Deliberately not the target: an allowance goes by event type, so it also lets events for
    // other objects through.
    QObject watched;
    std::unique_ptr<QEvent> event;
    if (eventType == QEvent::KeyPress)
        event = std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    else
        event = std::make_unique<QMouseEvent>(QEvent::Type(eventType), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                                              Qt::NoModifier);
    QCOMPARE(filter.eventFilter(&watched, event.get()), swallowed);
}

void TestSmallWidgets::previewFilterRecords()
{
    QObject a, b;
    PreviewEventFilter filter;
    filter.SetMouseBlocked(false);   // no target: nothing to allow
    QCOMPARE(filter.AllowanceCount(), 0);
    filter.AllowEvents({&a, {QEvent::MouseMove}});
    filter.AllowEvents({&a, {QEvent::MouseButtonPress}});
    QCOMPARE(filter.AllowanceCount(), 1);   // the newer record replaced the older
    // A record without an object is ignored, so the count stays at one.
    filter.AllowEvents({nullptr, {QEvent::MouseMove}});
    QCOMPARE(filter.AllowanceCount(), 1);
    filter.AllowEvents({&b, {QEvent::MouseMove}});
    QCOMPARE(filter.AllowanceCount(), 2);
    QMouseEvent move(QEvent::MouseMove, QPointF(), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // The record for a now lists only the press, so this move passes because of the record for b.
    QVERIFY(!filter.eventFilter(&a, &move));   // any record's types count
    // Records are matched by object alone: the empty type list still removes the one for b, and
    // the move is swallowed again.
    filter.DisallowEvents({&b, {}});
    QCOMPARE(filter.AllowanceCount(), 1);
    QVERIFY(filter.eventFilter(&a, &move));
    filter.SetTarget(&a);
    filter.SetMouseBlocked(true);
    // Blocking takes away the target's record, which was the last one left.
    QCOMPARE(filter.AllowanceCount(), 0);
}

// Installed on a widget, the filter no longer keeps every click from it once its target is set.
void TestSmallWidgets::installedFilterLetsTheTargetThrough()
{
    QPushButton button("press");
    button.resize(100, 40);
    button.show();
    QVERIFY(testsupport::WaitForExposed(&button));
    PreviewEventFilter filter;
    button.installEventFilter(&filter);
    QSignalSpy clicked(&button, &QPushButton::clicked);
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(clicked.count(), 0);
    filter.SetTarget(&button);
    filter.SetMouseBlocked(false);
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
    filter.SetMouseBlocked(true);
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
}

void TestSmallWidgets::crashDialog()
{
    OBSCrashReport dialog(nullptr, "crash at 0x1234\nthread 2 ünï");
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Oops, OBS has crashed!"));
    QCOMPARE(dialog.size(), QSize(800, 600));
    // Emptied first, so that text from an earlier copy cannot satisfy the check.
    QApplication::clipboard()->clear();
    dialog.findChild<QPushButton *>("copyButton")->click();
    // The non-ASCII letters show that the report is read as UTF-8.
    QTRY_COMPARE(QApplication::clipboard()->text(), QString::fromUtf8("crash at 0x1234\nthread 2 ünï"));

    // "Exit" ends the process at once with -1 (255 to the parent).
    testsupport::TempProfile profile;
    const testsupport::RunResult run =
        testsupport::runProgram(QCoreApplication::applicationFilePath(), {"--crash-dialog-exit"}, profile.environment());
    QVERIFY(run.finished);
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QCOMPARE(run.exitCode, testsupport::exitCodeOf(-1));
    QVERIFY2(run.out.contains("dialog shown"), run.out.constData());
    // The child prints this only if exec returns, so its absence shows that Exit ended the process
    // from inside the dialog.
    QVERIFY(!run.out.contains("after exec"));
}

// Run with --crash-dialog-exit, this program only shows the crash dialog and presses its "Exit".
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Handled before qExec, which would reject the argument as an unknown option.
    if (argc > 1 && qstrcmp(argv[1], "--crash-dialog-exit") == 0) {
        OBSCrashReport dialog(nullptr, "crash text");
        dialog.show();
        // A zero timer fires once exec runs the event loop, so the click comes while the dialog is
        // executing.
        QTimer::singleShot(0, &dialog, [&dialog] {
            printf("dialog shown\n");
            // Output to a pipe is buffered, and an abrupt exit could lose the line the parent
            // looks for.
            fflush(stdout);
            dialog.findChild<QPushButton *>("exitButton")->click();
        });
        dialog.exec();
        printf("after exec\n");
        return 0;
    }
    TestSmallWidgets test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_smallwidgets.moc"
