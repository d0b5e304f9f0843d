// The main frame with test doubles of its two pages, against the stand-in server.
#include <frame/tqbasicframe.h>

#include <api/sharedholders.h>
#include <api/tqglobalvalue.h>
#include <api/tqhttpfnc.h>
#include <frame/logwindow.h>
#include <recorder.h>
#include <screencheck.h>
#include <testsupport.h>
#include <windowwait.h>
#include <widgets/screenfit.h>
#include <widgets/tqconfirmdialog.h>
#include <widgets/tqmessagebox.h>

#include "framefakes.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QtTest>

// Drives a real TQBasicFrame whose two pages are fakes, and checks what the frame requests from
// the test server, which page it shows and what it stores. The page factories are installed once,
// so each new frame builds fresh fakes and stores their addresses in m_lecture and m_courses. Each
// case starts on a new frame with the current ids at zero, calls the frame or clicks its buttons,
// then reads the server's recorder and the counters in the fakes. Requests finish asynchronously,
// so cases wait for a visible result and for the busy mark to clear before they check that
// something did not happen.
class TestFrame : public QObject {
    Q_OBJECT

    FrameTestServer m_env;
    // A QPointer because the frame goes away by itself after an accepted close; cases test it for
    // null to see that, and cleanup to know whether there is still a frame to delete.
    QPointer<TQBasicFrame> m_frame;
    // Set by the page factories while a frame is built. The pages sit in the frame's stack and go
    // with it, so after a frame is deleted neither pointer may be used until makeFrame() has run
    // again.
    FakeLecture *m_lecture = nullptr;
    FakeCourseList *m_courses = nullptr;
    QVector<QJsonArray> m_loadedRosters;

    int requestsTo(const QString &path) const { return m_env.requestsTo(path); }
    QJsonObject lastParams(const QString &path) const
    {
        // With no request recorded the result is an empty object, so a caller's toInt() gives 0
        // and its comparison fails instead of last() running on an empty array.
        const QJsonArray records = m_env.server->recorder().requestsTo(path);
        return records.isEmpty() ? QJsonObject() : records.last().toObject().value("params").toObject();
    }
    QStackedWidget *stack() const { return m_frame->findChild<QStackedWidget *>("stackedWidget"); }
    // Probes the busy mark by trying to take it: BeginRequest refuses a name already held. When
    // the probe does get the mark it must give it back at once, or the probe itself would block
    // the frame's next GoToCourseList.
    bool busyHeld() const
    {
        TQHttpFnc *http = TQHttpFnc::Instance();
        if (!http->BeginRequest("GoToCourseList"))
            return true;
        http->EndRequest("GoToCourseList");
        return false;
    }
    // Every frame is built here, so stored settings a case wants the frame to read must be in the
    // ini before this call. A QVERIFY that fails here leaves only this helper; the calling case
    // runs on.
    void makeFrame()
    {
        m_frame = new TQBasicFrame("demo", "1.9.0");
        m_frame->show();
        QVERIFY(testsupport::WaitForExposed(m_frame));
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_env.start();
        // A failed check inside start() returns from start() alone, so the failure has to be asked
        // for here before anything is built on the server.
        if (QTest::currentTestFailed())
            return;
        // Must come before the first makeFrame(). The lambdas keep the newest fakes and collect
        // each roster handed over, which is how the cases see what the frame did with its pages.
        SetPageFactories({[this](const QString &, const QString &, OBSBasic *) { return m_courses = new FakeCourseList; },
                          [this](OBSBasic *) { return m_lecture = new FakeLecture; },
                          [this](const QJsonArray &students) { m_loadedRosters << students; }, nullptr});
    }
    void init()
    {
        // Recorder, rosters and ids are cleared before the frame exists, so counts start at zero
        // and a lesson entered by the previous case is not taken for the current one. The ini is
        // left alone: a case that depends on stored geometry writes the keys itself.
        m_env.server->recorder().clear();
        m_loadedRosters.clear();
        SetCurrentPlanId(0);
        SetCurrentClassId(0);
        SetCurrentCourseId(0);
        makeFrame();
    }
    void cleanup()
    {
        if (m_frame) {
            // The fake leaves its class first, so the frame is torn down outside a class whatever
            // state the case ended in. This stays inside the null check because the page is gone
            // when the frame is.
            m_lecture->inClass = false;
            delete m_frame;
        }
        // A request still under way would hold the busy mark, and the next case's first
        // GoToCourseList would be refused.
        QTRY_VERIFY(!busyHeld());
    }
    void cleanupTestCase()
    {
        TQHttpFnc::Release();
        m_env.ini.reset();
    }

