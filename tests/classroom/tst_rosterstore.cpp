// The roster records and the roster store: loading the class roster, the row lists and their
// notifications, system lines, and the handling of every channel signal (table-driven, each row
// checked against the whole roster, its system lines and its events).

#include <apitestconfig.h>

#include <api/sharedholders.h>
#include <classroom/sqlutil.h>

#include <QJsonDocument>
#include <QtTest>

namespace {

constexpr int Teacher = 10001;
const QString TeacherToken = "6f1d0c8e2b7a4d39a5e1c3f7b9d2e4a1";
// The first five hex digits of the token above, the short form in which entries name a session.
// makeStore() passes the same value as the number 0x6f1d0.
const QString TeacherFlag = "6f1d0";

QString W(const QString &name) { return QStringLiteral("<font color='#ff6705'>%1</font>").arg(name); }

// Only 30001 has an avatar, so loadRoster() can check that it is taken over.
QJsonArray roster()
{
    return {QJsonObject{{"uid", "30001"}, {"name", "王小明"}, {"thumb", "a.png"}},
            QJsonObject{{"uid", "30002"}, {"name", "李华"}}, QJsonObject{{"uid", "30003"}, {"name", "张三"}}};
}

// An entry a student's session sends about itself.
QJsonObject from(int uid, const QString &token, int ct, const QString &content = QString())
{
    // Device type 41 is on every entry built here, which is why nearly every connected session in
    // the expected states ends in dt41.
    return {{"mt", "signal"}, {"ct", ct}, {"c", content}, {"uf", uid}, {"uff", token}, {"dt", 41}};
}
// Going online and going offline are one signal code, told apart by the content alone.
QJsonObject online(int uid, const QString &token) { return from(uid, token, 1006, "online"); }
QJsonObject offline(int uid, const QString &token) { return from(uid, token, 1006, "offline"); }

// An entry about another session (filed under the target), sent by `sender`.
QJsonObject to(int sender, int uid, const QString &token, int ct, const QString &content = QString())
{
    // Any sender but the teacher gets the fixed token 00e41. The handler table uses sender 0 for
    // the server and 30002 for a pupil acting on someone else.
    return {{"mt", "signal"}, {"ct", ct}, {"c", content}, {"uf", sender}, {"uff", sender == Teacher ? TeacherFlag : "00e41"},
            {"ut", uid}, {"uft", token}};
}
QJsonObject teacher(int uid, const QString &token, int ct, const QString &content = QString())
{
    return to(Teacher, uid, token, ct, content);
}

// Carries no target token, because thumbs-up are counted per person and not per session.
QJsonObject good(int uid) { return {{"mt", "good"}, {"ct", 100}, {"c", "1"}, {"ut", uid}, {"uf", Teacher}}; }

// Prints only the fields that differ from a fresh record, always in the same order, with the token
// in hex without leading zeros. Token 0a1f3 of 30001 with a raised hand and device type 41 gives
// 30001:a1f3(hand,dt41).
QString sessionText(const OnlineRecord &s)
{
    QStringList flags;
    if (s.handsUp) flags << "hand";
    if (s.speaking) flags << "speak";
    if (s.haveMic) flags << "mic";
    if (s.answerYes != -1) flags << QString("answer%1").arg(s.answerYes);
    if (s.ackState != -1) flags << QString("ack%1").arg(s.ackState);
    if (s.recessState != -1) flags << QString("recess%1").arg(s.recessState);
    if (s.windowState != -1) flags << QString("window%1").arg(s.windowState);
    if (s.deviceType != 0) flags << QString("dt%1").arg(s.deviceType);
    return QString("%1:%2").arg(s.uidToken.Uid()).arg(s.uidToken.Token(), 0, 16) +
           (flags.isEmpty() ? QString() : "(" + flags.join(',') + ")");
}

// The whole roster as one line, so each table row checks everything at once.
QString dump(const SqlUtil &store)
{
    // The three lists are printed in row order, so an expected state checks the sorting as well as
    // the membership.
    QStringList on, off, tour, goods, forbidden, roles;
    for (int i = 0; i < store.GetOnlineCount(); ++i)
        on << sessionText(store.GetOnlineRecord(store.GetOnlineKeyAt(i)));
    for (int i = 0; i < store.GetOfflineCount(); ++i)
        off << QString::number(store.GetOfflineUidAt(i));
    for (int i = 0; i < store.GetTouristCount(); ++i)
        tour << sessionText(store.GetOnlineRecord(store.GetTouristKeyAt(i)));
    // Thumbs-up, chat bans and role types are printed for these uids only. A test that uses
    // another uid must add it here, or a change to its record goes unnoticed.
    for (int uid : {30001, 30002, 30003, 30005, 30009}) {
        bool found = false;
        const StudentRecord record = store.GetStudentRecord(uid, &found);
        if (!found)
            continue;
        if (record.goodNum)
            goods << QString("%1:%2").arg(uid).arg(record.goodNum);
        if (record.forbidChat)
            forbidden << QString::number(uid);
        if (record.roleType != 0)
            roles << QString("%1:%2").arg(uid).arg(record.roleType);
    }
    // The store's speaker is printed apart from the sessions' own speaking flag, so a state in
    // which the two disagree does not match.
    const UidToken speaker = store.GetSpeakingStudent();
    // The three row lists are always present, even when empty, while the other parts appear only
    // when they have content. An expected state without "good=" therefore asserts that none of the
    // listed uids has a thumbs-up.
    return QString("on=%1 off=%2 tour=%3").arg(on.join(','), off.join(','), tour.join(',')) +
           (goods.isEmpty() ? QString() : " good=" + goods.join(',')) +
           (forbidden.isEmpty() ? QString() : " forbid=" + forbidden.join(',')) +
           (roles.isEmpty() ? QString() : " role=" + roles.join(',')) +
           (speaker.Valid() ? QString(" speaker=%1:%2").arg(speaker.Uid()).arg(speaker.Token(), 0, 16) : QString());
}

// Feeds entries as the channel client would: consecutive goods together, signals together.
void feed(SqlUtil &store, const QJsonArray &entries)
{
    // Each entry goes to the store in a call of its own. What happens inside one batch of several
    // is tested by calling the store directly, as goodsUpdateEachRowOnce() does.
    for (const QJsonValue &entry : entries) {
        if (entry.toObject().value("mt").toString() == "good")
            store.OnReceiveGoodMsg({entry});
        else
            store.OnReceiveSignalMsg({entry});
    }
}

// The roster as loaded with nobody connected. It ends right after "tour=", so a row can append
// visitors directly.
const QString Base = "on= off=30001,30002,30003 tour=";

} // namespace

class TestRosterStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void uidToken_data();
    void uidToken();
    void recordDefaults();
    void sessionOrder();
    void loadRoster();
    void loadEmptyRoster();
    void systemLineSwitch();
    void listOperations();
    void handlers_data();
    void handlers();
    void goodsUpdateEachRowOnce();
    void basicInformationArrives();
    void lateBasicInformationIsDropped();
    void queuedLookUpsGoWithTheRoster();
    void videoIgnoredBeforeFirstReply();
    void ownSessionFollowsTheLessonSetUp();

private:
    void makeStore();
    std::unique_ptr<TempGlobalIni> m_ini;
    std::unique_ptr<SqlUtil> m_store;
    QStringList m_lines;
    QStringList m_events;
    // Filled in step with m_replies: the request at an index is answered by the callback at the
    // same index, so the two are cleared together.
    QStringList m_requests;
    QList<TQHttpFnc::Callback> m_replies;
};

void TestRosterStore::init()
{
    m_ini = std::make_unique<TempGlobalIni>();
    m_ini->signIn(TeacherToken, QString::number(Teacher));
    SetCurrentPlanId(501);
    makeStore();
}

// The store goes before the settings it was created under.
void TestRosterStore::cleanup()
{
    m_store.reset();
    m_ini.reset();
}

// Empties the records of earlier activity, then connects before any data is loaded, so that a test
// sees all lines and events from the first call on.
void TestRosterStore::makeStore()
{
    m_store = std::make_unique<SqlUtil>();
    m_lines.clear();
    m_events.clear();
    m_requests.clear();
    m_replies.clear();
    m_store->SetOwnSession(UidToken(Teacher, 0x6f1d0));
    // Keeps the callback instead of answering, so a test decides when a reply arrives, in which
    // order, and whether it arrives at all.
    m_store->SetUserInfoFetcher([this](const QString &uid, TQHttpFnc::Callback callback) {
        m_requests << uid;
        m_replies << callback;
    });
    SqlUtil *store = m_store.get();
    // Lines and events go to separate lists. Each list keeps its own order, but the order of a
    // line relative to an event is not checked.
    connect(store, &SqlUtil::systemTextMsg, this, [this](const MessageRecord &line) {
        QCOMPARE(line.type, 0);
        m_lines << line.message;
    });
    connect(store, &SqlUtil::openSpeaking, this, [this](int uid) { m_events << QString("open:%1").arg(uid); });
    connect(store, &SqlUtil::stopSpeaking, this, [this] { m_events << "stop"; });
    connect(store, &SqlUtil::studentHandsup, this, [this] { m_events << "hands"; });
    connect(store, &SqlUtil::openVedio, this, [this] { m_events << "video-open"; });
    connect(store, &SqlUtil::closeVedio, this, [this] { m_events << "video-close"; });
    connect(store, &SqlUtil::signalNotalk, this, [this] { m_events << "notalk"; });
    connect(store, &SqlUtil::signalreply, this, [this] { m_events << "reply"; });
    connect(store, &SqlUtil::signalIntoNormal, this, [this] { m_events << "normal"; });
}

void TestRosterStore::uidToken_data()
{
    QTest::addColumn<UidToken>("a");
    QTest::addColumn<UidToken>("b");
    QTest::addColumn<bool>("aValid");
    QTest::addColumn<bool>("equal");
    QTest::addColumn<bool>("aBeforeB");
    // One non-negative field is enough to be valid, as this row and the next show from both sides.
    QTest::newRow("uid only is valid") << UidToken(5, -1) << UidToken(5, -1) << true << true << false;
    QTest::newRow("token only is valid") << UidToken(-1, 0) << UidToken(-1, 1) << true << false << true;
    // Both values are invalid and still unequal, and they have an order: invalid keys are not
    // folded into one.
    QTest::newRow("both negative is invalid") << UidToken(-3, -7) << UidToken() << false << false << true;
    // Both have the sum 3 and the same hash, since the hash combines the fields symmetrically, so
    // only the comparison of the single fields keeps them apart.
    QTest::newRow("fields are not interchangeable") << UidToken(1, 2) << UidToken(2, 1) << true << false << true;
    QTest::newRow("uid first") << UidToken(1, 9) << UidToken(2, 0) << true << false << true;
    QTest::newRow("then token") << UidToken(2, 0) << UidToken(2, 1) << true << false << true;
}

