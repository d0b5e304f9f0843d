// The course list window in-process against the stand-in server, its frame reached through a
// double: navigation, the script bridge as pages of several origins see it, the fallback page,
// the settings tab, the version tab with the stand-in's release notes, the upgrade-finished
// dialog and the camera preview window.

#include "coursewidgettest.h"
#include "framefakes.h"

#include <courses/courselistbridge.h>
#include <courses/coursepan.h>
#include <courses/courseviewpan.h>
#include <courses/lessoncalendar.h>
#include <courses/livingcourseandteachersectionpages.h>
#include <courses/livingcourselistwidget.h>
#include <courses/livingcoursetablewidget.h>
#include <courses/livingcoursewidgets.h>
#include <courses/teachersectionandsection.h>
#include <courses/tqcourselist.h>
#include <courses/tqcourselistform.h>
#include <engine/obsbasic.h>
#include <frame/signin/submitlogdialog.h>
#include <frame/signin/tqglobalconfig.h>
#include <platform/imagecache/tqnetworklabelimage.h>
#include <screencheck.h>
#include <testsupport.h>
#include <windowwait.h>
#include <upgrader/installentry.h>
#include <widgets/tqpushbutton.h>

#include <QCheckBox>
#include <QScopeGuard>
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QListWidget>
#include <QLoggingCategory>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTranslator>
#include <QWebFrame>
#include <QWebView>

namespace {

// Records what the window asks of its frame. The lambdas capture this, so the hooks are cleared in
// the destructor: left in place, they would write into a dead object after the test function
// returns.
struct FrameDouble {
    // One entry for each call, in call order, as {course, klass, plan}.
    QVector<QVector<int>> entered;
    // One entry for each close request, holding its restart flag.
    QList<bool> closes;
    QStringList restarts;
    FrameDouble()
    {
        TQCourseList::SetFrameHooks({[this](int course, int klass, int plan) { entered << QVector<int>{course, klass, plan}; },
                                     [this](bool restart) { closes << restart; },
                                     [this](const QString &str, bool restart) {
                                         // A call with restart false leaves no trace, so the size
                                         // of restarts counts only the calls that asked for a
                                         // restart.
                                         if (restart)
                                             restarts << str;
                                     }});
    }
    ~FrameDouble() { TQCourseList::SetFrameHooks({}); }
};

// Gives the value of the script's last expression in the main frame. The tests mostly ask for
// "typeof X", which yields the text "undefined" for a missing name instead of raising a script
// error.
QVariant run(TQCourseList &window, const QString &script)
{
    return window.GetWebView()->page()->mainFrame()->evaluateJavaScript(script);
}

// Loads a page of the given address (its text given here) and waits for it.
bool loadPage(TQCourseList &window, const QUrl &url)
{
    // The spy exists before setHtml(), so a signal sent during that call is counted too. The count
    // is looked at first because wait() waits for a further signal and would run out its 20
    // seconds if the only one had already come. The signal's ok value is not looked at. The
    // address serves as base URL and gives the page its origin; the text itself comes from here.
    QSignalSpy done(window.GetWebView(), &QWebView::loadFinished);
    window.GetWebView()->setHtml(QStringLiteral("<html><body><p>fixture page</p></body></html>"), url);
    return !done.isEmpty() || done.wait(20000);
}

// Goes through the shared configuration object, the same one the tests write to. toInt() gives 0
// for a value that is absent or no number.
int autoLogin() { return TQGlobalConfig::Instance()->value("logins/autoLogin").toInt(); }

// The calendar page shows `day` with its lesson panels, picked as a teacher picks it: the month
// by its arrows, then the day's cell.
bool showDay(TQCourseList *window, const QDate &day)
{
    // Returns false when the month can't be reached, the day's lessons don't come in time or the
    // grid has no cell for the day, so callers wrap it in QVERIFY.
    courses::Widget *calendar = window->GetCalendarWidget();
    const QDate month(day.year(), day.month(), 1);
    // At most two steps, each towards the wanted month. A day that is yesterday because midnight
    // has passed is at most one month back: on the 1st of May, a lesson day of 30 April takes one
    // click on the back arrow.
    for (int step = 0; step < 2 && calendar->ShownMonth() != month; ++step)
        (calendar->ShownMonth() < month ? calendar->GetNextButton() : calendar->GetPreButton())->click();
    // A reference, not a copy: the waits below must see the data change as the server's answer
    // comes in.
    const CourseOfTeacherInfoData &data = calendar->courseOfTeacherInfoData;
    // The month of the data is compared as well as the shown month, since the shown month can
    // already have changed while the lessons of the previous one are still held.
    if (calendar->ShownMonth() != month ||
        !QTest::qWaitFor([&] { return data.GetMonth() == day.month() && data.GetDayCourseList(day.day()).GetFlag() == 1; }, 20000))
        return false;
    int row = 0, column = 0;
    if (!calendar->SearchDayFromTableWidget(day.day(), row, column))
        return false;
    QTableWidget *grid = calendar->GetUi()->tableWidgetCalender;
    // Item views take their mouse events on the viewport, and visualItemRect() is in viewport
    // coordinates, so the click goes there and not to the table itself.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(row, column)).center());
    QListWidget *list = calendar->GetUi()->listWidgetCalender;
    // Waits until there are as many panels as lessons, so that a caller never reads a half-filled
    // list.
    return QTest::qWaitFor([&] { return list->isVisible() && list->count() == data.GetDayCourseList(day.day()).courses.size(); }, 20000);
}

} // namespace

