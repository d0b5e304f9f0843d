// The roster under floods of channel entries, fed over a real websocket on 127.0.0.1 into the
// client, the roster store, the student tree model and the student list's tree view: one frame of
// a hundred thousand online, offline and hand-up entries, thousands of unknown visitors joining at
// once (their profile look-ups, and their lines in the chat page), and names of a megabyte. Each
// case holds the GUI thread's longest stretch of work to a bound and checks what the roster shows
// afterwards.

#include "channeltestserver.h"

#include <apitestconfig.h>

#include <api/sharedholders.h>
#include <classroom/channelprotocol.h>
#include <classroom/sqltreemodel.h>
#include <classroom/sqlutil.h>
#include <classroom/studentfiltermodel.h>
#include <classroom/studentitemdelegate.h>
#include <classroom/studenttreeview.h>
#include <classroom/tqwebsocketclient.h>
#include <classroom/replyinbox.h>
#include <classroom/wrapwebsocket.h>
#include <guiwork.h>
#include <lessonservices.h>
#include <testsupport.h>

#include <chat/emotionhelper.h>
#include <chat/tqchatroom.h>
#include <platform/fonts.h>
#include <platform/imagecache/tqimagehelper.h>
#include <vorenresources.h>

#include <QJsonDocument>
#include <QPainter>
#include <QScopeGuard>
#include <QSet>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QWebFrame>
#include <QThread>
#include <QWebPage>
#include <QtTest>

#include <atomic>
#include <map>

#include <dlfcn.h>

// Where the client gives the heap's free pages back: seen by standing in front of the C library's
// call. After a large array that work (and the array's freeing before it) took the GUI thread
// longer in one turn than any part; it belongs on another thread.
namespace {
std::atomic<int> trimsOnTheGuiThread{0};
std::atomic<int> trimsElsewhere{0};
} // namespace
extern "C" int malloc_trim(size_t pad) noexcept
{
    static const auto real = reinterpret_cast<int (*)(size_t)>(dlsym(RTLD_NEXT, "malloc_trim"));
    const QCoreApplication *app = QCoreApplication::instance();
    ++(app && QThread::currentThread() == app->thread() ? trimsOnTheGuiThread : trimsElsewhere);
    return real ? real(pad) : 0;
}

namespace {

const QString Token = "6f1d0c8e2b7a4d39a5e1c3f7b9d2e4a1";
constexpr int Teacher = 10001;
constexpr int PlanId = 501;
constexpr int FirstUid = 40001;

// The GUI thread's longest stretch allowed. Under the address sanitizer every allocation and free
// costs several times as much, and the thread that frees also recycles the whole process's
// quarantine (the megabytes of the frames before), which lands on any stretch: the chat's hostile
// input tests allow it 600 ms there, and so does this one.
qint64 stretchBoundMs() { return testsupport::UnderAddressSanitizer ? 600 : 200; }

// A course list page as the school's server sends it, which the client keeps loaded (hidden behind
// the lecture) all lesson long: the lessons as script data, and a table row built from each. It
// gives the web engine the script heap and document of a long list, shared by every page.
QString courseListPage(int lessons)
{
    return QStringLiteral(
               "<html><body><table id='lessons'></table><script>"
               "var lessons = [];"
               "for (var i = 0; i < %1; ++i)"
               "  lessons.push({id: i, name: 'Lesson ' + i, start: '2026-12-16 08:' + (i % 60), status: i % 3,"
               "                teacher: {uid: 10001, name: 'Teacher'}, classes: [{id: i, name: 'Class ' + i},"
               "                {id: i + 1, name: 'Class ' + (i + 1)}], tags: ['maths', 'grade ' + (i % 12)]});"
               "var table = document.getElementById('lessons');"
               "lessons.forEach(function (lesson) {"
               "  var row = table.insertRow();"
               "  row.insertCell().textContent = lesson.name;"
               "  row.insertCell().innerHTML = '<b>' + lesson.teacher.name + '</b> <span>' + lesson.start + '</span>';"
               "});"
               "</script></body></html>")
        .arg(lessons);
}


QString json(const QJsonArray &array) { return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)); }
QString tokenText(int token) { return QString::asprintf("%05x", token); }

QJsonObject signalEntry(int uid, int token, int code, const QString &content)
{
    return {{"mt", "signal"}, {"ct", code}, {"c", content}, {"uf", uid}, {"uff", tokenText(token)}};
}
QJsonObject online(int uid, int token) { return signalEntry(uid, token, 1006, "online"); }
QJsonObject offline(int uid, int token) { return signalEntry(uid, token, 1006, "offline"); }
QJsonObject handUp(int uid, int token) { return signalEntry(uid, token, 1002, "ask"); }
// Read last: its arrival marks the end of the frame's handling (a uid on no roster: no change).
QJsonObject endMark() { return {{"mt", "good"}, {"sg", 1}, {"ct", 100}, {"c", "1"}, {"ut", 99999}}; }

QJsonArray rosterOf(int students)
{
    QJsonArray roster;
    for (int i = 0; i < students; ++i)
        roster.append(QJsonObject{{"uid", QString::number(FirstUid + i)}, {"name", QString("Student %1").arg(FirstUid + i)}});
    return roster;
}

