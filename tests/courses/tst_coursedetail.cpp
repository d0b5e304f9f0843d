// The course pages stack and the course detail page against the in-process stand-in server: a
// tile's press opens its course, the lessons' state cells, the painted Entry and Continue buttons,
// the class buttons, the student list and its pager, failures and the way back to the grid.

#include "coursewidgettest.h"

#include <api/tqglobalvalue.h>
#include <api/tqhttpfnc.h>
#include <courses/coursepan.h>
#include <courses/customportlets.h>
#include <courses/livingcourseandteachersectionpages.h>
#include <courses/livingcourselistwidget.h>
#include <courses/livingcoursetablewidget.h>
#include <courses/livingcoursewidgets.h>
#include <courses/teachersectionandsection.h>
#include <testsupport.h>
#include <windowwait.h>

#include <QButtonGroup>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTranslator>
#include <QScrollBar>

namespace {

// Fixed so that the state cell rows hold whatever day the test runs; their times lie one day
// before it, on it and one day after.
const QDate Today(2026, 3, 10);

// A lesson of teacher 10001 counts as own, the id that the page also sends as lecturerId; 10002
// makes it someone else's. Plan 77 is only a recognisable value to find again in the cell.
QJsonObject lesson(bool own, int courseType, const QString &startTime, int status, int planId = 77)
{
    return {{"planId", planId},     {"sectionName", "S"}, {"sectionDesc", "D"}, {"teacherId", own ? 10001 : 10002},
            {"courseType", courseType}, {"startTime", startTime}, {"status", status}};
}

QJsonObject courseWithClasses(int count, const QString &name = "Course")
{
    QJsonArray classes;
    // Ids run from 201 and are sent as text, the form the class id reader takes. The markup in the
    // section names lets a test see whether it is escaped or rendered.
    for (int i = 0; i < count; ++i)
        classes.append(QJsonObject{{"classId", QString::number(201 + i)}, {"className", QString("Class %1").arg(i)},
                                   {"sectionNum", 12}, {"sectionName", QString("<i>ch%1</i>").arg(i)}});
    return {{"courseId", 101}, {"courseName", name}, {"courseType", 1}, {"subname", ""}, {"classList", classes}};
}

// While it lives, this records the calls made to the class room hook it installs. The hook
// captures this, so the object must stay where it is, and the destructor puts empty hooks in place
// before the list goes.
struct EnteredLessons {
    QVector<QVector<int>> calls;   // class, course, plan
    EnteredLessons()
    {
        TQGlobalValue::SetClassRoomHooks({[this](int courseId, int classId, int planId) {
                                              // The hook gives the course before the class; the
                                              // record puts the class first. Entering plan 501 of
                                              // course 101 in class 201 is stored as {201, 101,
                                              // 501}.
                                              calls << QVector<int>{classId, courseId, planId};
                                          },
                                          {}});
    }
    ~EnteredLessons() { TQGlobalValue::SetClassRoomHooks({}); }
};

// Centre of the state cell's button of a row, in the viewport.
QPoint buttonCentre(LivingCourseTableWidget *table, int row)
{
    // Column 2 holds the lesson's state. The row must exist and have an item there, as it is not
    // checked.
    return LivingCourseTableWidgetItem::ButtonRect(table->visualItemRect(table->item(row, 2))).center();
}

int rowOfPlan(QTableWidget *table, int planId)
{
    // Rows without an item are skipped. A cell without a plan id reads as 0, so only ids other
    // than 0 can be told apart this way. The result is -1 if no row matches.
    for (int row = 0; row < table->rowCount(); ++row)
        if (table->item(row, 2) && table->item(row, 2)->data(LivingCourseTableWidget::PlanIdRole).toInt() == planId)
            return row;
    return -1;
}

} // namespace

class TestCourseDetail : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init() { m_server.clear(); }
    void stateCell_data();
    void stateCell();
    void buttonRect_data();
    void buttonRect();
    void classButtonsAndLines();
    void courseWithoutClasses();
    void columnWidths();
    void tileToDetailAndBack();
    void pressesOnTheSectionTable();
    void studentListAndPager();
    void failedLists();

