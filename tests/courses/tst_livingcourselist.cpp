// The native course list in a window against the in-process stand-in server: the queries it sends,
// where tiles and fillers go, the type tabs' counts, failures, queries made while a reply is
// pending, and the tiles' pictures and presses.

#include "coursewidgettest.h"

#include <courses/coursepan.h>
#include <courses/livingcourselistform.h>
#include <courses/livingcourselistwidget.h>
#include <courses/livingcoursewidgets.h>
#include <guiwork.h>
#include <platform/fonts.h>
#include <platform/imagecache/tqimagehelper.h>
#include <testsupport.h>
#include <windowwait.h>
#include <vorenresources.h>

#include <QAbstractButton>
#include <QDirIterator>
#include <QPixmapCache>
#include <QButtonGroup>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTranslator>

#include <limits>

namespace {

// Makes the course array of a reply by hand: ids run from 900 and every course has type 1, so
// courses(3) gives ids 900 to 902 named "Course 0" to "Course 2". courses(0) is an empty array,
// the same as a reply without courses. No picture address is set.
QJsonArray courses(int count)
{
    QJsonArray list;
    for (int i = 0; i < count; ++i)
        list.append(QJsonObject{{"courseId", 900 + i}, {"courseName", QString("Course %1").arg(i)}, {"courseType", 1}});
    return list;
}

// A copy of the stand-in's fixtures, so a test can add pictures for it to serve.
bool copyTree(const QString &from, const QString &to)
{
    // A directory has to be made before the files in it are copied, because QFile::copy does not
    // create missing folders.
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        // `from` must come without a trailing slash: with "/a" the source "/a/b/c.json" leaves
        // "/b/c.json", whose leading slash then joins it to `to`.
        const QString target = to + source.mid(from.size());
        // QFile::copy refuses to overwrite, so `to` has to start out empty. The first failure ends
        // the copy and leaves a partial tree behind.
        if (it.fileInfo().isDir() ? !QDir().mkpath(target) : !QFile::copy(source, target))
            return false;
    }
    return true;
}

// One pixel is enough to tell the plain-coloured test pictures apart; for a 260 x 150 picture it
// is (130, 75). Callers check first that the picture is not null, since a null one has no pixel to
// read.
QRgb centreOf(const QPixmap &picture) { return picture.toImage().pixel(picture.width() / 2, picture.height() / 2); }

// Gives (column, row), the order used in gridPlacement_data(), not Qt's row-first order. A widget
// that is not in the grid gives (-1, -1), which matches no expected place.
QPoint positionOf(LivingCourseListWidget &list, QWidget *widget)
{
    int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
    const int index = list.GetUi()->gridLayout->indexOf(widget);
    if (index >= 0)
        list.GetUi()->gridLayout->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
    return QPoint(column, row);
}

} // namespace

// All tests share one server and one copy of the fixtures, while each builds its own list. Checks
// on queries therefore count only what was recorded since the last m_server.clear(), and a test
// that changes shared settings (the salt, the picture cache folder) has to put them back.
class TestLivingCourseList : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void firstQuery();
    void gridPlacement_data();
    void gridPlacement();
    void tabCounts();
    void startUpCounts_data();
    void startUpCounts();
    void querySlots_data();
    void querySlots();
    void statusKeepsPage();
    void pagerEnds();
    void failedReply();
    void replyLongerThanItsPage();
    void keptTileSurvivesReplacement();
    void queryRefusedByAnotherList();
    void queryWhileReplyPending();
    void picturesAndPresses();
    void largePicturesKeepTheListResponsive();
    void searchFieldIconsApart();

private:
    // A list whose first reply has been handled.
    std::unique_ptr<LivingCourseListWidget> newList();
    // Returns at once when nothing is pending, so it is only meaningful after a call that has
    // already started its query. False means the reply was not handled within 20 s.
    bool idle(LivingCourseListWidget &list) { return QTest::qWaitFor([&] { return !list.IsWaiting(); }, 20000); }
    // Holds only the latest request, so tests check queries() as well to be sure that no other one
    // came before it.
    QJsonObject lastQuery() const { return m_server.lastParams("teacher/PcCourseList"); }
    int queries() const { return m_server.requestsTo("teacher/PcCourseList").size(); }

    coursestest::Server m_server;
    // The usual picture cache folder. The picture tests switch to a subfolder of it and set this
    // one again at their end.
    QTemporaryDir m_cache;
    // A writable copy, because largePicturesKeepTheListResponsive() saves its generated pictures
    // here for the server to hand out.
    QTemporaryDir m_fixtures;
};