void TestRosterStore::uidToken()
{
    QFETCH(UidToken, a);
    QFETCH(UidToken, b);
    QFETCH(bool, aValid);
    QFETCH(bool, equal);
    QFETCH(bool, aBeforeB);
    QCOMPARE(a.Valid(), aValid);
    QCOMPARE(a == b, equal);
    QCOMPARE(a < b, aBeforeB);
    // Equal keys must hash equally, or lookups in a hash container would miss them.
    if (equal)
        QCOMPARE(qHash(a, 7), qHash(b, 7));
    QCOMPARE(qHash(a, 7), qHash(a.Uid(), 7) ^ qHash(a.Token(), 7));
    QCOMPARE(a.Sum(), a.Uid() + a.Token());
    UidToken c = a;
    // Works on a copy, so the row's own value remains as fetched.
    c.Invalidate();
    QVERIFY(!c.Valid());
}

void TestRosterStore::recordDefaults()
{
    const OnlineRecord session;
    QVERIFY(!session.handsUp && !session.speaking && !session.nameClass && !session.haveMic);
    QCOMPARE(session.deviceType, 0);
    // In these fields -1 means not set, which is also how sessionText() knows to leave them out.
    // The device type uses 0 for that instead.
    for (int value : {session.handsUpTime, session.answerYes, session.recessState, session.ackState, session.windowState})
        QCOMPARE(value, -1);
    const MessageRecord line;
    QCOMPARE(line.type, 0);
    QCOMPARE(line.st, 0);
    QVERIFY(!line.uidToken.Valid());
    MessageRecord text;
    // Sets every field to something other than its default, so a value seen in the copy must have
    // been copied.
    text.st = 4; text.type = 2; text.uidToken = UidToken(3, 4); text.time = 99; text.name = "n"; text.thumb = "t";
    text.message = "m"; text.deviceType = 42;
    const MessageRecord copy = text;
    QCOMPARE(copy.deviceType, 42);
    QCOMPARE(copy.uidToken, UidToken(3, 4));
    QCOMPARE(copy.message, QString("m"));
}

// The steps build on each other, each adding a stronger criterion to the same two sessions:
// thumbs-up, then a raised hand, then the earlier hand, then speaking. Reordering them would
// change what each line proves.
void TestRosterStore::sessionOrder()
{
    OnlineRecord a, b;
    a.uidToken = UidToken(1, 1);
    b.uidToken = UidToken(2, 1);
    StudentRecord sa, sb;
    sb.goodNum = 3;
    // The first session has the smaller uid and still comes second, as 3 thumbs-up beat 0.
    QVERIFY(SessionComesBefore(b, sb, a, sa));   // more thumbs-up first
    a.handsUp = true;
    a.handsUpTime = 20;
    QVERIFY(SessionComesBefore(a, sa, b, sb));   // a raised hand before thumbs-up
    b.handsUp = true;
    b.handsUpTime = 10;
    // Both hands are up now, and time 10 comes before time 20.
    QVERIFY(SessionComesBefore(b, sb, a, sa));   // the earlier hand first
    a.speaking = true;
    QVERIFY(SessionComesBefore(a, sa, b, sb));   // the speaker before everyone
    // The reverse must be false: sorting needs a strict order in which two sessions never both
    // come first.
    QVERIFY(!SessionComesBefore(b, sb, a, sa));
}

void TestRosterStore::loadRoster()
{
    QSignalSpy inserts(m_store.get(), &SqlUtil::beginInsertOffline);
    QSignalSpy cleared(m_store.get(), &SqlUtil::clearAll);
    QJsonArray array = roster();
    // With this and the next two lines the array has six entries, of which only the three original
    // pupils are accepted.
    array.insert(1, 42);                                                         // not an object
    array.append(QJsonObject{{"uid", "30002"}, {"name", "again"}});              // repeated uid
    array.append(QJsonObject{{"uid", 30007}, {"name", "number"}});               // uid as a JSON number
    m_store->LoadStudentsData(array);

    QCOMPARE(cleared.count(), 1);
    QCOMPARE(inserts.count(), 1);
    // The announced range must match the rows really added, because a model passes it on to its
    // views. Counting all six entries would give 0 to 5.
    QCOMPARE(inserts.first(), (QList<QVariant>{0, 2}));   // exactly the rows added
    QCOMPARE(dump(*m_store), Base);
    const StudentRecord first = m_store->GetStudentRecord(30001);
    QCOMPARE(first.roleType, 0);
    QCOMPARE(first.nickname, QString("-"));
    QCOMPARE(first.telephoneNum, QString("-"));
    QCOMPARE(first.thumb, QString("a.png"));
    // The first entry for a uid wins; the repeated one does not overwrite the name.
    QCOMPARE(m_store->GetStudentRecord(30002).name, QString("李华"));
    QCOMPARE(m_store->GetStudentCount(), 3);
    // Starts as true, so the check shows that the call really writes false.
    bool found = true;
    m_store->GetStudentRecord(0, &found);
    QVERIFY(!found);

    // The teacher's own name and avatar, for the own chat lines: no row, no line.
    QCOMPARE(m_requests, QStringList{"10001"});
    m_replies.first()(QJsonObject{{"result", QJsonObject{{"realName", "王老师"}, {"thumbMed", "t.png"}, {"mobile", "138"}}}}, QString());
    // The reply's realName, thumbMed and mobile become name, thumb and telephoneNum. The teacher
    // can then be found by uid but is not counted as a student and has no row.
    const StudentRecord self = m_store->GetStudentRecord(Teacher);
    QCOMPARE(self.roleType, 1);
    QCOMPARE(self.name, QString("王老师"));
    QCOMPARE(self.telephoneNum, QString("138"));
    QCOMPARE(dump(*m_store), Base);
    QCOMPARE(m_store->GetStudentCount(), 3);
}

