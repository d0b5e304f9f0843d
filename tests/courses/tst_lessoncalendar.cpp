// The lesson calendar and its lesson panels against the in-process stand-in server, with an
// injected "today" for the edge months; the way from a panel's button into the classroom.

#include "coursewidgettest.h"

#include <courses/courseviewpan.h>
#include <courses/lessoncalendar.h>
#include <courses/painttablewidgetitem.h>
#include <courses/tqlabel.h>
#include <fixtures.h>
#include <guiwork.h>
#include <platform/fonts.h>
#include <platform/imagecache/tqimagehelper.h>
#include <testsupport.h>
#include <windowwait.h>
#include <vorenresources.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHash>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTemporaryDir>
#include <QTranslator>

#include <cmath>

using courses::Form;
using courses::Widget;

namespace {

// WCAG relative luminance. Each sRGB channel is made linear first, then weighted; the weights add
// up to 1, so black gives 0 and white gives 1.
double luminance(const QColor &colour)
{
    auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

// The order of the two colours does not matter, as the brighter one goes on top. Equal colours
// give 1, black and white give 1.05 / 0.05 = 21. The 0.05 also keeps the divisor above zero for
// black.
double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

// The contrast of a rendered line of text: its background is the colour most of the area has,
// its text the pixel that differs from it most (a glyph's stem is drawn in the full colour).
double renderedContrast(const QImage &image, const QRect &area, QString *described)
{
    // The alpha byte is forced to opaque, so pixels that differ in alpha alone count as one
    // colour, and 0 can't occur as a key.
    QHash<QRgb, int> counts;
    // QRect's bottom() and right() still belong to the rectangle, hence <=. The area has to lie
    // within the image.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000];
    // 0 is not among the keys, so its count is 0 and the first colour met replaces it. With an
    // empty area it stays 0, which QColor reads as black, and the result is a contrast of 1.
    QRgb background = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > counts.value(background))
            background = it.key();
    // Starts as the background itself with a contrast of 1, so an area of a single colour returns
    // 1 and fails a check for readable text.
    QColor text(background);
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (contrast(QColor(it.key()), QColor(background)) > contrast(text, QColor(background)))
            text = QColor(it.key());
    *described = QString("%1 on %2").arg(text.name(), QColor(background).name());
    return contrast(text, QColor(background));
}

// A text as it reads: the marks that hold a fixed text on one line taken out.
QString shownText(QString text)
{
    // The word joiner (U+2060) goes and the no-break space (U+00A0) becomes a plain space, so the
    // tests can compare with ordinary literals. Other characters, markup included, stay as they
    // are.
    return text.remove(QChar(0x2060)).replace(QChar(0x00a0), QLatin1Char(' '));
}

struct Cell {
    int row;
    int column;
};

// A cell without an item reads as an empty string, the same as an item without text.
QString cellText(Widget &calendar, int row, int column)
{
    const QTableWidgetItem *item = calendar.GetUi()->tableWidgetCalender->item(row, column);
    return item ? item->text() : QString();
}

// False for a cell without an item and for a role that was not set, because an invalid QVariant
// converts to false. A false result therefore doesn't prove that the cell exists.
bool cellRole(Widget &calendar, int row, int column, int role)
{
    const QTableWidgetItem *item = calendar.GetUi()->tableWidgetCalender->item(row, column);
    return item && item->data(role).toBool();
}

// Sends a real mouse click, so the calendar has to be shown and laid out before; the cell's
// rectangle comes from the layout.
void clickCell(Widget &calendar, int row, int column)
{
    QTableWidget *grid = calendar.GetUi()->tableWidgetCalender;
    // visualItemRect answers in viewport coordinates, so the click has to go to the viewport and
    // not to the table itself.
    const QRect rect = grid->visualItemRect(grid->item(row, column));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, rect.center());
}

// A day of `count` lessons in order of start, one a second from 08:00; every `hugeEvery`-th from
// the 3rd on has class and section names of `hugeChars` characters.
QJsonArray dayOfLessons(const QDate &day, int count, int hugeEvery, int hugeChars)
{
    QJsonArray lessons;
    const QString huge(hugeChars, QLatin1Char('w'));
    for (int i = 0; i < count; ++i) {
        // The remainder 3 picks rows 3, 203, 403 and so on for a hugeEvery of 200: fifty of 10,000
        // lessons. hugeEvery must be above 3, or no row is picked.
        const bool big = i % hugeEvery == 3;
        // One second apart keeps the start times distinct and in row order. Row 9999 starts at
        // 10:46:39; QTime would wrap at midnight if count went beyond 57,600.
        const QString start = day.toString("yyyy-MM-dd ") + QTime(8, 0).addSecs(i).toString("hh:mm:ss");
        // The plan id is 100000 plus the row, so a test can tell from a panel's data which row it
        // was built for.
        lessons.append(QJsonObject{{"course_id", "101"}, {"class_id", "201"}, {"plan_id", QString::number(100000 + i)},
                                   {"start_time", start}, {"thumb", ""}, {"title", QString("Lesson %1").arg(i)},
                                   {"class_name", big ? huge : QString("Class %1").arg(i)}, {"userTotal", "3"},
                                   {"num", "12"}, {"section_name", big ? huge : QString("第%1章").arg(i % 30 + 1)},
                                   {"sectionDescipt", "Numbers"}, {"status", "开始上课"}, {"type", "1"},
                                   {"course_type", "1"}});
    }
    return lessons;
}

// Points are (column, row), x before y, while cellText and cellRole take the row first.
QList<QPoint> selectedCells(Widget &calendar)
{
    QList<QPoint> cells;
    for (QTableWidgetItem *item : calendar.GetUi()->tableWidgetCalender->selectedItems())
        cells << QPoint(item->column(), item->row());
    return cells;
}

} // namespace