// The fixtures are copied before the server starts, as it is given the copy's path to serve from.
void TestLivingCourseList::initTestCase()
{
    QString error;
    QVERIFY(m_fixtures.isValid());
    QVERIFY(copyTree(standin::StandinServer::defaultFixturesDir(), m_fixtures.path()));
    QVERIFY2(coursestest::StartWidgetTest(m_server, m_cache, &error, m_fixtures.path()), qPrintable(error));
}

// Qt Test runs this before every test function and every data row, so each starts with no recorded
// requests.
void TestLivingCourseList::init() { m_server.clear(); }

// Waits for the query that the constructor sends. Returns null when the reply does not come in
// time, so callers must check the pointer before using it.
std::unique_ptr<LivingCourseListWidget> TestLivingCourseList::newList()
{
    auto list = std::make_unique<LivingCourseListWidget>();
    list->resize(1100, 700);
    if (!idle(*list))
        return nullptr;
    // Drops the start-up query from the record, so that queries() counts from 0 for the caller.
    m_server.clear();
    return list;
}

void TestLivingCourseList::firstQuery()
{
    // Constructing the list is enough to send the query: it is already waiting before any event
    // loop turn.
    LivingCourseListWidget list;
    QVERIFY(list.IsWaiting());
    QVERIFY(idle(list));
    QCOMPARE(queries(), 1);
    QCOMPARE(lastQuery(), (QJsonObject{{"teacherId", "10001"}, {"page", 1}, {"length", 20}, {"type", 0}, {"sort", 1000},
                                       {"keywords", ""}, {"status", 0}}));
    // 22 courses: a full first page, and a pager for two pages.
    QCOMPARE(list.GetCoursePans().size(), 20);
    // 22 courses at 20 a page round up to two pages; the second one holds the remaining 2.
    QCOMPARE(list.GetTotalPage(), 2);
    // The list is never shown here, so isVisible() would be false for every button. isHidden()
    // tells only whether the button itself was hidden.
    QVERIFY(list.GetUi()->pushButtonPre->isHidden());
    QVERIFY(!list.GetUi()->pushButtonNext->isHidden());
    QVERIFY(list.GetUi()->pushButton_1->isChecked() && !list.GetUi()->pushButton_2->isHidden());
    QVERIFY(list.GetUi()->pushButton_3->isHidden());

    m_server.clear();
    list.GetUi()->pushButtonNext->click();
    QVERIFY(idle(list));
    QCOMPARE(queries(), 1);
    QCOMPARE(lastQuery().value("page").toInt(), 2);
    QCOMPARE(list.GetCoursePans().size(), 2);
    QVERIFY(list.GetUi()->pushButton_2->isChecked());
    QVERIFY(list.GetUi()->pushButtonNext->isHidden());
    // click() works on a hidden button as long as it is enabled, so this reaches the slot, and the
    // page limit has to hold there too.
    list.GetUi()->pushButtonNext->click();   // the last page: nothing sent
    QCOMPARE(list.GetPage(), 2);
    QVERIFY(!list.IsWaiting());
}

// Tiles fill two columns row by row: tile i is at column i % 2, row i / 2, so the fifth (i = 4) is
// at (0, 2). An odd count gets a filler beside the last tile, and one more filler always takes the
// row below. With no courses that last filler is at (0, 0).
void TestLivingCourseList::gridPlacement_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<QPoint>>("tiles");       // (column, row)
    QTest::addColumn<QList<QPoint>>("fillers");
    QTest::newRow("five courses") << 5 << QList<QPoint>{{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}} << QList<QPoint>{{1, 2}, {0, 3}};
    QTest::newRow("four courses") << 4 << QList<QPoint>{{0, 0}, {1, 0}, {0, 1}, {1, 1}} << QList<QPoint>{{0, 2}};
    QTest::newRow("none") << 0 << QList<QPoint>{} << QList<QPoint>{{0, 0}};
}

void TestLivingCourseList::gridPlacement()
{
    QFETCH(int, count);
    QFETCH(QList<QPoint>, tiles);
    QFETCH(QList<QPoint>, fillers);
    auto list = newList();
    QVERIFY(list);
    // Guarded pointers turn null when their tile is deleted, which lets the end of the test see
    // that the old grid was really freed.
    const QList<QPointer<CoursePan>> before(list->GetCoursePans().cbegin(), list->GetCoursePans().cend());
    // The reply is stored by hand and handled directly, so the layout is tested for an exact
    // course count without a request to the server.
    list->GetCourseData().list = QJsonObject{{"totalPage", 1}, {"data", courses(count)}};
    list->HandleReply(true);
    QList<QPoint> tilePlaces;
    for (CoursePan *tile : list->GetCoursePans()) {
        tilePlaces << positionOf(*list, tile);
        QCOMPARE(tile->minimumWidth(), 0);   // only its layout's minimum: two fit the first-start width
        QCOMPARE(tile->height(), 195);
        QCOMPARE(tile->maximumHeight(), 195);
    }
    QCOMPARE(tilePlaces, tiles);
    QList<QPoint> fillerPlaces;
    QGridLayout *grid = list->GetUi()->gridLayout;
    // Whatever in the grid is not a course tile counts as a filler. They are gathered in the
    // layout's item order, so the expected list depends on the order in which they were added.
    for (int i = 0; i < grid->count(); ++i) {
        QWidget *widget = grid->itemAt(i)->widget();
        if (!qobject_cast<CoursePan *>(widget))
            fillerPlaces << positionOf(*list, widget);
    }
    QCOMPARE(fillerPlaces, fillers);
    // The replaced tiles are gone.
    for (const QPointer<CoursePan> &tile : before)
        QTRY_VERIFY(tile.isNull());
}