    void pagesAndTitleBar()
    {
        QCOMPARE(TQBasicFrame::Instance(), m_frame.data());
        QCOMPARE(stack()->count(), 2);
        QCOMPARE(stack()->widget(0), static_cast<QWidget *>(m_courses));
        QCOMPARE(stack()->widget(1), static_cast<QWidget *>(m_lecture));
        QCOMPARE(stack()->currentIndex(), 0);
        QVERIFY(m_frame->windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(m_frame->GetMainWidget(), static_cast<QWidget *>(m_frame));
        QVERIFY(m_frame->GetBasic());
        QCOMPARE(m_frame->findChild<QLabel *>("lab_Title")->text(),
                 QString(" VorenAssistant(TeacherClient) V") + QCoreApplication::applicationVersion());
        QVERIFY(!m_frame->findChild<QPushButton *>("btn_Goback")->isVisible());
        QVERIFY(!m_frame->findChild<QPushButton *>("pushButton_play_link")->isVisible());

        // QtTest fails the case if this exact text is not logged, so the spelling has to match the
        // frame's own message. The count of 2 below then shows that the third page was refused and
        // not only warned about.
        QTest::ignoreMessage(QtWarningMsg, "only suppot two mainWidget !");
        QWidget extra;
        m_frame->AddMainWidget(&extra);
        QCOMPARE(stack()->count(), 2);
    }

    void startWithoutLessonAsksOnlyForTheTitle()
    {
        // Set up before the call, since a modal dialog runs its own event loop and the case could
        // not answer it from the lines below.
        answerNextModal("Ensure");   // the server knows no plan 0: "The title is not available"
        m_frame->GoToCourseList(0, 0, 0);
        QTRY_COMPARE(requestsTo("course/getname"), 1);
        // The checks for what did not happen count only once the request is over; made earlier,
        // they would pass before a late roster request had gone out.
        QTRY_VERIFY(!busyHeld());
        QCOMPARE(requestsTo("course/student"), 0);
        QCOMPARE(stack()->currentIndex(), 0);
        QCOMPARE(m_lecture->sessionIds.size(), 0);
    }

    void entersALessonByItsIds()
    {
        QSignalSpy into(m_frame.data(), &TQBasicFrame::intoLectureView);
        // The return value is false for the accepted call and for the refused one alike, so it
        // cannot tell them apart. The busy mark shows that the first was taken, and the single
        // request to each path shows that the second was dropped.
        QCOMPARE(m_frame->GoToCourseList(101, 201, 501), false);
        QVERIFY(busyHeld());
        QCOMPARE(m_frame->GoToCourseList(101, 201, 501), false);   // refused while busy
        QTRY_COMPARE(stack()->currentIndex(), 1);
        QTRY_VERIFY(!busyHeld());
        QCOMPARE(requestsTo("course/getname"), 1);
        QCOMPARE(requestsTo("course/student"), 1);
        QCOMPARE(lastParams("course/getname").value("planId").toInt(), 501);
        QCOMPARE(lastParams("course/student").value("courseId").toInt(), 101);
        QCOMPARE(lastParams("course/student").value("classId").toInt(), 201);

        // The page gets the ids as course, class, plan, the order in which GoToCourseList takes
        // them.
        QCOMPARE(m_lecture->sessionIds, (QVector<QVector<int>>{{101, 201, 501}}));
        QCOMPARE(m_loadedRosters.size(), 1);
        QVERIFY(!m_loadedRosters.first().isEmpty());
        // The signal is waited for separately, as the stack's index reaching 1 does not mean that
        // intoLectureView has been sent.
        QTRY_COMPARE(into.count(), 1);
        QCOMPARE(m_lecture->deviceInits, 1);
        QVERIFY(m_frame->findChild<QPushButton *>("btn_Goback")->isVisible());
        QCOMPARE(m_lecture->titles.size(), 1);
        QVERIFY2(m_lecture->titles.first().contains(QString::fromUtf8("初二数学")), qPrintable(m_lecture->titles.first()));
        QVERIFY(m_frame->findChild<QPushButton *>("pushButton_play_link")->isVisible());

        // the same lesson again: no roster request, no slide
        m_frame->GoToCourseList(101, 201, 501);
        // The title is asked for again even when the lesson is the current one, so the second
        // getname request marks the point from which the unchanged roster and signal counts mean
        // something.
        QTRY_COMPARE(requestsTo("course/getname"), 2);
        QTRY_VERIFY(!busyHeld());
        QCOMPARE(requestsTo("course/student"), 1);
        QCOMPARE(into.count(), 1);

        // another lesson while the lecture page shows: set up in place, no slide
        m_frame->GoToCourseList(101, 201, 502);
        // A size of 2 also proves that the repeat of lesson 501 set up no session: had it done so,
        // the second entry would be 501 and the check of last() would fail.
        QTRY_COMPARE(m_lecture->sessionIds.size(), 2);
        QCOMPARE(m_lecture->sessionIds.last(), (QVector<int>{101, 201, 502}));
        QTRY_VERIFY(!busyHeld());
        QCOMPARE(into.count(), 1);
    }

    void classRoomIdsArriveInTheirOwnOrder()
    {
        // The class comes first here, while GoToCourseList takes the course first. With distinct
        // ids, a swap on the way would show as courseId 201 and classId 101 in the request.
        TQGlobalValue::GoToClassRoom(201, 101, 501);   // class, course, plan
        QTRY_COMPARE(requestsTo("course/student"), 1);
        QCOMPARE(lastParams("course/student").value("courseId").toInt(), 101);
        QCOMPARE(lastParams("course/student").value("classId").toInt(), 201);
        // Waited for, since the plan is not stored when the roster request fails, as the case
        // after this one shows; the request having been sent is not enough.
        QTRY_COMPARE(GetCurrentPlanId(), 501);
    }

    void failedRepliesAreShownAndKeepTheLessonState()
    {
        // an unknown class: the roster request fails, nothing of the lesson is stored
        QStringList seen;
        // The dialog's text is collected in seen, which serves both as the sign that the dialog
        // appeared and as the text to check.
        answerNextModal("Ensure", &seen);
        m_frame->GoToCourseList(101, 999, 501);
        QTRY_VERIFY(!seen.isEmpty());
        QTRY_VERIFY(!busyHeld());
        QVERIFY2(seen.first().contains(QString::fromUtf8("学生信息初始化失败。")), qPrintable(seen.join("\n")));
        QCOMPARE(GetCurrentPlanId(), 0);
        QCOMPARE(m_lecture->sessionIds.size(), 0);
        QCOMPARE(stack()->currentIndex(), 0);

        // an unknown plan: no title, but the lesson is still entered
        seen.clear();
        // The list was emptied first because the check reads seen.first(), which would otherwise
        // still be the roster message of the part before.
        answerNextModal("Ensure", &seen);
        m_frame->GoToCourseList(101, 201, 999);
        QTRY_VERIFY(!seen.isEmpty());
        QVERIFY2(seen.first().contains("The title is not available"), qPrintable(seen.join("\n")));
        QTRY_COMPARE(stack()->currentIndex(), 1);
        // Unlike a failed roster, a failed title does not hold back the lesson: the plan id is
        // stored and the lecture page shown.
        QCOMPARE(GetCurrentPlanId(), 999);
        QTRY_VERIFY(!busyHeld());
    }

    void backToTheCourseList()
    {
        m_frame->GoToCourseList(101, 201, 501);
        QTRY_COMPARE(stack()->currentIndex(), 1);
        QTRY_VERIFY(!busyHeld());
        // Made only after the lesson is entered, so the count covers the way back and nothing
        // before it.
        QSignalSpy out(m_frame.data(), &TQBasicFrame::outLectureView);

        // during a class the teacher refuses to end it: the page and its title bar stay
        auto *title = m_frame->findChild<QLabel *>("label_lecture_title");
        const QString lessonTitle = title->text();
        QVERIFY(lessonTitle.contains(QString::fromUtf8("初二数学")));
        m_lecture->inClass = true;
        QTest::mouseClick(m_frame->findChild<QPushButton *>("btn_Goback"), Qt::LeftButton);
        // The fake counts how often it was asked to end the class. One question and an unchanged
        // page show that the click did reach the frame and was turned down there.
        QCOMPARE(m_lecture->confirmations, 1);
        QCOMPARE(stack()->currentIndex(), 1);
        QCOMPARE(title->text(), lessonTitle);
        QVERIFY(m_frame->findChild<QLabel *>("label_flower")->isVisible());
        QVERIFY(m_frame->findChild<QPushButton *>("pushButton_play_link")->isVisible());
        QCOMPARE(m_lecture->quizHides, 0);

        // the class ends with the teacher's OK: the same click leaves and clears the title bar
        m_lecture->endClassWhenAsked = true;
        QTest::mouseClick(m_frame->findChild<QPushButton *>("btn_Goback"), Qt::LeftButton);
        // The title bar is checked at once and the page with a wait: the bar is cleared within the
        // click, while the change of page may take longer.
        QCOMPARE(title->text(), QString());
        QVERIFY(!m_frame->findChild<QLabel *>("label_flower")->isVisible());
        QVERIFY(!m_frame->findChild<QPushButton *>("pushButton_play_link")->isVisible());
        QTRY_COMPARE(stack()->currentIndex(), 0);
        QCOMPARE(m_lecture->quizHides, 1);
        QCOMPARE(m_lecture->cameraCloses, 1);
        QCOMPARE(m_courses->calendarRefreshes, 1);
        QTRY_COMPARE(out.count(), 1);
        QVERIFY(!m_frame->findChild<QPushButton *>("btn_Goback")->isVisible());
    }

    void closeAsksAndSavesTheGeometry()
    {
        // declined: the frame stays
        answerNextModal("Cancel");
        // Close() asks through a modal dialog, so it returns only after the prepared answer; the
        // frame's survival can be checked straight away. prepareExits staying 0 shows that a
        // declined close has not begun shutting the lecture page down.
        m_frame->Close();
        QVERIFY(m_frame);
        QCOMPARE(m_lecture->prepareExits, 0);

        // during a class the teacher keeps: no exit question, the frame stays
        m_lecture->inClass = true;
        // No dialog answer is prepared for this close, because the refusal by the lecture page
        // must end it before the exit question.
        m_lecture->endClassWhenAsked = false;
        m_frame->Close();
        QVERIFY(m_frame);
        QCOMPARE(m_lecture->inClass, true);
        QCOMPARE(m_lecture->prepareExits, 0);

        // a class ended with OK lets the same close go on to the exit question (declined here)
        m_lecture->endClassWhenAsked = true;
        QStringList seen;
        answerNextModal("Cancel", &seen);
        m_frame->Close();
        QVERIFY(m_frame);
        QCOMPARE(m_lecture->inClass, false);
        QVERIFY2(!seen.isEmpty() && seen.first().contains("Now Exit ?"), qPrintable(seen.join("\n")));
        QCOMPARE(m_lecture->prepareExits, 0);

        // Left maximized, the window would not take the size set next. The wait for the size
        // matters too, since a window system may apply it late and the close below stores what the
        // frame has then.
        m_frame->showNormal();
        m_frame->setGeometry(40, 50, 1100, 640);
        QTRY_COMPARE(m_frame->size(), QSize(1100, 640));
        answerNextModal("Ensure");
        m_frame->Close();
        // The frame is not deleted within Close() for certain, so the QPointer is polled until it
        // turns null; only then are the stored values read.
        QTRY_VERIFY(!m_frame);
        QCOMPARE(m_env.ini->get("TQMainwindow", "cx"), QString("1100"));
        QCOMPARE(m_env.ini->get("TQMainwindow", "cy"), QString("640"));
        QCOMPARE(m_env.ini->get("TQMainwindow", "maximized"), QString("0"));

        // the next frame opens where this one was
        makeFrame();
        QVERIFY(!m_frame->isMaximized());
        QCOMPARE(m_frame->geometry().size(), QSize(1100, 640));
        QCOMPARE(m_frame->findChild<QPushButton *>("btnMenu_Max")->property("max").toBool(), false);
    }

    void closeEventDuringAClassTheTeacherKeeps()
    {
        m_lecture->inClass = true;
        m_lecture->endClassWhenAsked = false;
        // This is QWidget::close(), which sends a close event, not the frame's own Close(). Both
        // ways must respect a class that the teacher keeps.
        m_frame->close();   // as Alt+F4 does
        QVERIFY(m_frame);
        QVERIFY(m_frame->isVisible());
    }

    // Server texts in the title bar are shown as they stand, never read as markup.
    void lessonTitleIsPlainText()
    {
        // A QLabel left to detect the format itself would take this for rich text, hide the tags,
        // colour the word and try to load the image.
        const QString markup = "<font color='#ff0000'>RED</font><img src='/etc/passwd'>";
        m_frame->SetTitle(markup);
        auto *title = m_frame->findChild<QLabel *>("label_lecture_title");
        QCOMPARE(title->text(), markup);
        QVERIFY(title->isVisible());
        // Shown as text: every character of the markup takes room, and nothing is drawn red.
        QVERIFY2(title->sizeHint().width() >= title->fontMetrics().horizontalAdvance(markup),
                 qPrintable(QString::number(title->sizeHint().width())));
        const QImage image = title->grab().toImage();
        int red = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Counts pixels that are clearly red: #ff0000 gives 255, 0, 0 and passes all three
                // limits, while grey or white text fails the limits on green and blue.
                red += c.red() > 200 && c.green() < 80 && c.blue() < 80;
            }
        QCOMPARE(red, 0);
    }

