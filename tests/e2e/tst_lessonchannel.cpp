// A lesson's message channel through the whole client in-process: the main frame with the real
// lecture page and engine under Xvfb, the stand-in server program with scripted students. The
// teacher enters lesson 501; the students join, raise a hand, chat and leave over their own
// connections, and the roster the lesson set-up hooked to the channel follows them. The server is
// then restarted mid-lesson: the lecture window reports the chat link lost and back, the channel
// reconnects to the same lesson, and what the students do after the restart arrives. The next
// lesson re-targets the same channel client.
#include "lecturetest.h"

#include <lecture/tqlectureview.h>

#include <api/sharedholders.h>
#include <api/tqhttpfnc.h>
#include <classroom/lessonchannel.h>
#include <classroom/sqltreemodel.h>
#include <classroom/sqlutil.h>
#include <classroom/tqwebsocketclient.h>
#include <frame/tqbasicframe.h>
#include <scenes/modes/basicpreview.h>

#include <windowwait.h>

#include <QAbstractItemModelTester>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QtTest>

using lecturetest::BoxAnswerer;

namespace {

QString WriteScript(const QTemporaryDir &dir, const QString &name, const QJsonArray &steps)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(QJsonDocument(QJsonObject{{"plan", lecturetest::PlanId}, {"start", "teacher"}, {"steps", steps}}).toJson());
    return path;
}

QJsonObject Step(const char *uid, const char *action, QJsonObject more = {})
{
    more.insert("uid", uid);
    more.insert("do", action);
    return more;
}

// The students of a group row of the roster tree, "+hand" marking a raised hand.
QStringList UidsOf(const QModelIndex &group)
{
    QStringList uids;
    for (int row = 0; row < group.model()->rowCount(group); ++row) {
        const QModelIndex student = group.model()->index(row, 0, group);
        uids << QString::number(student.data(UidRole).toInt()) + (student.data(HandsUpRole).toBool() ? "+hand" : "");
    }
    return uids;
}

// The program's start-up: the real lecture page, the roster loader, the main frame.
OBSMainWindow *MakeFrame(const QString &userName, const QString &latestVersion)
{
    PageFactories pages;
    pages.lecture = MakeLectureWindow;
    pages.loadStudents = [](const QJsonArray &students) { SqlUtil::Instance()->LoadStudentsData(students); };
    SetPageFactories(pages);
    return new TQBasicFrame(userName, latestVersion);
}

} // namespace

class TestLessonChannel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void scriptedLessonRestartAndNextLesson();
    void cleanupTestCase();
};

void TestLessonChannel::cleanupTestCase() { TQHttpFnc::Release(); }

