// The collapsible side panel (pages, widths, titles, buttons, pictures) and the splitter that
// collapses a pane.
#include <widgets/collpasedstackwidget.h>

#include "widgettest.h"

#include <widgets/tqsplitter.h>

#include <windowwait.h>

#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>

namespace {

// findChild searches the whole subtree by type and object name and gives null when nothing
// matches. The tests dereference the result at once, so each name has to be spelled exactly as in
// the form, label_titlte_2 included.
template <typename T> T *part(QWidget &panel, const char *name) { return panel.findChild<T *>(name); }

// A resource that can't be opened reads as an empty string.
QString sheet(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Looks at the limits, not at the current width, so it also holds for a panel that was never shown
// or laid out. A freshly built panel fails it, since its limits are 29 and 320.
bool fixedWidth(QWidget &w, int width) { return w.minimumWidth() == width && w.maximumWidth() == width; }

} // namespace

// Qt Test calls the private slots in the order they are declared, and a slot ending in _data only
// supplies rows for its namesake. Every test builds its own widgets, so none depends on what an
// earlier one left behind.
class TestCollpasedStackWidget : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void formDefaults();
    void verticalTitle_data();
    void verticalTitle();
    void sides_data();
    void sides();
    void functionButton();
    void collapseAndExpand();
    void expandWidthTakesEffectAtNextExpand();
    void buttonsSwitchState();
    void contentGoesIntoContainer();
    void look();
    void splitterCollapsesPane();
    void splitterIgnoresLastPane();
};

void TestCollpasedStackWidget::formDefaults()
{
    // Init is not called here, so the texts and limits compared below are the ones a bare panel
    // starts with.
    CollpasedStackWidget panel;
    QCOMPARE(panel.size(), QSize(292, 463));
    QCOMPARE(panel.minimumWidth(), 29);
    QCOMPARE(panel.maximumWidth(), 320);
    QCOMPARE(part<QStackedWidget>(panel, "stackedWidget")->currentWidget(), part<QWidget>(panel, "page_front"));
    QCOMPARE(part<QLabel>(panel, "label_title")->text(), QString::fromUtf8("课堂讨论"));
    QCOMPARE(part<QPushButton>(panel, "pushButton_func")->text(), QString::fromUtf8("发布公告"));
    QCOMPARE(part<QLabel>(panel, "label_titlte_2")->text(), QStringLiteral("TextLabel"));
    QVERIFY(part<QPushButton>(panel, "pushButton_expand")->isCheckable());
    QCOMPARE(panel.styleSheet(), sheet(":/qss/qss/CollpasedStackWidget.qss"));
}

void TestCollpasedStackWidget::verticalTitle_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("vertical");
    // The vertical form is one line break in front and one after every character, so four
    // characters give five breaks. The empty title keeps just the leading one.
    QTest::newRow("student list") << QString::fromUtf8("学生列表") << QString::fromUtf8("\n学\n生\n列\n表\n");
    QTest::newRow("empty") << "" << "\n";
    QTest::newRow("one character") << "A" << "\nA\n";
}

void TestCollpasedStackWidget::verticalTitle()
{
    QFETCH(QString, title);
    QFETCH(QString, vertical);
    CollpasedStackWidget panel;
    // The bare content widget needs no delete: the panel's container becomes its parent, as
    // contentGoesIntoContainer checks, and a Qt parent deletes its children.
    panel.Init(title, new QWidget, true, QString());
    QCOMPARE(part<QLabel>(panel, "label_title")->text(), title);
    QCOMPARE(part<QLabel>(panel, "label_titlte_2")->text(), vertical);
}

void TestCollpasedStackWidget::sides_data()
{
    QTest::addColumn<bool>("atLeftEdge");
    QTest::addColumn<QString>("side");
    QTest::addColumn<QString>("shownArrow");
    // The expand pictures are named after the edge the panel sits at, while the arrow left showing
    // has the opposite name: at the left edge, left_expand_*.png goes with pushButton_right.
    QTest::newRow("left edge") << true << "left" << "pushButton_right";
    QTest::newRow("right edge") << false << "right" << "pushButton_left";
}