// All tests share one server and one picture cache folder, started once. What a test records is
// emptied before the next one, so the request counts in the tests are totals from the start of
// that test.
class TestLessonCalendar : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs initTestCase once before all tests, and init and cleanup around each test
    // function and each of its data rows. A slot ending in _data fills the table for the slot of
    // the same name.
    void initTestCase();
    void init();
    void cleanup();
    void panelTexts_data();
    void panelTexts();
    void panelEscapesServerTexts();
    void panelShowsTheStartOfEndlessTexts();
    void panelFixedTextsStayOnOneLine_data();
    void panelFixedTextsStayOnOneLine();
    void panelStartGoesToClassRoom_data();
    void panelStartGoesToClassRoom();
    void panelIgnoresOtherPictures();
    void monthList();
    void gridOfMonth_data();
    void gridOfMonth();
    void oneRequestPerMonthChange();
    void endsOfTheMonthList();
    void lastDayClampedAndRestored();
    void otherMonthClicks_data();
    void otherMonthClicks();
    void backToToday();
    void todayMarkOnlyInCurrentMonth();
    void todaysLessonsFromTheServer();
    void monthListReadable();
    void longDayKeepsTheGuiResponsive();

private:
    // Counts the requests the server has recorded, answered or not; settle() adds the wait for the
    // answer.
    int planListRequests() const { return m_server.requestsTo("course/PlanList").size(); }
    // Waits until every PlanList request has been answered and handled.
    bool settle(Widget &calendar, int expectedRequests);

    coursestest::Server m_server;
    QTemporaryDir m_cache;
    QList<QList<int>> m_entered;    // (course, class, plan) as the frame double received them
    // Each entry is title and text joined by a colon, in the order the warnings came.
    QStringList m_warnings;
};

void TestLessonCalendar::initTestCase()
{
    QString error;
    // When this check fails Qt Test runs none of the tests, which spares a row of timeouts without
    // a server.
    QVERIFY2(coursestest::StartWidgetTest(m_server, m_cache, &error), qPrintable(error));
}

void TestLessonCalendar::init()
{
    // Clearing before each row lets a test expect absolute numbers, such as one request after the
    // calendar is built.
    m_server.clear();
    m_entered.clear();
    m_warnings.clear();
    // A recording double of the main frame: the hook it installs reaches GoToCourseList.
    TQGlobalValue::SetClassRoomHooks({[this](int course, int klass, int plan) { m_entered << QList<int>{course, klass, plan}; },
                                      [this](const QString &title, const QString &text) { m_warnings << title + ":" + text; }});
}

// The hooks installed by init() capture this object; empty ones take their place, so nothing is
// recorded between tests.
void TestLessonCalendar::cleanup() { TQGlobalValue::SetClassRoomHooks({}); }

// expectedRequests is the total since init(), not the number since the last call: a calendar that
// opened with one request and then moved on two months settles at 3. Returns false when the
// requests or the reply take longer than 20 seconds each.
bool TestLessonCalendar::settle(Widget &calendar, int expectedRequests)
{
    // Each answered request ends in dataquestfinished (or is dropped as stale); the server answers
    // in order, so once it has recorded the requests the last reply is the one that counts.
    QSignalSpy finished(&calendar.courseOfTeacherInfoData, &CourseOfTeacherInfoData::dataquestfinished);
    // qWaitFor runs the event loop until the server has seen enough requests, and replies may be
    // handled meanwhile. The spy is set up before it so that those are counted too.
    if (!QTest::qWaitFor([&] { return planListRequests() >= expectedRequests; }, 20000))
        return false;
    // The size is looked at first because wait() returns true for a new signal alone. A reply that
    // came during the wait above would otherwise cost the full timeout and fail.
    return finished.size() > 0 || finished.wait(20000);
}

void TestLessonCalendar::panelTexts_data()
{
    // type and courseType are what the server sends as strings; buttonText and enabled are what
    // the button should then be. The tests run without a translator, so the expected texts are the
    // English ones.
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("courseType");
    QTest::addColumn<QString>("buttonText");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("type 0") << "0" << "1" << "Start Class" << true;
    QTest::newRow("type 1") << "1" << "1" << "Start Class" << true;
    QTest::newRow("empty type counts as 0") << "" << "1" << "Start Class" << true;
    QTest::newRow("type 2") << "2" << "1" << "Continue" << true;
    QTest::newRow("type 3") << "3" << "1" << "Continue" << true;
    QTest::newRow("type 4") << "4" << "1" << "Not Begin" << false;
    // This type takes its caption from the lesson's status, which panelTexts() sets to the same
    // text for all rows. In the other rows that text must not show up on the button.
    QTest::newRow("type 7: the status text") << "7" << "1" << "调课中" << true;
    // Type 2 alone would give an enabled "Continue"; course type 3 overrides both the caption and
    // the enabled state.
    QTest::newRow("offline over continue") << "2" << "3" << "Offline Class" << false;
}

void TestLessonCalendar::panelTexts()
{
    QFETCH(QString, type);
    QFETCH(QString, courseType);
    QFETCH(QString, buttonText);
    QFETCH(bool, enabled);
    Form panel;
    CourseViewPanInfo info;
    info.type = type;
    info.course_type = courseType;
    info.status = "调课中";
    // The title and the section description are 20 and 21 characters long, one on each side of the
    // limit at which the panel cuts a text. Different letters keep the two apart in the HTML.
    info.title = QString(20, QChar('a'));
    info.sectionDescipt = QString(21, QChar('b'));
    info.class_name = "4班";
    info.section_name = "第5章";
    info.num = "12";
    panel.SetData(info);
    QCOMPARE(panel.GetUi()->pushButtonStartClass->text(), buttonText);
    QCOMPARE(panel.GetUi()->pushButtonStartClass->isEnabled(), enabled);
    // The label's fixed texts hold joiners and no-break spaces, so the raw HTML would not match
    // the plain strings below.
    const QString html = shownText(panel.GetUi()->labelCourseInfo->text());
    QVERIFY(html.contains(">" + QString(20, QChar('a')) + "</span>"));          // 20 characters stay whole
    QVERIFY(html.contains(QString(20, QChar('b')) + "....</span>"));            // 21 are cut to 20 and "...."
    // The number is taken out of "4班" and put behind the English word. "第5章" likewise gives
    // "Current section: 5" and the "5" on the picture label.
    QVERIFY(html.contains("Class 4|   "));
    QVERIFY(html.contains("    Total sections: 12 "));
    QVERIFY(html.contains("Current section: 5     "));
    // No picture has been loaded for this lesson, so the label has the section's number to paint
    // in its place.
    QCOMPARE(panel.GetUi()->labelPicture->currentText, QString("5"));
    QCOMPARE(panel.GetUi()->labelPicture->paintType, 1);
}