// The reset is still announced, so views drop the old class, but no insertion is: zero rows would
// mean the range 0 to -1. The teacher's own look-up goes out as usual.
void TestRosterStore::loadEmptyRoster()
{
    QSignalSpy inserts(m_store.get(), &SqlUtil::beginInsertOffline);
    QSignalSpy cleared(m_store.get(), &SqlUtil::clearAll);
    m_store->LoadStudentsData({});
    QCOMPARE(cleared.count(), 1);
    QCOMPARE(inserts.count(), 0);
    QCOMPARE(m_requests, QStringList{"10001"});
}

void TestRosterStore::systemLineSwitch()
{
    // Lines are refused until the first reply of the channel has arrived. The return value tells
    // whether the line was posted.
    QVERIFY(!m_store->AddSystemMessage("early"));
    // A reload posts the lesson line itself, with the plan id 501 from init(), and leaves the
    // switch closed for ordinary lines; only a forced one gets through.
    m_store->OnWebSocketReload();
    QVERIFY(!m_store->AddSystemMessage("unforced"));
    QVERIFY(m_store->AddSystemMessage("forced", true));
    m_store->OnFirstReceive();
    QVERIFY(m_store->AddSystemMessage("now"));
    m_store->OnWebSocketDisConnected();
    m_store->OnWebSocketReConnected();
    QCOMPARE(m_lines, (QStringList{"ClassPlayid:501", "forced", "now", "Chat link disconnected !", "Chat link connected !"}));
}

void TestRosterStore::listOperations()
{
    m_store->LoadStudentsData(roster());
    m_store->OnFirstReceive();
    feed(*m_store, {online(30001, "0a1f3")});
    // Created after the session has come online, so it counts only what the repeated insertion
    // below would announce.
    QSignalSpy inserts(m_store.get(), &SqlUtil::beginInsertOnline);
    m_store->OnlineStudentInsert(UidToken(30001, 0xa1f3));   // already there
    QCOMPARE(inserts.count(), 0);
    QVERIFY(!m_store->OnlineStudentRemove(UidToken(30002, 1)));
    // There is one online row, so -1 and 1 are the nearest indexes outside the range. They give an
    // invalid key, and the offline list likewise gives -1 for index 2 of two rows.
    QVERIFY(!m_store->GetOnlineKeyAt(-1).Valid());
    QVERIFY(!m_store->GetOnlineKeyAt(1).Valid());
    QCOMPARE(m_store->GetOnlineKeyAt(0), UidToken(30001, 0xa1f3));
    QCOMPARE(m_store->GetOfflineUidAt(2), -1);
    QCOMPARE(m_store->GetSessions(30001), QList<UidToken>{UidToken(30001, 0xa1f3)});

    // A write for a uid or session that is not held lands nowhere.
    bool found = true;
    // A reference is returned even when nothing is found, so callers can write without a check,
    // but they need found to know whether the write counts.
    m_store->RefStudentRecord(30099, &found).name = "ghost";
    QVERIFY(!found);
    m_store->RefOnlineRecord(UidToken(30099, 1), &found).handsUp = true;
    QVERIFY(!found);
    m_store->GetStudentRecord(0, &found);
    QVERIFY(!found);
    QVERIFY(!m_store->ContainStudent(0));
    QVERIFY(!m_store->ContainOnlineRecord(UidToken()));
    QCOMPARE(dump(*m_store), QString("on=30001:a1f3(dt41) off=30002,30003 tour="));

    // Changes connected sessions from the unset -1 to recess state 1 and acknowledgement 0.
    m_store->ResetRecessStatus();
    const OnlineRecord session = m_store->GetOnlineRecord(UidToken(30001, 0xa1f3));
    QCOMPARE(session.recessState, 1);
    QCOMPARE(session.ackState, 0);
}

