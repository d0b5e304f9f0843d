// The read-whole checker on small windows made to break one rule each: every check finds what it
// is for, and a window that keeps the rules gives no finding.
#include <screencheck.h>
#include <windowwait.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTabBar>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

using Fixture = std::function<QWidget *(const QRect &screen)>;

// Returns a parentless widget, so it is a top-level window and the caller owns it. The fixtures
// add their controls as its children, and deleting the window deletes them too.
QWidget *windowAt(const QRect &geometry)
{
    auto *window = new QWidget;
    window->setGeometry(geometry);
    return window;
}

// Five names have to share 260 px, too little for them at their natural widths. With `scrolls`
// false the bar squeezes its tabs and elides their names; with true it keeps them wider and offers
// scroll buttons.
QTabBar *tabBar(QWidget *parent, bool scrolls)
{
    auto *bar = new QTabBar(parent);
    bar->setUsesScrollButtons(scrolls);
    bar->setElideMode(Qt::ElideRight);
    // Without expanding, tabs keep the width of their own text instead of being stretched to fill
    // the bar.
    bar->setExpanding(false);
    for (const char *name : {"Camera mode", "Share documents", "Share screen", "Tray mode", "Window mode"})
        bar->addTab(QString::fromLatin1(name));
    bar->setGeometry(0, 0, 260, 30);
    return bar;
}

// The lecture window's mode tabs, styled as the window styles them. A little narrower than their
// size hint, a tab gives a few pixels and its name is elided, though the bar's own font measures it
// whole in what is left.
QTabBar *styledTabBar(QWidget *parent, int narrower)
{
    auto *bar = new QTabBar(parent);
    bar->setUsesScrollButtons(false);
    bar->setElideMode(Qt::ElideRight);
    bar->setExpanding(false);
    // The bar's own font is set apart from the one in the style sheet's tab rule. Measuring with
    // bar->font() therefore need not give the width of the text as drawn, least of all for the
    // selected tab, which the style draws at 13px.
    bar->setFont(QFont(QString::fromUtf8("微软雅黑"), 9));
    bar->setStyleSheet(QString::fromUtf8("QTabBar::tab { font: 12px \"微软雅黑\"; border: 1px solid #444; padding: 5px 2px; }"
                                         "QTabBar::tab:selected { font: 13px \"微软雅黑\"; }"));
    for (const char *name : {"Camera mode", "Share document", "Share screen", "System tray", "Window mode"})
        bar->addTab(QString::fromLatin1(name));
    // The size hint is read last because it depends on the style sheet and on the tabs added
    // above. With `narrower` 0 the bar gets exactly what it asks for; with 2 it is two pixels
    // short and some tab has to give way.
    bar->setGeometry(QRect(QPoint(0, 0), bar->sizeHint() - QSize(narrower, 0)));
    return bar;
}

// A camera list's row, a check box with the camera's name, in a scroll area narrower than the row.
QWidget *narrowCameraList(const QRect &screen, Qt::ScrollBarPolicy sideways)
{
    QWidget *window = windowAt(QRect(screen.topLeft() + QPoint(20, 20), QSize(300, 200)));
    auto *area = new QScrollArea(window);
    area->setGeometry(10, 10, 120, 150);
    // A resizable area fits its content to the viewport, but not below the content's minimum size.
    // The check box keeps its full width, so the row stays wider than the 120 px area, and the
    // policy decides whether it is cut off or can be scrolled to.
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(sideways);
    auto *rows = new QWidget;
    auto *layout = new QVBoxLayout(rows);
    layout->addWidget(new QCheckBox("Voren Test Pattern 1", rows));
    layout->addStretch();
    area->setWidget(rows);
    return window;
}

