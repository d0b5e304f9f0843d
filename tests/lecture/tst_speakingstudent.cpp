// The speaking student and the lesson's flowers end to end: the main frame with the real lecture
// window and engine under Xvfb, the stand-in server with students played over its message
// channel, nginx's RTMP module for the class stream and the student's stream, and a private
// PulseAudio daemon for the speaker capture. The class goes live, a student is invited to speak
// and publishes to the pull address the class start stored; the window pulls it into the corner
// of the class picture, mutes the speaker capture while the student speaks, retries a lost stream
// and shows it again when it comes back. A flower batch reaches the frame's text and the effect.
#include "livelessontest.h"

#include <pulsetest.h>
#include <messagerelay.h>
#include <scriptedstudent.h>

#include <lecture/classsession.h>
#include <lecture/tqlectureview.h>
#include <lecture/tqmiccontrolbtn.h>

#include <api/sharedholders.h>
#include <api/tqhttpfnc.h>
#include <classroom/sqltreemodel.h>
#include <classroom/sqlutil.h>
#include <classroom/studenttreeview.h>
#include <engine/obsbasic.h>
#include <engine/videochatitemwrap.h>
#include <frame/tqbasicframe.h>
#include <scenes/modes/basicpreview.h>
#include <scenes/modes/imode.h>
#include <scenes/scenebase.h>
#include <scenes/sceneitem.h>
#include <scenes/scenemanage.h>

#include <windowwait.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTextDocument>

#include <limits>
#include <memory>

using lecturetest::BoxAnswerer;

namespace {

constexpr int Student = 30001;
constexpr int StudentToken = 0x0a1f3;   // the fixtures' session token of 30001
constexpr int VideoStateSignal = 1026;

// Counts the times a widget was shown.
class ShowCounter : public QObject {
public:
    int shown = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            ++shown;
        return false;
    }
};

// One frame of the live class stream as nginx hands it to a new viewer, decoded by ffmpeg.
QImage ClassStreamFrame(const QString &url, const QString &folder)
{
    const QString path = folder + "/class-frame.png";
    QFile::remove(path);
    const testsupport::RunResult result = testsupport::runProgram(
        "ffmpeg", {"-nostdin", "-v", "error", "-i", url, "-frames:v", "1", "-y", path},
        QProcessEnvironment::systemEnvironment(), QString(), 30000);
    if (!result.err.isEmpty())
        qWarning("ffmpeg: %s", result.err.constData());
    return QImage(path);
}

} // namespace

class TestSpeakingStudent : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void flowersReachTheFrame();
    void giftListReply_data();
    void giftListReply();
    void hostileFlowerCounts_data();
    void hostileFlowerCounts();
    void speakingStudentEndToEnd();

private:
    QPushButton *startStop() const { return m_view->findChild<QPushButton *>("pushButton_start_stop"); }
    TQMicControlBtn *speaker() const { return m_view->findChild<TQMicControlBtn *>("pushButton_system_voice_ctrl"); }
    QString flowerText() const { return m_frame->findChild<QLabel *>("label_flower")->text(); }
    // The rows under each group (Online, Offline, Assistant, Tourist) of the window's student panel.
    QList<int> studentGroups() const;
    standin::ScriptedStudent *studentOnline(int uid, const QString &token);
    // The lesson's flower total asked of the server again, as the lesson set-up asks for it.
    bool flowerTotalFromServer();
    // Waits until a frame of the class stream shows `accept` at the canvas point (x, y).
    bool classStreamShows(int x, int y, const std::function<bool(const QColor &)> &accept, QColor &seen);

    mediatest::PulseServer m_pulse;
    mediatest::RtmpServer m_rtmp;
    std::unique_ptr<standin::StandinServer> m_server;
    std::vector<std::unique_ptr<standin::ScriptedStudent>> m_students;
    QPointer<TQBasicFrame> m_frame;
    TQLectureView *m_view = nullptr;
    OBSBasic *m_engine = nullptr;
    QTemporaryDir m_frames;
};