// The server, profile, cache folder and translator serve the whole run. The engine and the windows
// belong to one test function: init() makes the engine, newWindow() adds windows and cleanup()
// removes both.
class TestCourseListWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void navigation();
    void hugeUserNameKeepsToItsColumn();
    void bridgeByOrigin_data();
    void bridgeByOrigin();
    void bridgeCalls();
    void failedLoadFallsBackOnce();
    void settings();
    void languages_data();
    void languages();
    void switchAccount();
    void submitLog();
    void readsWhole_data();
    void readsWhole();
    void versionTab_data();
    void versionTab();
    void upgradeButtonRunsTheUpgradeCheck();
    void upgradedShowsTheFinishedDialogOnce();
    void oneCameraWindow();

private:
    // The calendar at the day the stand-in placed its "today" lessons on (the clock may have passed
    // midnight since), with that day's panels shown.
    bool showServersDay(TQCourseList *window) { return showDay(window, m_server.today()); }
    // A shown window after the engine's start; it lives until the test function ends.
    TQCourseList *newWindow(const QString &latest = "1.9.0");
    // For "1.9.0" this counts requests to files/pc/logs/1.9.0.txt since init() last cleared the
    // server's record.
    int notesRequests(const QString &version) const { return m_server.requestsTo("files/pc/logs/" + version + ".txt").size(); }

    testsupport::TempProfile m_profile;
    coursestest::Server m_server;
    QTemporaryDir m_cache;
    QTranslator m_translator;
    // Declared before m_windows so that it is destroyed after them: members go in reverse order,
    // and the windows were given this engine's plain pointer.
    std::unique_ptr<OBSBasic> m_engine;
    std::vector<std::unique_ptr<TQCourseList>> m_windows;
};

void TestCourseListWindow::initTestCase()
{
    m_profile.applyToThisProcess();
    QString error;
    // A failed check in initTestCase() makes Qt Test skip all the test functions, so a broken
    // set-up shows as one clear error and not as many unrelated ones.
    QVERIFY2(coursestest::StartWidgetTest(m_server, m_cache, &error), qPrintable(error));
    QVERIFY(m_translator.load(":/translate/translate/TQTranslate_zh_CN.qm"));
    QCoreApplication::installTranslator(&m_translator);
    // The running version that versionTab() measures the latest one against; its expected texts
    // contain "V1.9.0" for this reason.
    QCoreApplication::setApplicationVersion("1.9.0");
    m_server.ini->set("HttpUrl", "VersionInfoHostUrl", m_server.server->baseUrl() + "/files/pc");
    // Set once for the whole run; init() doesn't renew it, so a test that changes the name has to
    // put it back.
    m_server.ini->set("UserData", "name", QString::fromUtf8("陈静"));
    m_server.ini->set("UserData", "large", m_server.server->baseUrl() + "/images/avatar/10001-large.png");
    QVERIFY(QFile::exists(TQCourseList::LocalCoursePage()));
}

void TestCourseListWindow::init()
{
    // Request counts start from zero in each test function, and for tests with data in each row.
    m_server.clear();
    m_engine = std::make_unique<OBSBasic>();
    // Put back here and not at the end of the tests that change them: settings() leaves a 7
    // behind, and languages() leaves another language in the file, even when they pass.
    TQGlobalConfig::Instance()->setValue("logins/autoLogin", 0);
    m_server.ini->set("TQGeneral", "Language", "default");
}

void TestCourseListWindow::cleanup()
{
    // Their release-notes requests done first, so none reaches the server during the next test.
    for (const auto &window : m_windows)
        QTRY_VERIFY_WITH_TIMEOUT(window->findChildren<QNetworkReply *>().isEmpty(), 20000);
    // The windows go before the engine because each holds the plain pointer it was constructed
    // with.
    m_windows.clear();
    m_engine.reset();
}

// Gives null when the window doesn't get onto the screen, so each caller checks the result before
// using it. The window is owned by m_windows; callers must not delete it.
TQCourseList *TestCourseListWindow::newWindow(const QString &latest)
{
    m_windows.push_back(std::make_unique<TQCourseList>("13800010001", latest, m_engine.get()));
    TQCourseList *window = m_windows.back().get();
    window->resize(1280, 760);
    window->show();
    if (!testsupport::WaitForExposed(window))
        return nullptr;
    // Sent by hand in place of a real engine start, and only once the window is exposed. The
    // engine is shared, so a second newWindow() in the same test sends the signal again while the
    // first window is still alive.
    emit m_engine->Initialized();
    return window;
}