    // A title longer than the title bar holds at 1200 x 700 ends in "…" with the whole title as its
    // tool tip; it is not cut at its start, and the buttons beside it keep their room.
    void longLessonTitleIsElided()
    {
        const QString lesson = QString::fromUtf8("Reading & Writing for Grade Eight, Autumn Term (Evening Class) 第12章 "
                                                 "Narrative essays, letters and reports（本节收到12朵花）");
        m_frame->showNormal();
        m_frame->resize(1200, 700);
        m_frame->SetTitle(lesson);
        auto *title = m_frame->findChild<QLabel *>("label_lecture_title");
        // The shortening depends on the label's width, which may change only after the resize has
        // been handled, so the tool tip is polled.
        QTRY_VERIFY(title->toolTip() == lesson);
        QVERIFY2(title->text().startsWith("Reading") && title->text().endsWith(QChar(0x2026)), qPrintable(title->text()));
        QVERIFY(title->fontMetrics().horizontalAdvance(title->text()) <= title->width());
        const QStringList findings = screencheck::check(m_frame);
        QVERIFY2(findings.filter("widget_title").isEmpty(), qPrintable(findings.join('\n')));
        // A short one shows whole, without a tool tip.
        m_frame->SetTitle(QString::fromUtf8("初二数学 第1章"));
        QCOMPARE(title->text(), QString::fromUtf8("初二数学 第1章"));
        // The tool tip of the long title must be cleared along with it, or the short title would
        // keep showing the old lesson.
        QCOMPARE(title->toolTip(), QString());
    }