// The roster's rows as the store's rules make them, kept the plain way: lists in order of arrival.
class ReferenceRoster {
public:
    explicit ReferenceRoster(int students)
    {
        for (int i = 0; i < students; ++i) {
            m_students.insert(FirstUid + i);
            off.append(FirstUid + i);
        }
    }
    void apply(int uid, int token, const QString &what)
    {
        const UidToken key(uid, token);
        const bool student = m_students.contains(uid);
        if (what == "online" && !m_sessions.contains(key)) {
            m_sessions.insert(key, false);
            if (!student) {
                tour.append(key);
            } else {
                on.append(key);
                if (++m_count[uid] == 1)
                    off.remove(uid);
            }
        } else if (what == "offline" && m_sessions.contains(key)) {
            m_sessions.remove(key);
            if (!student) {
                tour.remove(key);
            } else {
                on.remove(key);
                if (--m_count[uid] == 0)
                    off.append(uid);
            }
        } else if (what == "ask" && m_sessions.contains(key)) {
            m_sessions[key] = true;
        }
    }
    bool handUp(const UidToken &key) const { return m_sessions.value(key); }

    // Appends keep arrival order; removal anywhere in logarithmic time.
    template <typename Key>
    struct Ordered {
        void append(const Key &key)
        {
            m_at.insert(key, m_next);
            m_order.emplace(m_next++, key);
        }
        void remove(const Key &key) { m_order.erase(m_at.take(key)); }
        QList<Key> keys() const
        {
            QList<Key> keys;
            for (const auto &entry : m_order)
                keys.append(entry.second);
            return keys;
        }
        std::map<qint64, Key> m_order;
        QHash<Key, qint64> m_at;
        qint64 m_next = 0;
    };
    Ordered<UidToken> on, tour;
    Ordered<int> off;

private:
    QSet<int> m_students;
    QHash<UidToken, bool> m_sessions;   // -> hand up
    QHash<int, int> m_count;
};

// The profile look-ups as the server would answer them, one answer per event-loop turn while
// answering is on; it notes how many are out at once and any second look-up of a uid still out.
class FakeProfiles : public QObject {
public:
    FakeProfiles()
    {
        m_timer.setInterval(0);
        connect(&m_timer, &QTimer::timeout, this, [this] { answerOne(); });
    }
    void attach(SqlUtil &store)
    {
        store.SetUserInfoFetcher([this](const QString &uid, TQHttpFnc::Callback callback) {
            requests << uid;
            if (m_out.contains(uid))
                ++repeatedWhileOut;
            m_out.insert(uid);
            m_waiting.append({uid, callback});
            mostOut = qMax(mostOut, m_waiting.size());
            if (m_answering)
                m_timer.start();
        });
    }
    void setAnswering(bool answering)
    {
        m_answering = answering;
        if (answering && !m_waiting.isEmpty())
            m_timer.start();
        else
            m_timer.stop();
    }
    int out() const { return m_waiting.size(); }
    QSet<QString> outNow() const { return m_out; }
    QString nameFor(const QString &uid) const { return m_names.value(uid, "Visitor " + uid); }
    void setName(const QString &uid, const QString &name) { m_names.insert(uid, name); }

    QStringList requests;
    int mostOut = 0;
    int repeatedWhileOut = 0;

private:
    void answerOne()
    {
        if (m_waiting.isEmpty()) {
            m_timer.stop();
            return;
        }
        const auto [uid, callback] = m_waiting.takeFirst();
        m_out.remove(uid);
        callback(QJsonObject{{"result", QJsonObject{{"realName", nameFor(uid)}, {"thumbMed", ""}, {"mobile", "139"}}}}, QString());
    }

    QTimer m_timer;
    bool m_answering = true;
    QList<QPair<QString, TQHttpFnc::Callback>> m_waiting;
    QSet<QString> m_out;
    QHash<QString, QString> m_names;
};

} // namespace

class TestRosterFlood : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void largeFrame_data();
    void largeFrame();
    void lookUpsStayConstant_data();
    void lookUpsStayConstant();
    void unknownVisitorsJoin_data();
    void unknownVisitorsJoin();
    void hugeNames_data();
    void hugeNames();
    void rowPaintsOnlyWhatItShows();
    void floodWaitsForTheReader();

private:
    // Sends a frame and waits until the client has read all of it, with the GUI thread measured.
    bool sendFrame(const QJsonArray &entries, qint64 *longestMs);
    void loadRoster(const QJsonArray &roster);
    QList<UidToken> rowsOf(quintptr group) const;

    std::unique_ptr<TempGlobalIni> m_ini;
    std::unique_ptr<ChannelTestServer> m_server;
    std::unique_ptr<TQWebsocketClient> m_client;
    std::unique_ptr<SqlUtil> m_store;
    std::unique_ptr<FakeProfiles> m_profiles;
    std::unique_ptr<SqlTreeModel> m_tree;
    std::unique_ptr<StudentTreeView> m_view;
    QStringList m_lines;
    QTemporaryDir m_pictures;
};