// The calendar with the day's lessons, the course tiles, a course's detail page, the settings tab
// and the version tab, at the room the window has in the frame at the first start (1200 x 700 less
// the title bar) and on laptop screens of 1280 x 800 and 1366 x 768 (less the title bar), in English
// and in Chinese: each text has its room, every picture loads and the tiles stand in two whole columns.
void TestCourseListWindow::readsWhole_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QSize>("size");
    // Three sizes in two languages make six rows. The title bar taken off is 46 high throughout:
    // 700 - 46 = 654, 800 - 46 = 754 and 768 - 46 = 722.
    for (const QSize &size : {QSize(1200, 654), QSize(1280, 754), QSize(1366, 722)}) {
        QTest::addRow("English, %dx%d", size.width(), size.height()) << "en" << size;
        QTest::addRow("Chinese, %dx%d", size.width(), size.height()) << "zh_CN" << size;
    }
}
void TestCourseListWindow::readsWhole()
{
    QFETCH(QString, language);
    QFETCH(QSize, size);
    FrameDouble frame;
    const bool english = language == QLatin1String("en");
    // Taken out before the window is built, so that its texts are the English source strings. The
    // other tests compare Chinese texts and need the translator back.
    if (english)
        QCoreApplication::removeTranslator(&m_translator);
    // A guard and not a last line, because a failing QVERIFY returns from the middle of the
    // function.
    const auto restore = qScopeGuard([&] {
        if (english)
            QCoreApplication::installTranslator(&m_translator);
    });
    screencheck::PictureWarnings warnings;
    // A latest version other than the running 1.9.0, so that the version tab has both release
    // notes to show.
    auto window = newWindow("1.9.1");
    QVERIFY(window);
    window->resize(size);
    QTRY_COMPARE(window->size(), size);
    Ui::TQCourseList *ui = window->GetUi();
    // Collected over all pages and checked at the very end, so one run names the faults of every
    // page it reached and not only the first.
    QStringList findings;
    // Pending events are handled first so that layouts and repaints are done before the page is
    // judged. Pictures are named by language, width and page, such as
    // "courselist-en-1200-calendar".
    auto keep = [&](const QString &page) {
        QCoreApplication::processEvents();
        for (const QString &finding : screencheck::checkAndKeep(window, QStringLiteral("courselist-%1-%2-%3").arg(language).arg(size.width()).arg(page), warnings))
            findings << page + ": " + finding;
    };
    QVERIFY(showServersDay(window));
    keep("calendar");
    // Each lesson's course lines whole: wrapped where the panel is narrow, never cut short.
    QListWidget *lessons = window->GetCalendarWidget()->GetUi()->listWidgetCalender;
    QVERIFY(lessons->count() > 0);
    for (int i = 0; i < lessons->count(); ++i) {
        auto *panel = qobject_cast<courses::Form *>(lessons->itemWidget(lessons->item(i)));
        QVERIFY(panel);
        // The label holds rich text. Passing it through a document removes the tags and entities,
        // which would otherwise get in the way of comparing it with the plain lesson data.
        QTextDocument document;
        document.setHtml(panel->GetUi()->labelCourseInfo->text());
        const QString shown = document.toPlainText();
        for (const QString &text : {courses::Form::Shorten(panel->GetData().title), courses::Form::Shorten(panel->GetData().sectionDescipt)})
            QVERIFY2(shown.contains(text), qPrintable(shown + " / " + text));
        // U+2026 is the ellipsis; its presence would mean that a line was cut.
        QVERIFY2(!shown.contains(QChar(0x2026)), qPrintable(shown));
    }

    ui->pushButton_courses->click();
    auto *pages = ui->pageLivingCourse->findChild<LivingCourseAndTeacherSectionPages *>();
    QVERIFY(pages);
    LivingCourseListWidget *list = pages->GetCourseList();
    // At least two tiles are needed, since the first two are compared below as the left and right
    // column.
    QTRY_VERIFY_WITH_TIMEOUT(!list->IsWaiting() && list->GetCoursePans().size() >= 2, 20000);
    keep("courses");
    // Two columns side by side, both whole inside the list's visible room.
    auto *area = list->findChild<QScrollArea *>("scrollArea");
    QVERIFY(area);
    const QList<CoursePan *> tiles = list->GetCoursePans();
    // Mapped into the viewport's coordinates, where the position already includes any scrolling
    // and can be held against the visible rectangle.
    const QRect first(tiles.at(0)->mapTo(area->viewport(), QPoint()), tiles.at(0)->size());
    const QRect second(tiles.at(1)->mapTo(area->viewport(), QPoint()), tiles.at(1)->size());
    // Equal tops mean the same row, so the second tile stands beside the first and not under it.
    QCOMPARE(first.top(), second.top());
    QVERIFY2(first.right() < second.left(), qPrintable(QString("%1 / %2").arg(first.right()).arg(second.left())));
    QVERIFY2(area->viewport()->rect().contains(first) && area->viewport()->rect().contains(second),
             qPrintable(QString("viewport %1 wide, tiles end at %2").arg(area->viewport()->width()).arg(second.right())));
    QVERIFY(!area->horizontalScrollBar()->isVisible());
    // Each class line's fixed texts whole in every tile; only the server's names may end in "…".
    const QString count = QCoreApplication::translate("CoursePan", "&nbsp;&nbsp;SectionNum:").remove("&nbsp;");
    // The lookup key must be the whole source string with its entities, or no translation is
    // found. They are removed afterwards because they don't appear as such in plain text: without
    // a translation "schedule:" remains.
    const QString progress = QCoreApplication::translate("CoursePan", "&nbsp;&nbsp;schedule:").remove("&nbsp;");
    for (CoursePan *tile : tiles) {
        QTextDocument document;
        document.setHtml(tile->GetUi()->labelCourseInfo->text());
        const QString shown = document.toPlainText();
        const QList<SimpleClassInfo> classes = tile->GetCourse().GetClassList();
        // A tile lists no more than MaxClassLines classes, so the later ones of a longer course
        // are not looked for.
        for (int i = 0; i < classes.size() && i < CoursePan::MaxClassLines; ++i)
            QVERIFY2(shown.contains(count + classes.at(i).GetSectionNum()), qPrintable(shown));
        // Counting catches a label that is cut in one line but whole in another: there must be one
        // for each class shown, up to the limit.
        QCOMPARE(shown.count(progress), qMin(int(classes.size()), int(CoursePan::MaxClassLines)));
    }

    TeacherSectionAndSection *detail = pages->GetCourseDetail();
    // A course of the stand-in's fixtures with lessons in its first class.
    CoursePan *withLessons = nullptr;
    for (CoursePan *tile : tiles)
        if (tile->GetCourse().GetCourseId().toInt() == 101)
            withLessons = tile;
    QVERIFY(withLessons);
    // The click lands near the tile's upper left corner. It must switch to the detail page, whose
    // lessons then arrive separately and are waited for in turn.
    QTest::mouseClick(withLessons, Qt::LeftButton, {}, QPoint(20, 20));
    QTRY_COMPARE(pages->GetUi()->stackedWidget->currentWidget(), pages->GetUi()->pageTeacherSection);
    QTRY_VERIFY_WITH_TIMEOUT(!detail->IsWaiting(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(detail->GetUi()->tableWidgetSectionList->rowCount() > 0, 20000);
    keep("detail");
    detail->GetUi()->pushButtonBackCourseList->click();

    ui->pushButton_setting->click();
    ui->tabWidget->setCurrentIndex(0);
    keep("settings");
    ui->tabWidget->setCurrentIndex(1);
    QTRY_VERIFY_WITH_TIMEOUT(!ui->label_current_version->isHidden(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(ui->label_latest_version->text().contains("1.9.1"), 20000);
    QTRY_VERIFY(window->findChildren<QNetworkReply *>().isEmpty());   // both notes shown
    keep("version");
    QVERIFY2(findings.isEmpty(), qPrintable(findings.join('\n')));
}

void TestCourseListWindow::navigation()
{
    FrameDouble frame;
    auto window = newWindow();
    QVERIFY(window);
    Ui::TQCourseList *ui = window->GetUi();
    QCOMPARE(ui->pageStack->currentWidget(), ui->pageMyCourse);
    QVERIFY(ui->pushButtonLivingCourse->isChecked());
    QCOMPARE(ui->label_username->text(), QString::fromUtf8("陈静"));
    int visible = 0;
    // The tool column holds more buttons than it may show, so the visible ones are counted; each
    // true adds one.
    for (QPushButton *button : ui->widget_tools->findChildren<QPushButton *>())
        visible += button->isVisible();
    QCOMPARE(visible, 3);
    // The picture comes over the network after the window is shown, hence the wait.
    QTRY_VERIFY(!ui->label_head_icon->GetPicture().isNull());
    const QImage avatar(standin::StandinServer::defaultFixturesDir() + "/images/avatar/10001-large.png");
    QVERIFY(!avatar.isNull());
    // Size and middle pixel are compared with the fixture file, which tells the served picture
    // from some other non-null one.
    QCOMPARE(ui->label_head_icon->GetPicture().size(), avatar.size());
    QCOMPARE(ui->label_head_icon->GetPicture().toImage().pixelColor(avatar.width() / 2, avatar.height() / 2),
             avatar.pixelColor(avatar.width() / 2, avatar.height() / 2));
    QTRY_VERIFY(m_server.requestsTo("course/PlanList").size() >= 1);
    QVERIFY(coursestest::ShownOnScreen(testsupport::screenshotWhen("courselist-calendar", [&](const QImage &screen) { return coursestest::ShownOnScreen(screen, ui->pageStack); }), ui->pageStack));

    ui->pushButton_courses->click();
    QCOMPARE(ui->pageStack->currentWidget(), ui->pageLivingCourse);
    ui->pushButton_setting->click();
    QCOMPARE(ui->pageStack->currentWidget(), ui->page_5);
    // Taken before going back to the calendar, so that the return can be held to exactly one more
    // query.
    const int calendarQueries = m_server.requestsTo("course/PlanList").size();
    ui->pushButtonLivingCourse->click();
    QCOMPARE(ui->pageStack->currentWidget(), ui->pageMyCourse);
    QTRY_COMPARE(m_server.requestsTo("course/PlanList").size(), calendarQueries + 1);
    // Clicking the checked button again neither switches nor refreshes.
    ui->pushButtonLivingCourse->click();
    ui->pushButton_courses->click();
    QTRY_COMPARE(ui->pageStack->currentWidget(), ui->pageLivingCourse);
    // Still one more than before: the extra click on the checked button sent no query, and neither
    // did leaving for the courses.
    QCOMPARE(m_server.requestsTo("course/PlanList").size(), calendarQueries + 1);
    QVERIFY(coursestest::ShownOnScreen(testsupport::screenshotWhen("courselist-courses", [&](const QImage &screen) { return coursestest::ShownOnScreen(screen, ui->pageStack); }), ui->pageStack));
}

// A sign-in name of megabytes: the tool column shows its beginning within the column's room,
// and the tool tip a bounded part of it.
void TestCourseListWindow::hugeUserNameKeepsToItsColumn()
{
    // 5 * 1024 * 1024 = 5,242,880 characters, which is about 10 MB in memory as UTF-16 and about
    // 15 MB as UTF-8.
    const QString huge = QString(5 * 1024 * 1024, QChar(u'静'));
    m_server.ini->set("UserData", "name", huge);
    auto window = newWindow();
    // Put back at once, before any check can return early, because the following tests expect the
    // usual name.
    m_server.ini->set("UserData", "name", QString::fromUtf8("陈静"));
    QVERIFY(window);
    QLabel *name = window->GetUi()->label_username;
    QVERIFY2(name->text().size() < 40, qPrintable(QString::number(name->text().size())));
    QVERIFY(name->text().startsWith(QString(3, QChar(u'静'))));
    QVERIFY(name->toolTip().size() <= 200);
    QVERIFY(name->toolTip().startsWith(QString(3, QChar(u'静'))));
    // The column keeps its width of 270; the text has to give way and not the layout.
    QCOMPARE(window->GetUi()->widget_tools->width(), 270);
    // A size hint no wider than the label means that the shown text fits without being clipped.
    QVERIFY2(name->sizeHint().width() <= name->width(), qPrintable(QString("%1 > %2").arg(name->sizeHint().width()).arg(name->width())));
}

void TestCourseListWindow::bridgeByOrigin_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("bridge");
    const QString server = m_server.server->baseUrl();
    QTest::newRow("server page") << server + "/course/page" << true;
    // Same scheme and host with the port one higher, so this row fails if the port is left out of
    // the comparison.
    QTest::newRow("server page, other port") << QString("http://127.0.0.1:%1/x").arg(m_server.server->httpPort() + 1) << false;
    QTest::newRow("other host") << QString("http://evil.example:%1/").arg(m_server.server->httpPort()) << false;
    QTest::newRow("https elsewhere") << "https://evil.example/" << false;
    QTest::newRow("local course page") << QUrl::fromLocalFile(TQCourseList::LocalCoursePage()).toString() << true;
    QTest::newRow("other local file") << QUrl::fromLocalFile(m_cache.path() + "/course-list.html").toString() << false;
    QTest::newRow("blank") << "about:blank" << false;
}

void TestCourseListWindow::bridgeByOrigin()
{
    QFETCH(QString, url);
    QFETCH(bool, bridge);
    auto window = newWindow();
    QVERIFY(window);
    // The rule is asked directly first, then a page loaded under that address is asked what it
    // sees. Both must agree, which covers the decision and its use.
    QCOMPARE(TQCourseList::MayUseBridge(QUrl(url)), bridge);
    QVERIFY(loadPage(*window, QUrl(url)));
    QCOMPARE(run(*window, "typeof TQCourseList").toString(), QString(bridge ? "object" : "undefined"));
}

void TestCourseListWindow::bridgeCalls()
{
    FrameDouble frame;
    auto window = newWindow();
    QVERIFY(window);
    QVERIFY(loadPage(*window, QUrl(m_server.server->baseUrl() + "/course/page")));
    // Exactly the four calls and the load signal; none of the window's own slots.
    for (const char *name : {"WentToClassRoom", "WebViewReload", "LanguageSet", "DetectAssistant"})
        QVERIFY2(run(*window, QString("typeof TQCourseList.%1").arg(name)).toString() == "function", name);
    // A signal appears to script as an object with a connect function, which is how a page
    // attaches to it.
    QCOMPARE(run(*window, "typeof TQCourseList.loadFinished.connect").toString(), QString("function"));
    // These names would be found if the window itself had been handed to the page in place of the
    // small bridge object.
    for (const char *name : {"close", "hide", "show", "setStyleSheet", "OnPageButtonToggled", "SaveSettings", "on_pushButton_exit_clicked"})
        QVERIFY2(run(*window, QString("typeof TQCourseList.%1").arg(name)).toString() == "undefined", name);
    // QObject's own deleteLater is visible to script, but the bridge outlives the call.
    QPointer<CourseListBridge> bridge(window->GetBridge());
    run(*window, "TQCourseList.deleteLater()");
    // deleteLater() only posts an event. Delivering the deferred deletions now makes a deletion
    // happen before the check, where the QPointer would turn null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(bridge);

    run(*window, "TQCourseList.WentToClassRoom(1, 2, 3)");
    QCOMPARE(frame.entered, (QVector<QVector<int>>{{1, 2, 3}}));
    QStringList seen;
    // Armed before the call, since a modal dialog holds the call until it is answered. Each arming
    // serves one dialog, so it is repeated for the next one.
    answerNextModal(QString::fromUtf8("确认"), &seen);
    run(*window, "TQCourseList.WentToClassRoom(0, 2, 3)");
    QCOMPARE(seen.size(), 1);
    QVERIFY2(seen.first().contains(QString::fromUtf8("课程id错误！")), qPrintable(seen.first()));
    QCOMPARE(frame.entered.size(), 1);
    answerNextModal(QString::fromUtf8("确认"), &seen);
    // Called from C++, a course that is not a number brings the same kind of dialog as a course of
    // 0.
    window->WentToClassRoom(qQNaN(), 1, 1);
    QCOMPARE(seen.size(), 2);
    // From script the same value enters nothing, so no third dialog is prepared for.
    run(*window, "TQCourseList.WentToClassRoom(NaN, 1, 1)");
    run(*window, "TQCourseList.WentToClassRoom(2.9, 1, 1)");
    // Fractions are cut when handed to the frame: 2.9 enters as 2 and 0.5 as 0. A plain 0 was
    // refused above, so the test for zero sees the number before it is cut.
    run(*window, "TQCourseList.WentToClassRoom(0.5, 1, 1)");
    QCOMPARE(frame.entered, (QVector<QVector<int>>{{1, 2, 3}, {2, 1, 1}, {0, 1, 1}}));
}

void TestCourseListWindow::failedLoadFallsBackOnce()
{
    auto window = newWindow();
    QVERIFY(window);
    QSignalSpy relayed(window, &TQCourseList::loadFinished);
    // A port that was just found free has no listener, so the load fails.
    window->GetWebView()->load(QUrl(QString("http://127.0.0.1:%1/gone").arg(testsupport::freeLoopbackPort())));
    // Two results are due: false for the failed address, then true for the local page loaded in
    // its place.
    QTRY_VERIFY_WITH_TIMEOUT(relayed.size() >= 2, 20000);
    QCOMPARE(relayed.at(0).at(0).toBool(), false);
    QCOMPARE(relayed.at(1).at(0).toBool(), true);
    QCOMPARE(window->GetWebView()->url(), QUrl::fromLocalFile(TQCourseList::LocalCoursePage()));
    QCOMPARE(run(*window, "typeof TQCourseList").toString(), QString("object"));
    QVERIFY(window->GetWebView()->page()->mainFrame()->toPlainText().contains("Reload"));
    // The local page's button reloads through the bridge, and the reload's debug line ends in its newline.
    QLoggingCategory::setFilterRules("app.courses.debug=true");
    // Must be set before the click. Qt Test also fails the function if the announced message never
    // comes, so this checks the text as well as hiding it.
    QTest::ignoreMessage(QtDebugMsg, "WebViewReload()\n");
    run(*window, "document.getElementById('reload').click()");
    QLoggingCategory::setFilterRules(QString());
    QTRY_VERIFY_WITH_TIMEOUT(relayed.size() >= 3, 20000);
    // Exactly three: reloading the local page gives one more result and sets off no further
    // fallback.
    QCOMPARE(relayed.size(), 3);
    QCOMPARE(relayed.at(2).at(0).toBool(), true);
}

void TestCourseListWindow::settings()
{
    auto window = newWindow();
    QVERIFY(window);
    Ui::TQCourseList *ui = window->GetUi();
    // isHidden() asks about the button's own state. isVisible() would be false here in any case,
    // because the settings page is not in front yet.
    QVERIFY(ui->pushButton_SaveSettings->isHidden());
    QVERIFY(ui->pushButton_CancelSettings->isHidden());
    QVERIFY(ui->DetectAssistant->isHidden());
    ui->pushButton_setting->click();
    QVERIFY(!ui->checkBox_autoLogin->isChecked());
    const QPoint box(8, ui->checkBox_autoLogin->height() / 2);
    QTest::mouseClick(ui->checkBox_autoLogin, Qt::LeftButton, {}, box);
    // The value is Qt's check state, 2 for checked and 0 for unchecked, and it is stored at the
    // click itself; the save button stays disabled throughout.
    QCOMPARE(autoLogin(), 2);
    QVERIFY(!ui->pushButton_SaveSettings->isEnabled());
    QVERIFY(coursestest::ShownOnScreen(testsupport::screenshotWhen("courselist-settings", [&](const QImage &screen) { return coursestest::ShownOnScreen(screen, ui->pageStack); }), ui->pageStack));
    QTest::mouseClick(ui->checkBox_autoLogin, Qt::LeftButton, {}, box);
    QCOMPARE(autoLogin(), 0);

    // Save and cancel are drawn on their pictures: blue under the white text, white inside a grey edge.
    const QImage save = ui->pushButton_SaveSettings->grab().toImage();
    const QImage cancel = ui->pushButton_CancelSettings->grab().toImage();
    // Checked apart from the pixels, so that a picture missing from the resources isn't mistaken
    // for one drawn wrongly.
    QVERIFY(!QImage(":/lecture/images/course_list/ok.png").isNull());
    QVERIFY(!QImage(":/lecture/images/course_list/cancel.png").isNull());
    // Each channel may be off by up to 23, which allows for blending: a wanted green of 0x97 (151)
    // accepts 128 to 174.
    const auto near = [](QRgb pixel, QRgb wanted) {
        return qAbs(qRed(pixel) - qRed(wanted)) < 24 && qAbs(qGreen(pixel) - qGreen(wanted)) < 24
            && qAbs(qBlue(pixel) - qBlue(wanted)) < 24;
    };
    // Read at half height and 8 pixels in from the sides, which keeps clear of the edge and of the
    // text in the middle.
    const int saveMiddle = save.height() / 2;
    QVERIFY2(near(save.pixel(8, saveMiddle), qRgb(0x02, 0x97, 0xdb)), qPrintable(QString::number(save.pixel(8, saveMiddle), 16)));
    QVERIFY2(near(save.pixel(save.width() - 8, saveMiddle), qRgb(0x02, 0x97, 0xdb)), "save, right side");
    const int cancelMiddle = cancel.height() / 2;
    QVERIFY2(near(cancel.pixel(8, cancelMiddle), qRgb(0xff, 0xff, 0xff)), qPrintable(QString::number(cancel.pixel(8, cancelMiddle), 16)));
    // The outermost pixel must be darker than 0xe8 (232), where plain white would give 255; that
    // shows the grey edge is drawn.
    QVERIFY2(qGray(cancel.pixel(0, cancelMiddle)) < 0xe8, qPrintable(QString::number(cancel.pixel(0, cancelMiddle), 16)));

    // A stored non-zero value shows checked once the engine is up.
    TQGlobalConfig::Instance()->setValue("logins/autoLogin", 7);
    // A new window is needed because the stored value is read into the box at start. The 7 shows
    // that not only Qt's own 2 counts as checked.
    auto second = newWindow();
    QVERIFY(second);
    QVERIFY(second->GetUi()->checkBox_autoLogin->isChecked());
}

void TestCourseListWindow::languages_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shownAtStart");
    QTest::addColumn<QString>("chosen");   // item text, or script's text when it is no item
    QTest::addColumn<QString>("written");
    // The item texts are the translated ones, while the file gets the language code.
    QTest::newRow("default to English") << "default" << "默认" << "英语" << "en_GB";
    QTest::newRow("Chinese at start, to default") << "zh_CN" << "简体中文" << "默认" << "default";
    // A stored code that matches no item shows the default item.
    QTest::newRow("unknown stored, to Chinese") << "en-US" << "默认" << "简体中文" << "zh_CN";
    // Text that names no item leaves the stored en_GB as it was, yet the restart is still asked
    // for once.
    QTest::newRow("script text that is no item") << "en_GB" << "英语" << "Klingon" << "en_GB";
}

void TestCourseListWindow::languages()
{
    QFETCH(QString, stored);
    QFETCH(QString, shownAtStart);
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    FrameDouble frame;
    // Written before the window is made, since the box picks its item at start.
    m_server.ini->set("TQGeneral", "Language", stored);
    auto window = newWindow();
    QVERIFY(window);
    QComboBox *box = window->GetUi()->comboBox;
    QCOMPARE(box->currentText(), shownAtStart);
    // Choosing the stored item during start must not count as a change by the user, or each start
    // would ask for a restart.
    QVERIFY(frame.restarts.isEmpty());
    // findText() gives -1 when there is no such item, and the text then goes through the bridge,
    // the way a page would send it.
    const int item = box->findText(chosen);
    if (item >= 0)
        box->setCurrentIndex(item);
    else
        window->GetBridge()->LanguageSet(chosen);
    QCOMPARE(m_server.ini->get("TQGeneral", "Language"), written);
    QCOMPARE(frame.restarts.size(), 1);
    // Saved to disk, not only in memory.
    QVERIFY(testsupport::readFile(m_server.ini->path()).contains(("Language=" + written).toUtf8()));
}

void TestCourseListWindow::switchAccount()
{
    FrameDouble frame;
    // After init() has set it to 0 and before the window reads it, so that the box starts checked.
    TQGlobalConfig::Instance()->setValue("logins/autoLogin", 2);
    auto window = newWindow();
    QVERIFY(window);
    QVERIFY(window->GetUi()->checkBox_autoLogin->isChecked());
    window->GetUi()->pushButton_exit->click();
    QCOMPARE(autoLogin(), 0);
    // One close request with the restart flag set; the box and the stored value are cleared along
    // with it.
    QCOMPARE(frame.closes, QList<bool>{true});
    QVERIFY(!window->GetUi()->checkBox_autoLogin->isChecked());
}

void TestCourseListWindow::submitLog()
{
    auto window = newWindow();
    QVERIFY(window);
    QString opened;
    QTimer closer;
    // The click below doesn't return while the dialog is open, so it has to be closed from inside
    // the dialog's own event loop. The timer looks every 30 ms and does nothing until the dialog
    // is the active modal window.
    connect(&closer, &QTimer::timeout, [&] {
        if (auto *dialog = qobject_cast<SubmitLogDialog *>(QApplication::activeModalWidget())) {
            opened = dialog->metaObject()->className();
            dialog->reject();
        }
    });
    closer.start(30);
    window->GetUi()->pushButton_Submit_Log->click();
    // Stays empty if no such dialog came up.
    QCOMPARE(opened, QString("SubmitLogDialog"));
}

void TestCourseListWindow::versionTab_data()
{
    QTest::addColumn<QString>("latest");
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<bool>("upgradeButton");
    QTest::addColumn<QString>("latestNotes");
    QTest::addColumn<QString>("currentNotes");   // empty: hidden
    // The notes are expected as rich text: line ends become <br/>, while markup inside the notes
    // is escaped and so shown as it was written.
    QTest::newRow("newer release") << "1.9.1" << "您的当前版本为旧版本：V1.9.0\n最新版本：V1.9.1" << true
                                   << "1.9.1<br/>- 课堂日历按月刷新" << "&lt;b&gt;不是粗体&lt;/b&gt;";
    // With equal versions there is one text to show, so the second label stays hidden and the
    // notes are fetched once.
    QTest::newRow("equal") << "1.9.0" << "当前为最新版本：V1.9.0" << false << "1.9.0" << "";
    // Only equality counts, not order: 1.8.5 differs from 1.9.0, so it is offered as the latest
    // version with the upgrade button.
    QTest::newRow("older release, compared as text") << "1.8.5" << "您的当前版本为旧版本：V1.9.0\n最新版本：V1.8.5" << true
                                                     << "1.8.5" << "1.9.0";
    // The server has no notes for this version, and the text of its answer is shown in their
    // place.
    QTest::newRow("notes missing") << "2.0.0" << "您的当前版本为旧版本：V1.9.0\n最新版本：V2.0.0" << true
                                   << "Not Found" << "1.9.0";
    // Text that is not a version gets a fixed message and sends no request for notes.
    QTest::newRow("not a version") << "../../etc" << "您的当前版本为旧版本：V1.9.0\n最新版本：V../../etc" << true
                                   << "无法获取版本说明" << "1.9.0";
}

void TestCourseListWindow::versionTab()
{
    QFETCH(QString, latest);
    QFETCH(QString, prompt);
    QFETCH(bool, upgradeButton);
    QFETCH(QString, latestNotes);
    QFETCH(QString, currentNotes);
    auto window = newWindow(latest);
    QVERIFY(window);
    Ui::TQCourseList *ui = window->GetUi();
    QCOMPARE(ui->label_updraed_prompt->text(), prompt);
    QCOMPARE(!ui->pushButton_upgrade->isHidden(), upgradeButton);
    QTRY_VERIFY2_WITH_TIMEOUT(ui->label_latest_version->text().contains(latestNotes), qPrintable(ui->label_latest_version->text()), 20000);
    if (currentNotes.isEmpty()) {
        QVERIFY(ui->label_current_version->isHidden());
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(ui->label_current_version->text().contains(currentNotes), 20000);
        QVERIFY(!ui->label_current_version->isHidden());
    }
    const bool sensible = TQCourseList::IsVersionText(latest);
    QCOMPARE(notesRequests(latest), sensible ? 1 : 0);
    // The running version's notes are fetched once in all rows. In the equal row that one request
    // is the latest version's own; in the others it fills the second label.
    QCOMPARE(notesRequests("1.9.0"), latest == "1.9.0" ? 1 : int(!currentNotes.isEmpty()));
    QTRY_COMPARE(window->findChildren<QNetworkReply *>().size(), 0);   // every reply let go
    if (latest == "1.9.1") {
        ui->pushButton_setting->click();
        ui->tabWidget->setCurrentIndex(1);
        QVERIFY(coursestest::ShownOnScreen(testsupport::screenshotWhen("courselist-version", [&](const QImage &screen) { return coursestest::ShownOnScreen(screen, ui->pageStack); }), ui->pageStack));
    }
}

void TestCourseListWindow::upgradeButtonRunsTheUpgradeCheck()
{
    // The stand-in's manifest names the running version: the check ends with nothing to install
    // and the window goes on.
    auto window = newWindow("1.9.1");
    QVERIFY(window);
    // Turns null if the window is destroyed during the check, which a plain pointer would not
    // show.
    QPointer<TQCourseList> alive(window);
    window->GetUi()->pushButton_upgrade->click();
    // Compared without waiting: the request has been made and recorded by the time click()
    // returns.
    QCOMPARE(m_server.requestsTo("files/pc/version_info.json").size(), 1);
    QVERIFY(alive);
    QVERIFY(window->isVisible());
}

void TestCourseListWindow::upgradedShowsTheFinishedDialogOnce()
{
    // Set before the window is made, since the window acts on the flag during its start.
    InstallEntry::SetUpgraded(true);
    QStringList seen;
    answerNextModal(QString::fromUtf8("查看更多>"), &seen);
    auto window = newWindow();
    QVERIFY(window);
    QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 1, 20000);
    // Cleared by showing the dialog, which is what keeps it to one time.
    QVERIFY(!InstallEntry::Upgraded());
    // The dialog's button leads to the settings page with the version tab in front, while the
    // calendar's tool button stays checked.
    QCOMPARE(window->GetUi()->pageStack->currentWidget(), window->GetUi()->page_5);
    QCOMPARE(window->GetUi()->tabWidget->currentIndex(), 1);
    QVERIFY(window->GetUi()->pushButtonLivingCourse->isChecked());

    // The next window finds the flag off: running the check shows nothing.
    auto second = newWindow();
    QVERIFY(second);
    // Called by name, so the check also fails if no such invokable method exists. It runs directly
    // in this thread, and its effect can be compared on the next line.
    QVERIFY(QMetaObject::invokeMethod(second, "ShowUpgradeInfoPage"));
    QCOMPARE(seen.size(), 1);
    QCOMPARE(second->GetUi()->pageStack->currentWidget(), second->GetUi()->pageMyCourse);
}

void TestCourseListWindow::oneCameraWindow()
{
    int made = 0;
    // A plain widget takes the place of the preview, and made tells how many times a new one was
    // asked for.
    TQCourseList::SetCameraWindowFactory([&made]() -> QWidget * {
        ++made;
        return new QWidget;
    });
    auto window = newWindow();
    QVERIFY(window);
    window->DetectAssistant();
    QPointer<QWidget> first(window->GetCameraWindow());
    QVERIFY(first);
    QVERIFY(testsupport::WaitForExposed(first.data()));
    // A second request while the preview is open must give back the same window and not make
    // another.
    window->DetectAssistant();
    QCOMPARE(made, 1);
    QCOMPARE(window->GetCameraWindow(), first.data());
    first->close();
    // Closing also deletes the window, possibly only once the event loop runs, hence the wait.
    // After that the next request has to make a new one.
    QTRY_VERIFY(first.isNull());
    window->DetectAssistant();
    QCOMPARE(made, 2);
    QVERIFY(window->GetCameraWindow());
    window->GetCameraWindow()->close();
    // The factory holds a reference to the local counter, so it must not outlive this function.
    TQCourseList::SetCameraWindowFactory({});
}

QTEST_MAIN(TestCourseListWindow)
#include "tst_courselistwindow.moc"