// Each row gives the entries that set the scene, the entries under test, and then the whole
// roster, the lines and the events expected afterwards. Lines and events caused by the first group
// are not part of the expectation.
void TestRosterStore::handlers_data()
{
    QTest::addColumn<QJsonArray>("before");
    QTest::addColumn<QJsonArray>("entries");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("events");

    const QJsonObject aOn = online(30001, "0a1f3");
    const QJsonObject bOn = online(30002, "01c2d");
    const QString a = "30001:a1f3", b = "30002:1c2d";

    // The pupil's uid moves from the offline list to a session in the online list, so it appears
    // in only one of them.
    QTest::newRow("student online") << QJsonArray{} << QJsonArray{aOn}
        << "on=30001:a1f3(dt41) off=30002,30003 tour=" << QStringList{"Student " + W("王小明") + " online !"} << QStringList{};
    QTest::newRow("second session of a student") << QJsonArray{aOn} << QJsonArray{online(30001, "00b01")}
        << "on=30001:a1f3(dt41),30001:b01(dt41) off=30002,30003 tour=" << QStringList{"Student " + W("王小明") + " online !"}
        << QStringList{};
    QTest::newRow("repeated online changes nothing") << QJsonArray{aOn} << QJsonArray{aOn}
        << "on=30001:a1f3(dt41) off=30002,30003 tour=" << QStringList{} << QStringList{};
    // A pupil who leaves is appended to the offline list and does not return to the old roster
    // position.
    QTest::newRow("last session offline") << QJsonArray{aOn} << QJsonArray{offline(30001, "0a1f3")}
        << "on= off=30002,30003,30001 tour=" << QStringList{"Student " + W("王小明") + " offline !"} << QStringList{};
    // The offline line is posted although the pupil is still connected elsewhere; only the last
    // session to leave puts the uid back on the offline list.
    QTest::newRow("one of two sessions offline") << QJsonArray{aOn, online(30001, "00b01")} << QJsonArray{offline(30001, "0a1f3")}
        << "on=30001:b01(dt41) off=30002,30003 tour=" << QStringList{"Student " + W("王小明") + " offline !"} << QStringList{};
    // The name is empty because the look-up has not been answered, and role type 1 marks the
    // person as not belonging to the class.
    QTest::newRow("unknown uid comes as a visitor") << QJsonArray{} << QJsonArray{online(30009, "00c09")}
        << Base + "30009:c09(dt41) role=30009:1" << QStringList{"visitor " + W("") + " online !"} << QStringList{};
    // The session goes but the record stays, as the role part shows. This line has no font markup,
    // so the empty name leaves two spaces.
    QTest::newRow("visitor offline") << QJsonArray{online(30009, "00c09")} << QJsonArray{offline(30009, "00c09")}
        << Base + " role=30009:1" << QStringList{"visitor  offline !"} << QStringList{};
    QTest::newRow("hand raised") << QJsonArray{aOn} << QJsonArray{from(30001, "0a1f3", 1002, "ask")}
        << "on=30001:a1f3(hand,dt41) off=30002,30003 tour=" << QStringList{"Student " + W("王小明") + " raise hand !"}
        << QStringList{"hands"};
    QTest::newRow("hand lowered") << QJsonArray{aOn, from(30001, "0a1f3", 1002, "ask")} << QJsonArray{from(30001, "0a1f3", 1002, "cancel")}
        << "on=30001:a1f3(dt41) off=30002,30003 tour=" << QStringList{"Student " + W("王小明") + " stop hand !"} << QStringList{};
    // Lines follow changes of state, not signals: with the hand already down there is nothing to
    // report.
    QTest::newRow("cancel with the hand down posts nothing") << QJsonArray{aOn} << QJsonArray{from(30001, "0a1f3", 1002, "cancel")}
        << "on=30001:a1f3(dt41) off=30002,30003 tour=" << QStringList{} << QStringList{};
    QTest::newRow("a hand of a session not connected is skipped") << QJsonArray{} << QJsonArray{from(30001, "0a1f3", 1002, "ask")}
        << Base << QStringList{} << QStringList{};
    // Granting uses up the raised hand: the hand flag gives way to the speaking flag, and the
    // store's speaker is set.
    QTest::newRow("teacher grants a raised hand")
        << QJsonArray{aOn, from(30001, "0a1f3", 1002, "ask")} << QJsonArray{teacher(30001, "0a1f3", 1004, "agree")}
        << "on=30001:a1f3(speak,dt41) off=30002,30003 tour= speaker=" + a
        << QStringList{"Teacher invite " + W("王小明") + " speaking !"} << QStringList{"open:30001"};
    // There is at most one speaker. Stopping the first comes before opening the second in the
    // lines as well as in the events, because a listener has to close one voice link before it
    // opens the other.
    QTest::newRow("inviting B while A speaks stops A first")
        << QJsonArray{aOn, bOn, teacher(30001, "0a1f3", 1004, "asking"), from(30002, "01c2d", 1002, "ask")}
        << QJsonArray{teacher(30002, "01c2d", 1004, "agree")}
        << "on=30001:a1f3(dt41),30002:1c2d(speak,dt41) off=30003 tour= speaker=" + b
        << QStringList{"Teacher stop " + W("王小明") + " speaking !", "Teacher invite " + W("李华") + " speaking !"}
        << QStringList{"stop", "open:30002"};
    // For the speaker, cancel ends the speaking and nothing else, so the hand raised meanwhile
    // stays up. It would take another cancel to lower it.
    QTest::newRow("the speaker's cancel stops speaking and keeps the hand")
        << QJsonArray{aOn, teacher(30001, "0a1f3", 1004, "asking"), from(30001, "0a1f3", 1002, "ask")}
        << QJsonArray{from(30001, "0a1f3", 1002, "cancel")} << "on=30001:a1f3(hand,dt41) off=30002,30003 tour="
        << QStringList{"Student " + W("王小明") + " stop speeking !"} << QStringList{"stop"};
    QTest::newRow("teacher stops the speaker") << QJsonArray{aOn, teacher(30001, "0a1f3", 1004, "asking")}
        << QJsonArray{teacher(30001, "0a1f3", 1004, "stop")} << "on=30001:a1f3(dt41) off=30002,30003 tour="
        << QStringList{"Teacher stop " + W("王小明") + " speaking !"} << QStringList{"stop"};
    // The stop event is sent so that listeners can react, but the only line is the offline one; no
    // separate line reports the end of speaking.
    QTest::newRow("the speaker going offline stops the speaking")
        << QJsonArray{aOn, bOn, teacher(30001, "0a1f3", 1004, "asking")} << QJsonArray{offline(30001, "0a1f3")}
        << "on=30002:1c2d(dt41) off=30003,30001 tour=" << QStringList{"Student " + W("王小明") + " offline !"}
        << QStringList{"stop"};
    QTest::newRow("stop for a session that is not speaking does nothing")
        << QJsonArray{aOn, bOn, teacher(30001, "0a1f3", 1004, "asking")} << QJsonArray{teacher(30002, "01c2d", 1004, "stop")}
        << "on=30001:a1f3(speak,dt41),30002:1c2d(dt41) off=30003 tour= speaker=" + a << QStringList{} << QStringList{};
    // The ban is kept in the pupil's record and not in the session, so it applies to the person
    // however many sessions are open.
    QTest::newRow("chat forbidden") << QJsonArray{aOn} << QJsonArray{teacher(30001, "0a1f3", 1014, "forbid")}
        << "on=30001:a1f3(dt41) off=30002,30003 tour= forbid=30001" << QStringList{"Teacher forbit " + W("王小明") + " chatting !"}
        << QStringList{};
    QTest::newRow("chat allowed") << QJsonArray{aOn, teacher(30001, "0a1f3", 1014, "forbid")}
        << QJsonArray{teacher(30001, "0a1f3", 1014, "free")} << "on=30001:a1f3(dt41) off=30002,30003 tour="
        << QStringList{"Teacher allow " + W("王小明") + " chatting !"} << QStringList{};
    // These entries come from the teacher's own session, which is not tracked as a row, yet the
    // chat mode in them is still acted on.
    QTest::newRow("chat modes from the teacher's own session")
        << QJsonArray{} << QJsonArray{from(Teacher, TeacherFlag, 1010, "notalk"), from(Teacher, TeacherFlag, 1010, "reply"),
                                      from(Teacher, TeacherFlag, 1010, "normal")}
        << Base << QStringList{"进入集体禁言模式", "进入仅老师可见模式", "进入聊天模式"} << QStringList{"notalk", "reply", "normal"};
    // A roll call sets the answer state to 1. The pupil's reply in the next row sets it to 2 and
    // the acknowledgement to 2 as well.
    QTest::newRow("roll call") << QJsonArray{aOn} << QJsonArray{teacher(30001, "0a1f3", 6)}
        << "on=30001:a1f3(answer1,dt41) off=30002,30003 tour=" << QStringList{} << QStringList{};
    QTest::newRow("roll call answered") << QJsonArray{aOn} << QJsonArray{from(30001, "0a1f3", 7)}
        << "on=30001:a1f3(answer2,ack2,dt41) off=30002,30003 tour=" << QStringList{} << QStringList{};
    QTest::newRow("microphone test succeeded") << QJsonArray{aOn} << QJsonArray{from(30001, "0a1f3", 1012, "succeed")}
        << "on=30001:a1f3(mic,dt41) off=30002,30003 tour=" << QStringList{"Student " + W("王小明") + " has mic !"} << QStringList{};
    // A failed test clears the microphone flag that an earlier success had set.
    QTest::newRow("microphone test failed") << QJsonArray{aOn, from(30001, "0a1f3", 1012, "succeed")}
        << QJsonArray{from(30001, "0a1f3", 1012, "fail")} << "on=30001:a1f3(dt41) off=30002,30003 tour="
        << QStringList{W("王小明") + "没有mic!"} << QStringList{};
    // The content is text and is stored as a number.
    QTest::newRow("window state") << QJsonArray{aOn} << QJsonArray{from(30001, "0a1f3", 800, "2")}
        << "on=30001:a1f3(window2,dt41) off=30002,30003 tour=" << QStringList{} << QStringList{};
    QTest::newRow("class break ended") << QJsonArray{aOn} << QJsonArray{from(30001, "0a1f3", 1045)}
        << "on=30001:a1f3(ack2,recess2,dt41) off=30002,30003 tour=" << QStringList{} << QStringList{};
    // Opening and closing video produces events only; nothing about it is kept in the session.
    QTest::newRow("video opened and closed") << QJsonArray{aOn}
        << QJsonArray{from(30001, "0a1f3", 1026, "open"), from(30001, "0a1f3", 1026, "close")}
        << "on=30001:a1f3(dt41) off=30002,30003 tour=" << QStringList{} << QStringList{"video-open", "video-close"};
    QTest::newRow("microphone test request is ignored") << QJsonArray{aOn} << QJsonArray{teacher(30001, "0a1f3", 700, "free")}
        << "on=30001:a1f3(dt41) off=30002,30003 tour=" << QStringList{} << QStringList{};
    // One from before and two more make three. Thumbs-up received from the channel post no line.
    QTest::newRow("thumbs-up add up") << QJsonArray{aOn, good(30001)} << QJsonArray{good(30001), good(30001)}
        << "on=30001:a1f3(dt41) off=30002,30003 tour= good=30001:3" << QStringList{} << QStringList{};
    // The connected session moves from the visitors to the online rows. The role part disappears
    // because the role type returns to 0, that of a pupil.
    QTest::newRow("visitor added to the class") << QJsonArray{online(30009, "00c09")} << QJsonArray{teacher(30009, "00c09", 1200, "add")}
        << "on=30009:c09(dt41) off=30001,30002,30003 tour=" << QStringList{"teacher add student " + W("") + " !"} << QStringList{};
    // The reverse move: the session stays connected but becomes a visitor's, and the uid is in
    // neither class list any more.
    QTest::newRow("student removed from the class") << QJsonArray{aOn} << QJsonArray{teacher(30001, "0a1f3", 1200, "delete")}
        << "on= off=30002,30003 tour=30001:a1f3(dt41) role=30001:1" << QStringList{"teacher delete student " + W("王小明") + " !"}
        << QStringList{};
    // Without a session there is no visitor row to create, so the uid just leaves the offline list
    // and only the changed role remains.
    QTest::newRow("offline student removed from the class") << QJsonArray{} << QJsonArray{teacher(30002, "01c2d", 1200, "delete")}
        << "on= off=30001,30003 tour= role=30002:1" << QStringList{"teacher delete student " + W("李华") + " !"} << QStringList{};

    // Sender rule.
    QTest::newRow("a student cannot invite itself to speak") << QJsonArray{aOn} << QJsonArray{from(30001, "0a1f3", 1004, "agree")}
        << "on=30001:a1f3(dt41) off=30002,30003 tour=" << QStringList{} << QStringList{};
    // A pupil may report itself offline, but not somebody else. A refused entry leaves state,
    // lines and events untouched.
    QTest::newRow("a student cannot take another offline") << QJsonArray{aOn, bOn} << QJsonArray{to(30002, 30001, "0a1f3", 1006, "offline")}
        << "on=30001:a1f3(dt41),30002:1c2d(dt41) off=30003 tour=" << QStringList{} << QStringList{};
    QTest::newRow("a student cannot ban chat") << QJsonArray{aOn, bOn} << QJsonArray{to(30002, 30001, "0a1f3", 1014, "forbid")}
        << "on=30001:a1f3(dt41),30002:1c2d(dt41) off=30003 tour=" << QStringList{} << QStringList{};
    QTest::newRow("a student cannot change the chat mode") << QJsonArray{aOn} << QJsonArray{from(30001, "0a1f3", 1010, "notalk")}
        << "on=30001:a1f3(dt41) off=30002,30003 tour=" << QStringList{} << QStringList{};
    QTest::newRow("a student cannot change the roster") << QJsonArray{aOn} << QJsonArray{from(30001, "0a1f3", 1200, "delete")}
        << "on=30001:a1f3(dt41) off=30002,30003 tour=" << QStringList{} << QStringList{};
    QTest::newRow("the teacher may take a session offline") << QJsonArray{aOn} << QJsonArray{teacher(30001, "0a1f3", 1006, "offline")}
        << "on= off=30002,30003,30001 tour=" << QStringList{"Student " + W("王小明") + " offline !"} << QStringList{};
    // Sender 0 has the same right as the teacher here, and the line still names the teacher.
    QTest::newRow("the server may ban chat") << QJsonArray{aOn} << QJsonArray{to(0, 30001, "0a1f3", 1014, "forbid")}
        << "on=30001:a1f3(dt41) off=30002,30003 tour= forbid=30001" << QStringList{"Teacher forbit " + W("王小明") + " chatting !"}
        << QStringList{};

    // Own session.
    QTest::newRow("the teacher's own session is not tracked") << QJsonArray{}
        << QJsonArray{online(Teacher, TeacherFlag), from(Teacher, TeacherFlag, 1002, "ask")} << Base << QStringList{} << QStringList{};
    // The own session is recognised by uid and token together, so a pupil whose token happens to
    // be equal is still tracked.
    QTest::newRow("a student with the teacher's session token is tracked") << QJsonArray{} << QJsonArray{online(30001, TeacherFlag)}
        << "on=30001:6f1d0(dt41) off=30002,30003 tour=" << QStringList{"Student " + W("王小明") + " online !"} << QStringList{};
    // Text that is not hex does not cause the entry to be dropped.
    QTest::newRow("a bad hex token files as token 0") << QJsonArray{} << QJsonArray{online(30001, "zz")}
        << "on=30001:0(dt41) off=30002,30003 tour=" << QStringList{"Student " + W("王小明") + " online !"} << QStringList{};
    // The markup in the name is put in by handlers(), which finds this row by its title, so the
    // title must be changed in both places.
    QTest::newRow("a name is escaped in the line") << QJsonArray{} << QJsonArray{online(30003, "00e41")}
        << "on=30003:e41(dt41) off=30001,30002 tour=" << QStringList{"Student " + W("&lt;i&gt;张三") + " online !"}
        << QStringList{};
}

