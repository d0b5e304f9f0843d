#pragma once
// The classroom's in-memory roster store: the people of the class (by uid), the connected sessions
// (by UidToken), the online, offline and visitor row lists in arrival order, and the sessions of
// each uid. Fed by the class roster, by the channel's signal and good entries and by the server's
// user basic information; it executes no SQL and keeps no chat messages, but posts system lines
// into the chat through the channel client's text batch. Every change of a row list is announced
// with begin/end signals shaped after item-model row operations; the changes of one signal array
// are announced together when it has been read (see RosterRowList), and until then the row
// queries (counts, keys at rows, online records) answer with the rows the models still show.
//
// GUI thread only. The classroom uses the one store of Instance(); tests may make their own.

#include "rosterrecords.h"
#include "rosterrowlist.h"
#include "userinfoqueue.h"

#include <api/tqhttpfnc.h>

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class TQWebsocketClient;

class SqlUtil : public QObject {
    Q_OBJECT
public:
    // Asks the server for a user's basic information ("realName", "thumbMed", "mobile").
    using UserInfoFetcher = UserInfoQueue::Fetcher;

    explicit SqlUtil(QObject *parent = nullptr);
    ~SqlUtil() override;

    static SqlUtil *Instance();   // created on first use, destroyed at exit

    void ConnectWebsocketClient(TQWebsocketClient *client);
    void DisconnectWebsocketClient(TQWebsocketClient *client);
    // Replaces the roster. Elements that are not objects, uids that are not above 0 and repeated
    // uids are dropped first, so the announced insertion counts exactly the rows added.
    void LoadStudentsData(const QJsonArray &array);
    void ClearAll();
    bool ClearMessages() { return true; }

    // The signed-in teacher's own session, which the store does not track (apart from chat-mode
    // changes). Set at every lesson set-up; worked out from the global values when never set.
    void SetOwnSession(const UidToken &own);
    UidToken OwnSession();
    // The one sender rule for signal entries: a target-redirected entry, and the codes only the
    // teacher sends (roll call, speaking, chat mode, chat permission, roster changes, question
    // posted, published and taken back), are acted on
    // only when the channel names the signed-in teacher or the server (uid 0 or below) as sender.
    // Everything else reaches the store filed under the sender's own session.
    bool SenderMayAct(const QJsonObject &entry, int code);

    void SetUserInfoFetcher(UserInfoFetcher fetcher);
    // The look-ups of basic information: one per uid at a time, at most a few in flight.
    const UserInfoQueue &UserInfoLookups() const { return m_userInfo; }

    // Row changes made between these two are announced to the models when the outermost batch
    // ends, a few ranges per list instead of one notice per row. A signal array is one batch.
    void BeginRowBatch();
    void EndRowBatch();

    // Queries (copies; nothing changes).
    StudentRecord GetStudentRecord(int uid, bool *found = nullptr) const;
    OnlineRecord GetOnlineRecord(const UidToken &key, bool *found = nullptr) const;
    bool ContainStudent(int uid) const { return m_students.contains(uid); }
    bool ContainOnlineRecord(const UidToken &key) const { return m_onlines.contains(key); }
    QList<StudentRecord> GetStudents() const;        // roleType 0, in the table's order
    int GetStudentCount() const;
    QList<StudentRecord> GetOnlineStudents() const;  // each online pupil once, no particular order
    QList<OnlineRecord> GetOnlineRecords() const;    // in online-row order
    int GetOnlineCount() const { return m_indexOnlines.size(); }
    int GetOfflineCount() const { return m_indexOfflines.size(); }
    int GetTouristCount() const { return m_indexTourists.size(); }
    int GetAssistantCount() const { return 0; }
    UidToken GetOnlineKeyAt(int row) const;
    UidToken GetTouristKeyAt(int row) const;
    int GetOfflineUidAt(int row) const;
    UidToken GetSpeakingStudent() const { return m_speaker; }
    QList<UidToken> GetSessions(int uid) const { return m_sessions.value(uid); }
    int GetSessionCount(int uid) const { return m_sessions.value(uid).size(); }
    int GetMessageCount() const { return 0; }
    bool SystemTextsEnabled() const { return m_systemTexts; }