    void unsavedOrOffScreenGeometryOpensMaximized_data()
    {
        QTest::addColumn<int>("cx");
        QTest::addColumn<int>("posx");
        QTest::newRow("nothing saved") << 0 << 0;
        // Only the width and the x position vary. A width of 0 counts as nothing saved although a
        // height of 600 is stored, and a corner at x = 5000 is meant to lie on no screen.
        QTest::newRow("off the screen") << 900 << 5000;
    }
    void unsavedOrOffScreenGeometryOpensMaximized()
    {
        QFETCH(int, cx);
        QFETCH(int, posx);
        // The frame from init() goes first, so that the frame reading the keys below is a new one
        // and nothing the old one does comes after them.
        delete m_frame;
        m_env.ini->set("TQMainwindow", "cx", QString::number(cx));
        m_env.ini->set("TQMainwindow", "cy", "600");
        m_env.ini->set("TQMainwindow", "posx", QString::number(posx));
        m_env.ini->set("TQMainwindow", "posy", "10");
        makeFrame();
        QVERIFY(m_frame->isMaximized());
        QCOMPARE(m_frame->normalGeometry().size(), QSize(1200, 700));
        // The title bar offers "restore" only once the window fills the screen; with no window
        // manager to carry out the request it stays at 1200 x 700 and offers "maximise".
        const QSize free = m_frame->screen()->availableGeometry().size();
        // isMaximized() tells only the requested state, so the real size decides. Where the free
        // area is itself 1200 x 700, a filled screen and an unchanged window look alike, and the
        // case counts it as filled.
        const bool stayedNormal = m_frame->size() == QSize(1200, 700) && free != QSize(1200, 700);
        QCOMPARE(m_frame->findChild<QPushButton *>("btnMenu_Max")->property("max").toBool(), !stayedNormal);
    }