private:
    std::unique_ptr<LivingCourseAndTeacherSectionPages> newStack();
    // Runs the event loop, which delivers the replies, until the page stops waiting, for at most
    // 20 seconds; false means it was still waiting then.
    bool idle(TeacherSectionAndSection *page) { return QTest::qWaitFor([page] { return !page->IsWaiting(); }, 20000); }
    CoursePan *tileOf(LivingCourseAndTeacherSectionPages &stack, int courseId);

    coursestest::Server m_server;
    QTemporaryDir m_cache;
    QTranslator m_translator;
};

void TestCourseDetail::initTestCase()
{
    QString error;
    QVERIFY2(coursestest::StartWidgetTest(m_server, m_cache, &error), qPrintable(error));
    // The tests compare with Chinese cell texts and headings, so the translation has to be
    // installed before the first page is built.
    QVERIFY(m_translator.load(":/translate/translate/TQTranslate_zh_CN.qm"));
    QCoreApplication::installTranslator(&m_translator);
}

std::unique_ptr<LivingCourseAndTeacherSectionPages> TestCourseDetail::newStack()
{
    auto stack = std::make_unique<LivingCourseAndTeacherSectionPages>();
    stack->resize(1200, 800);
    stack->show();
    // Returns a null pointer on failure instead of using QVERIFY, whose plain return does not fit
    // a function with a result; the callers check it.
    if (!testsupport::WaitForExposed(stack.get()))
        return nullptr;
    // Both conditions are needed: the list can stop waiting without having any tiles, and the
    // tests that follow press one.
    if (!QTest::qWaitFor([&] { return !stack->GetCourseList()->IsWaiting() && !stack->GetCourseList()->GetCoursePans().isEmpty(); }, 20000))
        return nullptr;
    return stack;
}

CoursePan *TestCourseDetail::tileOf(LivingCourseAndTeacherSectionPages &stack, int courseId)
{
    // Searches only the tiles the list holds now and gives a null pointer if the course is not
    // among them.
    for (CoursePan *tile : stack.GetCourseList()->GetCoursePans())
        if (tile->GetCourse().GetCourseId().toInt() == courseId)
            return tile;
    return nullptr;
}

void TestCourseDetail::stateCell_data()
{
    QTest::addColumn<QJsonObject>("section");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("entry");
    QTest::addColumn<bool>("continues");
    const QString yesterday = "2026-03-09 19:00:00", today = "2026-03-10 19:00:00", tomorrow = "2026-03-11 19:00:00";
    // Status 1 on the current day would give an own lesson the Entry button; somebody else's only
    // shows its time.
    QTest::newRow("not own, entry state") << lesson(false, 1, today, 1) << today << false << false;
    QTest::newRow("not own, no time") << lesson(false, 1, "", 1) << "无开课时间" << false << false;
    QTest::newRow("own live, later day") << lesson(true, 1, tomorrow, 1) << tomorrow << false << false;
    QTest::newRow("own live, today, status 1") << lesson(true, 1, today, 1) << "进入课堂" << true << false;
    // Entry is offered for an earlier day as well as for the day itself, while the later day above
    // shows only its time. In the next rows status 2 and 3 turn the offer into Continue, which
    // leaves the cell's text empty.
    QTest::newRow("own live, yesterday, status 1") << lesson(true, 1, yesterday, 1) << "进入课堂" << true << false;
    QTest::newRow("own live, today, status 3") << lesson(true, 1, today, 3) << "" << false << true;
    QTest::newRow("own live, yesterday, status 2") << lesson(true, 1, yesterday, 2) << "" << false << true;
    QTest::newRow("own live, today, status 4") << lesson(true, 1, today, 4) << "" << false << false;
    // "soon" is no date, so the lesson cannot be placed before or after today; the text is shown
    // as it came and there is no button.
    QTest::newRow("own live, no date") << lesson(true, 1, "soon", 1) << "soon" << false << false;
    QTest::newRow("own recorded") << lesson(true, 2, today, 1) << today << false << false;
    QTest::newRow("own recorded, no time") << lesson(true, 2, "", 1) << "无开课时间" << false << false;
    QTest::newRow("own offline") << lesson(true, 3, yesterday, 2) << yesterday << false << false;
    QTest::newRow("own, other course type") << lesson(true, 7, today, 1) << "" << false << false;
}