void TestSpeakingStudent::initTestCase()
{
    m_frame = TQBasicFrame::Instance();
    QVERIFY(m_frame);
    m_view = m_frame->GetLectureView();
    QVERIFY(m_view);
    m_engine = m_frame->GetBasic();
    QVERIFY(testsupport::WaitForExposed(m_frame));
    QString error;
    // The speaker capture is made on the first arrival on the lecture page: the daemon is up first.
    QVERIFY2(m_pulse.start(&error), qPrintable(error));
    QVERIFY2(lecturetest::StartLiveServices(m_rtmp, m_server, m_engine, &error), qPrintable(error));
    qRegisterMetaType<DeviceStatus>("DeviceStatus");
    SetConfigString("Preview", "CurrentMode", "WINDOW_MODE");

    m_frame->GoToCourseList(lecturetest::CourseId, lecturetest::ClassId, lecturetest::PlanId);
    auto *stack = m_frame->findChild<QStackedWidget *>("stackedWidget");
    QTRY_COMPARE_WITH_TIMEOUT(stack->currentWidget(), static_cast<QWidget *>(m_view), 10000);
    auto *preview = qobject_cast<BasicPreview *>(m_view->GetPreview());
    QTRY_VERIFY_WITH_TIMEOUT(preview->CurrentMode(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(m_view->VideoChat()->HasSource(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(speaker()->Status(), 2, 10000);
    // The server's total at the lesson set-up.
    QTRY_VERIFY_WITH_TIMEOUT(flowerText().contains("<font color='#fe8135'>12</font>"), 10000);
    QCOMPARE(m_view->FlowerCount(), 12);

    // What the teacher shows: a blue board over the whole canvas.
    SceneItem *board = SceneManage::Instance()->CurrentScene()->AddItem("board", "");
    QVERIFY(board);
    board->BindSource(mediatest::ColorSource("board", 0xff2050b0, 640, 360));
    board->FitToCanvas();
    QVERIFY(m_frames.isValid());
}

// Every case starts with the lesson's roster as the set-up left it, no student online, whatever
// ran before it.
void TestSpeakingStudent::init()
{
    m_students.clear();
    QTRY_COMPARE_WITH_TIMEOUT(studentGroups(), QList<int>({0, 3, 0, 0}), 10000);
}

void TestSpeakingStudent::cleanupTestCase()
{
    m_students.clear();
    if (m_frame && m_engine->StreamingActive()) {
        m_engine->StopStreaming();
        QTRY_VERIFY_WITH_TIMEOUT(!m_engine->StreamingActive(), 15000);
    }
    TQHttpFnc::Release();
}

standin::ScriptedStudent *TestSpeakingStudent::studentOnline(int uid, const QString &token)
{
    m_students.push_back(std::make_unique<standin::ScriptedStudent>(QUrl(m_server->relay().channelUrl()),
                                                                    lecturetest::PlanId, uid, token));
    standin::ScriptedStudent *student = m_students.back().get();
    QSignalSpy online(student, &standin::ScriptedStudent::online);
    student->comeOnline();
    return online.wait(10000) ? student : nullptr;
}

bool TestSpeakingStudent::flowerTotalFromServer()
{
    const QPointer<TQLectureView> view(m_view);
    const auto replied = std::make_shared<bool>(false);   // a late reply finds it still there
    TQHttpFnc::Instance()->GetGiftList(lecturetest::PlanId, lecturetest::Uid.toInt(),
                                       [view, replied](const QJsonObject &reply, const QString &error) {
                                           if (view)
                                               view->OnGiftListReply(reply, error);
                                           *replied = true;
                                       });
    return testsupport::waitFor([replied] { return *replied; }, 10000);
}

QList<int> TestSpeakingStudent::studentGroups() const
{
    auto *view = m_view->findChild<StudentTreeView *>();
    QList<int> groups;
    for (int row = 0; view && row < view->model()->rowCount(); ++row)
        groups << view->model()->rowCount(view->model()->index(row, 0));
    return groups;
}

bool TestSpeakingStudent::classStreamShows(int x, int y, const std::function<bool(const QColor &)> &accept, QColor &seen)
{
    obs_video_info ovi;
    if (!obs_get_video_info(&ovi))
        return false;
    const QString url = m_rtmp.url() + "/" + lecturetest::StreamKey;
    return testsupport::waitFor([&] {
        const QImage frame = ClassStreamFrame(url, m_frames.path());
        if (frame.isNull())
            return false;
        // The stream may be scaled from the canvas.
        seen = frame.pixelColor(x * frame.width() / int(ovi.base_width), y * frame.height() / int(ovi.base_height));
        return accept(seen);
    }, 60000);
}

// The server's total, then a student's flowers: the frame's text adds them up and the effect
// shows the number of the batch's last entry.
void TestSpeakingStudent::flowersReachTheFrame()
{
    QVERIFY(flowerTotalFromServer());
    QCOMPARE(m_view->FlowerCount(), 12);
    QVERIFY(flowerText().contains("<font color='#fe8135'>12</font>"));
    auto *effect = m_view->findChild<QLabel *>("label_flower_effect");
    effect->hide();   // so that its showing is seen
    ShowCounter shows;
    effect->installEventFilter(&shows);

    // The lesson's roster: the class's three pupils offline (init), then one of them online, none a visitor.
    standin::ScriptedStudent *student = studentOnline(30002, "01c2d");
    QVERIFY(student);
    QTRY_COMPARE(studentGroups(), QList<int>({1, 2, 0, 0}));
    QCOMPARE(SqlUtil::Instance()->GetOnlineKeyAt(0), UidToken(30002, 0x01c2d));
    student->sendFlowers(3);
    student->sendFlowers(5);
    QTRY_VERIFY_WITH_TIMEOUT(flowerText() == QString::fromUtf8("( 本节收到<font color='#fe8135'>20</font>朵花 )"), 10000);
    QCOMPARE(m_view->FlowerCount(), 20);
    QVERIFY(shows.shown >= 1);
    QVERIFY2(effect->text().endsWith("<font color='#fd5451'>+5</font>"), qPrintable(effect->text()));
    QTRY_VERIFY_WITH_TIMEOUT(!effect->isVisible(), 5000);
    effect->removeEventFilter(&shows);
}

void TestSpeakingStudent::giftListReply_data()
{
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("box");
    const auto result = [](const QJsonObject &object) { return QJsonObject{{"code", 0}, {"result", object}}; };
    QTest::newRow("text") << result({{"giftSum", "7"}}) << QString() << 7 << QString();
    QTest::newRow("number counts as none") << result({{"giftSum", 7}}) << QString() << 0 << QString();
    QTest::newRow("missing") << result({}) << QString() << 0 << QString();
    QTest::newRow("the greatest total") << result({{"giftSum", "2147483647"}}) << QString() << 2147483647 << QString();
    QTest::newRow("a total past int counts as none") << result({{"giftSum", "2147483648"}}) << QString() << 0 << QString();
    QTest::newRow("a negative total counts as none") << result({{"giftSum", "-7"}}) << QString() << 0 << QString();
    QTest::newRow("error keeps the count") << QJsonObject() << QString("<b>refused</b>") << 5
                                           << QString::fromUtf8("获取鲜花总数错误[<b>refused</b>]");
    QTest::newRow("an ampersand shows as itself") << QJsonObject() << QString("Tom & Jerry's list is closed") << 5
                                                  << QString::fromUtf8("获取鲜花总数错误[Tom & Jerry's list is closed]");
}

void TestSpeakingStudent::giftListReply()
{
    QFETCH(QJsonObject, reply);
    QFETCH(QString, error);
    QFETCH(int, count);
    QFETCH(QString, box);
    BoxAnswerer boxes;
    m_view->OnGiftListReply(QJsonObject{{"code", 0}, {"result", QJsonObject{{"giftSum", "5"}}}}, QString());
    QCOMPARE(m_view->FlowerCount(), 5);
    m_view->OnGiftListReply(reply, error);
    QCOMPARE(m_view->FlowerCount(), count);
    QVERIFY(flowerText().contains(QString("<font color='#fe8135'>%1</font>").arg(count)));
    if (box.isEmpty()) {
        QCOMPARE(boxes.seen.size(), 0);
        return;
    }
    QCOMPARE(boxes.seen.size(), 1);
    QCOMPARE(boxes.seen.at(0).title, QString::fromUtf8("错误"));
    // The server's text is shown as it stands, never as markup.
    QTextDocument shown;
    shown.setHtml(boxes.seen.at(0).text);
    QVERIFY2(Qt::mightBeRichText(boxes.seen.at(0).text) && shown.toPlainText().contains(box), qPrintable(boxes.seen.at(0).text));
}

// Counts a hostile student sends over the channel, on top of the lesson's total from the gift
// list: the frame's total stops at INT_MAX, and a count no student can give is refused.
void TestSpeakingStudent::hostileFlowerCounts_data()
{
    QTest::addColumn<QString>("giftSum");
    QTest::addColumn<QVariantList>("numbers");   // sent in order; the last is the one the effect shows
    QTest::addColumn<int>("count");
    const int most = std::numeric_limits<int>::max();
    QTest::newRow("a few") << "12" << QVariantList{3, 5} << 20;
    QTest::newRow("one past the greatest total") << "2147483647" << QVariantList{1} << most;
    QTest::newRow("the greatest count on a total") << "12" << QVariantList{most} << most;
    QTest::newRow("the greatest count twice") << "0" << QVariantList{most, most} << most;
    QTest::newRow("the greatest count, then one") << "0" << QVariantList{most, 1} << most;
    QTest::newRow("a negative count is refused") << "12" << QVariantList{-5, 3} << 15;
    QTest::newRow("the least int is refused") << "12" << QVariantList{std::numeric_limits<int>::min(), 2} << 14;
    QTest::newRow("a count past int is refused") << "12" << QVariantList{4294967296.0, 2} << 14;
    QTest::newRow("a fraction is refused") << "12" << QVariantList{2.5, 2} << 14;
}

void TestSpeakingStudent::hostileFlowerCounts()
{
    QFETCH(QString, giftSum);
    QFETCH(QVariantList, numbers);
    QFETCH(int, count);
    standin::ScriptedStudent *student = studentOnline(30002, "01c2d");
    QVERIFY(student);
    m_view->OnGiftListReply(QJsonObject{{"code", 0}, {"result", QJsonObject{{"giftSum", giftSum}}}}, QString());
    auto *effect = m_view->findChild<QLabel *>("label_flower_effect");
    effect->clear();
    for (const QVariant &number : numbers) {
        if (number.type() == QVariant::Int)
            student->sendFlowers(number.toInt());
        else   // not an int on the wire: the gift as a hostile client writes it
            student->sendSignal(1040, QString::fromUtf8(QJsonDocument(QJsonObject{{"gift", "flower"}, {"number", number.toDouble()}})
                                                            .toJson(QJsonDocument::Compact)));
    }
    // Every row ends with a count the effect shows, so its showing means the batch arrived.
    const QString last = QString("<font color='#fd5451'>+%1</font>").arg(numbers.last().toInt());
    QTRY_VERIFY_WITH_TIMEOUT(effect->text().endsWith(last), 10000);
    QCOMPARE(m_view->FlowerCount(), count);
    QCOMPARE(flowerText(), QString::fromUtf8("( 本节收到<font color='#fe8135'>%1</font>朵花 )").arg(count));
}

void TestSpeakingStudent::speakingStudentEndToEnd()
{
    // The class goes live; its start stores the pull address of the play-stream reply.
    QTest::mouseClick(startStop(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(startStop()->property("status").toString(), QString("end_class"), 20000);
    const QString pull = lecturetest::SessionOf(m_view)->PullAddress();
    QVERIFY2(pull.startsWith(m_rtmp.url() + "/speak-501?token="), qPrintable(pull));
    VideoChatItemWrap *chat = m_view->VideoChat();
    QCOMPARE(chat->GetRtmpUrl(), pull);
    mediatest::RtmpClosedLog closed;
    signal_handler_connect(obs_source_get_signal_handler(chat->GetSource()), "rtmpClosed",
                           mediatest::RtmpClosedLog::Handle, &closed);
    auto unhook = qScopeGuard([&] {
        signal_handler_disconnect(obs_source_get_signal_handler(chat->GetSource()), "rtmpClosed",
                                  mediatest::RtmpClosedLog::Handle, &closed);
    });

    // The student's client publishes colour bars with a tone to that address.
    standin::ScriptedStudent *student = studentOnline(Student, "0a1f3");
    QVERIFY(student);
    QTRY_COMPARE(studentGroups(), QList<int>({1, 2, 0, 0}));
    auto publisher = mediatest::PublishPattern(pull);
    QVERIFY(publisher);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(m_rtmp.folder() + "/record/speak-501.flv").size() > 20000, 15000);

    // The teacher invites the student; the channel's echo starts the speaking.
    QSignalSpy opened(SqlUtil::Instance(), &SqlUtil::openSpeaking);
    SqlTreeModel::Instance()->InviteToSpeak(Student, StudentToken);
    QVERIFY(opened.wait(10000));
    QCOMPARE(opened.at(0).at(0).toInt(), Student);
    QCOMPARE(m_view->SpeakingCount(), 1);
    QCOMPARE(speaker()->Status(), 3);
    QVERIFY(obs_source_muted(speaker()->Source()));
    QSignalSpy videoOpened(SqlUtil::Instance(), &SqlUtil::openVedio);
    student->sendSignal(VideoStateSignal, "open");
    QVERIFY(videoOpened.wait(10000));

    // The student's picture in the lower right corner, 320 x 214, on the output and in the stream.
    SceneItem *item = SceneManage::Instance()->CurrentScene()->FindItem(VideoChatItemWrap::ItemName);
    QVERIFY(item);
    obs_video_info ovi;
    QVERIFY(obs_get_video_info(&ovi));
    const int left = int(ovi.base_width) - 320, top = int(ovi.base_height) - 214;
    QCOMPARE(item->GetPos().x, float(left));
    QCOMPARE(item->GetPos().y, float(top));
    // The bars' yellow (the avatar shows until the video arrives).
    mediatest::Rgb rgb;
    const auto yellow = [](const mediatest::Rgb &seen) { return mediatest::Near(seen, 0xc0, 0xc0, 0, 50); };
    QVERIFY2(mediatest::WaitForOutputPixelMatching(left + 68, top + 50, yellow, rgb),
             qPrintable(QString("%1 %2 %3").arg(rgb.r).arg(rgb.g).arg(rgb.b)));
    testsupport::takeScreenshot("lecture-speaking-student-live");
    // The bars (grey, yellow, cyan) in the corner of a decoded frame of the class stream, and the
    // board beside them.
    QColor seen;
    QVERIFY2(classStreamShows(left + 10, top + 50, [](const QColor &c) {
                 return std::abs(c.red() - 0xc0) < 40 && std::abs(c.green() - 0xc0) < 40 && std::abs(c.blue() - 0xc0) < 40;
             }, seen), qPrintable(seen.name()));
    QVERIFY2(classStreamShows(left + 68, top + 50, [](const QColor &c) {
                 return c.red() > 0x90 && c.green() > 0x90 && c.blue() < 0x50;
             }, seen), qPrintable(seen.name()));
    QVERIFY2(classStreamShows(left + 114, top + 50, [](const QColor &c) {
                 return c.red() < 0x50 && c.green() > 0x90 && c.blue() > 0x90;
             }, seen), qPrintable(seen.name()));
    QVERIFY2(classStreamShows(left - 40, top + 50, [](const QColor &c) {
                 return std::abs(c.red() - 0x20) < 40 && std::abs(c.green() - 0x50) < 40 && std::abs(c.blue() - 0xb0) < 40;
             }, seen), qPrintable(seen.name()));

    // The publisher stops: the source reports the stream lost and the window retries it; the
    // student publishes again (red now) within the retries and the picture returns.
    chat->SetRetryUnitMs(700);   // waits of 1.4 s and 2.1 s
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Reconnect Speaking Rtmp code: -1"));
    publisher.reset();
    QTRY_VERIFY_WITH_TIMEOUT(closed.count.load() >= 1, 20000);
    QCOMPARE(closed.last.load(), -1);
    publisher = mediatest::PublishPattern(pull, "color=c=red:size=640x360:rate=30");
    QVERIFY(publisher);
    const auto red = [](const mediatest::Rgb &c) { return mediatest::Near(c, 0xff, 0, 0, 60); };
    QVERIFY2(mediatest::WaitForOutputPixelMatching(left + 160, top + 107, red, rgb, 30000),
             qPrintable(QString("closed %1 times, last %2, retry %3").arg(closed.count.load()).arg(closed.last.load())
                            .arg(chat->RetryCount())));
    QVERIFY(chat->RetryCount() > 1);
    testsupport::takeScreenshot("lecture-speaking-student");

    // The teacher stops the student: the speaker capture is on again and the pull stops.
    QSignalSpy stopped(SqlUtil::Instance(), &SqlUtil::stopSpeaking);
    SqlTreeModel::Instance()->StopSpeaking(Student, StudentToken);
    QVERIFY(stopped.wait(10000));
    QCOMPARE(m_view->SpeakingCount(), 0);
    QCOMPARE(speaker()->Status(), 2);
    QVERIFY(!obs_source_muted(speaker()->Source()));
    OBSDataAutoRelease settings = obs_source_get_settings(chat->GetSource());
    QVERIFY(!obs_data_get_bool(settings, "enable_conneted"));
    QCOMPARE(item->GetPos().x, 0.0f);
    QCOMPARE(item->GetPos().y, 0.0f);
}

VOREN_LECTURE_TEST_MAIN(TestSpeakingStudent, lecturetest::MakeChineseFrame)
#include "tst_speakingstudent.moc"