    // A geometry stored on another screen opens inside the free area of this one.
    void storedGeometryIsFittedToTheScreen_data()
    {
        // In these rows -1 is a mark, not a measure: as an expected width or height it means the
        // whole free width or height, and as an x position a window placed against the right edge.
        QTest::addColumn<QRect>("stored");
        QTest::addColumn<QRect>("expected");   // in the free area's coordinates
        QTest::newRow("fits") << QRect(40, 50, 1100, 640) << QRect(40, 50, 1100, 640);
        QTest::newRow("too wide") << QRect(0, 0, 2560, 700) << QRect(0, 0, -1, 700);
        QTest::newRow("too tall") << QRect(10, 20, 1100, 1440) << QRect(10, 0, 1100, -1);
        QTest::newRow("too large") << QRect(0, 0, 3840, 2160) << QRect(0, 0, -1, -1);
        QTest::newRow("hangs over the right edge") << QRect(-1, 100, 1100, 640) << QRect(-1, 100, 1100, 640);
    }
    void storedGeometryIsFittedToTheScreen()
    {
        QFETCH(QRect, stored);
        QFETCH(QRect, expected);
        const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
        // QRect::right() is the last pixel inside, left + width - 1. With a free area 1280 wide
        // from 0, right() is 1279 and the stored left edge 1279 - 1100 + 301 = 480, so the window
        // ends at pixel 1579, 300 past the edge.
        if (stored.x() < 0)   // lies over the right edge by 300 px
            stored.moveLeft(free.right() - stored.width() + 301);
        QRect wanted = expected.translated(free.topLeft());
        // The fitted window keeps its width and is pushed left until its last pixel is the last
        // free one: 1279 - 1100 + 1 = 180, and 180 + 1100 - 1 = 1279.
        if (expected.x() < 0)
            wanted.moveLeft(free.right() - expected.width() + 1);
        if (expected.width() < 0)
            wanted.setWidth(free.width());
        if (expected.height() < 0)
            wanted.setHeight(free.height());
        delete m_frame;
        m_env.ini->set("TQMainwindow", "cx", QString::number(stored.width()));
        m_env.ini->set("TQMainwindow", "cy", QString::number(stored.height()));
        m_env.ini->set("TQMainwindow", "posx", QString::number(stored.x()));
        m_env.ini->set("TQMainwindow", "posy", QString::number(stored.y()));
        m_env.ini->set("TQMainwindow", "maximized", "0");
        makeFrame();
        QVERIFY(!m_frame->isMaximized());
        QTRY_COMPARE(m_frame->geometry(), wanted);
        QVERIFY(free.contains(m_frame->frameGeometry()));
        // The frame draws its own title bar, so these buttons must lie inside the free area for
        // the window to be minimised, restored or closed by mouse.
        for (const char *name : {"btnMenu_Min", "btnMenu_Max", "btnMenu_Close"}) {
            auto *button = m_frame->findChild<QPushButton *>(name);
            QVERIFY2(free.contains(QRect(button->mapToGlobal(QPoint()), button->size())), name);
        }
    }