void TestLivingCourseList::tabCounts()
{
    QTranslator chinese;
    QVERIFY(chinese.load(":/translate/translate/TQTranslate_zh_CN.qm"));
    // The translator is needed only while the list is built, which is when the tab names are
    // taken. The Chinese names must still be there after it is removed, as the checks below
    // expect.
    QCoreApplication::installTranslator(&chinese);
    auto list = newList();
    QCoreApplication::removeTranslator(&chinese);
    QVERIFY(list);
    for (int round = 0; round < 2; ++round) {   // a second reply starts again from the names
        // The total is 3 + 2 + 1 = 6. If the count were appended to the tab's current text instead
        // of its plain name, the second round would show "全部 (6) (6)".
        list->GetCourseData().nums = QJsonObject{{"livingNum", 3}, {"recordNum", 2}, {"underNum", 1}, {"total", 6}};
        list->GetCourseData().list = QJsonObject{{"totalPage", 1}, {"data", courses(3)}};
        list->HandleReply(true);
        QCOMPARE(list->GetUi()->pushButtonAllCourse->text(), QString("全部 (6)"));
        QCOMPARE(list->GetUi()->pushButtonLivingCourse->text(), QString("直播课 (3)"));
        QCOMPARE(list->GetUi()->pushButtonRecord->text(), QString("录播课 (2)"));
        QCOMPARE(list->GetUi()->pushButtonOffline->text(), QString("线下课 (1)"));
        QCOMPARE(list->GetUi()->labelAll->text(), QString("6"));
    }
    // A reply without courses leaves the counts as they were.
    list->GetCourseData().nums = QJsonObject{{"livingNum", 9}};
    // With the empty course array the changed livingNum of 9 must be ignored, so the tab still
    // says 6.
    list->GetCourseData().list = QJsonObject{{"totalPage", 0}, {"data", QJsonArray()}};
    list->HandleReply(true);
    QCOMPARE(list->GetUi()->pushButtonAllCourse->text(), QString("全部 (6)"));
}

// The counts of the reply the list gets at start-up, as a hostile server may send them: each is
// read as a count from 0 to INT_MAX, and their sum is shown whole.
void TestLivingCourseList::startUpCounts_data()
{
    QTest::addColumn<QJsonObject>("nums");
    QTest::addColumn<QStringList>("shown");   // all, living, recorded, offline
    // A double, as JSON numbers are kept as doubles. It holds INT_MAX exactly, and -most - 1 below
    // can be computed without integer overflow.
    const double most = std::numeric_limits<int>::max();
    QTest::newRow("a few") << QJsonObject{{"livingNum", 3}, {"recordNum", 2}, {"underNum", 1}}
                           << QStringList{"6", "3", "2", "1"};
    // The sum is 2 x 2147483647 = 4294967294, which no int can hold, so the total has to be added
    // up in a wider type.
    QTest::newRow("the greatest living and recorded") << QJsonObject{{"livingNum", most}, {"recordNum", most}, {"underNum", 0}}
                                                      << QStringList{"4294967294", "2147483647", "2147483647", "0"};
    QTest::newRow("all three at the greatest") << QJsonObject{{"livingNum", most}, {"recordNum", most}, {"underNum", most}}
                                               << QStringList{"6442450941", "2147483647", "2147483647", "2147483647"};
    // The sum uses the corrected counts: 0 + 2 + 1 = 3, not -3 + 2 + 1 = 0.
    QTest::newRow("a negative count counts as none") << QJsonObject{{"livingNum", -3}, {"recordNum", 2}, {"underNum", 1}}
                                                     << QStringList{"3", "0", "2", "1"};
    // The negative count becomes 0, and 2147483647 + 1 = 2147483648 is again more than an int
    // holds.
    QTest::newRow("the least int counts as none") << QJsonObject{{"livingNum", -most - 1}, {"recordNum", most}, {"underNum", 1}}
                                                  << QStringList{"2147483648", "0", "2147483647", "1"};
    // 2147483648 is one more than INT_MAX. It is read as 0 rather than cut down to the greatest
    // int, so the total is 0 + 1 + 1 = 2.
    QTest::newRow("a count past int counts as none") << QJsonObject{{"livingNum", 2147483648.0}, {"recordNum", 1}, {"underNum", 1}}
                                                     << QStringList{"2", "0", "1", "1"};
}