void TestLessonCalendar::panelEscapesServerTexts()
{
    Form panel;
    CourseViewPanInfo info;
    // The labels show rich text, so a tag in a server's text would be rendered as markup unless it
    // is escaped. The three fields cover both labels.
    info.title = "<img src=x>";
    info.class_name = "<b>1</b>";
    info.start_time = "<i>19:00</i>";
    panel.SetData(info);
    const QString html = panel.GetUi()->labelCourseInfo->text();
    // Both directions are checked: no tag is left in the HTML, and the text is still there in
    // escaped form and not simply dropped.
    QVERIFY(!html.contains("<img"));
    QVERIFY(html.contains("&lt;img src=x&gt;"));
    QVERIFY(html.contains("&lt;b&gt;1&lt;/b&gt;"));
    QVERIFY(panel.GetUi()->labelTime->text().contains("&lt;i&gt;19:00&lt;/i&gt;"));
}

// Names of 100,000 characters: the panel shows their first 100 and "…", the whole values stay in
// its data.
void TestLessonCalendar::panelShowsTheStartOfEndlessTexts()
{
    Form panel;
    CourseViewPanInfo info;
    // Type 7 puts the status on the button, which makes the button's caption one more place where
    // an endless text could appear.
    info.type = "7";
    // Each field repeats a letter of its own, so a run of 100 in the HTML can be traced to one
    // field.
    info.class_name = QString(100000, QChar('c'));
    info.section_name = QString(100000, QChar('s'));
    info.status = QString(100000, QChar('t'));
    info.start_time = QString(100000, QChar('9'));
    panel.SetData(info);
    const QString html = shownText(panel.GetUi()->labelCourseInfo->text());
    QVERIFY(html.contains(QString(100, QChar('c')) + QChar(0x2026)));
    // Together with the check before it this pins the cut: 100 characters are there, 101 in a row
    // are not.
    QVERIFY(!html.contains(QString(101, QChar('c'))));
    QVERIFY(html.contains(QString(100, QChar('s')) + QChar(0x2026)));
    QVERIFY(!html.contains(QString(101, QChar('s'))));
    QCOMPARE(panel.GetUi()->labelPicture->currentText, QString(100, QChar('s')) + QChar(0x2026));
    QCOMPARE(panel.GetUi()->pushButtonStartClass->text(), QString(100, QChar('t')) + QChar(0x2026));
    QVERIFY(panel.GetUi()->labelTime->text().contains(QString(100, QChar('9')) + QChar(0x2026)));
    QVERIFY(!panel.GetUi()->labelTime->text().contains(QString(101, QChar('9'))));
    // The cut is for display; the panel's data still has the full length, so code that reads it
    // gets the real name.
    QCOMPARE(panel.GetData().class_name.size(), 100000);
}

void TestLessonCalendar::panelFixedTextsStayOnOneLine_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("width");
    QTest::addColumn<QStringList>("fixed");
    const QStringList english{"Total sections: 5", "Current section: 5"};
    const QStringList chinese{QString::fromUtf8("共5章"), QString::fromUtf8("当前第5章")};
    // Three widths in two languages make six rows. Each width breaks the lines in other places,
    // and the Chinese texts can break between characters where the English ones break at spaces.
    for (int width : {792, 870, 1000}) {
        QTest::addRow("English, %d px", width) << "en" << width << english;
        QTest::addRow("Chinese, %d px", width) << "zh_CN" << width << chinese;
    }
}

// A lesson row narrower than its lines (the list's width in a window of 1200 or 1280 px): the lines
// wrap between their parts, each fixed text whole on one line, and the label is as high as its lines.
void TestLessonCalendar::panelFixedTextsStayOnOneLine()
{
    QFETCH(QString, language);
    QFETCH(int, width);
    QFETCH(QStringList, fixed);
    // Declared before the panel and the guard, so it outlives both; the guard refers to it.
    QTranslator chinese;
    if (language == QLatin1String("zh_CN")) {
        QVERIFY(chinese.load(":/translate/translate/TQTranslate_zh_CN.qm"));
        // Installed before the panel is built and filled, because translations are looked up at
        // the moment a text is made.
        QCoreApplication::installTranslator(&chinese);
    }
    // A failed check returns from the function at once; the guard takes the translator out on that
    // path too, so later tests still get English texts. For the English rows there is nothing to
    // remove and the call has no effect.
    const auto restore = qScopeGuard([&] { QCoreApplication::removeTranslator(&chinese); });
    Form panel;
    CourseViewPanInfo info;
    info.start_time = "2026-12-14 18:30:00";
    // Holds characters that are escaped in HTML, so the wrapping is measured on a text whose
    // source is longer than what is shown.
    info.title = "Reading & Writing <English>";
    info.class_name = "Evening group";
    info.num = "5";
    info.section_name = QString::fromUtf8("第5章");
    info.sectionDescipt = "Short stories: reading aloud";
    info.type = "1";
    panel.SetData(info);
    panel.resize(width, 120);
    panel.show();
    QVERIFY(testsupport::WaitForExposed(&panel));
    QLabel *label = panel.GetUi()->labelCourseInfo;
    // The new height comes with a layout pass that may run in a later turn of the event loop, so
    // the check is repeated. A label lower than heightForWidth would cut off its last line.
    QTRY_VERIFY(label->height() >= label->heightForWidth(label->width()));
    // The label's lines at its width, with and without the document's default margin.
    for (int margin : {0, 4}) {
        // A label does not tell where its lines break, so its HTML is laid out again in a document
        // with the same font and width and the lines are read from there.
        QTextDocument document;
        document.setDocumentMargin(margin);
        document.setDefaultFont(label->font());
        document.setHtml(label->text());
        document.setTextWidth(label->contentsRect().width());
        document.size();   // lays the lines out
        QStringList lines;
        // A block is a paragraph and may span several lines. textStart() counts from the start of
        // the block, which is why the text is cut out of block.text().
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            QTextLayout *layout = block.layout();
            for (int i = 0; i < layout->lineCount(); ++i)
                lines << shownText(block.text().mid(layout->lineAt(i).textStart(), layout->lineAt(i).textLength()));
        }
        // Makes sure the text did wrap or break into several lines; on one long line the check
        // below would pass without proving a thing.
        QVERIFY2(lines.size() >= 3, qPrintable(lines.join(" / ")));
        // Looks for each fixed text within a single line. If "Total sections: 5" broke before the
        // 5, neither of the two lines would contain it.
        for (const QString &text : fixed) {
            bool whole = false;
            for (const QString &line : lines)
                whole = whole || line.contains(text);
            QVERIFY2(whole, qPrintable(QString("\"%1\" not on one line of: %2").arg(text, lines.join(" / "))));
        }
    }
}

