// The roster tree model over a roster store (checked by QAbstractItemModelTester through whole
// lesson sequences), its ids and roles, and the teacher's actions: each sends exactly the frames
// that the server API client's channel builders make for it.

#include <apitestconfig.h>

#include <api/messagechannelclient.h>
#include <api/sharedholders.h>
#include <api/tqhttpfnc.h>
#include <classroom/messagelistmodel.h>
#include <classroom/sqltreemodel.h>
#include <classroom/sqlutil.h>

#include <QAbstractItemModelTester>
#include <QtTest>

#include <functional>

namespace {

// The same uid is signed in, set as the store's own session and written as the sender in
// teacher(), so the store recognises those entries as the teacher's. It is absent from roster().
constexpr int Teacher = 10001;
// The first five hex digits, 6f1d0, return as the session token 0x6f1d0 in init() and as "uff" in
// teacher(). A new token means changing those two places as well.
const QString TeacherToken = "6f1d0c8e2b7a4d39a5e1c3f7b9d2e4a1";

// Takes the place of the network channel and appends each outgoing frame to a list in send order.
// It holds only a pointer to the fixture's list, which must therefore outlive it.
class FrameRecorder : public MessageChannelClient {
public:
    explicit FrameRecorder(QList<QByteArray> *frames) : m_frames(frames) {}
    void SendBinaryMessage(const QByteArray &bytes) override { m_frames->append(bytes); }

private:
    QList<QByteArray> *m_frames;
};

// The uids are JSON strings, and the array order becomes the row order of the offline group, which
// the row checks below depend on.
QJsonArray roster()
{
    return {QJsonObject{{"uid", "30001"}, {"name", "王小明"}}, QJsonObject{{"uid", "30002"}, {"name", "李华"}},
            QJsonObject{{"uid", "30003"}, {"name", "张三"}}};
}

// There is no "ut" or "uft", so the entry concerns the sender's own session. The device type
// defaults to 41; roles() passes 42 and 7 to reach the known and the unknown device icon.
QJsonObject from(int uid, const QString &token, int ct, const QString &content, int dt = 41)
{
    return {{"mt", "signal"}, {"ct", ct}, {"c", content}, {"uf", uid}, {"uff", token}, {"dt", dt}};
}

// The sender fields name the teacher while "ut" and "uft" name the session acted on, and the store
// files the entry under that target.
QJsonObject teacher(int uid, const QString &token, int ct, const QString &content)
{
    return {{"mt", "signal"}, {"ct", ct}, {"c", content}, {"uf", Teacher}, {"uff", "6f1d0"}, {"ut", uid}, {"uft", token}};
}

// System lines are compared as whole strings, so this markup must match the store's output
// character for character.
QString W(const QString &name) { return QStringLiteral("<font color='#ff6705'>%1</font>").arg(name); }

using ModelAction = std::function<void(SqlTreeModel &)>;
using Builders = std::function<void(TQHttpFnc *)>;

} // namespace

// Registers the std::function aliases with the meta-type system so that addColumn and QFETCH can
// carry them. The macro specialises a global template, so it has to stand outside the unnamed
// namespace.
Q_DECLARE_METATYPE(ModelAction)
Q_DECLARE_METATYPE(Builders)

class TestRosterModels : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void modelStaysConsistentThroughALesson();
    void idsAndParents();
    void roles();
    void messageListStaysEmpty();
    void actions_data();
    void actions();
    void classWideActionsWithNobodyOnline();
    void endingAClassBreakResetsFirst();

private:
    // Declared in order of dependence: members are destroyed in reverse, so the model goes before
    // the store it reads, and the store before the settings.
    std::unique_ptr<TempGlobalIni> m_ini;
    std::unique_ptr<SqlUtil> m_store;
    std::unique_ptr<SqlTreeModel> m_model;
    QList<QByteArray> m_frames;
    QStringList m_lines;
};