void TestRosterFlood::initTestCase()
{
    // The client's log as it runs in the lesson: no frame dumped into the debug log.
    QLoggingCategory::setFilterRules("voren.classroom.debug=false");
    // The chat page's pictures and fonts, as in the lesson window.
    InitVorenResources();
    InstallFontSubstitutions();
    QVERIFY(m_pictures.isValid());
    TQImageHelper::SetImageCachaPath(QDir(m_pictures.path()));
}

void TestRosterFlood::init()
{
    m_ini = std::make_unique<TempGlobalIni>();
    m_ini->signIn(Token, QString::number(Teacher));
    SetCurrentPlanId(PlanId);
    m_lines.clear();
    m_server = std::make_unique<ChannelTestServer>();
    m_store = std::make_unique<SqlUtil>();
    m_store->SetOwnSession(UidToken(Teacher, 0x6f1d0));
    m_profiles = std::make_unique<FakeProfiles>();
    m_profiles->attach(*m_store);
    m_tree = std::make_unique<SqlTreeModel>(nullptr, m_store.get());
    m_tree->InitConnections();
    m_view = std::make_unique<StudentTreeView>();
    m_view->SetSourceModel(m_tree.get());
    m_view->resize(300, 600);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));

    m_client = std::make_unique<TQWebsocketClient>(m_server->url(), Teacher, Token, PlanId);
    m_client->SetTimingsForTesting({10, 10000, 200});
    m_store->ConnectWebsocketClient(m_client.get());
    connect(m_client.get(), &TQWebsocketClient::rcvTextMsg, this, [this](const QVector<MessageRecord> &records) {
        for (const MessageRecord &record : records) {
            if (record.type == 0)
                m_lines << record.message;
        }
    });
    m_client->ReLoad();
    QVERIFY(m_server->waitForBinary(1));
    m_server->send("[]");
    QVERIFY(m_server->waitForBinary(2));   // first reply handled: system lines are on
}

void TestRosterFlood::cleanup()
{
    m_view.reset();
    m_client.reset();
    m_tree.reset();
    m_store.reset();
    m_profiles.reset();
    m_server.reset();
    m_ini.reset();
}

void TestRosterFlood::loadRoster(const QJsonArray &roster)
{
    m_store->LoadStudentsData(roster);
    m_view->expandAll();
}

bool TestRosterFlood::sendFrame(const QJsonArray &entries, qint64 *longestMs)
{
    QJsonArray frame = entries;
    frame.append(endMark());
    const QString text = json(frame);
    frame = QJsonArray();
    if (text.toUtf8().size() > WrapWebSocket::MaxMessageBytes) {
        qWarning("the frame is over the channel's limit: %d bytes", int(text.toUtf8().size()));
        return false;
    }
    QSignalSpy done(m_client.get(), &TQWebsocketClient::receiveGoodMsg);
    m_server->send(text);
    testsupport::GuiWorkMeter meter;
    meter.start();
    const bool read = done.wait(120000);
    // The view shows the result: its layout and paint count too.
    m_view->viewport()->repaint();
    QCoreApplication::processEvents();
    meter.stop();
    *longestMs = qMax(*longestMs, meter.longestMs());
    return read;
}

QList<UidToken> TestRosterFlood::rowsOf(quintptr group) const
{
    const QModelIndex parent = m_tree->index(int(group / 256) - 1, 0);
    QList<UidToken> rows;
    for (int row = 0; row < m_tree->rowCount(parent); ++row) {
        const QModelIndex index = m_tree->index(row, 0, parent);
        rows << UidToken(index.data(UidRole).toInt(), index.data(TokenRole).toInt());
    }
    return rows;
}

// A frame just under the channel's size limit, of online, hand-up and offline entries of 5,000
// people (half on the roster, half visitors, two sessions each), in rounds that pass every uid in
// a scrambled order. The rows afterwards are the ones the entries make one by one, in order.
void TestRosterFlood::largeFrame_data()
{
    QTest::addColumn<int>("entries");
    QTest::addColumn<double>("listenerMsPerEntry");   // what the lesson window's other listeners take
    QTest::newRow("10,000 entries") << 10000 << 0.002;
    QTest::newRow("30,000 entries") << 30000 << 0.002;
    QTest::newRow("125,000 entries, under the frame limit") << 125000 << 0.002;
    // Entries that each cost a millisecond (a large class in sorted views on a slow machine): a
    // part of a few hundred would hold the thread for as many milliseconds.
    QTest::newRow("2,000 entries of a millisecond each") << 2000 << 1.0;
}