void TestLessonCalendar::panelStartGoesToClassRoom_data()
{
    QTest::addColumn<int>("classId");
    QTest::addColumn<int>("courseId");
    QTest::addColumn<int>("planId");
    QTest::addColumn<bool>("entered");
    // An id of 0 counts as missing. The course id is set in all rows, so this table covers a
    // missing class and a missing plan.
    QTest::newRow("all ids") << 201 << 101 << 501 << true;
    QTest::newRow("no class id") << 0 << 101 << 501 << false;
    QTest::newRow("no plan id") << 201 << 101 << 0 << false;
}

void TestLessonCalendar::panelStartGoesToClassRoom()
{
    QFETCH(int, classId);
    QFETCH(int, courseId);
    QFETCH(int, planId);
    QFETCH(bool, entered);
    Form panel;
    CourseViewPanInfo info;
    // With type 1 the button is enabled, as panelTexts() shows; click() on a disabled button does
    // nothing. The panel need not be visible for it.
    info.type = "1";
    info.class_id = classId;
    info.course_id = courseId;
    info.plan_id = planId;
    panel.SetData(info);
    panel.GetUi()->pushButtonStartClass->click();
    if (entered) {
        // GoToClassRoom takes (class, course, plan); the frame's GoToCourseList gets (course, class, plan).
        QCOMPARE(m_entered, (QList<QList<int>>{{courseId, classId, planId}}));
        QVERIFY(m_warnings.isEmpty());
    } else {
        // A missing id must stop the way into the classroom and raise one warning, recorded as the
        // title "错误", a colon and the text "Id错误".
        QVERIFY(m_entered.isEmpty());
        QCOMPARE(m_warnings, QStringList{"错误:Id错误"});
    }
}

void TestLessonCalendar::panelIgnoresOtherPictures()
{
    Form panel;
    // The query makes this a URL of its own, apart from the same picture without it. The test
    // needs a picture that has not been loaded yet.
    const QUrl thumb(m_server.server->baseUrl() + "/images/course/103.png?panel");
    panel.SetCourseItem(CourseOfTeacherInfoItem(QJsonObject{{"thumb", thumb.toString()}}));
    // The signal carries the URL of whichever picture has loaded, so the panel hears about those
    // of other lessons as well and has to compare it with its own.
    connect(TQImageHelper::GetInstance(), &TQImageHelper::UrlImageLoaded, &panel, &Form::FinishPictureLoad);
    QUrl other(m_server.server->baseUrl() + "/images/course/101.png?other");
    // Emitted by hand for a picture the panel didn't ask for. The slot runs directly within emit,
    // so the check on the next line needs no waiting.
    emit TQImageHelper::GetInstance()->UrlImageLoaded(other);
    QVERIFY(panel.GetData().picture.isNull());
    QVERIFY(TQImageHelper::GetCatchLogoByUrl(thumb, true).isNull());   // starts its download
    // The same signal, now sent by the real download with the panel's own URL, must fill the
    // picture.
    QTRY_VERIFY_WITH_TIMEOUT(!panel.GetData().picture.isNull(), 10000);
    QCOMPARE(panel.GetUi()->labelPicture->pixmap(Qt::ReturnByValue).size(), QSize(136, 72));
}

void TestLessonCalendar::monthList()
{
    // The day is passed in, so the expected months don't depend on the clock of the machine.
    Widget calendar(nullptr, QDate(2026, 5, 14));
    QComboBox *combo = calendar.GetUi()->comboBoxCalender;
    // 2015-01 up to two years after today's month (2028-05).
    QCOMPARE(combo->count(), (2028 - 2015) * 12 + 5);
    // The index of a month is (year - 2015) * 12 + month - 1: October 2015 is 9, January 2016 is
    // 12 and May 2026 is 136. The list has 161 entries.
    QCOMPARE(combo->itemText(0), QString("2015-01"));
    QCOMPARE(combo->itemText(9), QString("2015-10"));
    QCOMPARE(combo->itemText(12), QString("2016-01"));
    QCOMPARE(combo->itemText(combo->count() - 1), QString("2028-05"));
    QCOMPARE(combo->currentText(), QString("2026-05"));
    for (int i = 0; i < combo->count(); ++i)
        QCOMPARE(combo->itemData(i, Qt::TextAlignmentRole).toInt(), 132);

    QTranslator chinese;
    QVERIFY(chinese.load(":/translate/translate/TQTranslate_zh_CN.qm"));
    QCoreApplication::installTranslator(&chinese);
    // Built while the translator is installed, so its month names come out in Chinese; the first
    // calendar was filled before.
    Widget translated(nullptr, QDate(2026, 5, 14));
    QComboBox *chineseCombo = translated.GetUi()->comboBoxCalender;
    QCOMPARE(chineseCombo->itemText(0), QString("2015年01月"));
    QCOMPARE(chineseCombo->itemText(12), QString("2016年01月"));
    QCOMPARE(chineseCombo->currentText(), QString("2026年05月"));
    // The month shown must come out the same whatever the language of the list's texts.
    QCOMPARE(translated.ShownMonth(), QDate(2026, 5, 1));
    QCoreApplication::removeTranslator(&chinese);
    // Each of the two calendars asks for its month once. Waiting for both keeps a late request
    // from being counted in the next test.
    QTRY_COMPARE_WITH_TIMEOUT(planListRequests(), 2, 20000);
}

