// The quiz panel's widgets on the display: the floating frame over a preview of the main frame's
// lecture page, its pages, the statistic rows, the progress bar and the elapsed-time counter, and
// a screenshot of a filled panel (with and without a compositor).

#include <recorder.h>

#include "framefakes.h"

#include <api/tqhttpfnc.h>

#include <quiz/progressline.h>
#include <quiz/statisticinfowidget.h>
#include <quiz/statisticnameslabel.h>
#include <quiz/testframe.h>
#include <quiz/testpage.h>
#include <quiz/timecounter.h>
#include <testsupport.h>
#include <windowwait.h>

#include <QGraphicsEffect>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// A page with nothing but a button, an empty content widget and a busy flag, so the frame's page
// handling can be tested without a real quiz. The button is made without a parent, because the
// frame puts it in its own type bar later.
class FakePage : public TestPage {
public:
    explicit FakePage(const QString &name) : m_button(new QPushButton(name))
    {
        setObjectName(name);
        auto *layout = new QVBoxLayout(this);
        content = new QWidget;
        layout->addWidget(content);
    }
    // Deletes the button only while nobody has adopted it. Once SetPages has put it in the type
    // bar, that parent deletes it, and if that has already happened the QPointer is null and the
    // test here skips it.
    ~FakePage() override
    {
        if (m_button && !m_button->parent())
            delete m_button;
    }
    QAbstractButton *GetTypeButton() override { return m_button; }
    bool IsBusy() override { return busy; }

    // Set directly by the tests; IsBusy passes it on, which is how a running test is simulated.
    bool busy = false;
    QWidget *content;

private:
    QPointer<QPushButton> m_button;   // the frame's type bar takes it over
};

// Renders the widget into an image of its own, so x and y count from the widget's top left corner
// and whatever covers it on the screen doesn't matter.
QColor Sample(QWidget *widget, int x, int y) { return widget->grab().toImage().pixelColor(x, y); }

using testsupport::Near;
constexpr int Tolerance = 8;   // per colour channel

// The colours of the active and the inactive step in the progress bar.
const QColor Green("#76b737"), Grey("#bbbbbb");

} // namespace

// The slots share one main frame and one lecture page, built in initTestCase, and Qt Test runs
// them in the order declared here. A slot that moves the preview has to put it back, since later
// ones count on its 800 by 400 size.
class TestQuizWidgets : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void frameGeometry_data();
    void frameGeometry();
    void frameFollowsPreviewAndMainFrame();
    void pagesAndBusyPages();
    void statisticRows();
    void namesDrawnAsAWrappedLabel_data();
    void namesDrawnAsAWrappedLabel();
    void thumbUpPausesTenMs();
    void progressBar();
    void counter();
    void screenshot();

private:
    // Valid only after initTestCase has made the lecture page, because m_lecture is null until
    // then.
    QWidget *preview() const { return m_lecture->preview; }

    FrameTestServer m_env;
    QPointer<TQBasicFrame> m_frame;
    // Filled in by the page factory and not deleted by this class.
    FakeLecture *m_lecture = nullptr;
};

void TestQuizWidgets::initTestCase()
{
    m_env.start();
    // The second factory keeps the lecture page it makes, which gives the tests their way to the
    // preview. The factories are set before the frame is constructed, so the frame gets the fakes.
    SetPageFactories({[](const QString &, const QString &, OBSBasic *) { return new FakeCourseList; },
                      [this](OBSBasic *) { return m_lecture = new FakeLecture; }, nullptr, nullptr});
    m_frame = new TQBasicFrame("demo", "1.9.0");
    m_frame->setGeometry(60, 50, 1100, 760);
    m_frame->show();
    QVERIFY(testsupport::WaitForExposed(m_frame));
    m_frame->SetPage(1);
    // Proves that the factory has run; preview() on the next line would dereference a null pointer
    // otherwise.
    QVERIFY(m_lecture);
    // At a height of 400 the floating frame gets its minimum of 270, which leaves 130 pixels of
    // preview visible above it.
    preview()->setGeometry(20, 60, 800, 400);
    // A palette, not a style sheet: the floating frame is the preview's child and would inherit it.
    QPalette palette = preview()->palette();
    palette.setColor(QPalette::Window, QColor("#1f2d3d"));
    preview()->setPalette(palette);
    // A plain child widget doesn't paint its palette's window colour unless this is on, and the
    // screenshot test looks for that colour above the frame.
    preview()->setAutoFillBackground(true);
    QTRY_VERIFY(preview()->isVisible());
}