void TestCourseDetail::stateCell()
{
    QFETCH(QJsonObject, section);
    QFETCH(QString, text);
    QFETCH(bool, entry);
    QFETCH(bool, continues);
    TeacherSectionAndSection page;
    page.SetToday(Today);
    // The row has to exist before the section is written into it. The page is never shown; the
    // test reads the cell's text and roles directly.
    page.SetSectionRowCount(1);
    page.SetTableWidgetSectionInfo(SimpleCourseSectionInfo(section), 0);
    const QTableWidgetItem *cell = page.GetUi()->tableWidgetSectionList->item(0, 2);
    QVERIFY(cell);
    QCOMPARE(cell->text(), text);
    QCOMPARE(cell->data(LivingCourseTableWidget::EntryRole).toBool(), entry);
    QCOMPARE(cell->data(LivingCourseTableWidget::ContinueRole).toBool(), continues);
    // isValid() tells a missing plan id from a stored 0: the id is there exactly when the cell has
    // a button.
    QCOMPARE(cell->data(LivingCourseTableWidget::PlanIdRole).isValid(), entry || continues);
    if (entry || continues)
        QCOMPARE(cell->data(LivingCourseTableWidget::PlanIdRole).toInt(), 77);
}

void TestCourseDetail::buttonRect_data()
{
    QTest::addColumn<QRect>("cell");
    QTest::addColumn<QRect>("button");
    // The figures agree with a 60 x 24 button whose margins are half the spare room, rounded down:
    // a width of 121 leaves 61, so 30 on each side, and the odd pixel widens the button to 61. In
    // the last row the margins round to 0 and the button fills the cell.
    QTest::newRow("121 x 40") << QRect(0, 0, 121, 40) << QRect(30, 8, 61, 24);
    QTest::newRow("200 x 40 at 100,40") << QRect(100, 40, 200, 40) << QRect(170, 48, 60, 24);
    QTest::newRow("61 x 25") << QRect(0, 0, 61, 25) << QRect(0, 0, 61, 25);
}

void TestCourseDetail::buttonRect()
{
    QFETCH(QRect, cell);
    QFETCH(QRect, button);
    QCOMPARE(LivingCourseTableWidgetItem::ButtonRect(cell), button);
}

void TestCourseDetail::classButtonsAndLines()
{
    // Eight classes: six buttons, three lines; the server's names stay text.
    CoursePan tile;
    tile.SetCourseData(courseWithClasses(8, "<b>Algebra</b>"));
    TeacherSectionAndSection page;
    // SetCoursePan() hands over the tile, and ResetCoursePan() then builds the buttons and sends
    // the request. The tile is declared before the page and so outlives it.
    page.SetCoursePan(&tile);
    page.ResetCoursePan();
    QVERIFY(idle(&page));
    QCOMPARE(page.GetClassButtonGroup()->buttons().size(), 6);
    QVERIFY(page.GetClassButtonGroup()->button(0)->isChecked());
    QCOMPARE(page.GetClassButtonGroup()->button(5)->text(), QString("Class 5"));
    QCOMPARE(page.GetSelectedClassId(), 201);
    const QString info = page.GetUi()->labelCourseInfo->text();
    // One paragraph for the course and one for each of the first three classes; the fourth has a
    // button but no line.
    QCOMPARE(info.count("<p><span"), 1 + 3);
    QVERIFY(info.contains("&lt;b&gt;Algebra&lt;/b&gt;"));
    QVERIFY(info.contains("&lt;i&gt;ch2&lt;/i&gt;"));
    QVERIFY(!info.contains("Class 3"));
    QVERIFY2(info.contains(QString::fromUtf8("Class 0&nbsp;&nbsp;总章数：12&nbsp;&nbsp;进度：&lt;i&gt;ch0&lt;/i&gt;")), qPrintable(info));
    // isHidden() works on a page that was never shown, where isVisible() would be false for any
    // child.
    QVERIFY(page.GetUi()->labelTavquin100->isHidden());
    const QJsonObject sent = m_server.lastParams("teacher/plans");
    QCOMPARE(sent.value("classId").toInt(), 201);
    QCOMPARE(sent.value("courseId").toInt(), 101);
    QCOMPARE(sent.value("lecturerId").toInt(), 10001);

    // Handing over another course replaces the buttons.
    CoursePan other;
    other.SetCourseData(courseWithClasses(2));
    page.SetCoursePan(&other);
    // The old buttons go as soon as the course is set, before the new ones are built, so none of
    // them can be pressed in between.
    QCOMPARE(page.GetClassButtonGroup()->buttons().size(), 0);
    page.ResetCoursePan();
    QVERIFY(idle(&page));
    QCOMPARE(page.GetClassButtonGroup()->buttons().size(), 2);
}