void TestRosterFlood::largeFrame()
{
    QFETCH(int, entries);
    QFETCH(double, listenerMsPerEntry);
    constexpr int People = 5000;
    constexpr int Students = People / 2;
    loadRoster(rosterOf(Students));
    ReferenceRoster expected(Students);
    QJsonArray frame;
    for (int i = 0; i < entries; ++i) {
        const int round = i / People, place = i % People;
        const int uid = FirstUid + int((qint64(place) * 7919 + round * 13) % People);
        const int token = 1 + (round + place) % 2;
        static const QString kinds[] = {"online", "ask", "offline"};
        const QString &kind = kinds[(round + place / 3) % 3];
        frame.append(kind == "ask" ? handUp(uid, token) : kind == "online" ? online(uid, token) : offline(uid, token));
        expected.apply(uid, token, kind);
    }
    // The lesson window's other listeners take their time over each entry too.
    connect(m_client.get(), &TQWebsocketClient::receiveSignalMsg, this, [listenerMsPerEntry](const QJsonArray &entries) {
        const double until = testsupport::threadCpuMs() + listenerMsPerEntry * entries.size();
        while (testsupport::threadCpuMs() < until) {
        }
    });
    QSignalSpy inserted(m_tree.get(), &QAbstractItemModel::rowsInserted);
    QSignalSpy parts(m_client.get(), &TQWebsocketClient::receiveSignalMsg);
    qint64 longestMs = 0;
    const int trimsBefore = trimsElsewhere;
    trimsOnTheGuiThread = 0;
    const double cpuBefore = testsupport::threadCpuMs();
    QVERIFY(sendFrame(frame, &longestMs));
    const double cpuMs = testsupport::threadCpuMs() - cpuBefore;
    qInfo("%d roster entries in one frame: the GUI thread worked %lld ms at a stretch, %.0f ms in all", entries,
          longestMs, cpuMs);
    QVERIFY2(longestMs <= stretchBoundMs(), qPrintable(QString::number(longestMs)));
    // Read to its end, a large array is freed and the heap's pages given back, off the GUI thread.
    QCOMPARE(trimsOnTheGuiThread.load(), 0);
    if (entries >= TQWebsocketClient::ReleaseHeapEntries)
        QTRY_VERIFY_WITH_TIMEOUT(trimsElsewhere > trimsBefore, 10000);
    // The models hear of each part's new rows at once: one insertion per list and part at most.
    // (A part is at most MaxEntriesPerPart entries, fewer where they take long: counted as read.)
    QVERIFY(parts.count() >= (entries + TQWebsocketClient::MaxEntriesPerPart - 1) / TQWebsocketClient::MaxEntriesPerPart);
    QVERIFY2(inserted.count() <= 3 * parts.count(),
             qPrintable(QString("%1 insertions in %2 parts").arg(inserted.count()).arg(parts.count())));

    // The store, the tree model and the view's filter all show the rows the entries make.
    const QList<UidToken> on = expected.on.keys(), tour = expected.tour.keys();
    const QList<int> off = expected.off.keys();
    QVERIFY(on.size() > 100 && tour.size() > 100 && off.size() > 100);
    QCOMPARE(m_store->GetOnlineCount(), on.size());
    QCOMPARE(m_store->GetTouristCount(), tour.size());
    QCOMPARE(m_store->GetOfflineCount(), off.size());
    QCOMPARE(rowsOf(SqlTreeModel::OnlineGroup), on);
    QCOMPARE(rowsOf(SqlTreeModel::TouristGroup), tour);
    QList<int> offShown;
    for (const UidToken &key : rowsOf(SqlTreeModel::OfflineGroup))
        offShown << key.Uid();
    QCOMPARE(offShown, off);
    int hands = 0;
    for (int row = 0; row < on.size(); ++row) {
        const QModelIndex index = m_tree->index(row, 0, m_tree->index(0, 0));
        QCOMPARE(index.data(HandsUpRole).toBool(), expected.handUp(on.at(row)));
        hands += expected.handUp(on.at(row));
    }
    if (entries >= People)   // a round of asks after the first round's onlines
        QVERIFY(hands > 0);
    const StudentFilterModel *filter = m_view->GetFilterModel();
    const QList<quintptr> groups{SqlTreeModel::OnlineGroup, SqlTreeModel::OfflineGroup, SqlTreeModel::TouristGroup};
    for (quintptr group : groups) {
        const QModelIndex source = m_tree->index(int(group / 256) - 1, 0);
        QCOMPARE(filter->rowCount(filter->mapFromSource(source)), m_tree->rowCount(source));
    }
}

// One array of many sessions through the store's signal entry, the models listening: finding a
// session's row and whether a list holds it is a hash look-up, so the work grows with the entries
// alone (a scan of the list per entry made this one array take minutes).
void TestRosterFlood::lookUpsStayConstant_data()
{
    QTest::addColumn<bool>("students");
    QTest::newRow("100,000 pupils come online, raise a hand and leave") << true;
    QTest::newRow("100,000 visitors come online, raise a hand and leave") << false;
}