    // The screens as the fit sees them: the one that holds the stored corner gives the room, and a
    // corner on no screen leaves the choice to the caller. A second screen is given as a table,
    // since the virtual display has one.
    void fitToScreens_data()
    {
        QTest::addColumn<QRect>("stored");
        QTest::addColumn<QRect>("expected");   // null: no screen holds the corner
        QTest::newRow("fits") << QRect(40, 50, 1100, 640) << QRect(40, 50, 1100, 640);
        QTest::newRow("too wide") << QRect(0, 0, 1920, 700) << QRect(0, 0, 1280, 700);
        QTest::newRow("too tall") << QRect(10, 20, 1100, 1080) << QRect(10, 0, 1100, 770);
        QTest::newRow("stored at full HD") << QRect(0, 0, 1920, 1080) << QRect(0, 0, 1280, 770);
        // A window that fits but hangs over is moved, not shrunk: 500 + 400 = 900 passes the free
        // height of 770, so y becomes 770 - 400 = 370.
        QTest::newRow("under the dock") << QRect(100, 500, 800, 400) << QRect(100, 370, 800, 400);
        QTest::newRow("off every screen") << QRect(5000, 10, 900, 600) << QRect();
        QTest::newRow("corner above the screens") << QRect(100, -50, 900, 600) << QRect();
        QTest::newRow("on the second screen") << QRect(1300, 50, 1000, 700) << QRect(1300, 50, 1000, 700);
        QTest::newRow("too large for the second screen") << QRect(1500, 0, 1920, 1080) << QRect(1280, 0, 1024, 768);
        // The corner decides, not the larger share: x = 1000 is on the first screen, so the window
        // is moved to 1280 - 800 = 480 even though it reached onto the second.
        QTest::newRow("across both screens") << QRect(1000, 100, 800, 600) << QRect(480, 100, 800, 600);
    }
    void fitToScreens()
    {
        QFETCH(QRect, stored);
        QFETCH(QRect, expected);
        // A laptop with a 30 px dock at the bottom, and a 1024 x 768 screen to its right.
        const QVector<ScreenArea> screens{{QRect(0, 0, 1280, 800), QRect(0, 0, 1280, 770)},
                                          {QRect(1280, 0, 1024, 768), QRect(1280, 0, 1024, 768)}};
        const std::optional<QRect> fitted = FitToScreens(stored, screens);
        // A null expected rectangle stands for an empty result, so this compares whether there is
        // a fit at all before the value is read.
        QCOMPARE(fitted.has_value(), !expected.isNull());
        if (fitted)
            QCOMPARE(*fitted, expected);
    }