void TestCourseDetail::courseWithoutClasses()
{
    // After a course with classes, one without any asks nothing with the old class id.
    CoursePan tile;
    tile.SetCourseData(courseWithClasses(1));
    CoursePan empty;
    empty.SetCourseData(courseWithClasses(0));
    TeacherSectionAndSection page;
    page.SetCoursePan(&tile);
    page.ResetCoursePan();
    QVERIFY(idle(&page));
    QCOMPARE(page.GetSelectedClassId(), 201);
    QTRY_VERIFY(page.GetUi()->tableWidgetSectionList->rowCount() > 0);
    // Forgets the first course's requests, so the zero counts below speak only for the course
    // without classes.
    m_server.clear();
    page.SetCoursePan(&empty);
    page.ResetCoursePan();
    // 0 stands for no class; with it neither list sends a request and the page does not stay
    // waiting.
    QCOMPARE(page.GetSelectedClassId(), 0);
    page.ClickStudentList();
    QVERIFY(!page.IsWaiting());
    QCOMPARE(m_server.requestsTo("teacher/plans").size(), 0);
    QCOMPARE(m_server.requestsTo("teacher/students").size(), 0);
    QCOMPARE(page.GetUi()->tableWidgetStudentList->rowCount(), 0);
    QVERIFY(page.GetUi()->tableWidgetSectionList->isHidden());
}

void TestCourseDetail::columnWidths()
{
    TeacherSectionAndSection page;
    page.resize(900, 600);
    page.show();
    QVERIFY(testsupport::WaitForExposed(&page));
    page.SetSectionRowCount(2);
    LivingCourseTableWidget *table = page.GetUi()->tableWidgetSectionList;
    // Size the table so that its viewport is 700 pixels wide, then let the page lay it out.
    QTRY_VERIFY(table->viewport()->width() > 0 && !table->verticalScrollBar()->isVisible());
    // Adds what the viewport lacks to the table's own width, so that the room around the viewport
    // is kept: a table of 652 with a viewport of 650 becomes 702.
    table->setFixedWidth(table->width() + 700 - table->viewport()->width());
    QTRY_COMPARE_WITH_TIMEOUT(table->viewport()->width(), 700, 20000);
    // One pixel more gives the page a resize event, on which it lays out the columns for the
    // 700-pixel viewport; 100, 400 and 200 are one, four and two sevenths of it.
    page.resize(page.width() + 1, 600);
    QTRY_COMPARE(table->columnWidth(0), 100);
    QCOMPARE(table->columnWidth(1), 400);
    QCOMPARE(table->columnWidth(2), 200);
    QCOMPARE(table->rowHeight(1), 40);
}

void TestCourseDetail::tileToDetailAndBack()
{
    auto stack = newStack();
    QVERIFY(stack);
    LivingCourseListWidget *list = stack->GetCourseList();
    TeacherSectionAndSection *detail = stack->GetCourseDetail();
    QCOMPARE(stack->GetUi()->stackedWidget->currentIndex(), 0);
    // The test leaves from page 2, so that a return which falls back to page 1 would be seen.
    list->NextPage();
    list->RequestCourseData();
    QTRY_VERIFY(!list->IsWaiting());
    const QList<CoursePan *> tiles = list->GetCoursePans();
    const int page = list->GetPage();
    QCOMPARE(page, 2);
    const int queries = m_server.requestsTo("teacher/PcCourseList").size();

    QSignalSpy resets(stack.get(), &LivingCourseAndTeacherSectionPages::resetcoursepan);
    CoursePan *tile = tiles.at(1);
    QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(20, 20));
    QCOMPARE(stack->GetUi()->stackedWidget->currentIndex(), 1);
    QCOMPARE(resets.count(), 1);
    QCOMPARE(detail->GetCoursePan(), tile);
    QVERIFY(idle(detail));
    QCOMPARE(m_server.lastParams("teacher/plans").value("courseId").toInt(), tile->GetCourse().GetCourseId().toInt());

    detail->GetUi()->pushButtonBackCourseList->click();
    QCOMPARE(stack->GetUi()->stackedWidget->currentIndex(), 0);
    // Compares the tile pointers, so the same widgets must still be there, not new ones for the
    // same courses.
    QCOMPARE(list->GetCoursePans(), tiles);
    QCOMPARE(list->GetPage(), page);
    // A later request of the detail page marks the point by which a stray list request would be in.
    const int sectionQueries = m_server.requestsTo("teacher/plans").size();
    detail->ClickSectionList();
    QTRY_COMPARE(m_server.requestsTo("teacher/plans").size(), sectionQueries + 1);
    QVERIFY(idle(detail));
    QCOMPARE(m_server.requestsTo("teacher/PcCourseList").size(), queries);
    QCOMPARE(resets.count(), 1);
}