void TestCollpasedStackWidget::sides()
{
    QFETCH(bool, atLeftEdge);
    QFETCH(QString, side);
    QFETCH(QString, shownArrow);
    CollpasedStackWidget panel;
    panel.Init(QString::fromUtf8("课件列表"), new QWidget, atLeftEdge, QString());
    // This is the button's own sheet, set apart from the panel's sheet compared at the end.
    const QString expandSheet = part<QPushButton>(panel, "pushButton_expand")->styleSheet();
    const QString base = ":/basicframe/images/new_ui/basicframe/" + side;
    QVERIFY(expandSheet.contains(base + "_expand_normal.png"));
    QVERIFY(expandSheet.contains(base + "_expand_hover.png"));
    // Finding the path in the sheet doesn't prove that the picture exists. An image that can't be
    // loaded is null, so a file absent from the resources fails here.
    QVERIFY(!QImage(base + "_expand_normal.png").isNull());
    QVERIFY(!QImage(base + "_expand_hover.png").isNull());
    QVERIFY(expandSheet.contains("#pushButton_expand:hover"));
    const QString hiddenArrow = shownArrow == "pushButton_left" ? "pushButton_right" : "pushButton_left";
    // The panel is never shown, so isVisible() would be false for both arrows. isHidden() on a
    // child tells whether the child itself was hidden.
    QVERIFY(!part<QPushButton>(panel, qPrintable(shownArrow))->isHidden());
    QVERIFY(part<QPushButton>(panel, qPrintable(hiddenArrow))->isHidden());
    // The class sheet is applied again.
    QCOMPARE(panel.styleSheet(), sheet(":/qss/qss/CollpasedStackWidget.qss"));
}

void TestCollpasedStackWidget::functionButton()
{
    // An empty last argument to Init hides the function button, and any text shows it with that
    // text.
    CollpasedStackWidget none;
    none.Init("Chat", new QWidget, false, QString());
    QVERIFY(none.FunctionButton()->isHidden());

    CollpasedStackWidget with;
    with.Init(QString::fromUtf8("课堂讨论"), new QWidget, false, QString::fromUtf8("发布公告"));
    QCOMPARE(with.FunctionButton(), part<QPushButton>(with, "pushButton_func"));
    QVERIFY(!with.FunctionButton()->isHidden());
    QCOMPARE(with.FunctionButton()->text(), QString::fromUtf8("发布公告"));
    QSignalSpy spy(&with, &CollpasedStackWidget::functionBtnClicked);
    // Fixes the width at 320 before the click. Without this call the limits would still be 29 and
    // 320, and the closing fixedWidth check would fail whatever the click did.
    with.SetCollapsed(false);
    with.FunctionButton()->click();
    QCOMPARE(spy.count(), 1);
    QVERIFY(fixedWidth(with, 320));   // relayed only, the state stays
}

void TestCollpasedStackWidget::collapseAndExpand()
{
    CollpasedStackWidget panel;
    panel.Init("Students", new QWidget, true, QString());
    auto *stack = part<QStackedWidget>(panel, "stackedWidget");
    // A change of state has two halves, the page in the stack and the fixed width, and both are
    // checked in each direction.
    panel.SetCollapsed(true);
    QCOMPARE(stack->currentWidget(), part<QWidget>(panel, "page_back"));
    QVERIFY(fixedWidth(panel, 29));
    panel.SetCollapsed(false);
    QCOMPARE(stack->currentWidget(), part<QWidget>(panel, "page_front"));
    QVERIFY(fixedWidth(panel, 320));
}

void TestCollpasedStackWidget::expandWidthTakesEffectAtNextExpand()
{
    CollpasedStackWidget panel;
    panel.Init("Students", new QWidget, true, QString());
    panel.SetCollapsed(true);
    // While collapsed, the new width is only remembered: the strip stays at 29 until the panel is
    // expanded.
    panel.SetExpandWidth(250);
    QVERIFY(fixedWidth(panel, 29));
    panel.SetCollapsed(false);
    QVERIFY(fixedWidth(panel, 250));
    panel.SetExpandWidth(400);   // used as given, beyond the form's maximum
    // The panel is already expanded at 250 here, yet the call has to apply the new 400.
    // SetCollapsed therefore can't return early when the state it is given is the current one.
    panel.SetCollapsed(false);
    QVERIFY(fixedWidth(panel, 400));
}

void TestCollpasedStackWidget::buttonsSwitchState()
{
    CollpasedStackWidget panel;
    panel.Init("Students", new QWidget, true, QString());
    auto *stack = part<QStackedWidget>(panel, "stackedWidget");
    // Both arrows are tried although Init at the left edge hides pushButton_left, as click() also
    // works on a hidden button. Each pass expands first, so the second arrow doesn't start from an
    // already collapsed panel.
    for (const char *arrow : {"pushButton_left", "pushButton_right"}) {
        panel.SetCollapsed(false);
        part<QPushButton>(panel, arrow)->click();
        QCOMPARE(stack->currentWidget(), part<QWidget>(panel, "page_back"));
        QVERIFY(fixedWidth(panel, 29));
    }
    // Relies on the loop having left the panel collapsed.
    part<QPushButton>(panel, "pushButton_expand")->click();
    QCOMPARE(stack->currentWidget(), part<QWidget>(panel, "page_front"));
    QVERIFY(fixedWidth(panel, 320));
}

void TestCollpasedStackWidget::contentGoesIntoContainer()
{
    CollpasedStackWidget panel;
    auto *content = new QLabel("list");
    auto *more = new QLabel("more");
    // Init puts its widget in first and AddWidget appends, so the order of the calls is the order
    // in the container's layout.
    panel.Init("Students", content, true, QString());
    panel.AddWidget(more);
    QWidget *container = part<QWidget>(panel, "widget_container");
    QCOMPARE(content->parentWidget(), container);
    QCOMPARE(container->layout()->indexOf(content), 0);
    QCOMPARE(container->layout()->indexOf(more), 1);
}