void TestRosterFlood::lookUpsStayConstant()
{
    QFETCH(bool, students);
    constexpr int Sessions = 100000;
    // The tree model alone listens: the view's sorting of 100,000 rows is not what is measured.
    m_view.reset();
    m_store->LoadStudentsData(rosterOf(students ? Sessions : 10));
    m_profiles->setAnswering(false);
    const int first = students ? FirstUid : FirstUid + Sessions;
    QJsonArray entries;
    for (int i = 0; i < Sessions; ++i)
        entries.append(online(first + i, 1));
    for (int i = 0; i < Sessions; i += 2)
        entries.append(handUp(first + i, 1));
    for (int i = 0; i < Sessions; i += 2)
        entries.append(offline(first + i, 1));
    const double before = testsupport::threadCpuMs();
    m_store->OnReceiveSignalMsg(entries);
    const double tookMs = testsupport::threadCpuMs() - before;
    qInfo("%d sessions through the store in one array: %.0f ms", Sessions, tookMs);
    QCOMPARE(students ? m_store->GetOnlineCount() : m_store->GetTouristCount(), Sessions / 2);
    QCOMPARE(m_store->GetOfflineCount(), students ? Sessions / 2 : 10);
    QCOMPARE(students ? m_store->GetOnlineKeyAt(0) : m_store->GetTouristKeyAt(0), UidToken(first + 1, 1));
    // Linear work takes a fraction of a second here (a few with the sanitizer); a scan of the
    // list per entry took the thread for about 20 s.
    QVERIFY2(tookMs < (testsupport::UnderAddressSanitizer ? 12000 : 3000), qPrintable(QString::number(tookMs)));
}

// Thousands of people no roster names come online within a second: each uid is looked up once,
// a few at a time, while the GUI thread goes on; every visitor's row gets its name. With the chat
// shown, each visitor's two lines (joining, then named) reach its page too.
void TestRosterFlood::unknownVisitorsJoin_data()
{
    QTest::addColumn<int>("visitors");
    QTest::addColumn<int>("frames");
    QTest::addColumn<bool>("rejoin");   // the roster is loaded again while look-ups are out, and all come back
    QTest::addColumn<bool>("chat");     // the lesson's chat room shows the system lines
    QTest::addColumn<int>("heldLessons"); // lessons of a course list page loaded beside the chat (0: none)
    QTest::newRow("5,000 in one frame") << 5000 << 1 << false << false << 0;
    QTest::newRow("5,000 in 50 frames") << 5000 << 50 << false << false << 0;
    QTest::newRow("5,000 join again after a new roster, look-ups still out") << 5000 << 1 << true << false << 0;
    QTest::newRow("20,000 in one frame") << 20000 << 1 << false << false << 0;
    QTest::newRow("20,000 in 20 frames") << 20000 << 20 << false << false << 0;
    // 40,000 lines through the chat page as well: the flood's bound holds with the page's updates
    // in the same turns as the channel's reads.
    QTest::newRow("20,000 in 20 frames, their lines in the chat") << 20000 << 20 << false << true << 0;
    // The chat page shares its web engine with the course list page the client keeps loaded. Its
    // updates must cost the same with a long list there: nothing the chat does may make the GUI
    // thread collect or clear what every page of the engine holds.
    QTest::newRow("20,000 in 20 frames, their lines in the chat, 20,000 lessons loaded")
        << 20000 << 20 << false << true << 20000;
}