void TestQuizWidgets::cleanupTestCase()
{
    delete m_frame;
    TQHttpFnc::Release();
}

// The frame takes 55 percent of the preview's height, cut to whole pixels, but at least 270: 400
// gives 220 and is raised, 491 gives 270.05, 600 gives 330. With a preview of 200 the frame is
// taller than the preview itself.
void TestQuizWidgets::frameGeometry_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("frameHeight");
    QTest::newRow("400: raised to 270") << 400 << 270;
    QTest::newRow("491: 270.05 truncated") << 491 << 270;
    QTest::newRow("500") << 500 << 275;
    QTest::newRow("600") << 600 << 330;
    QTest::newRow("lower than the floor") << 200 << 270;
}

void TestQuizWidgets::frameGeometry()
{
    QFETCH(int, height);
    QFETCH(int, frameHeight);
    const QRect preview(100, 50, 800, height);
    const QRect frame = TestFrame::FrameGeometry(preview);
    QCOMPARE(frame.size(), QSize(800, frameHeight));
    // The frame is anchored at the bottom, so its height grows upwards. For a height of 500 the
    // preview ends at y 549, and a frame 275 high starts at y 275 and ends at 549 too.
    QCOMPARE(frame.bottomLeft(), preview.bottomLeft());
}

void TestQuizWidgets::frameFollowsPreviewAndMainFrame()
{
    // Worked out afresh at each call from where the preview is now. The frame is a window, so its
    // geometry is in screen coordinates and the preview's corner has to be mapped to them first.
    auto expected = [this] {
        return TestFrame::FrameGeometry(QRect(preview()->mapToGlobal(QPoint(0, 0)), preview()->size()));
    };
    TestFrame frame(preview());
    // The preview is passed to the constructor, yet the frame has to be a window of its own and
    // not a child drawn inside the preview.
    QVERIFY(frame.isWindow());
    QVERIFY(frame.windowFlags() & Qt::Tool);
    QVERIFY(frame.windowFlags() & Qt::FramelessWindowHint);
    frame.show();
    QVERIFY(testsupport::WaitForExposed(&frame));
    // Retried, because window moves may take some turns of the event loop to arrive.
    QTRY_COMPARE(frame.geometry(), expected());
    QCOMPARE(frame.height(), 270);

    preview()->setGeometry(30, 40, 760, 600);   // the preview moves and grows
    // The new height of 600 is over the floor: 55 percent of it is 330, and the width follows to
    // 760.
    QTRY_COMPARE(frame.geometry(), expected());
    QCOMPARE(frame.size(), QSize(760, 330));

    const QPoint before = frame.pos();
    m_frame->move(m_frame->pos() + QPoint(40, 25));   // the main frame moves
    // The preview keeps its place inside the main frame here, so only the screen position changes,
    // and by the same offset.
    QTRY_COMPARE(frame.pos(), before + QPoint(40, 25));
    QCOMPARE(frame.geometry(), expected());
    m_frame->resize(m_frame->size() + QSize(30, 20));   // and changes size
    QTRY_COMPARE(frame.geometry(), expected());
    // Puts the position and the preview back for the later slots; the main frame stays 30 by 20
    // pixels larger.
    m_frame->move(m_frame->pos() - QPoint(40, 25));
    preview()->setGeometry(20, 60, 800, 400);
    QTRY_COMPARE(frame.geometry(), expected());
}