void TestCourseDetail::pressesOnTheSectionTable()
{
    // Declared before the stack, so the hooks are in place while the page exists and are taken
    // away only after it.
    EnteredLessons entered;
    auto stack = newStack();
    QVERIFY(stack);
    TeacherSectionAndSection *detail = stack->GetCourseDetail();
    CoursePan *tile = tileOf(*stack, 101);
    QVERIFY(tile);
    QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(20, 20));
    QVERIFY(idle(detail));
    LivingCourseTableWidget *table = detail->GetUi()->tableWidgetSectionList;
    QTRY_COMPARE(table->rowCount(), 3);   // lessons 501, 502, 504 of class 201
    const int entryRow = rowOfPlan(table, 501);
    QVERIFY(entryRow >= 0);
    QCOMPARE(table->item(entryRow, 2)->text(), QString("进入课堂"));

    // The Entry button turns lighter under the pointer, without a press.
    const QRect button = LivingCourseTableWidgetItem::ButtonRect(table->visualItemRect(table->item(entryRow, 2)));
    // Near the left edge rather than at the centre, so that the sample reads the button's fill and
    // not its label.
    const QPoint inButton(button.left() + 4, button.center().y());
    // Starts beside the button, so the normal colour is seen first and the lighter one comes from
    // the move. Both are polled, as the repaint may follow the mouse event later.
    QTest::mouseMove(table->viewport(), table->visualItemRect(table->item(entryRow, 0)).center());
    QTRY_COMPARE(table->viewport()->grab().toImage().pixelColor(inButton), QColor("#01a2e5"));
    QTest::mouseMove(table->viewport(), button.center());
    QTRY_COMPARE(table->viewport()->grab().toImage().pixelColor(inButton), QColor("#32b1e8"));
    QCOMPARE(entered.calls.size(), 0);

    // A press beside the button and one on a lesson without a button enter nothing.
    const QRect cell = table->visualItemRect(table->item(entryRow, 2));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 3, cell.center().y()));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(table->item(entryRow, 0)).center());
    QCOMPARE(entered.calls.size(), 0);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, buttonCentre(table, entryRow));
    QCOMPARE(entered.calls, (QVector<QVector<int>>{{201, 101, 501}}));

    QVERIFY(coursestest::ShownOnScreen(
        testsupport::screenshotWhen("coursedetail-sections", [&](const QImage &screen) { return coursestest::ShownOnScreen(screen, detail); }),
        detail));

    // Class 202: yesterday's lesson is still live and offers "Continue".
    detail->GetClassButtonGroup()->button(1)->click();
    QVERIFY(idle(detail));
    QTRY_COMPARE(table->rowCount(), 1);
    QCOMPARE(detail->GetSelectedClassId(), 202);
    QVERIFY(table->item(0, 2)->data(LivingCourseTableWidget::ContinueRole).toBool());
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, buttonCentre(table, 0));
    // Continue goes through the same hook as Entry, adding a second call to the first.
    QCOMPARE(entered.calls.size(), 2);
    QCOMPARE(entered.calls.last(), (QVector<int>{202, 101, 503}));
}