void TestLessonCalendar::gridOfMonth_data()
{
    // The grid has 6 rows of 7 days, Monday first. Each row below has to add up to 42 cells: the
    // grey days before, the month itself and the grey days after.
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QPoint>("first");      // (column, row) of the 1st
    QTest::addColumn<QPoint>("last");       // of the last day
    QTest::addColumn<QStringList>("row0");
    QTest::addColumn<int>("greyCells");
    // A month that starts on a Monday begins in row 1, and row 0 holds the whole last week of the
    // month before. Here that is 7 + 31 + 4 = 42.
    QTest::newRow("1st on a Monday") << QDate(2024, 1, 10) << QPoint(0, 1) << QPoint(2, 5)
                                     << QStringList{"25", "26", "27", "28", "29", "30", "31"} << 7 + 4;
    // The shortest case: 28 days fill rows 1 to 4 exactly, and row 5 belongs wholly to the next
    // month: 7 + 28 + 7 = 42.
    QTest::newRow("28-day February from a Monday") << QDate(2021, 2, 10) << QPoint(0, 1) << QPoint(6, 4)
                                                   << QStringList{"25", "26", "27", "28", "29", "30", "31"} << 7 + 7;
    // The latest start in row 0: the 1st is its last cell, index 6, so the 31st is at index 36,
    // which is row 5, column 1. 6 + 31 + 5 = 42.
    QTest::newRow("31-day month from a Sunday") << QDate(2023, 10, 10) << QPoint(6, 0) << QPoint(1, 5)
                                                << QStringList{"25", "26", "27", "28", "29", "30", "1"} << 6 + 5;
}

void TestLessonCalendar::gridOfMonth()
{
    QFETCH(QDate, today);
    QFETCH(QPoint, first);
    QFETCH(QPoint, last);
    QFETCH(QStringList, row0);
    QFETCH(int, greyCells);
    Widget calendar(nullptr, today);
    // Waits for the month's reply, so the cells are checked in the state it leaves them in.
    QVERIFY(settle(calendar, 1));
    QStringList actualRow0;
    for (int c = 0; c < 7; ++c)
        actualRow0 << cellText(calendar, 0, c);
    QCOMPARE(actualRow0, row0);
    QCOMPARE(cellText(calendar, first.y(), first.x()), QString("1"));
    QCOMPARE(cellText(calendar, last.y(), last.x()), QString::number(today.daysInMonth()));
    int grey = 0;
    for (int r = 0; r < 6; ++r) {
        for (int c = 0; c < 7; ++c) {
            const bool other = cellRole(calendar, r, c, PaintTableWidgetItem::OtherMonthRole);
            grey += other;
            // Cells are compared by their running index, row * 7 + column. For January 2024 the
            // month covers the indexes 7 to 37, and all other cells must be marked as another
            // month's.
            const bool inMonth = QPoint(c, r) == first || (r * 7 + c > first.y() * 7 + first.x() && r * 7 + c <= last.y() * 7 + last.x());
            QCOMPARE(other, !inMonth);
            if (other)
                QCOMPARE(calendar.GetUi()->tableWidgetCalender->item(r, c)->foreground().color(), QColor("#c2c2c2"));
        }
    }
    QCOMPARE(grey, greyCells);
    // Today's mark on the 10th of the month, on no other cell.
    int todays = 0;
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 7; ++c)
            if (cellRole(calendar, r, c, PaintTableWidgetItem::TodayRole)) {
                // The grid can hold the same day number twice, so the marks are counted as well as
                // read: exactly one cell may have it.
                ++todays;
                QCOMPARE(cellText(calendar, r, c), QString("10"));
            }
    QCOMPARE(todays, 1);
    // The date panel beside the grid opens on the injected day too.
    QCOMPARE(calendar.GetUi()->textEditCalender->dayNumber, QString("10"));
}

void TestLessonCalendar::oneRequestPerMonthChange()
{
    Widget calendar(nullptr, QDate(2026, 5, 14));
    calendar.show();
    QVERIFY(testsupport::WaitForExposed(&calendar));
    QVERIFY(settle(calendar, 1));
    QCOMPARE(planListRequests(), 1);
    const QJsonObject first = m_server.lastParams("course/PlanList");
    // The whole object is compared, so an additional or missing parameter fails as well. The
    // teacher's id is a string, the year and month are numbers.
    QCOMPARE(first, (QJsonObject{{"teacherId", "10001"}, {"year", 2026}, {"month", 5}}));

    calendar.GetNextButton()->click();
    QVERIFY(settle(calendar, 2));
    QCOMPARE(calendar.ShownMonth(), QDate(2026, 6, 1));
    QCOMPARE(m_server.lastParams("course/PlanList").value("month").toInt(), 6);

    // Two clicks without a wait between them send two requests, the first of which is out of date
    // when its reply comes. The total is 4, and the calendar goes from June by way of May to
    // April.
    calendar.GetPreButton()->click();
    calendar.GetPreButton()->click();
    QVERIFY(settle(calendar, 4));
    QCOMPARE(calendar.ShownMonth(), QDate(2026, 4, 1));

    // A jump by the list goes the same way as the buttons: one change of the index, one request.
    // Index 0 is January 2015.
    calendar.GetUi()->comboBoxCalender->setCurrentIndex(0);
    QVERIFY(settle(calendar, 5));
    QCOMPARE(m_server.lastParams("course/PlanList"), (QJsonObject{{"teacherId", "10001"}, {"year", 2015}, {"month", 1}}));

    ClickBackToday info;
    // Calls the slot directly with an empty event; backToToday() goes through a click on the link.
    calendar.SetComboBoxBackToday(info);
    QVERIFY(settle(calendar, 6));
    QCOMPARE(calendar.ShownMonth(), QDate(2026, 5, 1));
    // Gives a surplus request time to reach the server before the exact count: 1 on opening, 1
    // forward, 2 back, 1 for the jump and 1 for the way back.
    QTest::qWait(100);
    QCOMPARE(planListRequests(), 6);
}