    void menuButtonOpensTheLogWindowOnTheEleventhPress()
    {
        auto *menu = m_frame->findChild<QPushButton *>("btnMenu");
        for (int i = 0; i < 10; ++i)
            menu->click();
        QVERIFY(!QtLogTextBrows::onlyOne);
        menu->click();
        QVERIFY(QtLogTextBrows::onlyOne);
        QtLogTextBrows *first = QtLogTextBrows::onlyOne;
        menu->click();
        QCOMPARE(QtLogTextBrows::onlyOne, first);   // not a second one
        first->close();
        // The window must be gone before the case ends, as onlyOne outlives the frame's cases; it
        // is polled because closing may delete the window later.
        QTRY_VERIFY(!QtLogTextBrows::onlyOne);
    }

    void screenshot()
    {
        m_frame->GoToCourseList(101, 201, 501);
        QTRY_COMPARE(stack()->currentIndex(), 1);
        QTRY_VERIFY(!busyHeld());
        QTRY_COMPARE_WITH_TIMEOUT(m_frame->windowOpacity(), 1.0, 20000);   // the fade-in
        QVERIFY(!testsupport::takeScreenshot("main_frame").isEmpty());
        const QImage frame = m_frame->grab().toImage();
        QCOMPARE(frame.pixelColor(frame.width() / 2, 5), QColor("#292929"));   // title bar
    }