    // Writers. A reference for a key that is not held points to a scratch record that nothing
    // reads, so a late write for a removed person is dropped.
    StudentRecord &RefStudentRecord(int uid, bool *found = nullptr);
    OnlineRecord &RefOnlineRecord(const UidToken &key, bool *found = nullptr);
    void InsertStudentRecord(int uid, const StudentRecord &record);
    void InsertOnlineRecord(const UidToken &key, const OnlineRecord &record);
    bool RemoveOnlineRecord(const UidToken &key);
    void AddSession(const UidToken &key);
    void RemoveSession(const UidToken &key);

    void OnlineStudentInsert(const UidToken &key);
    bool OnlineStudentRemove(const UidToken &key);
    void OnlineStudentUpdate(const UidToken &key);
    void TouristStudentInsert(const UidToken &key);
    bool TouristStudentRemove(const UidToken &key);
    void TouristStudentUpdate(const UidToken &key);
    void OfflineStudentInsert(int uid);
    bool OfflineStudentRemove(int uid);
    void OfflineStudentUpdate(int uid);
    UidToken FindOnlineKey(int uid, int token, bool *inList) const;

    void ResetRecessStatus();
    // Posts a system line (HTML) into the chat; unforced lines only once the channel's first reply
    // has been handled. Returns whether the line was posted.
    bool AddSystemMessage(const QString &text, bool force = false);
    void SetStudentsBaseInfo(int uid, const QJsonObject &reply, const QString &error);

    // Signal handlers (uid and token of the filed session).
    void OnOnline(int uid, int token);
    void OnOffline(int uid, int token);
    void OnAddStudent(int uid);
    void OnDeleteStudent(int uid);
    void OnStudentHand(int uid, int token, const QString &content);
    void OnRollCall(int uid, int token);
    void OnRollCallAnswered(int uid, int token);
    void ReceiveStudentRecessFinished(int uid, int token);
    void OnMicTestResult(int uid, int token, const QString &content);
    void OnWindowStateChanged(int uid, int token, int state);
    void OnForbidChatChanged(int uid, const QString &content);
    void OnStudentSpeakStateChanged(int uid, int token, const QString &content);
    void OnVideoStateChanged(const QString &content);

public Q_SLOTS:
    void OnReceiveTextMsg(QJsonArray jsonArray);
    void OnReceiveSignalMsg(QJsonArray jsonArray);
    void OnReceiveGoodMsg(QJsonArray jsonArray);
    void OnFirstReceive();
    void OnWebSocketReload();
    void OnWebSocketReConnected();
    void OnWebSocketDisConnected();

Q_SIGNALS:
    void receiveMsg();
    void systemTextMsg(MessageRecord msgRec);
    void studentHandsup();
    void loadInfo();
    void clearAll();
    void beginInsertOnline(int first, int last);
    void endInsertOnline();
    void beginRemoveOnline(int first, int last);
    void endRemoveOnline();
    void beginMoveOnline(int first, int last, int destination);
    void endMoveOnline();
    void updateOnline(int first, int last);
    void beginInsertOffline(int first, int last);
    void endInsertOffline();
    void beginRemoveOffline(int first, int last);
    void endRemoveOffline();
    void beginMoveOffline(int first, int last, int destination);
    void endMoveOffline();
    void updateOffline(int first, int last);
    void beginInsertTourist(int first, int last);
    void endInsertTourist();
    void beginRemoveTourist(int first, int last);
    void endRemoveTourist();
    void beginMoveTourist(int first, int last, int destination);
    void endMoveTourist();
    void updateTourist(int first, int last);
    void openSpeaking(int uid);
    void stopSpeaking();
    void openVedio();
    void closeVedio();
    void signalNotalk();
    void signalreply();
    void signalIntoNormal();

private:
    void requestUserInfo(int uid, std::function<void(const QJsonObject &, const QString &)> done);
    void sessionUpdate(const UidToken &key);   // refreshes the row of whichever list holds the session
    bool post(const QString &text) { return AddSystemMessage(text); }
    QString nameOf(int uid) const;

    QHash<int, StudentRecord> m_students;
    QHash<UidToken, OnlineRecord> m_onlines;
    RosterRowList<UidToken> m_indexOnlines;
    RosterRowList<int> m_indexOfflines;
    RosterRowList<UidToken> m_indexTourists;
    QHash<int, QList<UidToken>> m_sessions;
    bool m_systemTexts = false;
    UidToken m_speaker;
    UidToken m_own;
    bool m_ownSet = false;
    StudentRecord m_scratchStudent;
    OnlineRecord m_scratchOnline;
    UserInfoQueue m_userInfo;
};