void TestRosterStore::handlers()
{
    QFETCH(QJsonArray, before);
    QFETCH(QJsonArray, entries);
    QFETCH(QString, state);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, events);
    QJsonArray people = roster();
    if (QByteArray(QTest::currentDataTag()) == "a name is escaped in the line")
        people[2] = QJsonObject{{"uid", "30003"}, {"name", "<i>张三"}};
    m_store->LoadStudentsData(people);
    // Opens the switch for system lines; without it the line lists would be empty in every row.
    m_store->OnFirstReceive();
    feed(*m_store, before);
    // Drops what the preparing entries caused, so only the entries under test are compared.
    m_lines.clear();
    m_events.clear();
    feed(*m_store, entries);
    QCOMPARE(dump(*m_store), state);
    QCOMPARE(m_lines, lines);
    QCOMPARE(m_events, events);
}

void TestRosterStore::goodsUpdateEachRowOnce()
{
    m_store->LoadStudentsData(roster());
    feed(*m_store, {online(30001, "0a1f3"), online(30001, "00b01")});
    QSignalSpy updates(m_store.get(), &SqlUtil::updateOnline);
    // All three go in one call. The pupil has two sessions and two thumbs-up in it, and each row
    // is announced once at the end, giving 2 updates and not 4. The unknown uid 30099 is passed
    // over.
    m_store->OnReceiveGoodMsg({good(30001), good(30001), good(30099)});
    QCOMPARE(m_store->GetStudentRecord(30001).goodNum, 2);
    QCOMPARE(updates.count(), 2);   // one per session
    // The channel's first reply was not simulated here, so even the two online lines were held
    // back.
    QCOMPARE(m_lines, QStringList{});
}