void TestCollpasedStackWidget::look()
{
    CollpasedStackWidget panel;
    panel.Init(QString::fromUtf8("学生列表"), new QWidget, true, QString());
    panel.SetCollapsed(false);
    // Only the height takes effect: resize() stays within the limits, and SetCollapsed(false) has
    // just fixed the width at 320.
    panel.resize(250, 300);
    // Nothing is shown, so the layout is run by hand before child positions are read. The same is
    // needed after collapsing, when another page and width apply.
    panel.layout()->activate();
    QImage image = widgettest::render(&panel);
    const QColor ground("#292929");
    QCOMPARE(image.pixelColor(100, 150), ground);
    QCOMPARE(image.pixelColor(100, 39), QColor("#373b41"));   // the title bar's bottom line
    // The collapse arrow (left_collapse_normal) is drawn at the right end of the title bar.
    QWidget *arrow = part<QWidget>(panel, "pushButton_right");
    const QRect arrowRect(arrow->mapTo(&panel, QPoint(0, 0)), arrow->size());
    // At least 11 pixels must differ from the ground colour, which an arrow button without its
    // picture would not give.
    QVERIFY(widgettest::countColour(image, ground, 0, arrowRect) < arrowRect.width() * arrowRect.height() - 10);

    panel.SetCollapsed(true);
    panel.layout()->activate();
    image = widgettest::render(&panel);
    QWidget *expand = part<QWidget>(panel, "pushButton_expand");
    const QRect expandRect(expand->mapTo(&panel, QPoint(0, 0)), expand->size());
    // The button spans the full collapsed width. Its area is 29 x 28 = 812 pixels, so fewer than
    // 802 may be plain ground.
    QCOMPARE(expandRect.size(), QSize(29, 28));
    QVERIFY(widgettest::countColour(image, ground, 0, expandRect) < 29 * 28 - 10);
    // The vertical title is drawn in #999 on the strip.
    QWidget *title = part<QWidget>(panel, "label_titlte_2");
    const QRect titleRect(title->mapTo(&panel, QPoint(0, 0)), title->size());
    // Counts pixels by brightness, because smoothed glyph edges are seldom exactly #999. The
    // ground #292929 has value 41 and #999 has 153, so the limit of 100 separates them.
    int light = 0;
    for (int y = titleRect.top(); y <= titleRect.bottom(); ++y)
        for (int x = titleRect.left(); x <= titleRect.right(); ++x)
            light += image.pixelColor(x, y).value() > 100;
    QVERIFY2(light > 40, qPrintable(QString::number(light)));
}

void TestCollpasedStackWidget::splitterCollapsesPane()
{
    for (bool collapsible : {true, false}) {
        TQSplitter splitter;
        auto *pane = new QWidget;
        // This minimum is the floor the pane can't be squeezed below unless children may collapse.
        pane->setMinimumWidth(50);
        splitter.addWidget(pane);
        splitter.addWidget(new QWidget);
        splitter.setChildrenCollapsible(collapsible);
        splitter.resize(400, 200);
        // The pane starts well above its minimum, so the sizes checked later come from the
        // SetCollapsed calls.
        splitter.setSizes({200, 200});
        splitter.show();
        QVERIFY(testsupport::WaitForExposed(&splitter));
        splitter.SetCollapsed(pane, true);
        QCOMPARE(splitter.sizes().at(0), collapsible ? 0 : 50);   // as far as the splitter allows
        splitter.SetCollapsed(pane, false);
        // Expanding gives the pane its minimum width, not the size it had before: 200, then 0,
        // then 50 when collapsible, and 200, 50, 50 when not.
        QCOMPARE(splitter.sizes().at(0), 50);
    }
}

void TestCollpasedStackWidget::splitterIgnoresLastPane()
{
    TQSplitter splitter;
    splitter.addWidget(new QWidget);
    auto *last = new QWidget;
    splitter.addWidget(last);
    splitter.resize(300, 100);
    splitter.setSizes({150, 150});
    // Compared against itself later, so the test doesn't depend on how the splitter shares out 300
    // pixels less the handle.
    const QList<int> before = splitter.sizes();
    // Has to exist before the two calls, since each ignored call is expected to log exactly one
    // message.
    widgettest::MessageCatcher catcher;
    splitter.SetCollapsed(last, true);        // no handle after it
    QWidget stranger;
    splitter.SetCollapsed(&stranger, true);   // not a pane at all
    QCOMPARE(splitter.sizes(), before);
    QCOMPARE(catcher.messages.size(), 2);
}

// The moc file is included below because the Q_OBJECT class is defined in this source file rather
// than in a header.
VOREN_WIDGET_TEST_MAIN(TestCollpasedStackWidget)
#include "tst_collpasedstackwidget.moc"
