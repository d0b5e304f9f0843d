// A lesson end to end against the stand-in server program: the roster comes from its API, its
// scripted students come online, raise a hand, chat, send flowers and leave over their own
// connections, and the client-side classroom (channel client, roster store, roster tree) follows.
// The server is then restarted mid-lesson: the channel reconnects and what happens after arrives.

#include <apitestconfig.h>
#include <testsupport.h>

#include <api/sharedholders.h>
#include <api/tqhttpfnc.h>
#include <classroom/lessonchannel.h>
#include <classroom/sqltreemodel.h>
#include <classroom/sqlutil.h>
#include <classroom/tqwebsocketclient.h>

#include <QAbstractItemModelTester>
#include <QJsonDocument>
#include <QtTest>

namespace {

// Drives one lesson in a single test: a script file tells the server program what each student
// does, and the assertions read the results back from the shared SqlTreeModel and from signal
// spies on the channel client. Both server runs share ports and a state file, and only the script
// differs. The event loop must run for anything to arrive, so most checks poll with a timeout;
// plain comparisons follow only once an earlier wait has shown that their data is in.
const QString TeacherToken = "6f1d0c8e2b7a4d39a5e1c3f7b9d2e4a1";

// The plan number written here has to match the one given to SetCurrentPlanId. The QFile closes
// when the function returns, so the script is complete on disk before a server is started with its
// path.
QString writeScript(const QTemporaryDir &dir, const QString &name, const QJsonArray &steps)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(QJsonDocument(QJsonObject{{"plan", 501}, {"start", "teacher"}, {"steps", steps}}).toJson());
    return path;
}

// The extra fields are taken by value and extended; uid and do are inserted last, so they win over
// equal keys in more.
QJsonObject step(const char *uid, const char *action, QJsonObject more = {})
{
    more.insert("uid", uid);
    more.insert("do", action);
    return more;
}

// Turns a group into comparable text in row order, so a comparison checks order as well as
// membership: student 30001 with a raised hand becomes "30001+hand".
QStringList uidsOf(const QModelIndex &group)
{
    QStringList uids;
    for (int row = 0; row < group.model()->rowCount(group); ++row) {
        const QModelIndex student = group.model()->index(row, 0, group);
        uids << QString::number(student.data(UidRole).toInt()) + (student.data(HandsUpRole).toBool() ? "+hand" : "");
    }
    return uids;
}

} // namespace

class TestClassroomE2e : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void lessonWithScriptedStudentsSurvivesAServerRestart();
};