void TestQuizWidgets::pagesAndBusyPages()
{
    TestFrame frame(preview());
    auto *first = new FakePage("first");
    auto *second = new FakePage("second");
    // The map is sorted by button address, so either page may come last. That is why the checks
    // below use shown and other instead of first and second.
    QMap<QAbstractButton *, TestPage *> pages{{first->GetTypeButton(), first}, {second->GetTypeButton(), second}};
    frame.SetPages(pages);
    frame.show();
    QVERIFY(testsupport::WaitForExposed(&frame));
    TestPage *shown = pages.last();
    TestPage *other = pages.first();
    // SetPages opens with the last page of the map.
    QCOMPARE(frame.CurrentPage(), shown);
    // FakePage never makes its button checkable, so a checked state here also shows that the frame
    // has done so.
    QVERIFY(shown->GetTypeButton()->isChecked());
    QVERIFY(!other->GetTypeButton()->isChecked());
    QCOMPARE(shown->GetTypeButton()->parentWidget(), frame.widget_type_select);
    QVERIFY(!frame.IsTesting());

    QTest::mouseClick(other->GetTypeButton(), Qt::LeftButton);   // not busy: switches
    QCOMPARE(frame.CurrentPage(), other);
    QVERIFY(other->GetTypeButton()->isChecked());
    QVERIFY(!shown->GetTypeButton()->isChecked());

    // The flag belongs to FakePage, not to TestPage, hence the cast.
    static_cast<FakePage *>(other)->busy = true;   // a running test keeps its page
    QVERIFY(frame.IsTesting());
    // A checkable button can change its state on a click even when the page stays, so the checks
    // below look at both buttons and not just at the current page.
    QTest::mouseClick(shown->GetTypeButton(), Qt::LeftButton);
    QCOMPARE(frame.CurrentPage(), other);
    QVERIFY(other->GetTypeButton()->isChecked());
    QVERIFY(!shown->GetTypeButton()->isChecked());
    QTest::mouseClick(other->GetTypeButton(), Qt::LeftButton);   // its own button again: nothing changes
    QCOMPARE(frame.CurrentPage(), other);
    QVERIFY(other->GetTypeButton()->isChecked());

    QSignalSpy collapse(&frame, &TestFrame::collpaseRequest);
    QTest::mouseClick(frame.pushButton_collpase, Qt::LeftButton);
    // The button only asks: the signal is sent once and the frame doesn't hide itself.
    QCOMPARE(collapse.count(), 1);
    QVERIFY(frame.isVisible());   // the lecture window decides
}

void TestQuizWidgets::statisticRows()
{
    StatisticInfoWidget list;
    list.resize(420, 400);
    // Texts and right-answer flags are paired by position, and the text then serves as the key for
    // Row and UpdateAnswerInfo.
    list.SetOptions({"A", "B"}, {true, false});
    QCOMPARE(list.RowCount(), 2);
    list.SetOptions({"A", "B", "C"}, {true, false});   // lengths differ: the list ends empty
    QCOMPARE(list.RowCount(), 0);

    const QString right = QString::fromUtf8("正确答案B");
    list.SetOptions({right, "A", QString::fromUtf8("未答")}, {true, false, false});
    list.show();
    QVERIFY(testsupport::WaitForExposed(&list));
    StatisticInfoPair *rightRow = list.Row(right);
    StatisticInfoPair *plain = list.Row("A");
    QVERIFY(rightRow && plain);
    QCOMPARE(plain->label_option->text(), QString("A"));
    // Before any answers arrive the count shows a dash, which differs from a known count of zero.
    QCOMPARE(plain->label_count->text(), QString::fromUtf8("（-人)"));
    QVERIFY(!rightRow->pushButton_zan->isVisible());
    list.ShowThumbUp(true);
    QVERIFY(rightRow->pushButton_zan->isVisible());
    // The praise button belongs to the right answer's row alone, even while ShowThumbUp is on.
    QVERIFY(!plain->pushButton_zan->isVisible());
    QVERIFY(Near(rightRow->label_option->palette().color(QPalette::WindowText), QColor("#73b935"), Tolerance));
    QVERIFY(!Near(plain->label_option->palette().color(QPalette::WindowText), QColor("#73b935"), Tolerance));
    list.ShowThumbUp(false);
    QVERIFY(!rightRow->pushButton_zan->isVisible());

    // The names are rich text with its special characters already escaped, and the label keeps
    // them as passed. The count is an argument of its own: it shows 0 here although two names are
    // given.
    list.UpdateAnswerInfo("A", QString::fromUtf8("王小明,  &lt;b&gt;李华"), 0);
    QCOMPARE(plain->label_count->text(), QString::fromUtf8("（0人)"));
    QCOMPARE(plain->label_names->text(), QString::fromUtf8("王小明,  &lt;b&gt;李华"));
    list.UpdateAnswerInfo("Z", "nobody", 9);   // no such row
    QCOMPARE(list.RowCount(), 3);

    // A press anywhere on the row folds or unfolds the names, as the fold button does.
    QVERIFY(plain->label_names->isVisible());
    QTest::mouseClick(plain->label_option, Qt::LeftButton);
    QVERIFY(!plain->label_names->isVisible());
    // Checked means folded. Folding by a press on the row has to set the button too, or the next
    // click on it would fold again instead of unfolding.
    QVERIFY(plain->pushButton_collapse->isChecked());
    QTest::mouseClick(plain->pushButton_collapse, Qt::LeftButton);
    QVERIFY(plain->label_names->isVisible());

    list.Clear();
    QCOMPARE(list.RowCount(), 0);
}