void TestLessonChannel::scriptedLessonRestartAndNextLesson()
{
    TQBasicFrame *frame = TQBasicFrame::Instance();
    QVERIFY(frame);
    TQLectureView *view = frame->GetLectureView();
    QVERIFY(view);
    QVERIFY(testsupport::WaitForExposed(frame));
    BoxAnswerer boxes;

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const quint16 httpPort = testsupport::freeLoopbackPort();
    const quint16 wsPort = testsupport::freeLoopbackPort();
    const QString state = dir.filePath("channel-state.json");
    const QString before = WriteScript(dir, "before.json",
        {Step("30001", "online"), Step("30002", "online"), Step("30001", "hand"),
         Step("30002", "chat", {{"text", "hello from 30002"}}), Step("30002", "offline")});
    const QString after = WriteScript(dir, "after.json",
        {Step("30003", "online"), Step("30003", "chat", {{"text", "after the restart"}}), Step("30003", "hand")});
    QVERIFY(!before.isEmpty() && !after.isEmpty());
    auto serverArgs = [&](const QString &script) {
        return QStringList{"--port", QString::number(httpPort), "--ws-port", QString::number(wsPort), "--state-file", state,
                           "--students-script", script};
    };
    auto server = std::make_unique<testsupport::Daemon>(testsupport::binPath("standin-server"), serverArgs(before));
    QVERIFY(server->start(wsPort));

    // The client signed in as the demo teacher against it, reconnecting after 1 s.
    config_t *config = TQGlobalValue::GetGlobalConfig();
    QVERIFY(config);
    config_set_string(config, "HttpUrl", "http", "http://");
    config_set_string(config, "HttpUrl", "HostUrl", QString("127.0.0.1:%1").arg(httpPort).toUtf8().constData());
    config_set_string(config, "HttpUrl", "wsPort", QByteArray::number(wsPort).constData());
    config_set_string(config, "UserData", "token", lecturetest::Token.toUtf8().constData());
    config_set_string(config, "UserData", "uid", lecturetest::Uid.toUtf8().constData());
    config_set_string(config, "UserData", "WebsocketReconnectTime", "1");
    SetConfigString("Preview", "CurrentMode", "SCREEN_SHARE_MODE");   // no mode question on arrival

    // Entering the lesson: the lesson set-up makes the channel client and hooks the roster to it.
    QVERIFY(!HeldWebsocketClient());
    frame->GoToCourseList(lecturetest::CourseId, lecturetest::ClassId, lecturetest::PlanId);
    auto *stack = frame->findChild<QStackedWidget *>("stackedWidget");
    QTRY_COMPARE_WITH_TIMEOUT(stack->currentWidget(), static_cast<QWidget *>(view), 10000);
    TQWebsocketClient *client = HeldWebsocketClient();
    QVERIFY(client);
    QCOMPARE(client->GetPlanId(), lecturetest::PlanId);
    QCOMPARE(client->GetUserId(), lecturetest::Uid.toInt());
    QSignalSpy batches(client, &TQWebsocketClient::rcvTextMsg);
    QSignalSpy lost(client, &TQWebsocketClient::disconnected);
    QSignalSpy reconnected(client, &TQWebsocketClient::reConnected);
    auto lines = [&batches] {
        QStringList texts;
        for (const QList<QVariant> &batch : qAsConst(batches))
            for (const MessageRecord &record : batch.first().value<QVector<MessageRecord>>())
                texts << (record.type == 0 ? record.message : record.name + ": " + record.message);
        return texts;
    };
    auto *status = view->findChild<QLabel *>("label_status");

    // The first arrival also made the modes, the stored one current.
    auto *preview = qobject_cast<BasicPreview *>(view->GetPreview());
    QTRY_VERIFY_WITH_TIMEOUT(preview->CurrentMode(), 10000);
    QCOMPARE(preview->ModeNames(),
             (QStringList{"Camera mode", "Share document", "Share screen", "System tray", "Window mode"}));

    SqlTreeModel *tree = SqlTreeModel::Instance();
    QAbstractItemModelTester tester(tree, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const QModelIndex onlineGroup = tree->index(0, 0), offlineGroup = tree->index(1, 0);
    QTRY_COMPARE_WITH_TIMEOUT(reconnected.count(), 1, 10000);
    QCOMPARE(status->text(), QString("Chatting link connected"));

    // The scripted lesson: two join, one raises a hand, the other chats and leaves.
    QTRY_COMPARE_WITH_TIMEOUT(UidsOf(onlineGroup), QStringList{"30001+hand"}, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(UidsOf(offlineGroup), (QStringList{"30003", "30002"}), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(lines().contains(QString::fromUtf8("李华: hello from 30002")), 5000);
    QVERIFY(lines().contains("Student <font color='#ff6705'>王小明</font> raise hand !"));
    QCOMPARE(SqlUtil::Instance()->GetOnlineCount(), 1);
    QCOMPARE(SqlUtil::Instance()->GetStudentCount(), 3);
    QCOMPARE(lost.count(), 0);

    // The server goes away mid-lesson and comes back with the lesson it kept.
    server->stop();
    QVERIFY(lost.wait(10000));
    QCOMPARE(status->text(), QString("Chatting link disconnected"));
    server = std::make_unique<testsupport::Daemon>(testsupport::binPath("standin-server"), serverArgs(after));
    QVERIFY(server->start(wsPort));
    QTRY_COMPARE_WITH_TIMEOUT(reconnected.count(), 2, 15000);
    QCOMPARE(status->text(), QString("Chatting link connected"));
    QCOMPARE(HeldWebsocketClient(), client);
    QCOMPARE(client->GetPlanId(), lecturetest::PlanId);

    // After the restart: a student joins, chats and raises a hand; those before it are gone.
    QTRY_COMPARE_WITH_TIMEOUT(UidsOf(onlineGroup), QStringList{"30003+hand"}, 10000);
    QCOMPARE(UidsOf(offlineGroup), (QStringList{"30002", "30001"}));
    QTRY_VERIFY_WITH_TIMEOUT(lines().contains(QString::fromUtf8("张三: after the restart")), 5000);
    QVERIFY(lines().contains("Chat link disconnected !"));

    // The next lesson: back to the course list (no class runs), then lesson 503 of class 202. The
    // same client is re-targeted and reloaded; the roster is that class's, hooked once.
    QTest::mouseClick(frame->findChild<QPushButton *>("btn_Goback"), Qt::LeftButton);
    QTRY_VERIFY(!frame->IsInLectureView());
    const int connectedLines = lines().count("Chat link connected !");
    frame->GoToCourseList(lecturetest::CourseId, 202, 503);
    QTRY_COMPARE_WITH_TIMEOUT(stack->currentWidget(), static_cast<QWidget *>(view), 10000);
    QCOMPARE(HeldWebsocketClient(), client);
    QCOMPARE(client->GetPlanId(), 503);
    QTRY_COMPARE_WITH_TIMEOUT(reconnected.count(), 3, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(lines().count("ClassPlayid:503"), 1, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(lines().count("Chat link connected !"), connectedLines + 1, 5000);
    QCOMPARE(UidsOf(offlineGroup), QStringList{"30004"});
    QCOMPARE(UidsOf(onlineGroup), QStringList());
    QCOMPARE(preview->ModeNames().size(), 5);   // the modes were made on the first arrival only
    QTest::qWait(300);
    QCOMPARE(lines().count("ClassPlayid:503"), 1);
    QCOMPARE(lines().count("Chat link connected !"), connectedLines + 1);
    QVERIFY(boxes.seen.isEmpty());

    server->stop();
}

VOREN_LECTURE_TEST_MAIN(TestLessonChannel, MakeFrame)
#include "tst_lessonchannel.moc"