    void hitTest_data()
    {
        // All points lie in a window of 1000 x 500. The outermost pixel gives no hit and the band
        // starts at a distance of 2, counted from the width on the right: 1000 - 998 = 2 hits,
        // 1000 - 999 = 1 does not. Where two bands meet, the corner wins over either side.
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<bool>("title");
        QTest::addColumn<int>("hit");
        QTest::newRow("outer pixel left") << 1 << 300 << false << int(HitNone);
        QTest::newRow("band left") << 2 << 300 << false << int(HitLeft);
        QTest::newRow("band right") << 998 << 300 << false << int(HitRight);
        QTest::newRow("outer pixel right") << 999 << 300 << false << int(HitNone);
        QTest::newRow("top") << 500 << 3 << false << int(HitTop);
        QTest::newRow("bottom") << 500 << 497 << false << int(HitBottom);
        QTest::newRow("top left") << 3 << 3 << false << int(HitTopLeft);
        QTest::newRow("top right") << 997 << 3 << false << int(HitTopRight);
        QTest::newRow("bottom left") << 3 << 497 << false << int(HitBottomLeft);
        QTest::newRow("bottom right") << 997 << 497 << false << int(HitBottomRight);
        QTest::newRow("inside") << 500 << 300 << false << int(HitNone);
        QTest::newRow("title bar") << 500 << 20 << true << int(HitCaption);
    }
    void hitTest()
    {
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(bool, title);
        QFETCH(int, hit);
        QCOMPARE(int(FrameHitTest(x, y, 1000, 500, title)), hit);
    }

    void lessonTitles_data()
    {
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("sectionName");
        QTest::addColumn<QString>("title");
        // The number is taken out of the Chinese forms, so 3班 becomes "Class 3" and 第2章 becomes
        // "2". Names without such a form are kept whole behind the same fixed words, as in "Class
        // Evening".
        QTest::newRow("chapter") << QString::fromUtf8("3班") << QString::fromUtf8("第2章") << "Maths Class 3  Current section: 2";
        QTest::newRow("lesson hour") << QString::fromUtf8("3班") << QString::fromUtf8("第3课时") << "Maths Class 3  Current section: 3";
        QTest::newRow("plain") << "Evening" << "Intro" << "Maths Class Evening  Current section: Intro";
    }
    void lessonTitles()
    {
        QFETCH(QString, className);
        QFETCH(QString, sectionName);
        QFETCH(QString, title);
        QCOMPARE(LessonTitle({{"courseName", "Maths"}, {"className", className}, {"sectionName", sectionName}}), title);
    }
};

// The macro supplies main() with the application object that widgets need. The moc output is
// included after it because a class with Q_OBJECT is defined in a .cpp and not in a header.
QTEST_MAIN(TestFrame)
#include "tst_tqbasicframe.moc"