// The settings and the plan id are in place before the store exists, and the model is connected
// before a test loads anything, so it sees every store signal from the first roster on.
void TestRosterModels::init()
{
    m_ini = std::make_unique<TempGlobalIni>();
    m_ini->signIn(TeacherToken, QString::number(Teacher));
    SetCurrentPlanId(501);
    m_store = std::make_unique<SqlUtil>();
    m_store->SetOwnSession(UidToken(Teacher, 0x6f1d0));
    // Swallows each look-up without calling back. No request leaves the test, and the name of a
    // uid outside the roster stays empty.
    m_store->SetUserInfoFetcher([](const QString &, TQHttpFnc::Callback) {});
    connect(m_store.get(), &SqlUtil::systemTextMsg, this, [this](const MessageRecord &line) { m_lines << line.message; });
    m_model = std::make_unique<SqlTreeModel>(nullptr, m_store.get());
    m_model->InitConnections();
    m_frames.clear();
    m_lines.clear();
    SetWebsocketClient(new FrameRecorder(&m_frames));
}

// The recorder is unhooked first because it writes into m_frames. The model follows before the
// store, since it was built on a raw pointer to it.
void TestRosterModels::cleanup()
{
    SetWebsocketClient(nullptr);
    m_model.reset();
    m_store.reset();
    m_ini.reset();
}