void TestRosterStore::basicInformationArrives()
{
    m_store->LoadStudentsData(roster());
    m_store->OnFirstReceive();
    // Loading the roster has already asked for the teacher, so the lists are emptied to make index
    // 0 the visitor and index 1 the added pupil.
    m_requests.clear();
    m_replies.clear();
    feed(*m_store, {online(30009, "00c09"), teacher(30005, "00001", 1200, "add")});
    QCOMPARE(m_requests, (QStringList{"30009", "30005"}));
    // Drops the lines posted at once with empty names. The ones checked below are posted again
    // when the names arrive.
    m_lines.clear();
    const auto info = [](const char *name) {
        return QJsonObject{{"result", QJsonObject{{"realName", name}, {"thumbMed", "m.png"}, {"mobile", "139"}}}};
    };
    QSignalSpy touristUpdates(m_store.get(), &SqlUtil::updateTourist);
    m_replies.at(0)(info("Visitor"), QString());
    m_replies.at(1)(info("New <b>"), QString());
    QCOMPARE(m_lines, (QStringList{"visitor " + W("Visitor") + " online !", "teacher add student " + W("New &lt;b&gt;") + " !"}));
    QCOMPARE(m_store->GetStudentRecord(30009).thumb, QString("m.png"));
    // The pupil added by the teacher is not connected and sits in the offline list, so that reply
    // does not touch the visitor rows.
    QCOMPARE(touristUpdates.count(), 1);   // the visitor's row shows the name
    QCOMPARE(dump(*m_store), QString("on= off=30001,30002,30003,30005 tour=30009:c09(dt41) role=30009:1"));
}