void TestLessonCalendar::endsOfTheMonthList()
{
    Widget calendar(nullptr, QDate(2026, 5, 14));
    QVERIFY(settle(calendar, 1));
    QComboBox *combo = calendar.GetUi()->comboBoxCalender;
    // The list ends two years after the injected month, and there is no later entry for the button
    // to go to.
    combo->setCurrentIndex(combo->count() - 1);
    QVERIFY(settle(calendar, 2));
    // At the last entry the button must leave the index alone, neither wrapping round to the start
    // nor clearing the selection.
    calendar.GetNextButton()->click();
    QCOMPARE(combo->currentIndex(), combo->count() - 1);
    combo->setCurrentIndex(0);
    QVERIFY(settle(calendar, 3));
    calendar.GetPreButton()->click();
    QCOMPARE(combo->currentIndex(), 0);
    QTest::qWait(100);
    // Three requests are the opening and the two jumps; the clicks at either end must not ask for
    // a month again.
    QCOMPARE(planListRequests(), 3);
}

void TestLessonCalendar::lastDayClampedAndRestored()
{
    // Starts on a 31st, the one kind of day that the following month, April, does not have.
    Widget calendar(nullptr, QDate(2026, 3, 31));
    QVERIFY(settle(calendar, 1));
    QCOMPARE(calendar.GetCurrentDay(), QString("31"));
    calendar.GetNextButton()->click();   // April has 30 days
    // Checked before the reply is in: the change of month itself clamps the day. The checks after
    // settle() show that the reply leaves the selection on it.
    QCOMPARE(calendar.GetUi()->textEditCalender->dayNumber, QString("30"));
    QVERIFY(settle(calendar, 2));
    QCOMPARE(selectedCells(calendar).size(), 1);
    QCOMPARE(calendar.GetUi()->tableWidgetCalender->selectedItems().first()->text(), QString("30"));
    calendar.GetNextButton()->click();   // May has 31 again
    // The 31st comes back, so the clamped 30 has not overwritten the day that was chosen.
    QCOMPARE(calendar.GetUi()->textEditCalender->dayNumber, QString("31"));
    QVERIFY(settle(calendar, 3));
    QCOMPARE(calendar.GetUi()->tableWidgetCalender->selectedItems().first()->text(), QString("31"));
    QCOMPARE(calendar.GetUi()->textEditCalender->weekDay, QString("Sun"));   // 31 May 2026
}

void TestLessonCalendar::otherMonthClicks_data()
{
    QTest::addColumn<QPoint>("cell");   // (column, row) in the grid of May 2026
    QTest::addColumn<QDate>("shown");
    QTest::addColumn<QString>("day");
    // May 2026 starts on a Friday: row 0 is 27..30 April, then 1..3 May; row 5 ends with 1..7 June.
    QTest::newRow("previous month in row 0") << QPoint(1, 0) << QDate(2026, 4, 1) << "28";
    // 1 May is at index 4, so the 31st is at index 34, the last cell of row 4. Row 5 therefore
    // starts with 1 June, and its column 2 is the 3rd.
    QTest::newRow("next month in row 5") << QPoint(2, 5) << QDate(2026, 6, 1) << "3";
}

void TestLessonCalendar::otherMonthClicks()
{
    QFETCH(QPoint, cell);
    QFETCH(QDate, shown);
    QFETCH(QString, day);
    Widget calendar(nullptr, QDate(2026, 5, 14));
    // A fixed size gives all six rows room, so the clicked cell lies within the viewport.
    calendar.resize(1020, 445);
    calendar.show();
    QVERIFY(testsupport::WaitForExposed(&calendar));
    QVERIFY(settle(calendar, 1));
    QVERIFY(cellRole(calendar, cell.y(), cell.x(), PaintTableWidgetItem::OtherMonthRole));
    // One click on a grey day has to do two things: turn to that day's month and select the day
    // there, at what is as a rule another cell of the grid.
    clickCell(calendar, cell.y(), cell.x());
    QCOMPARE(calendar.ShownMonth(), shown);
    QCOMPARE(calendar.GetUi()->textEditCalender->dayNumber, day);
    QCOMPARE(calendar.GetUi()->tableWidgetCalender->selectedItems().first()->text(), day);
    QVERIFY(settle(calendar, 2));
    QTest::qWait(100);
    // The change of month and the choice of the day together may cost one request, on top of the
    // one from opening.
    QCOMPARE(planListRequests(), 2);
    // The same check as before the reply: marking the days that have lessons must not move the
    // selection.
    QCOMPARE(calendar.GetUi()->tableWidgetCalender->selectedItems().first()->text(), day);
}

void TestLessonCalendar::backToToday()
{
    Widget calendar(nullptr, QDate(2026, 5, 14));
    calendar.resize(1020, 445);
    calendar.show();
    QVERIFY(testsupport::WaitForExposed(&calendar));
    QVERIFY(settle(calendar, 1));
    // Two months back, so that the link has to jump and not merely step one month.
    calendar.GetPreButton()->click();
    calendar.GetPreButton()->click();
    QVERIFY(settle(calendar, 3));
    QCOMPARE(calendar.ShownMonth(), QDate(2026, 3, 1));
    // The link "返回今天" / "BackToday" in the date panel's top-left corner.
    OBSTextEdit *panel = calendar.GetUi()->textEditCalender;
    // The point is given in the panel's own coordinates, while a text edit receives its mouse
    // events on the viewport, so it is mapped there first.
    QTest::mouseClick(panel->viewport(), Qt::LeftButton, {}, panel->viewport()->mapFrom(panel, QPoint(20, 12)));
    QCOMPARE(calendar.ShownMonth(), QDate(2026, 5, 1));
    QCOMPARE(panel->dayNumber, QString("14"));
    // The 14th is 13 days after index 4, at index 17: row 2, column 3.
    QCOMPARE(cellText(calendar, 2, 3), QString("14"));
    QVERIFY(settle(calendar, 4));
    QCOMPARE(calendar.GetUi()->tableWidgetCalender->selectedItems().first()->text(), QString("14"));
    QVERIFY(cellRole(calendar, 2, 3, PaintTableWidgetItem::TodayRole));
}

void TestLessonCalendar::todayMarkOnlyInCurrentMonth()
{
    Widget calendar(nullptr, QDate(2026, 5, 14));
    QVERIFY(settle(calendar, 1));
    calendar.GetNextButton()->click();
    QVERIFY(settle(calendar, 2));
    // June 2026 starts on a Monday, so its row 0 shows 25 to 31 May and 14 May is not in the grid.
    // A mark set by the day number alone would wrongly land on 14 June.
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 7; ++c)
            QVERIFY(!cellRole(calendar, r, c, PaintTableWidgetItem::TodayRole));
}