// Builds the window of each case, placed on a screen of the given free area.
const QHash<QString, Fixture> &fixtures()
{
    // The table holds functions, not windows: each call of an entry builds a fresh window for the
    // screen passed in. The keys are what the first data column of findsWhatBreaksTheRule names,
    // so they must match letter for letter; an unknown key yields an empty function, and calling
    // that throws.
    static const QHash<QString, Fixture> all{
        {"reads whole", [](const QRect &screen) {
             // The counterexample: a layout sizes one control of several kinds in a window with
             // room for them, so a check that reports too eagerly fails here.
             QWidget *window = windowAt(QRect(screen.topLeft() + QPoint(20, 20), QSize(400, 300)));
             auto *layout = new QVBoxLayout(window);
             layout->addWidget(new QPushButton("Start class", window));
             auto *tabs = new QTabBar(window);
             tabs->addTab("Camera");
             tabs->addTab("Screen");
             layout->addWidget(tabs);
             auto *list = new QListWidget(window);
             list->addItems({"Lesson 1", "Lesson 2"});
             layout->addWidget(list);
             auto *combo = new QComboBox(window);
             combo->addItems({"January", "February"});
             layout->addWidget(combo);
             return window;
         }},
        {"larger than the screen", [](const QRect &screen) {
             // Only the width breaks the rule: a free area 1280 px wide gets a window of 1480.
             return windowAt(QRect(screen.topLeft(), screen.size() + QSize(200, 0)));
         }},
        {"control beyond the screen's edge", [](const QRect &screen) {
             // The window itself is small and only its position is wrong. On a screen 1280 px wide
             // from 0, right() is 1279, so the window starts at 1129 and the button at 1329,
             // wholly past the edge.
             QWidget *window = windowAt(QRect(screen.right() - 150, screen.top() + 100, 300, 100));
             (new QPushButton("Close", window))->setGeometry(200, 10, 80, 30);
             return window;
         }},
        {"tab names cut", [](const QRect &screen) {
             QWidget *window = windowAt(QRect(screen.topLeft() + QPoint(20, 20), QSize(260, 100)));
             tabBar(window, false);
             return window;
         }},
        {"tabs scroll", [](const QRect &screen) {
             QWidget *window = windowAt(QRect(screen.topLeft() + QPoint(20, 20), QSize(260, 100)));
             // Replaces the ElideRight set by tabBar(), so the names stay whole and the scrolling
             // is what is left to find.
             tabBar(window, true)->setElideMode(Qt::ElideNone);
             return window;
         }},
        {"tab names elided by the style", [](const QRect &screen) {
             QWidget *window = windowAt(QRect(screen.topLeft() + QPoint(20, 20), QSize(600, 100)));
             styledTabBar(window, 2);
             return window;
         }},
        {"tab names whole in the style", [](const QRect &screen) {
             QWidget *window = windowAt(QRect(screen.topLeft() + QPoint(20, 20), QSize(600, 100)));
             styledTabBar(window, 0);
             return window;
         }},
        {"camera row cut sideways", [](const QRect &screen) { return narrowCameraList(screen, Qt::ScrollBarAlwaysOff); }},
        {"camera list scrolls sideways", [](const QRect &screen) { return narrowCameraList(screen, Qt::ScrollBarAsNeeded); }},
        {"page buttons out of reach", [](const QRect &screen) {
             QWidget *window = windowAt(QRect(screen.topLeft() + QPoint(20, 20), QSize(400, 100)));
             auto *row = new QWidget(window);
             // The row, not the window, does the cutting: the window is 400 px wide but the row
             // ends at 250. The third button spans 200 to 295, so only 50 of its 95 px can be
             // seen, while the first two end at 95 and 195 and fit.
             row->setGeometry(0, 0, 250, 40);
             auto *group = new QButtonGroup(row);
             for (int i = 0; i < 3; ++i) {
                 auto *page = new QPushButton(QStringLiteral("Mode %1").arg(i + 1), row);
                 page->setCheckable(true);
                 page->setGeometry(i * 100, 5, 95, 30);
                 group->addButton(page);
             }
             return window;
         }},
        {"list row cut", [](const QRect &screen) {
             QWidget *window = windowAt(QRect(screen.topLeft() + QPoint(20, 20), QSize(300, 200)));
             auto *list = new QListWidget(window);
             list->setGeometry(10, 10, 120, 150);
             list->addItem("Current: Lesson 1, Total sections: 5");
             return window;
         }},
        {"tool tip wider than the screen", [](const QRect &screen) {
             QWidget *window = windowAt(QRect(screen.topLeft() + QPoint(20, 20), QSize(300, 100)));
             auto *button = new QPushButton("Not sent", window);
             button->setGeometry(10, 10, 120, 30);
             // The text grows with the screen: ten characters repeated width / 40 times make about
             // width / 4 characters. At 1280 px that is 32 repeats, or 320 characters, too wide
             // for one line once they average over 4 px. Plain tool tip text is not wrapped.
             button->setToolTip(QString("Not sent: ").repeated(screen.width() / 40));
             return window;
         }},
        {"object name as text", [](const QRect &screen) {
             QWidget *window = windowAt(QRect(screen.topLeft() + QPoint(20, 20), QSize(300, 100)));
             (new QPushButton("< PushButtonFirstPage", window))->setGeometry(10, 10, 220, 30);
             return window;
         }},
        {"pop-up list white on light grey", [](const QRect &screen) {
             QWidget *window = windowAt(QRect(screen.topLeft() + QPoint(20, 20), QSize(300, 100)));
             auto *combo = new QComboBox(window);
             combo->setObjectName("comboBoxCalender");
             combo->setGeometry(10, 10, 160, 30);
             // The closed box is readable, white on a dark background at roughly 10:1. Only the
             // rule for the pop-up's view is faulty, at about 1.25:1, so the checker has to look
             // at the list's rows and not just at the box.
             combo->setStyleSheet("QComboBox { color: white; background: #3a3f4a; }"
                                  "QComboBox QAbstractItemView { color: white; background: #e6e6e6; }");
             combo->addItems({"2026-11", "2026-12", "2027-01"});
             return window;
         }},
    };
    return all;
}

} // namespace