void TestRosterStore::lateBasicInformationIsDropped()
{
    m_store->LoadStudentsData(roster());
    m_store->OnFirstReceive();
    m_requests.clear();
    m_replies.clear();
    feed(*m_store, {online(30009, "00c09")});
    // The callback kept from the first lesson is still held by the test, so it can be answered
    // after the person it was for has been forgotten.
    m_store->LoadStudentsData(roster());   // the next lesson's roster: the visitor is gone
    m_lines.clear();
    m_replies.first()(QJsonObject{{"result", QJsonObject{{"realName", "Late"}}}}, QString());
    QCOMPARE(m_lines, QStringList{});
    QVERIFY(!m_store->ContainStudent(30009));
    // Guards against the late reply creating a record under uid 0 instead of its own.
    QVERIFY(!m_store->ContainStudent(0));
    QCOMPARE(dump(*m_store), Base);

    // A failed request changes nothing either.
    feed(*m_store, {online(30009, "00c09")});
    m_lines.clear();
    // The error text marks the failure, and the visitor keeps the empty name without a second
    // line.
    m_replies.last()(QJsonObject(), "network down");
    QCOMPARE(m_store->GetStudentRecord(30009).name, QString());
    QCOMPARE(m_lines, QStringList{});
}

// Visitors beyond the look-ups out at once wait in the queue; a new roster forgets them, so the
// answers to those out send no look-up for people of the old class.
void TestRosterStore::queuedLookUpsGoWithTheRoster()
{
    m_store->LoadStudentsData(roster());
    m_store->OnFirstReceive();
    m_requests.clear();
    m_replies.clear();
    // Measured and not assumed, as the look-ups sent by loading the roster may still be out and
    // take up places.
    const int outBefore = m_store->UserInfoLookups().InFlight();
    const int room = UserInfoQueue::MaxInFlight - outBefore;
    // Four more than there is room for, so the queue length can be checked exactly.
    const int visitors = room + 4;
    QJsonArray joins;
    for (int i = 0; i < visitors; ++i)
        joins.append(online(40000 + i, QString("00d%1").arg(i, 2, 10, QChar('0'))));
    feed(*m_store, joins);
    QCOMPARE(m_requests.size(), room);
    QCOMPARE(m_store->UserInfoLookups().Queued(), 4);

    m_store->LoadStudentsData(roster());   // the next lesson's roster
    QCOMPARE(m_store->UserInfoLookups().Queued(), 0);
    // Iterates over a copy, because answering a look-up may start another one, which would append
    // to m_replies during the loop.
    const QList<TQHttpFnc::Callback> out = m_replies;
    for (const TQHttpFnc::Callback &reply : out)
        reply(QJsonObject{{"result", QJsonObject{{"realName", "Late"}}}}, QString());
    QCOMPARE(m_requests.size(), room);   // none for the forgotten visitors
    // A late answer is ignored for the roster but must still give back its place; otherwise the
    // new class would soon have no look-ups left.
    QCOMPARE(m_store->UserInfoLookups().InFlight(), outBefore);
    QCOMPARE(dump(*m_store), Base);

    // The new class's visitors are looked up as ever.
    feed(*m_store, {online(30009, "00c09")});
    QCOMPARE(m_requests.last(), QString("30009"));
}

void TestRosterStore::videoIgnoredBeforeFirstReply()
{
    m_store->LoadStudentsData(roster());
    m_store->OnWebSocketReload();
    // The reload without a first reply leaves the store in its starting phase, where roster
    // changes count but video signals raise no event.
    feed(*m_store, {online(30001, "0a1f3"), from(30001, "0a1f3", 1026, "open")});
    QCOMPARE(m_events, QStringList{});
    QCOMPARE(m_lines, QStringList{"ClassPlayid:501"});   // roster changed, its lines dropped
    QCOMPARE(dump(*m_store), QString("on=30001:a1f3(dt41) off=30002,30003 tour="));
}

void TestRosterStore::ownSessionFollowsTheLessonSetUp()
{
    m_store->LoadStudentsData(roster());
    m_store->OnFirstReceive();
    // Signed in again with another token: the new session is skipped, the old one is tracked.
    m_store->SetOwnSession(UidToken(Teacher, 0x12345));
    // Both entries have the teacher's uid. Only 12345 matches the own session now, so 6f1d0 is
    // handled like any other uid outside the roster and becomes a visitor.
    feed(*m_store, {online(Teacher, "12345"), online(Teacher, TeacherFlag)});
    QCOMPARE(dump(*m_store), Base + "10001:6f1d0(dt41)");
    QCOMPARE(m_lines, QStringList{"visitor " + W("") + " online !"});
}

QTEST_GUILESS_MAIN(TestRosterStore)
#include "tst_rosterstore.moc"