void TestLivingCourseList::startUpCounts()
{
    QFETCH(QJsonObject, nums);
    QFETCH(QStringList, shown);
    // Has to be in place before the list is constructed, because the constructor sends the query.
    // Only "nums" is replaced; the courses of the reply stay as they are.
    m_server.server->routes().editNext("teacher/PcCourseList", [nums](QJsonObject reply) {
        QJsonObject result = reply.value("result").toObject();
        result.insert("nums", nums);
        reply.insert("result", result);
        return reply;
    });
    LivingCourseListWidget list;
    QVERIFY(idle(list));
    QCOMPARE(queries(), 1);
    QCOMPARE(list.GetCoursePans().size(), 20);   // the fixtures' courses, as ever
    QCOMPARE(list.GetUi()->labelAll->text(), shown.at(0));
    QCOMPARE(list.GetUi()->labelLivingNum->text(), shown.at(1));
    QCOMPARE(list.GetUi()->labelRecordNum->text(), shown.at(2));
    QCOMPARE(list.GetUi()->labelOfflineNum->text(), shown.at(3));
    const QList<QPushButton *> tabs{list.GetUi()->pushButtonAllCourse, list.GetUi()->pushButtonLivingCourse,
                                    list.GetUi()->pushButtonRecord, list.GetUi()->pushButtonOffline};
    // Only the end of each tab's text is compared, as no translation is installed here and the
    // name before the count is not the point.
    for (int i = 0; i < tabs.size(); ++i)
        QVERIFY2(tabs.at(i)->text().endsWith(" (" + shown.at(i) + ")"), qPrintable(tabs.at(i)->text()));
}

// Most rows name a slot that is called by name; "Return" and "clear" are not slots but input that
// querySlots() plays on the search field. Every row ends on page 1. The type tabs and two of the
// sort buttons drop the keywords, while the default sort keeps them.
void TestLivingCourseList::querySlots_data()
{
    QTest::addColumn<QString>("slot");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("sort");
    QTest::addColumn<QString>("keywords");
    QTest::addColumn<int>("page");
    // Before each slot: type 2, sort 3000, search text "数学" taken as the keywords, page 1.
    QTest::newRow("all courses") << "ClickAllCourse" << 0 << 3000 << "" << 1;
    QTest::newRow("live courses") << "ClickLivingCourse" << 1 << 3000 << "" << 1;
    QTest::newRow("recorded courses") << "ClickRecordCourse" << 2 << 3000 << "" << 1;
    QTest::newRow("offline courses") << "ClickOfflineCourse" << 3 << 3000 << "" << 1;
    QTest::newRow("default sort keeps the keywords") << "ClickDefaultSort" << 2 << 1000 << "数学" << 1;
    QTest::newRow("most students") << "ClickStudentNumMost" << 2 << 2000 << "" << 1;
    QTest::newRow("most recent") << "ClickRecentCourse" << 2 << 3000 << "" << 1;
    QTest::newRow("Return in the search field") << "Return" << 2 << 3000 << "书法" << 1;
    QTest::newRow("the field's clear button") << "clear" << 2 << 3000 << "" << 1;
}