// The names label lays its text out once per text and width; it must look exactly like the
// word-wrapped rich-text label it stands for, at any width.
void TestQuizWidgets::namesDrawnAsAWrappedLabel_data()
{
    QTest::addColumn<QString>("names");
    QTest::addColumn<int>("width");
    QStringList many;
    for (int i = 0; i < 600; ++i)
        many << QString::fromUtf8("学生%1").arg(i);
    QTest::newRow("two names") << QString::fromUtf8("王小明,  &lt;b&gt;李华") << 300;
    QTest::newRow("six hundred names") << many.join(",  ") << 300;
    // Of these 90 pixels the style's margins, 15 on the left and 1 on the right, leave 74 for the
    // text, so lines break far more often.
    QTest::newRow("six hundred names, narrow") << many.join(",  ") << 90;
    // Line breaks, fixed spaces and coloured runs inside the text, which plain lists of names
    // don't have.
    QTest::newRow("fill-in answers") << QString::fromUtf8("、张三&nbsp;&nbsp;<font color='#235da6'>答案：12</font><br/>"
                                                          "、李四&nbsp;&nbsp;<font color='#235da6'>答案：x</font>")
                                     << 300;
    QTest::newRow("none") << QString() << 300;
}

void TestQuizWidgets::namesDrawnAsAWrappedLabel()
{
    QFETCH(QString, names);
    QFETCH(int, width);
    // The star selector reaches both labels through their parent, so they get the same font,
    // colours and uneven margins.
    const QString style = QStringLiteral("* { background: #ffffff; color: #444444; font: 14px; margin: 1px; margin-left: 15px; }");
    QWidget box;
    box.setStyleSheet(style);
    auto *ours = new StatisticNamesLabel(&box);
    auto *plain = new QLabel(&box);
    plain->setTextFormat(Qt::RichText);
    plain->setWordWrap(true);
    plain->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ours->setText(names);
    plain->setText(names);
    // Applies the style sheet before anything is measured; heights taken earlier could rest on the
    // default font and no margins.
    box.ensurePolished();
    ours->ensurePolished();
    plain->ensurePolished();
    QCOMPARE(ours->heightForWidth(width), plain->heightForWidth(width));
    const QSize size(width, ours->heightForWidth(width));
    ours->resize(size);
    plain->resize(size);
    QImage drawn(size, QImage::Format_ARGB32), expected(size, QImage::Format_ARGB32);
    // A new QImage has undefined contents. Filling both alike keeps pixels that neither label
    // paints from making the comparison fail.
    drawn.fill(Qt::white);
    expected.fill(Qt::white);
    ours->render(&drawn);
    plain->render(&expected);
    // Compared pixel by pixel with no tolerance, so a shift of one pixel in the layout fails.
    QCOMPARE(drawn, expected);
    // The same text asked again at the same width gives the same height (the kept layout).
    QCOMPARE(ours->heightForWidth(width), size.height());
}

void TestQuizWidgets::thumbUpPausesTenMs()
{
    StatisticInfoWidget list;
    const QString right = QString::fromUtf8("正确答案B");
    list.SetOptions({right}, {true});
    list.ShowThumbUp(true);
    list.show();
    QVERIFY(testsupport::WaitForExposed(&list));
    QSignalSpy praised(&list, &StatisticInfoWidget::ZanButtonClicked);
    QPushButton *zan = list.Row(right)->pushButton_zan;
    QTest::mouseClick(zan, Qt::LeftButton);
    QCOMPARE(praised.count(), 1);
    // The signal carries the option's text, the same key the row was made with.
    QCOMPARE(praised.first().first().toString(), right);
    QVERIFY(!zan->isEnabled());
    // The grey look is a graphics effect laid over the button while it is disabled, so it has to
    // be taken off again afterwards.
    auto *grey = qobject_cast<QGraphicsColorizeEffect *>(zan->graphicsEffect());
    QVERIFY(grey);
    QCOMPARE(grey->color(), QColor("#888888"));
    QTest::mouseClick(zan, Qt::LeftButton);   // disabled: no second praise
    QCOMPARE(praised.count(), 1);
    // Runs the event loop until the button comes back by itself, up to the macro's default limit
    // of five seconds.
    QTRY_VERIFY(zan->isEnabled());
    QVERIFY(!zan->graphicsEffect());
    QTest::mouseClick(zan, Qt::LeftButton);
    QCOMPARE(praised.count(), 2);
}