void TestRosterFlood::unknownVisitorsJoin()
{
    QFETCH(int, visitors);
    QFETCH(int, frames);
    QFETCH(bool, rejoin);
    QFETCH(bool, chat);
    QFETCH(int, heldLessons);
    std::unique_ptr<TQChatRoom> room;
    const auto eval = [&room](const QString &script) { return room->Page()->mainFrame()->evaluateJavaScript(script); };
    if (chat) {
        LessonContext lesson = testsupport::RosterLesson();
        lesson.emotions = EmotionHelper::Instance();
        room = std::make_unique<TQChatRoom>(lesson);
        room->resize(335, 600);
        room->show();
        QVERIFY(QTest::qWaitForWindowExposed(room.get(), 20000));
        QTRY_VERIFY_WITH_TIMEOUT(eval("typeof appendMessages === 'function'").toBool(), 10000);
        connect(m_client.get(), &TQWebsocketClient::rcvTextMsg, room.get(), &TQChatRoom::AddMessage);
    }
    QWebPage courseList;
    if (heldLessons > 0) {
        QSignalSpy loaded(&courseList, &QWebPage::loadFinished);
        courseList.mainFrame()->setHtml(courseListPage(heldLessons));
        QVERIFY(loaded.count() > 0 || loaded.wait(60000));
        QCOMPARE(courseList.mainFrame()->evaluateJavaScript("document.getElementById('lessons').rows.length").toInt(),
                 heldLessons);
    }
    loadRoster(rosterOf(10));
    // Each frame is measured from its sending on (making it is the test's work), and so is all
    // that follows the last one: the answers coming in and the rows getting their names.
    qint64 longestMs = 0;
    testsupport::GuiWorkMeter meter;
    const auto join = [&] {
        for (int frame = 0; frame < frames; ++frame) {
            QJsonArray entries;
            for (int i = frame; i < visitors; i += frames)
                entries.append(online(FirstUid + 100 + i, 1));
            if (!sendFrame(entries, &longestMs))
                return false;
        }
        return true;
    };
    QVERIFY(join());
    QSet<QString> outAtReload;
    if (rejoin) {
        m_profiles->setAnswering(false);
        QVERIFY(m_profiles->out() > 0);
        outAtReload = m_profiles->outNow();
        loadRoster(rosterOf(10));
        QCOMPARE(m_store->GetTouristCount(), 0);
        QVERIFY(join());
        m_profiles->setAnswering(true);
    }
    meter.start();
    // The check runs on the GUI thread between the meter's ticks: a visitor found named is not
    // looked up again, so its cost stays off the stretches the product's work makes. Once the
    // meter stops, every one is checked again.
    QSet<int> named;
    const auto allNamed = [&] {
        bool all = true;
        for (int row = 0; row < m_store->GetTouristCount(); ++row) {
            const int uid = m_store->GetTouristKeyAt(row).Uid();
            if (named.contains(uid))
                continue;
            if (m_store->GetStudentRecord(uid).name == m_profiles->nameFor(QString::number(uid)))
                named.insert(uid);
            else
                all = false;
        }
        return all;
    };
    QTRY_VERIFY_WITH_TIMEOUT(allNamed(), 120000);
    QString lastLine;
    if (chat) {
        // The page has taken every line, the last visitor named last among them.
        const QString lastNamed = m_profiles->nameFor(m_profiles->requests.last());
        const auto chatDone = [&] {
            lastLine = eval("var list = document.getElementById('message-list');"
                            "list.lastChild ? list.lastChild.textContent : ''").toString();
            return lastLine.contains(lastNamed) &&
                   eval("document.getElementById('message-list').childNodes.length").toInt() == room->MessageCount();
        };
        QTRY_VERIFY_WITH_TIMEOUT(chatDone(), 120000);
        room->repaint();
    }
    m_view->viewport()->repaint();
    meter.stop();
    longestMs = qMax(longestMs, meter.longestMs());
    named.clear();
    QVERIFY(allNamed());
    qInfo("%d visitors joining, %d look-ups, at most %d out at once: the GUI thread worked %lld ms at a stretch",
          visitors, int(m_profiles->requests.size()), m_profiles->mostOut, longestMs);
    QVERIFY2(longestMs <= stretchBoundMs(), qPrintable(QString::number(longestMs)));

    QCOMPARE(m_store->GetTouristCount(), visitors);
    QCOMPARE(m_profiles->repeatedWhileOut, 0);
    QVERIFY2(m_profiles->mostOut <= UserInfoQueue::MaxInFlight, qPrintable(QString::number(m_profiles->mostOut)));
    QSet<QString> asked(m_profiles->requests.begin(), m_profiles->requests.end());
    asked.remove(QString::number(Teacher));
    QCOMPARE(asked.size(), visitors);
    if (!rejoin)
        QCOMPARE(m_profiles->requests.size() - m_profiles->requests.count(QString::number(Teacher)), visitors);
    // Whoever comes back while their look-up is out waits for its answer instead of a second one.
    outAtReload.remove(QString::number(Teacher));
    for (const QString &uid : qAsConst(outAtReload))
        QCOMPARE(m_profiles->requests.count(uid), 1);
    QCOMPARE(m_store->UserInfoLookups().InFlight(), 0);
    QCOMPARE(m_store->UserInfoLookups().Queued(), 0);
    const QModelIndex tourists = m_tree->index(3, 0);
    QCOMPARE(m_tree->rowCount(tourists), visitors);
    QCOMPARE(m_tree->index(visitors - 1, 0, tourists).data(NameRole).toString(),
             m_profiles->nameFor(QString::number(m_store->GetTouristKeyAt(visitors - 1).Uid())));
}

// A name of a megabyte where names enter: it is cut to the bound (ending in "…"), and the entry
// that carried it is kept; the roster shows the row, the chat gets its line.
void TestRosterFlood::hugeNames_data()
{
    QTest::addColumn<QString>("where");
    QTest::newRow("in a chat entry") << "chat";
    QTest::newRow("on the roster, with an online signal and a hand-up") << "roster";
    QTest::newRow("in a visitor's profile, with an online signal, a hand-up and a chat entry") << "profile";
}