void TestLivingCourseList::querySlots()
{
    QFETCH(QString, slot);
    QFETCH(int, type);
    QFETCH(int, sort);
    QFETCH(QString, keywords);
    QFETCH(int, page);
    auto list = newList();
    QVERIFY(list);
    // The window is shown and exposed first, because two of the rows send real key and mouse
    // events to the search field.
    list->show();
    QVERIFY(testsupport::WaitForExposed(list.get()));
    Ui_LivingCourseListWidget *ui = list->GetUi();
    // Brings the list to type 2, sort 3000 and keywords "数学", all different from the start-up
    // values, so a slot that resets or keeps one of them shows it. Each step waits for its reply,
    // since a query made while another is pending is held back.
    ui->pushButtonRecord->click();
    QVERIFY(idle(*list));
    ui->pushButtonNewConductCourse->click();
    QVERIFY(idle(*list));
    ui->lineEditSort->setText("数学");
    list->ClickSearch();
    QVERIFY(idle(*list));
    QCOMPARE(lastQuery().value("keywords").toString(), QString("数学"));
    // From here only the query of the slot under test is counted.
    m_server.clear();

    if (slot == "Return") {
        ui->lineEditSort->setText("书法");
        QTest::keyClick(ui->lineEditSort, Qt::Key_Return);
    } else if (slot == "clear") {
        // QLineEdit has no public access to its clear button, so it is looked up as the field's
        // button child.
        auto *clear = ui->lineEditSort->findChild<QAbstractButton *>();
        QVERIFY(clear);
        QTest::mouseClick(clear, Qt::LeftButton, {}, clear->rect().center());
    } else {
        // Calling by name returns false when the list has no such slot, so a renamed slot fails
        // the row here.
        QVERIFY(QMetaObject::invokeMethod(list.get(), slot.toLatin1().constData()));
    }
    QVERIFY(idle(*list));
    // Exactly one: clearing the field or pressing Return must not send a second query for the same
    // action.
    QCOMPARE(queries(), 1);
    const QJsonObject query = lastQuery();
    QCOMPARE(query.value("type").toInt(), type);
    QCOMPARE(query.value("sort").toInt(), sort);
    QCOMPARE(query.value("keywords").toString(), keywords);
    QCOMPARE(query.value("page").toInt(), page);
    QCOMPARE(query.value("status").toInt(), 0);
}

void TestLivingCourseList::statusKeepsPage()
{
    auto list = newList();
    QVERIFY(list);
    list->show();
    QVERIFY(testsupport::WaitForExposed(list.get()));
    // A stored reply of eight pages, then the page button "3".
    list->GetCourseData().list = QJsonObject{{"totalPage", 8}, {"data", courses(2)}};
    // The fixtures fill only two pages, so a reply claiming eight is handled by hand to get a
    // button for page 3.
    list->HandleReply(true);
    QCOMPARE(list->GetUi()->pushButton_3->text(), QString("3"));
    list->GetUi()->pushButton_3->click();
    QVERIFY(list->IsWaiting());   // sent at once; the numbers change only with the reply
    QCOMPARE(list->GetUi()->pushButton_3->text(), QString("3"));
    QVERIFY(idle(*list));
    QCOMPARE(queries(), 1);
    QCOMPARE(lastQuery().value("page").toInt(), 3);
    // Unlike the type tabs, which go back to page 1, the status box asks for the current page
    // again: index 2 goes out as status 2 with page still 3.
    list->GetUi()->comboBoxStatus->setCurrentIndex(2);
    QVERIFY(idle(*list));
    QCOMPARE(queries(), 2);
    QCOMPARE(lastQuery().value("page").toInt(), 3);
    QCOMPARE(lastQuery().value("status").toInt(), 2);
}

void TestLivingCourseList::pagerEnds()
{
    auto list = newList();
    QVERIFY(list);
    QCOMPARE(list->GetPage(), 1);
    list->ClickPushButtonPre();
    QCOMPARE(list->GetPage(), 1);
    // With a single page, page 1 is also the last one, so neither direction may move or send
    // anything.
    list->GetCourseData().list = QJsonObject{{"totalPage", 1}, {"data", courses(2)}};
    list->HandleReply(true);
    list->ClickPushButtonNext();
    QCOMPARE(list->GetPage(), 1);
    // That nothing was sent cannot be waited for as a condition, so a query sent by mistake gets
    // 100 ms to arrive before the count is read.
    QTest::qWait(100);
    QCOMPARE(queries(), 0);
    QVERIFY(!list->IsWaiting());
}

void TestLivingCourseList::failedReply()
{
    auto list = newList();
    QVERIFY(list);
    const QString allTab = list->GetUi()->pushButtonAllCourse->text();
    QVERIFY(allTab.contains("("));
    // A salt other than the server's makes the next query fail. It is put back right after the
    // reply, before the checks on the list, because a failed check leaves the function at once and
    // later tests would inherit the wrong salt.
    m_server.ini->set("HttpParameters", "Md5Salt", "zz0000000");
    list->ClickAllCourse();
    QVERIFY(idle(*list));
    m_server.ini->set("HttpParameters", "Md5Salt", coursestest::Salt);
    QVERIFY(list->GetCoursePans().isEmpty());
    // A failure leaves the grid without even a filler, whereas a successful reply with no courses
    // puts one at (0, 0).
    QCOMPARE(list->GetUi()->gridLayout->count(), 0);
    QCOMPARE(list->GetTotalPage(), 0);
    QVERIFY(list->GetUi()->pushButtonPre->isHidden());
    QVERIFY(list->GetUi()->pushButtonNext->isHidden());
    QVERIFY(list->GetUi()->pushButton_1->isHidden());
    // The tab counts are kept from the last good reply, not reset to 0.
    QCOMPARE(list->GetUi()->pushButtonAllCourse->text(), allTab);
}