void TestQuizWidgets::progressBar()
{
    ProgressLine bar;
    bar.resize(517, 90);
    bar.show();
    QVERIFY(testsupport::WaitForExposed(&bar));
    const QList<ProgressItem *> items{bar.widget_status1, bar.widget_status2, bar.widget_status3};
    QCOMPARE(items.at(0)->label->text(), QString::fromUtf8("老师出题"));
    QCOMPARE(items.at(1)->label->text(), QString::fromUtf8("学生答题"));
    QCOMPARE(items.at(2)->label->text(), QString::fromUtf8("公布答案"));
    QCOMPARE(items.at(2)->label_no->text(), QString("3"));
    // Reads each step's state from what is displayed: a pixel of its line and the colour of its
    // caption. A step counts as green only when both agree. A mix of the two gives false, just as
    // grey does, so the warning is what tells them apart in the log.
    auto greens = [&items] {
        QList<bool> green;
        for (ProgressItem *item : items) {
            const QColor line = Sample(item->widget_line, 4, 20);
            const QColor caption = item->label->palette().color(QPalette::WindowText);
            const bool isGreen = Near(line, Green, Tolerance) && Near(caption, Green, Tolerance);
            const bool isGrey = Near(line, Grey, Tolerance) && Near(caption, Grey, Tolerance);
            if (!isGreen && !isGrey)
                qWarning() << "neither green nor grey:" << line << caption;
            green << isGreen;
        }
        return green;
    };
    // Without any SetStep call the first step is the active one.
    QCOMPARE(greens(), (QList<bool>{true, false, false}));
    bar.SetStep(2);
    QCOMPARE(greens(), (QList<bool>{false, false, true}));
    // Steps count from 0 to 2. Both 3 and -1 are out of range and leave step 2 active, instead of
    // clearing the bar or jumping to an end.
    bar.SetStep(3);
    QCOMPARE(greens(), (QList<bool>{false, false, true}));
    bar.SetStep(-1);
    QCOMPARE(greens(), (QList<bool>{false, false, true}));
    // Going back works as well, and the step left behind turns grey.
    bar.SetStep(1);
    QCOMPARE(greens(), (QList<bool>{false, true, false}));

    ProgressItem alone;   // without SetActive: its style sheet's green
    alone.show();
    QVERIFY(testsupport::WaitForExposed(&alone));
    QVERIFY(Near(Sample(alone.widget_line, 4, 20), Green, Tolerance));
    QCOMPARE(alone.label->text(), QString::fromUtf8("老师出题"));
    QCOMPARE(alone.label_no->text(), QString("1"));
}

void TestQuizWidgets::counter()
{
    qint64 nowMs = 1700000000000;
    TimeCounter counter;
    // The clock reads nowMs by reference, so the test moves time simply by changing the variable.
    counter.SetClockForTesting([&nowMs] { return nowMs; });
    QSignalSpy texts(&counter, &TimeCounter::TimeTagUpdate);
    counter.Start();
    // Start by itself reports nothing; the first text comes with the first tick.
    QCOMPARE(texts.count(), 0);
    nowMs += 1000;
    // Waits in real time for the counter's own timer, while the text it sends is computed from the
    // faked clock, which has moved by 1000 ms.
    QVERIFY(texts.wait(5000));   // the counter's own second
    QCOMPARE(texts.last().first().toString(), QString("00:01"));
    // Together with the first second this makes 75000 ms since the start, shown as 01:15.
    nowMs += 74000;
    counter.Tick();
    QCOMPARE(texts.last().first().toString(), QString("01:15"));
    // Brings the total to exactly 3600000 ms, and the minutes wrap round to zero.
    nowMs += 60 * 60 * 1000 - 75000;
    counter.Tick();
    QCOMPARE(texts.last().first().toString(), QString("00:00"));   // an hour shows no hours
    counter.Start();   // a new start measures from zero
    nowMs += 2000;
    counter.Tick();
    QCOMPARE(texts.last().first().toString(), QString("00:02"));
    counter.Stop();
    const int count = texts.count();
    // The wait is longer than the one-second interval, so a timer still running would have sent
    // another text.
    QVERIFY(!texts.wait(1500));
    QCOMPARE(texts.count(), count);
}