void TestRosterFlood::hugeNames()
{
    QFETCH(QString, where);
    const QString huge = QString(1024 * 1024, QChar(0x738b));   // 王…
    const QString bounded = huge.left(channelprotocol::MaxNameChars - 1) + QChar(0x2026);
    constexpr int Uid = FirstUid + 7;
    QJsonArray roster = rosterOf(10);
    if (where == "roster")
        roster.replace(7, QJsonObject{{"uid", QString::number(Uid)}, {"name", huge}});
    const int visitor = FirstUid + 500;
    m_profiles->setName(QString::number(visitor), huge);
    loadRoster(roster);

    const int who = where == "profile" ? visitor : Uid;
    QJsonArray frame{online(who, 1), handUp(who, 1)};
    QJsonObject chat{{"mt", "text"}, {"st", 100}, {"c", "hello"}, {"uf", who}, {"uff", tokenText(1)},
                     {"lu", "2024-03-04 19:05:06"}, {"uf_n", where == "chat" ? huge : QString("short")}};
    frame.append(chat);
    QSignalSpy chatRecords(m_client.get(), &TQWebsocketClient::rcvTextMsg);
    qint64 longestMs = 0;
    QVERIFY(sendFrame(frame, &longestMs));
    testsupport::GuiWorkMeter meter;   // and what follows the frame
    meter.start();
    // Chat records and system lines reach the chat in batches, a little later.
    QMap<int, MessageRecord> texts;
    const auto chatArrived = [&] {
        texts.clear();
        for (const QList<QVariant> &arguments : qAsConst(chatRecords))
            for (const MessageRecord &record : arguments.first().value<QVector<MessageRecord>>())
                if (record.type == 2)
                    texts.insert(record.st, record);
        return !texts.isEmpty();
    };
    QTRY_VERIFY_WITH_TIMEOUT(chatArrived(), 10000);
    if (where == "profile")
        QTRY_COMPARE(m_store->GetStudentRecord(visitor).name, bounded);
    if (where != "chat")
        QTRY_VERIFY(!m_lines.filter(bounded).isEmpty());
    m_view->viewport()->repaint();
    meter.stop();
    longestMs = qMax(longestMs, meter.longestMs());
    qInfo("a name of %d characters %s: the GUI thread worked %lld ms at a stretch", int(huge.size()), qPrintable(where), longestMs);
    QVERIFY2(longestMs <= stretchBoundMs(), qPrintable(QString::number(longestMs)));

    // The chat entry is kept, its sender's name cut where it entered.
    QCOMPARE(texts.size(), 1);
    QCOMPARE(texts.first().message, QString("hello"));
    QCOMPARE(texts.first().name, where == "chat" ? bounded : QString("short"));

    // The roster's row of that person, with the name cut, hand up.
    if (where == "chat")
        return;
    QCOMPARE(m_store->GetStudentRecord(who).name, bounded);
    const QModelIndex group = m_tree->index(where == "profile" ? 3 : 0, 0);
    QCOMPARE(m_tree->rowCount(group), 1);
    const QModelIndex row = m_tree->index(0, 0, group);
    QCOMPARE(row.data(UidRole).toInt(), who);
    QCOMPARE(row.data(NameRole).toString(), bounded);
    QCOMPARE(m_store->GetOnlineRecord(UidToken(who, 1)).handsUp, true);
    // Its system lines carry the cut name, never the whole one.
    for (const QString &line : qAsConst(m_lines))
        QVERIFY(line.size() < channelprotocol::MaxNameChars + 200);
}

// A row measures and lays out only as much of a name as its room shows, whatever reaches it: a
// megabyte-long name painted costs no more than a short one does, many times over.
void TestRosterFlood::rowPaintsOnlyWhatItShows()
{
    QStandardItemModel model;
    auto *item = new QStandardItem;
    item->setData(QString(1024 * 1024, QLatin1Char('W')), NameRole);
    item->setData(true, InSessionRole);
    item->setData(0, RoleTypeRole);
    model.appendRow(item);
    StudentItemDelegate *delegate = m_view->GetDelegate();
    QImage canvas(300, 40, QImage::Format_ARGB32);
    QStyleOptionViewItem option;
    option.rect = QRect(25, 0, 275, 40);
    const QModelIndex index = model.index(0, 0);
    const QFontMetrics metrics = m_view->viewport()->fontMetrics();

    const double before = testsupport::threadCpuMs();
    const StudentRowLayout layout = delegate->LayoutRow(option.rect, index, metrics);
    QPainter painter(&canvas);
    delegate->paint(&painter, option, index);
    painter.end();
    const double tookMs = testsupport::threadCpuMs() - before;
    qInfo("a row of a name of %d characters laid out and painted in %.1f ms", 1024 * 1024, tookMs);
    QVERIFY(layout.name.width() < option.rect.width());
    // Measuring the whole name alone takes the thread far longer than this.
    QVERIFY2(tookMs < (testsupport::UnderAddressSanitizer ? 100 : 25), qPrintable(QString::number(tookMs)));
    QCOMPARE(StudentItemDelegate::ShownText("abc", 10), QString("abc"));
    QCOMPARE(StudentItemDelegate::ShownText(QString(500, 'x'), 100).size(), 101);
}