// A server that sends ten thousand courses for one page gets one page of tiles, in a moment.
void TestLivingCourseList::replyLongerThanItsPage()
{
    auto list = newList();
    QVERIFY(list);
    // The surplus is cut from the end: of "Course 0" to "Course 9999" the first 20 stay, so the
    // last tile is "Course 19".
    list->GetCourseData().list = QJsonObject{{"totalPage", 1}, {"data", courses(10000)}};
    QElapsedTimer clock;
    clock.start();
    list->HandleReply(true);
    QCOMPARE(list->GetCoursePans().size(), 20);
    QCOMPARE(list->GetCoursePans().last()->GetCourseData().value("courseName").toString(), QString("Course 19"));
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString("%1 ms").arg(clock.elapsed())));
}

void TestLivingCourseList::keptTileSurvivesReplacement()
{
    // The detail page shows one tile: a new grid leaves that tile alive, out of the grid.
    auto list = newList();
    QVERIFY(list);
    const QList<CoursePan *> tiles = list->GetCoursePans();
    QVERIFY(tiles.size() >= 2);
    // Both are guarded pointers taken before the new reply: `other` shows when the old tiles have
    // been deleted, and only then does a living `kept` prove anything.
    QPointer<CoursePan> kept(tiles.at(1));
    QPointer<CoursePan> other(tiles.at(0));
    list->SetKeptCoursePan(kept);
    list->GetCourseData().list = QJsonObject{{"totalPage", 1}, {"data", courses(1)}};
    list->HandleReply(true);
    QTRY_VERIFY(other.isNull());
    QVERIFY(!kept.isNull());
    // Without a parent no widget deletes the kept tile any more, so it has to be released when
    // another tile takes its place, which the end of this test checks.
    QVERIFY(!kept->parent());
    QCOMPARE(kept->GetCourse().GetCourseName(), QString("Reading & Writing <English>"));
    // Once the detail page holds another tile, the old one is no longer needed.
    list->SetKeptCoursePan(list->GetCoursePans().first());
    QTRY_VERIFY(kept.isNull());
}

void TestLivingCourseList::queryRefusedByAnotherList()
{
    // The busy tag is process-wide: a second list's first query meets the first list's pending
    // request. It shows no mask meanwhile and still gets its courses.
    LivingCourseListWidget first;
    LivingCourseListWidget second;
    QVERIFY(first.IsWaiting());
    QVERIFY(!second.IsWaiting());
    // Waits for the tiles and not with idle(): the second list is not marked as waiting yet, so
    // idle() would return before its query was even sent.
    QTRY_COMPARE_WITH_TIMEOUT(second.GetCoursePans().size(), 20, 20000);
    QVERIFY(idle(first) && idle(second));
    // One query for each list: the refused one is sent again later, and just once.
    QCOMPARE(queries(), 2);
    QCOMPARE(first.GetCoursePans().size(), 20);
}

void TestLivingCourseList::queryWhileReplyPending()
{
    // The second query is refused by the pending request's busy tag; it is sent once the first
    // reply is handled, so the grid ends up showing what the tabs say.
    auto list = newList();
    QVERIFY(list);
    int replies = 0;
    // Counts the handled replies. idle() alone would not tell whether the second query had been
    // answered or not yet sent.
    connect(list.get(), &LivingCourseListWidget::emitreceivedata, list.get(), [&] { ++replies; });
    list->ClickRecordCourse();
    list->ClickOfflineCourse();
    // The first query may or may not have reached the server by now, but the second must not have
    // been sent beside it.
    QCOMPARE(queries() <= 1, true);
    QTRY_COMPARE_WITH_TIMEOUT(replies, 2, 20000);
    QVERIFY(idle(*list));
    QCOMPARE(queries(), 2);
    QCOMPARE(lastQuery().value("type").toInt(), 3);
    QCOMPARE(list->GetCoursePans().size(), 5);
    // Each tile is checked, so a mix of recorded courses from the first reply and offline ones
    // from the second would be noticed.
    for (CoursePan *tile : list->GetCoursePans())
        QCOMPARE(tile->GetCourse().GetCourseType(), QString("3"));
    // Leaves time for a third query to show up, in case the held-back one were sent twice.
    QTest::qWait(100);
    QCOMPARE(queries(), 2);
}