void TestRosterModels::modelStaysConsistentThroughALesson()
{
    // The tester listens to the model's signals and checks its structure around every change, so
    // it must be attached while the model is still empty, before the roster loads.
    QAbstractItemModelTester tester(m_model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    m_store->LoadStudentsData(roster());
    QCOMPARE(m_model->rowCount(m_model->index(1, 0)), 3);
    // The offline rows go 30001, 30002, 30003 at the load, 30003 after the first batch, 30003,
    // 30009 after the fourth and 30009, 30001 after the fifth. In the third batch 30009 becomes a
    // pupil and 30002 a visitor, so 30002 leaves no offline row when its session ends.
    const QList<QJsonArray> lesson = {
        {from(30001, "0a1f3", 1006, "online"), from(30002, "01c2d", 1006, "online"), from(30009, "00c09", 1006, "online")},
        {from(30001, "00b01", 1006, "online"), from(30001, "0a1f3", 1002, "ask"), teacher(30001, "0a1f3", 1004, "agree")},
        {teacher(30009, "00c09", 1200, "add"), teacher(30002, "01c2d", 1200, "delete"), from(30003, "00e41", 800, "2")},
        {from(30001, "0a1f3", 1006, "offline"), from(30002, "01c2d", 1006, "offline"), from(30009, "00c09", 1006, "offline")},
        {teacher(30003, "00e41", 1200, "delete"), from(30001, "00b01", 1006, "offline")},
    };
    for (const QJsonArray &entries : lesson) {
        m_store->OnReceiveSignalMsg(entries);
        // The tester reports failures from inside its own slots, which cannot leave this function.
        // Checking here stops at the first batch that upset the model instead of burying it under
        // later failures.
        if (QTest::currentTestFailed())
            return;
    }
    QCOMPARE(m_model->rowCount(m_model->index(0, 0)), 0);
    const QModelIndex offline = m_model->index(1, 0);
    QCOMPARE(m_model->rowCount(offline), 2);   // the visitor made a pupil, and 30001 after its last session
    QCOMPARE(m_model->index(0, 0, offline).data(UidRole).toInt(), 30009);
    QCOMPARE(m_model->index(1, 0, offline).data(UidRole).toInt(), 30001);
    // A thumbs-up for a pupil who is offline, a reload over a filled roster and a full clear are
    // three more kinds of change for the tester to follow.
    m_store->OnReceiveGoodMsg({QJsonObject{{"mt", "good"}, {"c", "1"}, {"ut", 30009}}});
    m_store->LoadStudentsData(roster());   // the next lesson
    m_store->ClearAll();
    // The four group rows are permanent: clearing empties them but does not remove them.
    QCOMPARE(m_model->rowCount(), 4);
    for (int row = 0; row < 4; ++row)
        QCOMPARE(m_model->rowCount(m_model->index(row, 0)), 0);
}

void TestRosterModels::idsAndParents()
{
    m_store->LoadStudentsData(roster());
    m_store->OnReceiveSignalMsg({from(30001, "0a1f3", 1006, "online")});
    // A group's id is its row plus one, times 256, so the offline group in row 1 has id 512.
    for (int row = 0; row < 4; ++row)
        QCOMPARE(m_model->index(row, 0).internalId(), quintptr(row + 1) * 256);
    const QModelIndex offlineGroup = m_model->index(1, 0);
    const QModelIndex offlineStudent = m_model->index(1, 0, offlineGroup);
    // A student's id is the group's id plus one whatever the row: 512 + 1 = 513 here in row 1, and
    // 256 + 1 = 257 for the online student in row 0 below. The id tells which group is the parent
    // but not which student it is.
    QCOMPARE(offlineStudent.internalId(), quintptr(513));
    QCOMPARE(m_model->parent(offlineStudent), offlineGroup);
    QCOMPARE(m_model->parent(offlineStudent).row(), 1);
    QVERIFY(!m_model->parent(offlineGroup).isValid());
    QCOMPARE(m_model->index(0, 0, m_model->index(0, 0)).internalId(), quintptr(257));
    QCOMPARE(m_model->rowCount(m_model->index(2, 0)), 0);   // assistants
    QCOMPARE(m_model->columnCount(), 1);
    QVERIFY(!m_model->hasChildren(offlineStudent));
    QVERIFY(!m_model->index(4, 0).isValid());
}

void TestRosterModels::roles()
{
    m_store->LoadStudentsData(roster());
    // 30001 gets a known device type and a raised hand, 30002 an unknown type and a short token,
    // and 30003 stays offline, so each kind of row is covered.
    m_store->OnReceiveSignalMsg({from(30001, "0a1f3", 1006, "online", 42), from(30002, "000ff", 1006, "online", 7),
                                 from(30001, "0a1f3", 1002, "ask")});
    const QModelIndex onlineGroup = m_model->index(0, 0);
    const QModelIndex a = m_model->index(0, 0, onlineGroup);
    const QModelIndex b = m_model->index(1, 0, onlineGroup);
    const QModelIndex offline = m_model->index(0, 0, m_model->index(1, 0));

    QCOMPARE(onlineGroup.data(FilterKeyRole).toString(), QString("d50e2bd0-b457-11e5-9f22-ba0be0483c18"));
    QCOMPARE(onlineGroup.data(GroupTitleRole).toString(), QString("Online"));
    QCOMPARE(m_model->index(3, 0).data(GroupTitleRole).toString(), QString("Tourist"));
    QCOMPARE(onlineGroup.data(IsGroupRole).toBool(), true);
    QVERIFY(!onlineGroup.data(UidRole).isValid());

    QCOMPARE(a.data(UidRole).toInt(), 30001);
    QCOMPARE(a.data(NameRole).toString(), QString("王小明"));
    QCOMPARE(a.data(FilterKeyRole).toString(), QString("王小明"));
    QCOMPARE(a.data(TokenRole).toInt(), 0xa1f3);
    QCOMPARE(a.data(HandsUpRole).toBool(), true);
    QCOMPARE(a.data(DeviceIconRole).toInt(), 3);   // iOS
    QCOMPARE(a.data(InSessionRole).toBool(), true);
    QCOMPARE(a.data(RoleTypeRole).toInt(), 0);
    QCOMPARE(a.data(NicknameRole).toString(), QString("-"));
    QCOMPARE(a.data(GroupTitleRole).toString(), QString());
    QCOMPARE(a.data(IsGroupRole).toBool(), false);
    // Neither the display role nor role 272 yields a value. A view has to ask for the named roles
    // to show anything.
    QVERIFY(!a.data(Qt::DisplayRole).isValid());
    QVERIFY(!a.data(272).isValid());
    QCOMPARE(b.data(DeviceIconRole).toInt(), 0);   // unknown device type

    QCOMPARE(offline.data(UidRole).toInt(), 30003);
    // An offline pupil has no session, so the session roles fall back to fixed values: token -1,
    // hand down and device icon 0, the same icon as for an unknown device type.
    QCOMPARE(offline.data(InSessionRole).toBool(), false);
    QCOMPARE(offline.data(TokenRole).toInt(), -1);
    QCOMPARE(offline.data(HandsUpRole).toBool(), false);
    QCOMPARE(offline.data(DeviceIconRole).toInt(), 0);

    const StudentState state = m_model->GetStudentState(30001, 0xa1f3);
    QVERIFY(state.found);
    // The sum is plain addition, 30001 + 41459 = 71460.
    QCOMPARE(state.uidTokenSum, 30001 + 0xa1f3);
    QVERIFY(state.handsUp);
    // A session that is not held still gives a usable result with uid -1, so callers must test
    // found before they read the rest.
    const StudentState unknown = m_model->GetStudentState(30009, 1);
    QVERIFY(!unknown.found);
    QCOMPARE(unknown.uid, -1);
    QCOMPARE(m_model->GetStudentsByName().value(30002), QString("李华"));
    QCOMPARE(m_model->GetOnlineStudentsByName().keys(), (QList<int>{30001, 30002}));
    // Tokens are padded with zeros to five hex digits, the form used in the frames: 255 becomes
    // 000ff. Longer ones are kept whole and not cut.
    QCOMPARE(SqlBaseModel::TokenText(255), QString("000ff"));
    QCOMPARE(SqlBaseModel::TokenText(0x1234567), QString("1234567"));
}

// A text message reaches the store but adds no row to this model, while the store's clear is
// passed on exactly once.
void TestRosterModels::messageListStaysEmpty()
{
    MessageListModel messages(nullptr, m_store.get());
    messages.InitConnections();
    QAbstractItemModelTester tester(&messages, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy cleared(&messages, &MessageListModel::clearAll);
    m_store->OnReceiveTextMsg({QJsonObject{{"mt", "text"}, {"st", 1}, {"c", "hi"}, {"uf", 30001}}});
    m_store->ClearAll();
    QCOMPARE(messages.rowCount(), 0);
    QCOMPARE(cleared.count(), 1);
}

// Expected frames come from calling the real builders and not from literals, so a row states which
// builder calls an action equals, with which arguments and in which order.
void TestRosterModels::actions_data()
{
    QTest::addColumn<bool>("aSpeaks");
    QTest::addColumn<ModelAction>("action");
    QTest::addColumn<Builders>("builders");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("anyOrder");

    auto row = [](const char *name, bool aSpeaks, ModelAction action, Builders builders, QStringList lines = {}, bool anyOrder = false) {
        QTest::newRow(name) << aSpeaks << action << builders << lines << anyOrder;
    };
    // The invitation's wording depends on the hand: actions() raises that of 30001, which gives
    // "agree", while 30002 has not asked and gets "asking".
    row("invite a raised hand", false, [](SqlTreeModel &m) { m.InviteToSpeak(30001, 0xa1f3); },
        [](TQHttpFnc *h) { h->WsInviteSpeaking(30001, "0a1f3", "agree"); });
    row("invite a student with the hand down", false, [](SqlTreeModel &m) { m.InviteToSpeak(30002, 255); },
        [](TQHttpFnc *h) { h->WsInviteSpeaking(30002, "000ff", "asking"); });
    // The current speaker has to be stopped before the next one is invited, and the frames must
    // leave in that order.
    row("invite while another speaks", true, [](SqlTreeModel &m) { m.InviteToSpeak(30002, 255); },
        [](TQHttpFnc *h) {
            h->WsStopSpeaking(30001, "0a1f3");
            h->WsInviteSpeaking(30002, "000ff", "asking");
        });
    // 30009 is neither on the roster nor online, yet the frame still goes out. Its token already
    // has six hex digits, so no padding is added.
    row("invite an unknown session", false, [](SqlTreeModel &m) { m.InviteToSpeak(30009, 0x123456); },
        [](TQHttpFnc *h) { h->WsInviteSpeaking(30009, "123456", "asking"); });
    row("stop speaking", true, [](SqlTreeModel &m) { m.StopSpeaking(30001, 0xa1f3); },
        [](TQHttpFnc *h) { h->WsStopSpeaking(30001, "0a1f3"); });
    row("thumbs-up announced", false, [](SqlTreeModel &m) { m.ThumbUp(30001, true); }, [](TQHttpFnc *h) { h->WsUpGood(30001); },
        {"Student " + W("王小明") + " got good !"});
    row("roll call announced", false, [](SqlTreeModel &m) { m.CheckAttendance(30002, 255, true); },
        [](TQHttpFnc *h) { h->WsCallStudent(30002, "000ff"); }, {"Teacher call the " + W("李华") + " !"});
    // Unlike the other announcements, this line carries the bare name without the font markup.
    row("microphone test announced", false, [](SqlTreeModel &m) { m.TestMic(30001, 0xa1f3, true); },
        [](TQHttpFnc *h) { h->WsTestMic(30001, "0a1f3"); }, {"Teacher test 王小明 mic !"});
    row("quiet roll call", false, [](SqlTreeModel &m) { m.CheckAttendance(30002, 255, false); },
        [](TQHttpFnc *h) { h->WsCallStudent(30002, "000ff"); });
    row("forbid chat", false, [](SqlTreeModel &m) { m.ForbidChat(30001, 0xa1f3); }, [](TQHttpFnc *h) { h->WsForbidChat(30001, "0a1f3"); });
    row("free chat", false, [](SqlTreeModel &m) { m.FreeChat(30001, 0xa1f3); }, [](TQHttpFnc *h) { h->WsFreeChat(30001, "0a1f3"); });
    // A roll call goes to sessions and not to pupils: 30001 is connected twice and is called
    // twice, in the order of the online rows.
    row("roll call for everyone online", false, [](SqlTreeModel &m) { m.CheckAttendanceAll(); },
        [](TQHttpFnc *h) {
            h->WsCallStudent(30001, "0a1f3");
            h->WsCallStudent(30002, "000ff");
            h->WsCallStudent(30001, "00b01");
        },
        {"Teacher call all students roll!"});
    row("microphone test for everyone online", false, [](SqlTreeModel &m) { m.TestMicAll(); },
        [](TQHttpFnc *h) {
            h->WsTestMic(30001, "0a1f3");
            h->WsTestMic(30002, "000ff");
            h->WsTestMic(30001, "00b01");
        },
        {"Teacher test all students mic !"});
    // Thumbs-up belong to the pupil, so the two sessions of 30001 give a single frame. The order
    // of the pupils is left open, hence anyOrder.
    row("thumbs-up for every online pupil once", false, [](SqlTreeModel &m) { m.ThumbUpAll(); },
        [](TQHttpFnc *h) {
            h->WsUpGood(30001);
            h->WsUpGood(30002);
        },
        {"Teacher gives all students thumbs up !"}, true);
    // Includes 30003, who is offline, which is the difference from the row above.
    row("thumbs-up for the whole roster", false, [](SqlTreeModel &m) { m.ThumbUpAllStudents(); },
        [](TQHttpFnc *h) {
            h->WsUpGood(30001);
            h->WsUpGood(30002);
            h->WsUpGood(30003);
        },
        {"Teacher gives all students thumbs up !"}, true);
    row("thumbs-up for a list", false, [](SqlTreeModel &m) { m.ThumbUpList({30003, 30001}); },
        [](TQHttpFnc *h) { h->WsUpGoodAllOnline({30003, 30001}); });
    row("silence the class", false, [](SqlTreeModel &m) { m.IntoNotalkMode(); }, [](TQHttpFnc *h) { h->WsIntoNotalkMode(); });
    row("teacher-only chat", false, [](SqlTreeModel &m) { m.IntoReplyMode(); }, [](TQHttpFnc *h) { h->WsIntoReplyMode(); });
    row("open chat", false, [](SqlTreeModel &m) { m.IntoNormalMode(); }, [](TQHttpFnc *h) { h->WsIntoNormalMode(); });
    row("class break", false, [](SqlTreeModel &m) { m.SendRecess("5"); }, [](TQHttpFnc *h) { h->WsRecess("5"); });
}

void TestRosterModels::actions()
{
    QFETCH(bool, aSpeaks);
    QFETCH(ModelAction, action);
    QFETCH(Builders, builders);
    QFETCH(QStringList, lines);
    QFETCH(bool, anyOrder);
    m_store->LoadStudentsData(roster());
    m_store->OnReceiveSignalMsg({from(30001, "0a1f3", 1006, "online"), from(30002, "000ff", 1006, "online"),
                                 from(30001, "00b01", 1006, "online"), from(30001, "0a1f3", 1002, "ask")});
    if (aSpeaks)
        m_store->OnReceiveSignalMsg({teacher(30001, "0a1f3", 1004, "asking")});
    // Only the lines of the setup are dropped. The frames are kept, so a frame sent merely by
    // receiving signals would show up in sent and fail the comparison.
    m_lines.clear();

    action(*m_model);
    QList<QByteArray> sent = m_frames;
    m_frames.clear();
    // The builders write through the same recorder, so the action's frames are copied out and the
    // list emptied first.
    builders(TQHttpFnc::Instance());
    QList<QByteArray> expected = m_frames;
    // Without this, an action and a builder that both send nothing would compare as equal and the
    // row would pass without testing anything.
    QVERIFY(!expected.isEmpty());
    if (anyOrder) {
        std::sort(sent.begin(), sent.end());
        std::sort(expected.begin(), expected.end());
    }
    QCOMPARE(sent, expected);
    QCOMPARE(m_lines, lines);
}

void TestRosterModels::classWideActionsWithNobodyOnline()
{
    m_store->LoadStudentsData(roster());
    m_model->CheckAttendanceAll();
    m_model->TestMicAll();
    QCOMPARE(m_frames.size(), 0);
    QCOMPARE(m_lines, QStringList{});
    // The roll call and the microphone test stay silent when nobody is online, but this action
    // posts its line even though no frame goes out.
    m_model->ThumbUpAll();
    QCOMPARE(m_frames.size(), 0);
    QCOMPARE(m_lines, QStringList{"Teacher gives all students thumbs up !"});

    // Without a lesson nothing is sent; the lines still appear.
    SetCurrentPlanId(0);
    m_store->OnReceiveSignalMsg({from(30001, "0a1f3", 1006, "online")});
    m_model->ThumbUp(30001, true);
    QCOMPARE(m_frames.size(), 0);
    QCOMPARE(m_lines.last(), "Student " + W("王小明") + " got good !");
}

void TestRosterModels::endingAClassBreakResetsFirst()
{
    m_store->LoadStudentsData(roster());
    // The second signal leaves the session with its recess and acknowledgement states set, so the
    // reset has something to change.
    m_store->OnReceiveSignalMsg({from(30001, "0a1f3", 1006, "online"), from(30001, "0a1f3", 1045, QString())});
    QStringList order;
    // The slot runs during the emit, so the frame count it notes shows what had been sent by then:
    // none, with the session already back at recess state 1.
    connect(m_model.get(), &SqlBaseModel::resetRecessStatusAndStatus, this, [&] {
        order << QString("reset, %1 frames").arg(m_frames.size());
        QCOMPARE(m_store->GetOnlineRecord(UidToken(30001, 0xa1f3)).recessState, 1);
    });
    m_model->SendRecess("over");
    QCOMPARE(order, QStringList{"reset, 0 frames"});
    QCOMPARE(m_frames.size(), 1);
    QVERIFY(m_frames.first().contains("\"content\":\"over\""));
    QCOMPARE(m_store->GetOnlineRecord(UidToken(30001, 0xa1f3)).ackState, 0);

    // Only "over" triggers the reset; starting a new break leaves the count of resets at one.
    m_model->SendRecess("10");
    QCOMPARE(order.size(), 1);
}

// The models need no widgets or display, so a core application is enough.
QTEST_GUILESS_MAIN(TestRosterModels)
#include "tst_rostermodels.moc"