// The student list's memory under a sustained flood: frames of roster entries (as the channel
// sends them, a name and an avatar each) of 5,000 pupils pushed faster than the GUI thread reads
// them. The frames that wait for the reader stay within about one large frame, the socket holding
// the rest back, and none of their entries is lost; once read, what the flood brought is freed.
void TestRosterFlood::floodWaitsForTheReader()
{
    constexpr int Pupils = 5000;
    constexpr int Frames = 12;
    constexpr int EntriesPerFrame = 10000;
    // Only the counts matter here; the system lines of 120,000 entries are the chat's to bound.
    disconnect(m_client.get(), &TQWebsocketClient::rcvTextMsg, this, nullptr);
    loadRoster(rosterOf(Pupils));
    ReferenceRoster expected(Pupils);
    quint32 seed = 2024;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    QStringList frames;
    qint64 frameChars = 0;
    for (int frame = 0; frame < Frames; ++frame) {
        QJsonArray entries;
        for (int i = 0; i < EntriesPerFrame; ++i) {
            const int uid = FirstUid + int(next() % Pupils);
            const int token = 1 + int(next() % 2);
            static const QString kinds[] = {"online", "offline", "ask"};
            const QString &kind = kinds[next() % 3];
            QJsonObject entry = signalEntry(uid, token, kind == "ask" ? 1002 : 1006, kind);
            entry.insert("ss", frame * EntriesPerFrame + i + 1);
            entry.insert("lu", "2024-03-04 19:05:06");
            entry.insert("uf_n", QString("Student %1").arg(uid));
            entry.insert("uf_t", QString("http://127.0.0.1/images/avatar/%1-small.png").arg(uid));
            entries.append(entry);
            expected.apply(uid, token, kind);
        }
        entries.append(endMark());
        frames << json(entries);
        frameChars = qMax<qint64>(frameChars, frames.last().size());
    }
    QVERIFY2(frameChars * Frames > 2 * ReplyInbox::MaxWaitingChars, "the flood must outweigh the inbox");
    QCoreApplication::processEvents();
    const qint64 before = testsupport::heapInUse();
    const double residentBefore = testsupport::residentMib();

    // The frames go out while the GUI thread reads none of them: the socket's thread takes what it
    // may, and once it stops, the connection takes no more either.
    QWebSocket *server = m_server->client();
    qint64 mostWaiting = 0;
    int sent = 0;
    for (; sent < Frames; ++sent) {
        server->sendTextMessage(frames.at(sent));
        QElapsedTimer stalled;
        stalled.start();
        while (server->bytesToWrite() > 0 && !stalled.hasExpired(1000)) {
            if (server->flush())
                stalled.restart();
            else
                QThread::msleep(1);
            mostWaiting = qMax(mostWaiting, m_client->WaitingReplyChars());
        }
        if (server->bytesToWrite() > 0) {
            ++sent;
            break;
        }
    }
    // The socket's thread parses what it took: until the waiting text stops changing for a second.
    QElapsedTimer quiet;
    quiet.start();
    for (qint64 last = -1; !quiet.hasExpired(1000); QThread::msleep(1)) {
        const qint64 now = m_client->WaitingReplyChars();
        if (now != last) {
            last = now;
            quiet.restart();
        }
        mostWaiting = qMax(mostWaiting, now);
    }
    qInfo("%d of %d frames of %lld characters went out unread; %lld characters waited at most", sent, Frames,
          frameChars, mostWaiting);
    QVERIFY2(mostWaiting <= ReplyInbox::MaxWaitingChars + frameChars, qPrintable(QString::number(mostWaiting)));

    // The reader catches up; the rest of the frames go out as the connection takes them.
    QSignalSpy read(m_client.get(), &TQWebsocketClient::receiveGoodMsg);
    testsupport::GuiWorkMeter meter;
    meter.start();
    for (; sent < Frames; ++sent) {
        QTRY_VERIFY_WITH_TIMEOUT(server->bytesToWrite() == 0, 120000);
        server->sendTextMessage(frames.at(sent));
    }
    QTRY_COMPARE_WITH_TIMEOUT(read.count(), Frames, 300000);
    m_view->viewport()->repaint();
    QCoreApplication::processEvents();
    meter.stop();
    qInfo("the GUI thread worked %lld ms at a stretch", meter.longestMs());
    QVERIFY2(meter.longestMs() <= stretchBoundMs(), qPrintable(QString::number(meter.longestMs())));

    // Every entry was applied, in order.
    QCOMPARE(m_store->GetOnlineCount(), expected.on.keys().size());
    QCOMPARE(m_store->GetOfflineCount(), expected.off.keys().size());
    QCOMPARE(rowsOf(SqlTreeModel::OnlineGroup), expected.on.keys());

    // What the flood brought is freed: the store, the models and the view hold what 5,000 pupils
    // with two sessions each need, a few megabytes.
    read.clear();
    QCoreApplication::processEvents();
    const qint64 after = testsupport::heapInUse();
    qInfo("heap in use: %.1f MiB before the flood, %.1f MiB after it", before / 1048576.0, after / 1048576.0);
    QVERIFY2(after - before < 32 * 1024 * 1024, qPrintable(QString::number((after - before) / 1048576.0)));
    // The pages the flood's frames took go back to the system once they are freed: resident
    // memory grows with the heap in use and the allocator's slack, not by the frames the
    // allocator would keep otherwise (49 MiB here, hundreds after a long flood). They go back on
    // another thread after the last array's end.
    // (The address sanitizer's allocator serves instead of the C library's and keeps what is
    // freed in its quarantine: there the pages are not the client's to give back.)
    const double heapGrownMib = (after - before) / 1048576.0;
    const auto kept = [&] { return testsupport::residentMib() - residentBefore - heapGrownMib; };
    if (!testsupport::UnderAddressSanitizer)
        QTRY_VERIFY2_WITH_TIMEOUT(kept() < 16, qPrintable(QString("%1 MiB kept").arg(kept())), 10000);
    qInfo("resident memory: %.1f MiB before the flood, %.1f MiB after it", residentBefore, testsupport::residentMib());
}

QTEST_MAIN(TestRosterFlood)
#include "tst_rosterflood.moc"
