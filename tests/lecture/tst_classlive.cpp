// A live class on one machine: the main frame with the real lecture window and engine under Xvfb,
// the stand-in server for the lesson and class calls, nginx's RTMP module for the stream. Entering
// the demo lesson (the first arrival restores the window mode), starting the class, the
// begin-class and play-stream calls, the status bar's figures, ending through the frame's back
// button with its confirmation, a second class through the button, and what nginx received.
// Screenshots before and during the class are kept as test artefacts.
#include "livelessontest.h"

#include <lecture/streamstatistics.h>
#include <lecture/tqlectureview.h>

#include <api/sharedholders.h>
#include <api/tqhttpfnc.h>
#include <engine/basicoutputhandler.h>
#include <engine/obsbasic.h>
#include <frame/tqbasicframe.h>
#include <scenes/modes/basicpreview.h>
#include <scenes/modes/imode.h>
#include <scenes/scenebase.h>
#include <scenes/sceneitem.h>
#include <scenes/scenemanage.h>

#include <windowwait.h>

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>

using lecturetest::BoxAnswerer;

namespace {

int RateOf(const QString &text)
{
    const QRegularExpressionMatch match = QRegularExpression("^(\\d+)KB/s$").match(text);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

using testsupport::Near;

} // namespace

class TestClassLive : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void enteringTheLesson();
    void aClassGoesLiveAndEnds();
    void aSecondClassMeasuresItsOwnRate();
    void aLostServerZeroesTheFigures();
    void closingDuringAClassWithCancelKeepsIt();
    void closingDuringAClassWithOkEndsItAndCloses();

private:
    QPushButton *startStop() const { return m_view->findChild<QPushButton *>("pushButton_start_stop"); }
    QString status() const { return startStop()->property("status").toString(); }
    QString labelText(const char *name) const { return m_view->findChild<QLabel *>(name)->text(); }
    QPushButton *backButton() const { return m_frame->findChild<QPushButton *>("btn_Goback"); }
    QString lessonTitle() const { return m_frame->findChild<QLabel *>("label_lecture_title")->text(); }
    QImage screenshotWhenPreviewShows(const QString &name);
    void startAClassOnTheLecturePage();

    mediatest::RtmpServer m_rtmp;
    std::unique_ptr<standin::StandinServer> m_server;
    QPointer<TQBasicFrame> m_frame;   // the last test closes it
    TQLectureView *m_view = nullptr;
    OBSBasic *m_engine = nullptr;
};

void TestClassLive::initTestCase()
{
    m_frame = TQBasicFrame::Instance();
    QVERIFY(m_frame);
    m_view = m_frame->GetLectureView();
    QVERIFY(m_view);
    QCOMPARE(static_cast<LecturePage *>(m_view), m_frame->GetLecturePage());
    m_engine = m_frame->GetBasic();
    QVERIFY(testsupport::WaitForExposed(m_frame));

    QString error;
    QVERIFY2(lecturetest::StartLiveServices(m_rtmp, m_server, m_engine, &error), qPrintable(error));
    // The window mode was chosen in an earlier run: the first arrival asks nothing.
    SetConfigString("Preview", "CurrentMode", "WINDOW_MODE");
}

void TestClassLive::cleanupTestCase() { TQHttpFnc::Release(); }