void TestLessonCalendar::todaysLessonsFromTheServer()
{
    // The server's today (the calendar is given it: the clock may have passed midnight since the
    // server placed its lessons). The day lists the lessons the fixtures put on it in order of
    // start, a recorded course's lesson (07:00) left out, and carries the lesson dot.
    TQImageHelper::SetImageCachaPath(QDir(m_cache.path() + "/today"));
    const QDate today = m_server.today();
    const standin::Fixtures &fixtures = m_server.server->fixtures();
    // Worked out from the fixtures and not written down as a fixed list, because the lessons on a
    // day depend on the date on which the test runs.
    QStringList expected;
    for (const QJsonValue &value : fixtures.plansInMonth(today.year(), today.month())) {
        const QJsonObject plan = value.toObject();
        // The form is "yyyy-MM-dd hh:mm:ss", so five characters from position 11 are the hours and
        // minutes, "18:30" for example.
        const QString start = plan.value("startTime").toString();
        if (start.startsWith(today.toString("yyyy-MM-dd ")) &&
            fixtures.course(plan.value("courseId").toInt()).value("courseType").toInt() != 2)
            expected << start.mid(11, 5);
    }
    // Other lessons may fall on the same day of the month; these are today's on any day.
    QVERIFY2(expected.contains("10:00") && expected.contains("18:30") && expected.contains("19:00"),
             qPrintable(expected.join(',')));
    Widget calendar(nullptr, today);
    calendar.resize(1040, 700);
    calendar.move(0, 0);
    calendar.show();
    QVERIFY(testsupport::WaitForExposed(&calendar));
    QVERIFY(settle(calendar, 1));
    QListWidget *list = calendar.GetUi()->listWidgetCalender;
    QTRY_VERIFY(list->isVisible());
    // The first rows get their panels a slice per turn of the event loop.
    auto everyPanelBuilt = [list, &expected] {
        // The number of rows is compared first: rows are added over several turns, and a list
        // still growing could have a panel in each row it has so far.
        if (list->count() != expected.size())
            return false;
        for (int i = 0; i < list->count(); ++i)
            if (!list->itemWidget(list->item(i)))
                return false;
        return true;
    };
    // The condition is tried again while the event loop runs, which is what lets the remaining
    // panels be built.
    QTRY_VERIFY_WITH_TIMEOUT(everyPanelBuilt(), 10000);
    QStringList times;
    QStringList buttons;
    QList<Form *> panels;
    Form *evening = nullptr;   // lesson 601 of course 102, class 203, at 18:30
    for (int i = 0; i < list->count(); ++i) {
        auto *panel = qobject_cast<Form *>(list->itemWidget(list->item(i)));
        // A row widget of another type gives null here and fails the test before it is used.
        QVERIFY(panel);
        panels << panel;
        times << panel->GetData().start_time.mid(11, 5);
        buttons << panel->GetUi()->pushButtonStartClass->text();
        if (panel->GetData().plan_id == 601)
            evening = panel;
    }
    // Compares order as well as content, as both lists hold the starting times one by one.
    QCOMPARE(times, expected);
    QVERIFY(!times.contains("07:00"));
    QCOMPARE(buttons.at(times.indexOf("10:00")), QString("Offline Class"));
    QCOMPARE(calendar.GetUi()->textEditCalender->GetCourseCount(), QString::number(list->count()));
    // Filled by the search below, which also tells whether the day was found in the grid.
    int row = 0, column = 0;
    QVERIFY(calendar.SearchDayFromTableWidget(today.day(), row, column));
    QVERIFY(cellRole(calendar, row, column, PaintTableWidgetItem::HasCourseRole));
    QVERIFY(cellRole(calendar, row, column, PaintTableWidgetItem::TodayRole));
    // Pictures arrive for every panel.
    for (Form *panel : qAsConst(panels))
        QTRY_VERIFY_WITH_TIMEOUT(!panel->GetData().picture.isNull(), 10000);
    // The loop leaves this null if lesson 601 was not in the list; it is used below.
    QVERIFY(evening);
    QCOMPARE(evening->GetData().start_time.mid(11, 5), QString("18:30"));
    QTest::qWait(200);   // let the pictures be painted for the screenshot
    QVERIFY(!testsupport::takeScreenshot("lessoncalendar_today").isEmpty());
    // A disabled button would swallow the click, so its caption is printed to tell which state the
    // lesson was in.
    QVERIFY2(evening->GetUi()->pushButtonStartClass->isEnabled(), qPrintable(evening->GetUi()->pushButtonStartClass->text()));
    evening->GetUi()->pushButtonStartClass->click();
    // The order is course, class, plan, as in m_entered, and comes from the lesson the server sent
    // and not from ids set by the test.
    QCOMPARE(m_entered, (QList<QList<int>>{{102, 203, 601}}));
    // Puts the shared cache folder back for the tests that follow.
    TQImageHelper::SetImageCachaPath(QDir(m_cache.path()));
}

// The month list opened: every month reads clearly, the current one and the others.
void TestLessonCalendar::monthListReadable()
{
    Widget calendar(nullptr, QDate(2026, 5, 14));
    calendar.resize(1000, 600);
    calendar.show();
    QVERIFY(testsupport::WaitForExposed(&calendar));
    QComboBox *combo = calendar.GetUi()->comboBoxCalender;
    combo->showPopup();
    QAbstractItemView *view = combo->view();
    QTRY_VERIFY(view->isVisible());
    const int current = combo->currentIndex();
    // The popup may still be scrolling to the current month when it becomes visible; a row outside
    // the viewport would not be in the picture taken next.
    QTRY_VERIFY(view->visualRect(combo->model()->index(current, 0)).intersects(view->viewport()->rect()));
    const QImage shown = view->viewport()->grab().toImage();
    shown.save(testsupport::artifactsDir() + "/calendar_month_list.png");
    // The selected row is drawn with other colours than its neighbours, so one of each kind and
    // both sides are measured.
    for (int row : {current, current - 1, current + 1}) {
        // Cut to the viewport, because renderedContrast() reads each pixel of the area from an
        // image of just that size.
        const QRect item = view->visualRect(combo->model()->index(row, 0)) & view->viewport()->rect();
        // A row that is cut off almost wholly has no text to measure, so that is reported as its
        // own failure with the month's name.
        QVERIFY2(item.height() > 10, qPrintable(combo->itemText(row)));
        QString described;
        const double ratio = renderedContrast(shown, item, &described);
        // 4.5 is the least contrast that WCAG level AA asks for in normal text. The message names
        // both colours found.
        QVERIFY2(ratio >= 4.5, qPrintable(QString("%1: %2, contrast %3").arg(combo->itemText(row), described).arg(ratio)));
    }
    combo->hidePopup();
    // Lets the calendar's one request arrive before the test ends, so that it is not counted in
    // the next.
    QTRY_COMPARE_WITH_TIMEOUT(planListRequests(), 1, 20000);
}