void TestClassroomE2e::lessonWithScriptedStudentsSurvivesAServerRestart()
{
    QTemporaryDir dir;
    // Picked once and reused by both server runs, so the client finds the restarted server at the
    // address it already has.
    const quint16 httpPort = testsupport::freeLoopbackPort();
    const quint16 wsPort = testsupport::freeLoopbackPort();
    const QString state = dir.filePath("channel-state.json");
    // 30002 leaves last, after chatting and sending flowers, so its move to the offline group
    // shows that the whole script has played.
    const QString before = writeScript(dir, "before.json",
        {step("30001", "online", {{"device", 42}}), step("30002", "online"), step("30001", "hand"),
         step("30002", "chat", {{"text", "hello from 30002"}}), step("30004", "online"),
         step("30002", "flower", {{"number", 2}}), step("30002", "offline")});
    const QString after = writeScript(dir, "after.json",
        {step("30003", "online"), step("30003", "chat", {{"text", "after the restart"}}), step("30003", "hand")});
    auto serverArgs = [&](const QString &script) {
        return QStringList{"--port", QString::number(httpPort), "--ws-port", QString::number(wsPort), "--state-file", state,
                           "--students-script", script};
    };
    auto server = std::make_unique<testsupport::Daemon>(testsupport::binPath("standin-server"), serverArgs(before));
    QVERIFY(server->start(wsPort));

    TempGlobalIni ini;
    ini.pointAt(QStringLiteral("127.0.0.1:%1").arg(httpPort), wsPort, TQGlobalValue::GetMd5Salt());
    ini.signIn(TeacherToken, "10001");
    ini.set("UserData", "WebsocketReconnectTime", "1");
    SetCurrentPlanId(501);

    // The lesson set-up, as the main frame and the lecture window run it.
    QString error;
    const QJsonObject students = TQHttpFnc::Instance()->GetStudentList(101, 201, error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const LessonChannel channel = PrepareLessonChannel();
    QVERIFY(channel.created);
    QCOMPARE(HeldWebsocketClient(), channel.client);
    QAbstractItemModelTester tester(SqlTreeModel::Instance(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The spies are attached before ReLoad, so the first connection and its system line are
    // counted too.
    QSignalSpy batches(channel.client, &TQWebsocketClient::rcvTextMsg);
    QSignalSpy flowers(channel.client, &TQWebsocketClient::receiveFlower);
    QSignalSpy lost(channel.client, &TQWebsocketClient::disconnected);
    QSignalSpy reconnected(channel.client, &TQWebsocketClient::reConnected);
    channel.client->ReLoad();
    SqlUtil::Instance()->LoadStudentsData(TQHttpFnc::GetResultArray(students));

    // Rebuilds the list from every batch since the spy was attached, so lines from before the
    // restart still count. Type 0 records give the bare message, others "name: message".
    auto lines = [&batches] {
        QStringList texts;
        for (const QList<QVariant> &batch : qAsConst(batches)) {
            for (const MessageRecord &record : batch.first().value<QVector<MessageRecord>>())
                texts << (record.type == 0 ? record.message : record.name + ": " + record.message);
        }
        return texts;
    };
    SqlTreeModel *tree = SqlTreeModel::Instance();
    // These are plain indexes kept for the whole test, so they rely on the top-level group rows
    // staying where they are.
    const QModelIndex onlineGroup = tree->index(0, 0), offlineGroup = tree->index(1, 0), visitors = tree->index(3, 0);

    // 30003 never came online and keeps its place; 30002 left the group and was appended again on
    // going offline, hence 30003 before 30002.
    QTRY_COMPARE_WITH_TIMEOUT(uidsOf(offlineGroup), (QStringList{"30003", "30002"}), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(uidsOf(onlineGroup), QStringList{"30001+hand"}, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(uidsOf(visitors), QStringList{"30004"}, 5000);
    QCOMPARE(tree->index(0, 0, onlineGroup).data(DeviceIconRole).toInt(), 3);   // the script's iOS device
    QTRY_COMPARE_WITH_TIMEOUT(tree->index(0, 0, visitors).data(NameRole).toString(), QString("Emma Brown"), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(lines().contains(QString::fromUtf8("李华: hello from 30002")), 5000);
    // Needs no wait: the hand step precedes the chat line just seen.
    QVERIFY(lines().contains("Student <font color='#ff6705'>王小明</font> raise hand !"));
    QVERIFY(flowers.count() >= 1);
    using Flowers = QList<QPair<QString, int>>;
    // The alias keeps the comma of QPair<QString, int> out of QCOMPARE, where the preprocessor
    // would split the macro's arguments at it.
    const Flowers expectedFlowers{{QString::fromUtf8("李华"), 2}};
    QCOMPARE(flowers.last().first().value<Flowers>(), expectedFlowers);
    QCOMPARE(lost.count(), 0);

    // The server goes away mid-lesson and comes back with the lesson it kept.
    server->stop();
    QVERIFY(lost.wait(10000));
    server = std::make_unique<testsupport::Daemon>(testsupport::binPath("standin-server"), serverArgs(after));
    QVERIFY(server->start(wsPort));
    // Two, because the count includes the first connection made before the restart.
    QTRY_COMPARE_WITH_TIMEOUT(reconnected.count(), 2, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(uidsOf(onlineGroup), QStringList{"30003+hand"}, 10000);
    // 30002 was already offline, 30003 has left the group by coming online, and 30001, online
    // before the restart, is appended: 30002, 30001.
    QCOMPARE(uidsOf(offlineGroup), (QStringList{"30002", "30001"}));
    QCOMPARE(uidsOf(visitors), QStringList{});
    QTRY_VERIFY_WITH_TIMEOUT(lines().contains(QString::fromUtf8("张三: after the restart")), 5000);
    QVERIFY(lines().contains("Chat link disconnected !"));
    QCOMPARE(lines().count("Chat link connected !"), 2);

    // Clears the held client while the server, the ini and the spies still exist.
    SetWebsocketClient(nullptr);
}

// Runs on a QCoreApplication, so the test can use models but must not create widgets.
QTEST_GUILESS_MAIN(TestClassroomE2e)
#include "tst_classroom_e2e.moc"