// A test that failed half-way leaves no class running for the next one.
void TestClassLive::cleanup()
{
    if (!m_frame || !m_engine->StreamingActive())
        return;
    m_engine->StopStreaming();
    QTRY_VERIFY_WITH_TIMEOUT(!m_engine->StreamingActive(), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(status(), QString("start_class"), 5000);
}

// A screenshot once the preview shows the board at most of a few points down its left side (a
// window of another test may cover part of the display for a while). Null when it never did.
QImage TestClassLive::screenshotWhenPreviewShows(const QString &name)
{
    QWidget *preview = m_view->GetPreview();
    QList<QPoint> points;
    for (int percent : {35, 45, 55, 65, 75})
        points << preview->mapToGlobal(QPoint(preview->width() / 10, preview->height() * percent / 100));
    for (int attempt = 0; attempt < 150; ++attempt) {
        const QImage shot(testsupport::takeScreenshot(name));
        int blue = 0;
        for (const QPoint &point : points)
            blue += !shot.isNull() && Near(shot.pixelColor(point), 0x20, 0x50, 0xb0, 24);
        if (blue >= 3)
            return shot;
        QTest::qWait(100);
    }
    return QImage();
}

// The frame's way into a lesson: course information (title) and student list (lesson set-up).
void TestClassLive::enteringTheLesson()
{
    m_server->recorder().clear();
    m_frame->GoToCourseList(lecturetest::CourseId, lecturetest::ClassId, lecturetest::PlanId);
    auto *stack = m_frame->findChild<QStackedWidget *>("stackedWidget");
    QTRY_COMPARE_WITH_TIMEOUT(stack->currentWidget(), static_cast<QWidget *>(m_view), 10000);
    QCOMPARE(GetCurrentPlanId(), lecturetest::PlanId);
    QTRY_VERIFY(m_frame->findChild<QLabel *>("label_lecture_title")->text().contains(QString::fromUtf8("初二数学（上）")));
    QVERIFY(m_frame->IsInLectureView());
    QVERIFY(m_server->recorder().requestsTo("course/getname").size() == 1);
    QVERIFY(m_server->recorder().requestsTo("course/student").size() == 1);
    // The set-up the channel's first replies start (the chat's announcement, the look-up of the
    // visitor they report) is through before the cases count the class's own requests.
    QTRY_VERIFY_WITH_TIMEOUT(!m_server->recorder().requestsTo("announcement/GetAnnouncement").isEmpty() &&
                                 !m_server->recorder().requestsTo("/user/UserBasicInfo").isEmpty(),
                             30000);

    // The first arrival made the modes and restored the window mode.
    auto *preview = qobject_cast<BasicPreview *>(m_view->GetPreview());
    QTRY_VERIFY_WITH_TIMEOUT(preview->CurrentMode(), 10000);
    QCOMPARE(preview->CurrentMode()->Name(), QString::fromUtf8("窗口模式"));

    // What the teacher shows: a blue board with a yellow tile in its upper right corner.
    SceneBase *scene = SceneManage::Instance()->CurrentScene();
    QCOMPARE(scene, SceneManage::Instance()->GetScene("SWindowCapture"));
    SceneItem *board = scene->AddItem("board", "");
    board->BindSource(mediatest::ColorSource("board", 0xff2050b0, 640, 360));
    board->FitToCanvas();
    SceneItem *tile = scene->AddItem("defaultCamera", "");
    tile->BindSource(mediatest::ColorSource("tile", 0xffe0c020, 320, 180));
    tile->PlaceAtTopRight();
}

void TestClassLive::aClassGoesLiveAndEnds()
{
    BoxAnswerer boxes;
    QCOMPARE(startStop()->text(), QString::fromUtf8("开始上课"));
    QCOMPARE(status(), QString("start_class"));
    // The screenshots are judged at the end, so that a failed look never leaves a class running.
    const QPoint buttonPoint = startStop()->mapToGlobal(QPoint(4, startStop()->height() / 2));
    const QImage before = screenshotWhenPreviewShows("lecture-before-class");
    const bool beforeLooksRight = !before.isNull() && Near(before.pixelColor(buttonPoint), 0x18, 0x8f, 0xee, 12);

    m_server->recorder().clear();
    QTest::mouseClick(startStop(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(status(), QString("end_class"), 20000);
    QVERIFY(m_engine->StreamingActive());
    QVERIFY(m_view->IsInClass());
    QCOMPARE(startStop()->text(), QString::fromUtf8("下课"));
    QCOMPARE(lecturetest::RequestPaths(*m_server), (QStringList{"plan/StartPlay", "play/stream"}));
    QVERIFY(m_server->recorder().requestsTo("plan/StartPlay").at(0).toObject().value("verified").toBool());
    QVERIFY(m_view->findChild<QWidget *>("pushButtonRecess")->isVisible());
    QVERIFY(m_view->findChild<QWidget *>("label_network_status")->isVisible());

    // The status bar: an upload rate and the class time.
    QTRY_VERIFY_WITH_TIMEOUT(RateOf(labelText("label_kbps")) > 0, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(labelText("label_record_time") != "00 : 00 : 00", 30000);
    QVERIFY2(QRegularExpression("^00 : 00 : \\d\\d$").match(labelText("label_record_time")).hasMatch(),
             qPrintable(labelText("label_record_time")));
    QVERIFY2(labelText("label_drop_frames").startsWith(QString::fromUtf8("丢帧：")), qPrintable(labelText("label_drop_frames")));
    QVERIFY2(labelText("label_defer").startsWith(QString::fromUtf8("延迟：")), qPrintable(labelText("label_defer")));
    const QImage during = screenshotWhenPreviewShows("lecture-during-class");
    const bool duringLooksRight = !during.isNull() && Near(during.pixelColor(buttonPoint), 0xb5, 0xb5, 0xb5, 12);
    // a little more stream for nginx
    obs_output_t *stream = m_engine->Outputs()->StreamOutput();
    const int sent = obs_output_get_total_frames(stream);
    QTRY_VERIFY_WITH_TIMEOUT(obs_output_get_total_frames(stream) >= sent + 38, 60000);

    // Leaving the lesson while the class runs: the frame asks to end it. Cancel keeps the class
    // and the lesson's title bar.
    m_server->recorder().clear();
    const QString title = lessonTitle();
    boxes.plan({"cancel"});
    QTest::mouseClick(backButton(), Qt::LeftButton);
    QCOMPARE(boxes.seen.size(), 1);
    QCOMPARE(boxes.seen.at(0).title, QString::fromUtf8("下课"));
    QCOMPARE(lecturetest::RequestPaths(*m_server), QStringList());
    QCOMPARE(status(), QString("end_class"));
    QVERIFY(m_engine->StreamingActive());
    QVERIFY(m_frame->IsInLectureView());
    QCOMPARE(lessonTitle(), title);
    QVERIFY(m_frame->findChild<QWidget *>("label_flower")->isVisible());
    QVERIFY(m_frame->findChild<QWidget *>("pushButton_play_link")->isVisible());

    // OK ends the class, and this one click leaves the lesson once the stream has stopped.
    boxes.plan({"ok"});
    QTest::mouseClick(backButton(), Qt::LeftButton);
    QCOMPARE(boxes.seen.size(), 2);   // the stop the teacher asked for is silent
    QCOMPARE(lecturetest::RequestPaths(*m_server), QStringList{"plan/ClosePlay"});
    QCOMPARE(status(), QString("start_class"));
    QVERIFY(!m_view->IsInClass());
    QCOMPARE(lessonTitle(), QString());
    QVERIFY(!m_frame->findChild<QWidget *>("pushButton_play_link")->isVisible());
    QTRY_VERIFY(!m_frame->IsInLectureView());
    QTRY_VERIFY(!m_engine->StreamingActive());
    QVERIFY(startStop()->isEnabled());
    QCOMPARE(startStop()->text(), QString::fromUtf8("开始上课"));
    // The status bar no longer shows the live figures of the class.
    QCOMPARE(labelText("label_kbps"), QString("0KB/s"));
    QCOMPARE(labelText("label_record_time"), QString("00 : 00 : 00"));
    QCOMPARE(labelText("label_drop_frames"), QString::fromUtf8("丢帧：0(0.0) "));
    QCOMPARE(labelText("label_defer"), QString::fromUtf8("延迟：0.00 "));

    const QString recorded = m_rtmp.folder() + "/record/" + lecturetest::StreamKey + ".flv";
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(recorded).size() > 10000, 10000);
    const QStringList streams = mediatest::ProbeStreams(recorded);
    QVERIFY2(streams.filter(QRegularExpression("^video h264 ")).size() == 1, qPrintable(streams.join("; ")));
    QVERIFY2(streams.filter(QRegularExpression("^audio aac ")).size() == 1, qPrintable(streams.join("; ")));
    QVERIFY2(beforeLooksRight, "before the class: the preview's board and the blue start button");
    QVERIFY2(duringLooksRight, "during the class: the preview's board and the grey end button");
}

// The byte counter of a new stream starts at zero again: the rate is measured from this start.
// Back into the lesson (the same one: no new set-up) and a class started by the button.
void TestClassLive::startAClassOnTheLecturePage()
{
    m_frame->GoToCourseList(lecturetest::CourseId, lecturetest::ClassId, lecturetest::PlanId);
    QTRY_VERIFY_WITH_TIMEOUT(m_frame->IsInLectureView() && startStop()->isVisible(), 10000);
    QTRY_VERIFY(!lessonTitle().isEmpty());
    m_server->recorder().clear();
    QTest::mouseClick(startStop(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(status(), QString("end_class"), 20000);
}

void TestClassLive::aSecondClassMeasuresItsOwnRate()
{
    BoxAnswerer boxes;
    startAClassOnTheLecturePage();
    QTRY_VERIFY_WITH_TIMEOUT(RateOf(labelText("label_kbps")) > 0, 8000);
    // 720p at the profile's 500 kbit/s video and 64 kbit/s audio: far below 10 MB/s.
    QVERIFY2(RateOf(labelText("label_kbps")) < 10000, qPrintable(labelText("label_kbps")));

    QTest::mouseClick(startStop(), Qt::LeftButton);   // the button's way: no question
    QCOMPARE(status(), QString("ending_class"));
    QTRY_COMPARE_WITH_TIMEOUT(status(), QString("start_class"), 15000);
    QTRY_VERIFY(!m_engine->StreamingActive());
    QCOMPARE(lecturetest::RequestPaths(*m_server), (QStringList{"plan/StartPlay", "play/stream", "plan/ClosePlay"}));
    QVERIFY(boxes.seen.isEmpty());

    // No class now: the back button leaves at once.
    QTest::mouseClick(backButton(), Qt::LeftButton);
    QTRY_VERIFY(!m_frame->IsInLectureView());
    QVERIFY(boxes.seen.isEmpty());
}

// The RTMP server goes away during a class: the stream stops with the lost-link notice, and while
// the notice is up the lesson timer and the rate already read zero, as after a normal end.
void TestClassLive::aLostServerZeroesTheFigures()
{
    startAClassOnTheLecturePage();
    QTRY_VERIFY_WITH_TIMEOUT(RateOf(labelText("label_kbps")) > 0, 8000);
    QTRY_VERIFY_WITH_TIMEOUT(labelText("label_record_time") != "00 : 00 : 00", 30000);

    QStringList underNotice;   // title, rate, timer, dropped frames
    QTimer watcher;
    connect(&watcher, &QTimer::timeout, this, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || !underNotice.isEmpty())
            return;
        const QLabel *title = modal->findChild<QLabel *>("label_Title");
        underNotice << (title ? title->text() : modal->windowTitle()) << labelText("label_kbps")
                    << labelText("label_record_time") << labelText("label_drop_frames");
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
    });
    watcher.start(10);
    m_rtmp.stop();
    QTRY_VERIFY_WITH_TIMEOUT(!underNotice.isEmpty(), 30000);
    QCOMPARE(underNotice.mid(1), (QStringList{"0KB/s", "00 : 00 : 00", StreamStatistics::DroppedFramesText(0, 0)}));
    QTRY_COMPARE_WITH_TIMEOUT(status(), QString("start_class"), 10000);
    QTRY_VERIFY(!m_engine->StreamingActive());
    QCOMPARE(labelText("label_kbps"), QString("0KB/s"));
    QCOMPARE(labelText("label_record_time"), QString("00 : 00 : 00"));
    watcher.stop();

    // The next tests stream again.
    QString error;
    QVERIFY2(m_rtmp.start(&error), qPrintable(error));
    QTest::mouseClick(backButton(), Qt::LeftButton);
    QTRY_VERIFY(!m_frame->IsInLectureView());
}

// The window's close (as the window manager's close button or Alt+F4 asks for it) during a class.
void TestClassLive::closingDuringAClassWithCancelKeepsIt()
{
    BoxAnswerer boxes;
    startAClassOnTheLecturePage();
    const QString title = lessonTitle();
    m_server->recorder().clear();
    boxes.plan({"cancel"});
    QVERIFY(!m_frame->close());
    QCOMPARE(boxes.seen.size(), 1);
    QCOMPARE(boxes.seen.at(0).title, QString::fromUtf8("下课"));
    QVERIFY(m_frame && m_frame->isVisible());
    QCOMPARE(status(), QString("end_class"));
    QVERIFY(m_engine->StreamingActive());
    QCOMPARE(lecturetest::RequestPaths(*m_server), QStringList());
    QCOMPARE(lessonTitle(), title);
}

// OK ends the class and the same close closes the window (and with it the program's frame).
void TestClassLive::closingDuringAClassWithOkEndsItAndCloses()
{
    BoxAnswerer boxes;
    if (status() != QLatin1String("end_class"))
        startAClassOnTheLecturePage();
    QVERIFY(m_engine->StreamingActive());
    m_server->recorder().clear();
    boxes.plan({"ok"});
    QVERIFY(m_frame->close());
    QCOMPARE(boxes.seen.size(), 1);
    QCOMPARE(boxes.seen.at(0).title, QString::fromUtf8("下课"));
    QCOMPARE(lecturetest::RequestPaths(*m_server), QStringList{"plan/ClosePlay"});
    QCOMPARE(status(), QString("start_class"));
    QVERIFY(!m_frame->isVisible());
    QTRY_VERIFY(!m_frame);   // deleted on close
    QVERIFY(!TQBasicFrame::Instance());
    QCOMPARE(boxes.seen.size(), 1);
}

VOREN_LECTURE_TEST_MAIN(TestClassLive, lecturetest::MakeChineseFrame)
#include "tst_classlive.moc"