// A day of ten thousand lessons, fifty of them with names of 100,000 characters, as the reply
// brings it: the GUI thread never works long between two turns of its event loop, the day's list
// holds every lesson, the first rows show their panels and a row scrolled to gets its own.
void TestLessonCalendar::longDayKeepsTheGuiResponsive()
{
    constexpr int Count = 10000;
    // Measured as CPU time of the GUI thread, so a busy machine that merely delays the thread does
    // not fail the test.
    constexpr qint64 MaxGuiWorkMs = 200;
    const QDate today(2026, 5, 14);
    // The result maps the day of the month, as a string, to its lessons. Here the 14th alone has
    // some.
    const QJsonObject reply{{"code", 0},
                            {"result", QJsonObject{{"14", QJsonObject{{"flag", 1}, {"data", dayOfLessons(today, Count, 200, 100000)}}}}}};
    Widget calendar(nullptr, today);
    calendar.resize(1040, 700);
    calendar.show();
    QVERIFY(testsupport::WaitForExposed(&calendar));
    QVERIFY(settle(calendar, 1));   // the server's own reply for the month is in: ours comes after it
    QListWidget *list = calendar.GetUi()->listWidgetCalender;
    // Null for a row whose panel has not been built yet, which is the normal state of rows far
    // from the visible part.
    auto panelAt = [list](int row) { return qobject_cast<Form *>(list->itemWidget(list->item(row))); };
    // A panel shown in the list's viewport.
    auto shownPanel = [list, &panelAt](int row) {
        // The row is checked against the count first, as this is called while the rows are still
        // being added.
        Form *panel = row < list->count() ? panelAt(row) : nullptr;
        return panel && panel->isVisible() && list->viewport()->rect().intersects(list->visualItemRect(list->item(row)));
    };

    testsupport::GuiWorkMeter meter;
    meter.start();
    QElapsedTimer clock;
    clock.start();
    // The turn that reads the reply is work enough: the rows come in later turns.
    double replyTurnMs = -1;
    int rowsInReplyTurn = -1;
    // Run from a timer, so the reply is handled in a turn of the event loop like a real one and
    // the meter, already started, sees that turn. The captured locals stay valid because the test
    // waits below for what the reply brings.
    QTimer::singleShot(0, &calendar, [&calendar, today, &reply, list, &replyTurnMs, &rowsInReplyTurn] {
        const double cpuBefore = testsupport::threadCpuMs();
        calendar.courseOfTeacherInfoData.HandleReply(today.year(), today.month(), reply, QString());
        replyTurnMs = testsupport::threadCpuMs() - cpuBefore;
        rowsInReplyTurn = list->count();
    });
    // Row 3 is the first one with the endless names, so this waits until such a panel has been
    // built and is in view with its neighbours.
    QTRY_VERIFY_WITH_TIMEOUT(list->count() == Count && shownPanel(0) && shownPanel(3), 60000);
    qInfo("the first rows shown after %lld ms; the reply's turn took %.1f ms of CPU and added %d rows", clock.elapsed(),
          replyTurnMs, rowsInReplyTurn);
    // Adding even some of the rows in the reply's own turn would make that turn grow with the
    // length of the day.
    QCOMPARE(rowsInReplyTurn, 0);
    // The number shown is that of all lessons, though a few of them have a panel at this point.
    QCOMPARE(calendar.GetUi()->textEditCalender->GetCourseCount(), QString::number(Count));
    QCOMPARE(panelAt(0)->GetData().start_time, QString("2026-05-14 08:00:00"));
    // A name of 100,000 characters in a row of its own.
    QCOMPARE(panelAt(3)->GetData().plan_id, 100003);
    QVERIFY(panelAt(3)->GetUi()->labelCourseInfo->text().contains("wwww"));

    // Far down the list: the rows scrolled to show their own lessons.
    const int far = Count / 2 + 3;   // one of the long names
    list->scrollToItem(list->item(far), QAbstractItemView::PositionAtTop);
    QTRY_VERIFY_WITH_TIMEOUT(shownPanel(far), 60000);
    // The plan id ties the panel to its row, 105003 here; a panel filled with another row's lesson
    // would be found out.
    QCOMPARE(panelAt(far)->GetData().plan_id, 100000 + far);
    // A jump to the end over thousands of rows that have not been in view, as when a user drags
    // the scroll bar. The last lesson starts at 10:46:39.
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    QTRY_VERIFY_WITH_TIMEOUT(shownPanel(Count - 1), 60000);
    QCOMPARE(panelAt(Count - 1)->GetData().start_time, QString("2026-05-14 ") + QTime(8, 0).addSecs(Count - 1).toString("hh:mm:ss"));
    QTest::qWait(50);   // a turn for work still queued after the last row showed
    meter.stop();
    qInfo("longest GUI stretch %lld ms of CPU (%lld ms wall), %lld ms in all", meter.longestMs(), meter.longestWallMs(),
          clock.elapsed());
    // Covers the whole run from the reply to the last row, so the reply, the adding of rows, the
    // panels and both jumps all have to keep within the limit.
    QVERIFY2(meter.longestMs() <= MaxGuiWorkMs,
             qPrintable(QString("the GUI thread worked %1 ms at a stretch").arg(meter.longestMs())));
}

// Makes the application object, runs the slots and returns the result. The class is declared in a
// .cpp file, so its generated moc code has to be included after it.
QTEST_MAIN(TestLessonCalendar)
#include "tst_lessoncalendar.moc"