void TestLivingCourseList::picturesAndPresses()
{
    // A folder of its own, set before the list starts loading, so that pictures kept by other
    // tests are not used here.
    TQImageHelper::SetImageCachaPath(QDir(m_cache.path() + "/list"));
    LivingCourseListWidget list;
    list.resize(1100, 700);
    list.move(0, 0);
    list.show();
    QVERIFY(testsupport::WaitForExposed(&list));
    QVERIFY(idle(list));
    const QList<CoursePan *> tiles = list.GetCoursePans();
    QCOMPARE(tiles.size(), 20);
    for (CoursePan *tile : tiles)
        QTRY_VERIFY_WITH_TIMEOUT(!tile->GetPixmap().isNull(), 10000);
    QCOMPARE(tiles.first()->GetPixmap().size(), QSize(260, 150));
    // The tiles without an institution hide their tag; a course of four classes shows three lines.
    int hiddenTags = 0;
    for (CoursePan *tile : tiles)
        hiddenTags += tile->GetUi()->labelTavquin100->isHidden();
    QCOMPARE(hiddenTags, 4);
    CoursePan *fourClasses = tiles.at(4);
    QCOMPARE(fourClasses->GetCourse().GetClassList().size(), 4);
    // Each class line carries one 9pt font size in its rich text, so counting that text counts the
    // lines: three for the four classes.
    QCOMPARE(fourClasses->GetUi()->labelCourseInfo->text().count("font-size:9pt"), 3);
    QTest::qWait(200);   // let the pictures be painted for the screenshot
    QVERIFY(!testsupport::takeScreenshot("livingcourselist").isEmpty());
    // Despite its name, the signal comes from a single press: one mouseClick must give exactly
    // one.
    QSignalSpy pressed(tiles.at(1), &CoursePan::mousedoubleclick);
    QTest::mouseClick(tiles.at(1), Qt::LeftButton, {}, QPoint(400, 100));
    QCOMPARE(pressed.size(), 1);
    // Later tests use the common cache folder again.
    TQImageHelper::SetImageCachaPath(QDir(m_cache.path()));
}

// Courses whose pictures are as large as the cache takes: they are decoded, stored and scaled
// away from the GUI thread, which never works long between two turns of its event loop, and
// each tile gets its own picture (also when it comes from the cache folder later).
void TestLivingCourseList::largePicturesKeepTheListResponsive()
{
    // Ten pictures of 4096 x 4096 pixels at 4 bytes each are 64 MiB apiece once decoded, so
    // decoding even one on the GUI thread should stand out against the 150 ms limit.
    constexpr int Count = 10;
    constexpr int Side = 4096;
    constexpr qint64 MaxGuiWorkMs = 150;
    QVERIFY(QDir().mkpath(m_fixtures.path() + "/images/large"));
    QHash<QString, QRgb> colours;   // by picture address
    const QString base = m_server.server->baseUrl();
    for (int i = 0; i < Count; ++i) {
        // The hues lie 36 degrees apart (0, 36, ... 324), so a tile that got another course's
        // picture has a visibly different colour.
        const QRgb colour = QColor::fromHsv(i * 360 / Count, 220, 230).rgb();
        QImage picture(Side, Side, QImage::Format_RGB32);
        picture.fill(colour);
        const QString name = QString("/images/large/%1.png").arg(i);
        QVERIFY(picture.save(m_fixtures.path() + name));
        colours.insert(base + name, colour);
    }
    // Cuts the next course reply to ten courses and gives course i picture i. It is set before the
    // list is built, as the constructor's own query is the one to be changed.
    m_server.server->routes().editNext("teacher/PcCourseList", [base](QJsonObject reply) {
        QJsonObject result = reply.value("result").toObject();
        QJsonObject list = result.value("list").toObject();
        const QJsonArray data = list.value("data").toArray();
        QJsonArray courses;
        for (int i = 0; i < Count && i < data.size(); ++i) {
            QJsonObject course = data.at(i).toObject();
            course.insert("courseImg", base + QString("/images/large/%1.png").arg(i));
            courses.append(course);
        }
        list.insert("data", courses);
        result.insert("list", list);
        reply.insert("result", result);
        return reply;
    });
    // An empty folder of its own, also set before the list exists, so the first load of each
    // picture has to come from the server.
    TQImageHelper::SetImageCachaPath(QDir(m_cache.path() + "/large"));

    testsupport::GuiWorkMeter meter;
    LivingCourseListWidget list;
    // From the moment the tiles exist and wait for their pictures.
    connect(&list, &LivingCourseListWidget::emitreceivedata, &meter, [&meter] { if (!meter.started()) meter.start(); });
    QVERIFY(idle(list));
    const QList<CoursePan *> tiles = list.GetCoursePans();
    QCOMPARE(tiles.size(), Count);
    for (CoursePan *tile : tiles) {
        QTRY_VERIFY_WITH_TIMEOUT(!tile->GetPixmap().isNull(), 180000);
        // Checked before the lookup, because value() would give 0 for an unknown address and the
        // colour check would then fail without showing why.
        QVERIFY(colours.contains(tile->GetCourse().GetCourseImg().toString()));
        const QRgb expected = colours.value(tile->GetCourse().GetCourseImg().toString());
        QCOMPARE(tile->GetPixmap().size(), QSize(260, 150));
        // Scaling a picture of one plain colour leaves that colour unchanged, so the comparison
        // can be exact.
        QCOMPARE(centreOf(tile->GetPixmap()), expected);
        QCOMPARE(centreOf(tile->GetUi()->labelPicture->pixmap(Qt::ReturnByValue)), expected);
    }
    meter.stop();
    QVERIFY2(meter.longestMs() <= MaxGuiWorkMs, qPrintable(QString("the GUI thread worked %1 ms at a stretch").arg(meter.longestMs())));

    // Out of memory, from the cache folder only: a new tile does not decode the large file on the spot.
    QCOMPARE(m_server.requestsTo("/images/large/3.png").size(), 1);
    // With the request record and the memory cache both emptied, the picture can only come from
    // the cache folder or a new request. The zero requests checked at the end rule out the latter.
    m_server.clear();
    QPixmapCache::clear();
    const QString address = base + "/images/large/3.png";
    QList<QUrl> announced;
    // Notes each finished picture by address, independent of any tile, so the load for the deleted
    // tile can be followed as well.
    connect(TQImageHelper::GetInstance(), &TQImageHelper::UrlImageLoaded, &list, [&announced](QUrl &url) { announced << url; });
    // A tile gone before its picture is ready is not touched when it arrives.
    auto *gone = new CoursePan;
    gone->SetCourseData(QJsonObject{{"courseImg", base + "/images/large/5.png"}});
    // Confirms that the load is still under way when the tile is deleted; otherwise the deletion
    // would test nothing.
    QVERIFY(gone->GetPixmap().isNull());
    delete gone;
    CoursePan tile;
    // A second measurement, covering only the picture's way from the cache folder to the new tile.
    meter.start();
    tile.SetCourseData(QJsonObject{{"courseName", "Again"}, {"courseImg", address}});
    // A picture decoded on the spot would be on the tile now.
    QVERIFY2(tile.GetPixmap().isNull(), "a cached large picture was decoded on the GUI thread");
    QTRY_VERIFY_WITH_TIMEOUT(!tile.GetPixmap().isNull(), 60000);
    meter.stop();
    QVERIFY2(meter.longestMs() <= MaxGuiWorkMs,
             qPrintable(QString("the GUI thread worked %1 ms at a stretch while the cached picture came").arg(meter.longestMs())));
    QCOMPARE(centreOf(tile.GetPixmap()), colours.value(address));
    // Waits until the deleted tile's picture has been announced, so that a late delivery to it
    // would happen within this test.
    QTRY_VERIFY_WITH_TIMEOUT(announced.contains(QUrl(base + "/images/large/5.png")), 60000);
    QCOMPARE(m_server.requestsTo("/images/large/3.png").size(), 0);
    TQImageHelper::SetImageCachaPath(QDir(m_cache.path()));
}