// Two table-driven tests: one runs the whole checker on the fixture windows, the other runs its
// contrast measurement alone on pictures with known colours. Qt Test pairs each slot with its
// table through the `_data` suffix.
class TestScreenCheck : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // `fixture` is a key of fixtures(), which may differ from the row's own name, and `finding` is
    // a fragment of the expected message. A new case needs an entry in both tables.
    void findsWhatBreaksTheRule_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("finding");   // empty: none at all
        QTest::newRow("reads whole") << "reads whole" << "";
        QTest::newRow("larger than the screen") << "larger than the screen" << "larger than its screen's free area";
        QTest::newRow("control beyond the edge") << "control beyond the screen's edge" << "QPushButton: \"Close\" lies outside the screen";
        QTest::newRow("tab names cut") << "tab names cut" << "(its name is cut)";
        QTest::newRow("tabs scroll") << "tabs scroll" << "its tabs scroll";
        // The fragment stops in the middle of the shown name, without a closing quote, so whatever
        // mark of elision follows "docume" also matches.
        QTest::newRow("tab names elided by the style") << "tab names elided by the style"
                                                       << "tab \"Share document\" shows \"Share docume";
        QTest::newRow("tab names whole in the style") << "tab names whole in the style" << "";
        QTest::newRow("camera row cut sideways") << "camera row cut sideways" << "QCheckBox: \"Voren Test Pattern 1\" needs";
        QTest::newRow("camera list scrolls sideways") << "camera list scrolls sideways" << "scrolls sideways";
        QTest::newRow("page buttons") << "page buttons out of reach" << "\"Mode 3\" shows";
        QTest::newRow("list row cut") << "list row cut" << "row \"Current: Lesson 1, Total sections: 5\" needs";
        QTest::newRow("tool tip") << "tool tip wider than the screen" << "cut at the screen's edge";
        QTest::newRow("object name as text") << "object name as text" << "shows the placeholder \"< PushButtonFirstPage\"";
        QTest::newRow("pop-up contrast") << "pop-up list white on light grey" << "pop-up rows in sight read under 3:1; row \"2026-12\" is #ffffff on #e6e6e6";
    }
    void findsWhatBreaksTheRule()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, finding);
        // Fixtures are placed relative to the real free area, so the cases do not depend on one
        // display size.
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // The pointer owns the window because a failing QVERIFY returns from the slot at once; the
        // window is still deleted then and cannot stay on screen for the next row.
        std::unique_ptr<QWidget> window(fixtures().value(fixture)(screen));
        window->show();
        // Showing the window activates its layouts and gives the children their final geometry, so
        // the check comes after the window is exposed.
        QVERIFY(testsupport::WaitForExposed(window.get()));
        const QStringList findings = screencheck::check(window.get());
        // An empty `finding` demands silence. Otherwise one message containing the fragment is
        // enough, and further findings about the same window are allowed. filter() matches plain,
        // case-sensitive substrings, so brackets and quotes in a fragment stand for themselves.
        if (finding.isEmpty())
            QVERIFY2(findings.isEmpty(), qPrintable(findings.join('\n')));
        else
            QVERIFY2(!findings.filter(finding).isEmpty(), qPrintable(findings.join('\n')));
    }

    // The bounds surround the ratio (lighter + 0.05) / (darker + 0.05) of the relative luminances.
    // Black on white gives 1.05 / 0.05 = 21, the highest possible, and #999999 on #292929 about
    // 5.1. Equal colours give exactly 1, which stands for a picture where no text can be told from
    // its background.
    void contrastOfRenderedText_data()
    {
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<double>("least");
        QTest::addColumn<double>("most");
        QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 20.0 << 21.0;
        QTest::newRow("white on light grey") << QColor(Qt::white) << QColor("#e6e6e6") << 1.0 << 1.3;
        QTest::newRow("grey on dark") << QColor("#999999") << QColor("#292929") << 5.0 << 6.0;
        QTest::newRow("nothing drawn") << QColor("#efefef") << QColor("#efefef") << 1.0 << 1.0;
    }
    void contrastOfRenderedText()
    {
        QFETCH(QColor, text);
        QFETCH(QColor, background);
        QFETCH(double, least);
        QFETCH(double, most);
        QImage picture(200, 30, QImage::Format_RGB32);
        picture.fill(background);
        QPainter painter(&picture);
        painter.setPen(text);
        painter.drawText(picture.rect(), Qt::AlignCenter, "96");   // short text: few pixels in its own colour
        // Painting has to be finished before the picture is read.
        painter.end();
        const screencheck::TextContrast measured = screencheck::measureTextContrast(picture, picture.rect());
        // The background must come back exactly, as it fills most of the picture untouched. The
        // text colour gets some leeway below, because smoothed glyph edges mix it with the
        // background and thin strokes may hold few pixels of the pure colour.
        QCOMPARE(measured.background, background);
        QVERIFY2(screencheck::contrastRatio(measured.text, text) < 1.25, qPrintable(measured.text.name()));
        QVERIFY2(measured.ratio >= least && measured.ratio <= most, qPrintable(QString::number(measured.ratio)));
    }
};

// Creates the application object before any slot runs, which the widgets built by the fixtures
// need.
QTEST_MAIN(TestScreenCheck)
#include "tst_screencheck.moc"