void TestQuizWidgets::screenshot()
{
    TestFrame frame(preview());
    auto *page = new FakePage(QString::fromUtf8("快速出题"));
    auto *layout = new QVBoxLayout(page->content);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *bar = new ProgressLine;
    bar->setFixedHeight(70);
    // Makes the second of the three steps green.
    bar->SetStep(1);
    layout->addWidget(bar);
    auto *time = new QLabel;
    time->setStyleSheet("background: #ffffff; color: #444444; font: 14px; padding: 4px;");
    TimeCounter counter;
    qint64 nowMs = 0;
    counter.SetClockForTesting([&nowMs] { return nowMs; });
    // Connected before Tick, so that the label receives the text for 83000 ms, 01:23.
    connect(&counter, &TimeCounter::TimeTagUpdate, time, &QLabel::setText);
    counter.Start();
    nowMs = 83000;
    counter.Tick();
    layout->addWidget(time);
    auto *rows = new StatisticInfoWidget;
    const QString right = QString::fromUtf8("正确答案B");
    rows->SetOptions({right, "A", "C", QString::fromUtf8("未答")}, {true, false, false, false});
    rows->UpdateAnswerInfo(right, QString::fromUtf8("王小明(59秒),  张三(1分2秒)"), 2);
    rows->UpdateAnswerInfo("A", QString::fromUtf8("&lt;b&gt;李华&lt;/b&gt;"), 1);
    // A row that has been answered by nobody: no names, and a count of 0 in place of the dash.
    rows->UpdateAnswerInfo("C", QString(), 0);
    rows->UpdateAnswerInfo(QString::fromUtf8("未答"), "Emma Brown", 1);
    rows->ShowThumbUp(true);
    auto *scroll = new QScrollArea;   // as the pages hold their lists
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(rows);
    layout->addWidget(scroll, 1);
    page->GetTypeButton()->setStyleSheet("color: #ffffff; background: #5c5c5c; border: none; padding: 3px 10px;");
    frame.SetPages({{page->GetTypeButton(), page}});
    frame.show();
    QVERIFY(testsupport::WaitForExposed(&frame));
    // The faked clock stays at 83000, so ticks of the real timer during the waits can't change
    // this text.
    QCOMPARE(time->text(), QString("01:23"));
    QTRY_COMPARE(frame.geometry().height(), 270);
    QTest::qWait(200);   // let the X server show the last paint before the whole screen is read

    for (const char *compositor : {"1", "0"}) {
        // Both cases run in one process on the same frame. The variable is changed first and the
        // repaint asked for afterwards, so that the frame is drawn again under the new setting.
        qputenv("VOREN_TEST_COMPOSITOR", compositor);
        frame.update();
        QTest::qWait(100);
        // The setting is part of the name, which keeps the two pictures apart.
        const QString name = QString("quiz_panel_compositor_%1").arg(compositor);
        const QString path = testsupport::takeScreenshot(name);
        QVERIFY2(!path.isEmpty(), "no screenshot");
        const QImage shot(path);
        QVERIFY(!shot.isNull());
        // The title bar over the preview; without a compositor no black where nothing paints (with
        // one the display here, which has none, shows those parts black).
        const QRect onScreen = frame.geometry();
        QVERIFY(Near(shot.pixelColor(onScreen.left() + onScreen.width() / 2, onScreen.top() + 6), QColor("#444444"),
                     Tolerance));
        // the preview above
        QVERIFY(Near(shot.pixelColor(onScreen.left() + 10, onScreen.top() - 10), QColor("#1f2d3d"), Tolerance));
        if (QByteArray(compositor) == "0") {   // the page's margin shows the frame's opaque backdrop
            QVERIFY(Near(shot.pixelColor(onScreen.left() + 3, onScreen.top() + 60), QColor("#444444"), Tolerance));
            // Near the bottom right corner the exact colour is left open; it just must not be
            // black.
            QVERIFY(shot.pixelColor(onScreen.right() - 3, onScreen.bottom() - 3) != QColor(Qt::black));
        }
    }
    // Clears the setting for whatever runs later in this process.
    qunsetenv("VOREN_TEST_COMPOSITOR");
}

// Creates the application object and runs the slots. The moc include below is needed because a
// class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestQuizWidgets)
#include "tst_quizwidgets.moc"