// The search field's magnifier and its clear button sit side by side, and typed text stops
// before both.
void TestLivingCourseList::searchFieldIconsApart()
{
    auto list = newList();
    QVERIFY(list);
    list->show();
    QVERIFY(testsupport::WaitForExposed(list.get()));
    LineEditLivingCourse *edit = list->GetUi()->lineEditSort;
    // The clear button appears only once the field has text, and this text is long enough to run
    // towards the icons.
    QTest::keyClicks(edit, "Reading & Writing for Grade Eight");
    QAbstractButton *clear = nullptr;
    // Takes the button that is visible within the field, as a hidden one would have no meaningful
    // place to compare.
    for (QAbstractButton *button : edit->findChildren<QAbstractButton *>(QString(), Qt::FindDirectChildrenOnly))
        if (button->isVisibleTo(edit))
            clear = button;
    QVERIFY(clear);
    const QRect magnifier = edit->MagnifierRect();
    QVERIFY(!magnifier.isEmpty());
    // Both rectangles are in the field's own coordinates, so they can be compared directly.
    QVERIFY2(!magnifier.intersects(clear->geometry()),
             qPrintable(QStringLiteral("magnifier %1,%2 %3 wide; clear button at %4")
                            .arg(magnifier.x()).arg(magnifier.y()).arg(magnifier.width()).arg(clear->x())));
    // right() is left + width - 1, so a value below the field's width means that the whole
    // magnifier lies inside it.
    QVERIFY(magnifier.left() >= 0 && magnifier.right() < edit->width());
    // The right margin has to cover the magnifier because the field draws it itself; QLineEdit
    // makes room only for its own buttons.
    QVERIFY(edit->textMargins().right() >= magnifier.width());
}

QTEST_MAIN(TestLivingCourseList)
#include "tst_livingcourselist.moc"