void TestCourseDetail::studentListAndPager()
{
    auto stack = newStack();
    QVERIFY(stack);
    TeacherSectionAndSection *detail = stack->GetCourseDetail();
    QTest::mouseClick(tileOf(*stack, 101), Qt::LeftButton, {}, QPoint(20, 20));
    QVERIFY(idle(detail));
    m_server.clear();
    detail->GetUi()->pushButtonStudentList->click();
    QVERIFY(idle(detail));
    QCOMPARE(detail->GetCurrentList(), 1);
    QCOMPARE(detail->GetUi()->stackedWidget->currentWidget(), detail->GetUi()->pageStudentInfo);
    const QJsonObject sent = m_server.lastParams("teacher/students");
    QCOMPARE(sent.value("length").toInt(), 20);
    QCOMPARE(sent.value("page").toInt(), 1);
    QCOMPARE(sent.value("classId").toInt(), 201);
    QCOMPARE(sent.value("courseId").toInt(), 101);
    QTableWidget *table = detail->GetUi()->tableWidgetStudentList;
    // Row 0 of the table itself holds the headings; the three students follow from row 1.
    QTRY_COMPARE(table->rowCount(), 1 + 3);
    QCOMPARE(table->columnCount(), 5);
    const QStringList header{"姓名", "性别", "手机号", "地区", "报名时间"};
    for (int c = 0; c < 5; ++c) {
        QCOMPARE(table->item(0, c)->text(), header.at(c));
        QCOMPARE(table->item(0, c)->background().color(), QColor("#f0f0f0"));
    }
    QVERIFY(!table->item(1, 0)->text().isEmpty());
    QCOMPARE(detail->GetPager()->GetTotalPage(), 1);
    QVERIFY(coursestest::ShownOnScreen(
        testsupport::screenshotWhen("coursedetail-students", [&](const QImage &screen) { return coursestest::ShownOnScreen(screen, detail); }),
        detail));

    // Another class while on page 3 asks for page 3 of that class; the list kind carries over
    // to the next course.
    detail->GetPager()->SetCurrentPage(3);
    detail->GetClassButtonGroup()->button(1)->click();
    QVERIFY(idle(detail));
    // A change of class keeps the pager's page: 3 is sent although the list shown before had a
    // single page.
    QCOMPARE(m_server.lastParams("teacher/students").value("page").toInt(), 3);
    QCOMPARE(m_server.lastParams("teacher/students").value("classId").toInt(), 202);
    stack->GetCourseDetail()->ClickBackCourseList();
    QTest::mouseClick(tileOf(*stack, 102), Qt::LeftButton, {}, QPoint(20, 20));
    QVERIFY(idle(detail));
    QCOMPARE(detail->GetCurrentList(), 1);
    QCOMPARE(m_server.lastParams("teacher/students").value("classId").toInt(), 203);
    // Opening another course, unlike changing the class, starts again at page 1, while the student
    // list stays chosen.
    QCOMPARE(m_server.lastParams("teacher/students").value("page").toInt(), 1);
    QVERIFY(detail->GetUi()->labelCourseInfo->text().contains("Reading &amp; Writing &lt;English&gt;"));
}

void TestCourseDetail::failedLists()
{
    auto stack = newStack();
    QVERIFY(stack);
    TeacherSectionAndSection *detail = stack->GetCourseDetail();
    QTest::mouseClick(tileOf(*stack, 101), Qt::LeftButton, {}, QPoint(20, 20));
    QVERIFY(idle(detail));
    // Created after the first load has succeeded, so it counts only what the failing requests
    // emit.
    QSignalSpy received(detail, &TeacherSectionAndSection::emitreceivedata);
    m_server.ini->set("HttpParameters", "Md5Salt", "zz0000000");
    detail->ClickSectionList();
    QVERIFY(idle(detail));
    QVERIFY(detail->GetUi()->tableWidgetSectionList->isHidden());
    detail->ClickStudentList();
    QVERIFY(idle(detail));
    // The right salt goes back before the checks on the student table, since a failed one leaves
    // the function.
    m_server.ini->set("HttpParameters", "Md5Salt", coursestest::Salt);
    QCOMPARE(detail->GetUi()->tableWidgetStudentList->rowCount(), 0);
    // No columns are left either: after a failure the heading row is gone along with the students.
    QCOMPARE(detail->GetUi()->tableWidgetStudentList->columnCount(), 0);
    QCOMPARE(detail->GetPager()->GetTotalPage(), 0);
    QCOMPARE(received.count(), 1);

    // A request refused because the same one is pending leaves no mask behind.
    QVERIFY(TQHttpFnc::Instance()->BeginRequest(StudentInfoData::BusyTag));
    detail->ClickStudentList();
    QVERIFY(!detail->IsWaiting());
    // The test held the tag in place of a pending request; it must be released here, or the next
    // ClickStudentList() would be refused again.
    TQHttpFnc::Instance()->EndRequest(StudentInfoData::BusyTag);
    detail->ClickStudentList();
    QVERIFY(idle(detail));
    QTRY_COMPARE(detail->GetUi()->tableWidgetStudentList->rowCount(), 4);
}

QTEST_MAIN(TestCourseDetail)
#include "tst_coursedetail.moc"
