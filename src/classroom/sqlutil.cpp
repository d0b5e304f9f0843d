/*
 * Holds the class roster: student records by uid, session records by uid and token, and ordered
 * lists of online, offline and visiting entries. The lists carry keys only, so a reader takes a
 * key from a row and then looks up the record. Records and lists are changed by separate calls,
 * and only the lists announce anything, through notifiers that emit this object's signals. A
 * record should therefore be in place before its row is announced. Channel messages come in from a
 * connected client, and system lines go back out to it.
 */
#include "sqlutil.h"

#include "channelprotocol.h"
#include "classroomlog.h"
#include "tqwebsocketclient.h"

#include <api/logredaction.h>
#include <api/sharedholders.h>
#include <api/tqglobalvalue.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonDocument>
#include <QSet>

#include <memory>

#include <util/base.h>

namespace {

const char *const SourceFile = "sqlutil.cpp";

std::unique_ptr<SqlUtil> g_store;

void releaseStore() { g_store.reset(); }

template <typename Key>
bool listInsert(RosterRowList<Key> &list, const Key &key, const char *listName, const char *op)
{
    // A key already in the list is logged and keeps its row; no signal is emitted.
    if (!list.append(key)) {
        blog(LOG_WARNING, "%s(%d)-<SqlUtil::%s>:  is aready in %s!", SourceFile, __LINE__, op, listName);
        return false;
    }
    return true;
}

// The caller picks the log level: a miss in the online list is a warning, while in the other two
// lists it is only information.
template <typename Key>
bool listRemove(RosterRowList<Key> &list, const Key &key, int level, const char *op)
{
    if (!list.remove(key)) {
        blog(level, "%s(%d)-<SqlUtil::%s>: in %s not find !", SourceFile, __LINE__, op, op);
        return false;
    }
    return true;
}

template <typename Key>
void listUpdate(RosterRowList<Key> &list, const Key &key, int level, const char *op)
{
    if (!list.update(key))
        blog(level, "%s(%d)-<SqlUtil::%s>: in %s not find !", SourceFile, __LINE__, op, op);
}

UidToken ownSessionFromGlobals()
{
    bool ok = false;
    // The first five characters are read as hex, so "000ff" gives 255, the reverse of
    // SqlBaseModel::TokenText. Text that is not hex gives token 0.
    const int token = TQGlobalValue::GetToken().left(5).toInt(&ok, 16);
    return UidToken(TQGlobalValue::GetUid().toInt(), ok ? token : 0);
}

} // namespace

SqlUtil::SqlUtil(QObject *parent) : QObject(parent)
{
    // The default source of user details; SetUserInfoFetcher replaces it.
    m_userInfo.SetFetcher([](const QString &uid, TQHttpFnc::Callback callback) {
        TQHttpFnc::Instance()->GetUserInfo(uid, std::move(callback));
    });
    // The functions are matched by position: begin and end insert, begin and end remove, update.
    // Swapping two of the same signature still compiles. All five must be set, as the list calls
    // them without a test and an empty std::function throws.
    m_indexOnlines.SetNotifier({[this](int f, int l) { emit beginInsertOnline(f, l); }, [this] { emit endInsertOnline(); },
                                [this](int f, int l) { emit beginRemoveOnline(f, l); }, [this] { emit endRemoveOnline(); },
                                [this](int f, int l) { emit updateOnline(f, l); }});
    m_indexOfflines.SetNotifier({[this](int f, int l) { emit beginInsertOffline(f, l); }, [this] { emit endInsertOffline(); },
                                 [this](int f, int l) { emit beginRemoveOffline(f, l); }, [this] { emit endRemoveOffline(); },
                                 [this](int f, int l) { emit updateOffline(f, l); }});
    m_indexTourists.SetNotifier({[this](int f, int l) { emit beginInsertTourist(f, l); }, [this] { emit endInsertTourist(); },
                                 [this](int f, int l) { emit beginRemoveTourist(f, l); }, [this] { emit endRemoveTourist(); },
                                 [this](int f, int l) { emit updateTourist(f, l); }});
}

SqlUtil::~SqlUtil() = default;

SqlUtil *SqlUtil::Instance()
{
    if (!g_store) {
        g_store = std::make_unique<SqlUtil>();
        // Registered along with the creation, so the store is released while the application
        // object is being destroyed and not during static destruction.
        qAddPostRoutine(&releaseStore);
    }
    return g_store.get();
}

void SqlUtil::ConnectWebsocketClient(TQWebsocketClient *client)
{
    if (!client)
        return;
    // Connect a client once: a second call would run each handler twice per message.
    connect(client, &TQWebsocketClient::firstReceive, this, &SqlUtil::OnFirstReceive);
    connect(client, &TQWebsocketClient::disconnected, this, &SqlUtil::OnWebSocketDisConnected);
    connect(client, &TQWebsocketClient::receiveTextMsg, this, &SqlUtil::OnReceiveTextMsg);
    // The one connection that runs outward: system lines posted to the store go to the client for
    // sending.
    connect(this, &SqlUtil::systemTextMsg, client, &TQWebsocketClient::SendTextMsg);
    connect(client, &TQWebsocketClient::receiveSignalMsg, this, &SqlUtil::OnReceiveSignalMsg);
    connect(client, &TQWebsocketClient::receiveGoodMsg, this, &SqlUtil::OnReceiveGoodMsg);
    connect(client, &TQWebsocketClient::reConnected, this, &SqlUtil::OnWebSocketReConnected);
    connect(client, &TQWebsocketClient::reLoad, this, &SqlUtil::OnWebSocketReload);
}

void SqlUtil::DisconnectWebsocketClient(TQWebsocketClient *client)
{
    if (!client)
        return;
    // Mirrors ConnectWebsocketClient pair by pair. A connection added there but not here would
    // stay live after the client is let go.
    disconnect(client, &TQWebsocketClient::firstReceive, this, &SqlUtil::OnFirstReceive);
    disconnect(client, &TQWebsocketClient::disconnected, this, &SqlUtil::OnWebSocketDisConnected);
    disconnect(client, &TQWebsocketClient::receiveTextMsg, this, &SqlUtil::OnReceiveTextMsg);
    disconnect(this, &SqlUtil::systemTextMsg, client, &TQWebsocketClient::SendTextMsg);
    disconnect(client, &TQWebsocketClient::receiveSignalMsg, this, &SqlUtil::OnReceiveSignalMsg);
    disconnect(client, &TQWebsocketClient::receiveGoodMsg, this, &SqlUtil::OnReceiveGoodMsg);
    disconnect(client, &TQWebsocketClient::reConnected, this, &SqlUtil::OnWebSocketReConnected);
    disconnect(client, &TQWebsocketClient::reLoad, this, &SqlUtil::OnWebSocketReload);
}

void SqlUtil::SetUserInfoFetcher(UserInfoFetcher fetcher) { m_userInfo.SetFetcher(std::move(fetcher)); }

// The queue is the store's own: answers that come after the store is gone reach nobody.
void SqlUtil::requestUserInfo(int uid, std::function<void(const QJsonObject &, const QString &)> done)
{
    m_userInfo.Request(uid, std::move(done));
}

void SqlUtil::BeginRowBatch()
{
    // Each list counts its own depth, so batches may nest, but every begin needs its end or the
    // lists stay silent.
    m_indexOnlines.beginBatch();
    m_indexOfflines.beginBatch();
    m_indexTourists.beginBatch();
}

void SqlUtil::EndRowBatch()
{
    // The lists announce one after another. A student moved from offline to online is thus shown
    // in both for a moment, between the first call and the second.
    m_indexOnlines.endBatch();
    m_indexOfflines.endBatch();
    m_indexTourists.endBatch();
}

void SqlUtil::SetOwnSession(const UidToken &own)
{
    m_own = own;
    m_ownSet = true;
}

UidToken SqlUtil::OwnSession()
{
    // The globals are read once, on first use; later changes to them are not noticed unless
    // SetOwnSession is called.
    if (!m_ownSet)
        SetOwnSession(ownSessionFromGlobals());
    return m_own;
}

void SqlUtil::ClearAll()
{
    m_students.clear();
    m_onlines.clear();
    // Clearing a list announces nothing and also drops changes waiting in an open batch. The
    // models learn of it from clearAll.
    m_indexOnlines.clear();
    m_indexOfflines.clear();
    m_indexTourists.clear();
    m_sessions.clear();
    m_userInfo.DropQueued();
    ClearMessages();
    // Emitted last, so that listeners who read the store at once find it empty.
    emit clearAll();
}

void SqlUtil::LoadStudentsData(const QJsonArray &array)
{
    // The lists must be empty first, because the new rows are announced below as starting at row
    // 0.
    ClearAll();
    qCDebug(lcClassroom).noquote() << "roster:" << logredaction::RedactJson(QJsonDocument(array).toJson(QJsonDocument::Compact));

    QList<StudentRecord> records;
    QSet<int> seen;
    for (const QJsonValue &value : array) {
        if (!value.isObject())
            continue;
        const QJsonObject object = value.toObject();
        StudentRecord record;
        // The roster gives the uid as decimal text; anything else reads as 0 and is dropped.
        record.uid = object.value("uid").toString().toInt();
        // The first entry for a uid wins. Repeats must be dropped here because assign() does not
        // check for them, and two rows with one key would share a single index entry.
        if (record.uid <= 0 || seen.contains(record.uid)) {
            qCWarning(lcClassroom) << "roster entry dropped: invalid or repeated uid" << record.uid;
            continue;
        }
        seen.insert(record.uid);
        record.name = channelprotocol::BoundedName(object.value("name").toString());
        // The fields from here on, apart from the avatar, are not read from the roster entry and
        // get fixed starting values.
        record.nickname = QStringLiteral("-");
        record.roleType = 0;
        record.goodNum = 0;
        record.telephoneNum = QStringLiteral("-");
        record.thumb = object.value("thumb").toString();
        records.append(record);
    }
    // An empty roster must not be announced, as its range would be 0 to -1.
    if (!records.isEmpty()) {
        // assign() is silent, so the insert is announced by hand, as one range: 30 students give 0
        // to 29.
        emit beginInsertOffline(0, records.size() - 1);
        QList<int> uids;
        uids.reserve(records.size());
        for (const StudentRecord &record : qAsConst(records)) {
            // Records go in before the end signal, so that a view reading the new rows finds their
            // students.
            m_students.insert(record.uid, record);
            uids.append(record.uid);
        }
        m_indexOfflines.assign(uids);
        emit endInsertOffline();
    }

    // The teacher's own chat lines look up a name and an avatar here.
    const int teacher = TQGlobalValue::GetUid().toInt();
    if (!ContainStudent(teacher)) {
        // The uid is captured by value because the reply may come after this method has returned.
        requestUserInfo(teacher, [this, teacher](const QJsonObject &reply, const QString &error) {
            if (!error.isEmpty()) {
                qCWarning(lcClassroom, "%s(%d)-<%s>: call GetLoginedVisitorInfoAsync error !", SourceFile, __LINE__,
                          "SqlUtil::LoadStudentsData");
                // On an error the teacher simply has no record; the roster loaded above stays as
                // it is.
                return;
            }
            const QJsonObject result = TQHttpFnc::GetResultObject(reply);
            StudentRecord record;
            record.uid = teacher;
            // Role 1 keeps the teacher out of GetStudents and the student count, which take role 0
            // only. No list gets a row for this record.
            record.roleType = 1;
            record.name = channelprotocol::BoundedName(result.value("realName").toString());
            record.thumb = result.value("thumbMed").toString();
            record.telephoneNum = result.value("mobile").toString();
            InsertStudentRecord(teacher, record);
        });
    }
}

StudentRecord SqlUtil::GetStudentRecord(int uid, bool *found) const
{
    // Returns a copy, so changing it does not change the store. A uid of 0 or less counts as not
    // found, and the result is then a default record.
    const auto it = uid > 0 ? m_students.constFind(uid) : m_students.constEnd();
    if (found)
        *found = it != m_students.constEnd();
    return it != m_students.constEnd() ? *it : StudentRecord();
}

OnlineRecord SqlUtil::GetOnlineRecord(const UidToken &key, bool *found) const
{
    // An invalid key is treated as a miss and not looked up.
    const auto it = key.Valid() ? m_onlines.constFind(key) : m_onlines.constEnd();
    if (found)
        *found = it != m_onlines.constEnd();
    return it != m_onlines.constEnd() ? *it : OnlineRecord();
}

QList<StudentRecord> SqlUtil::GetStudents() const
{
    QList<StudentRecord> students;
    for (const StudentRecord &record : m_students) {
        if (record.roleType == 0)
            students.append(record);
    }
    return students;
}

// Walks and copies all students to count them, so keep the result instead of calling this in a
// loop.
int SqlUtil::GetStudentCount() const { return GetStudents().size(); }

QList<StudentRecord> SqlUtil::GetOnlineStudents() const
{
    QList<StudentRecord> students;
    QSet<int> seen;
    for (const UidToken &key : m_indexOnlines.rows()) {
        const auto it = m_students.constFind(key.Uid());
        // A student with several sessions appears once, at the place of the first: rows (7,a),
        // (9,b), (7,c) give 7, 9. Roles are not filtered.
        if (it != m_students.constEnd() && !seen.contains(key.Uid())) {
            seen.insert(key.Uid());
            students.append(*it);
        }
    }
    return students;
}

QList<OnlineRecord> SqlUtil::GetOnlineRecords() const
{
    QList<OnlineRecord> records;
    for (const UidToken &key : m_indexOnlines.rows()) {
        const auto it = m_onlines.constFind(key);
        // A row without a session record is skipped, so positions in the result need not match the
        // list's rows.
        if (it != m_onlines.constEnd())
            records.append(*it);
    }
    return records;
}

// A row out of range gives a default key instead of failing. During a batch these three still
// answer for the rows the models know.
UidToken SqlUtil::GetOnlineKeyAt(int row) const { return row >= 0 && row < m_indexOnlines.size() ? m_indexOnlines.at(row) : UidToken(); }
UidToken SqlUtil::GetTouristKeyAt(int row) const { return row >= 0 && row < m_indexTourists.size() ? m_indexTourists.at(row) : UidToken(); }
int SqlUtil::GetOfflineUidAt(int row) const { return row >= 0 && row < m_indexOfflines.size() ? m_indexOfflines.at(row) : -1; }

// Gives a reference for changing a record in place. Nothing is announced, so the caller must
// follow with the matching update call for the views to refresh.
StudentRecord &SqlUtil::RefStudentRecord(int uid, bool *found)
{
    const auto it = uid > 0 ? m_students.find(uid) : m_students.end();
    if (found)
        *found = it != m_students.end();
    if (it != m_students.end())
        return *it;
    qCCritical(lcClassroom) << "in RefStudentRecord students not contain the uid !";
    // A miss hands out a shared spare record, reset each time, so writes to it are lost and do not
    // show up in the next miss. Callers who care must check found.
    m_scratchStudent = StudentRecord();
    return m_scratchStudent;
}

OnlineRecord &SqlUtil::RefOnlineRecord(const UidToken &key, bool *found)
{
    const auto it = key.Valid() ? m_onlines.find(key) : m_onlines.end();
    if (found)
        *found = it != m_onlines.end();
    if (it != m_onlines.end())
        return *it;
    qCCritical(lcClassroom) << "in RefOnlineRecord onlines not contain the uidToken !";
    m_scratchOnline = OnlineRecord();
    return m_scratchOnline;
}

// Both inserts replace a record that is already there and announce nothing; rows are added
// separately.
void SqlUtil::InsertStudentRecord(int uid, const StudentRecord &record) { m_students.insert(uid, record); }
void SqlUtil::InsertOnlineRecord(const UidToken &key, const OnlineRecord &record) { m_onlines.insert(key, record); }

bool SqlUtil::RemoveOnlineRecord(const UidToken &key)
{
    // Removes the record only; the list row and the session entry have their own calls.
    if (m_onlines.remove(key) == 0) {
        qCCritical(lcClassroom) << "in RemoveOnlineRecord onlines not contain the uidToken !";
        return false;
    }
    return true;
}

// Creates the uid's list on first use. A key is not checked for repeats, and RemoveSession takes
// out one entry per call.
void SqlUtil::AddSession(const UidToken &key) { m_sessions[key.Uid()].append(key); }

void SqlUtil::RemoveSession(const UidToken &key)
{
    auto it = m_sessions.find(key.Uid());
    if (it == m_sessions.end())
        return;
    it->removeOne(key);
    // An emptied list is erased, so that a uid is present here only while it has a session.
    if (it->isEmpty())
        m_sessions.erase(it);
}

void SqlUtil::OnlineStudentInsert(const UidToken &key)
{
    // Store the session record first: outside a batch the signals fire inside this call, and the
    // tree may read the row straight away.
    listInsert(m_indexOnlines, key, "indexOnlines", "OnlineStudentInsert");
}

bool SqlUtil::OnlineStudentRemove(const UidToken &key)
{
    return listRemove(m_indexOnlines, key, LOG_WARNING, "OnlineStudentRemove");
}

void SqlUtil::OnlineStudentUpdate(const UidToken &key)
{
    listUpdate(m_indexOnlines, key, LOG_WARNING, "OnlineStudentUpdate");
}

void SqlUtil::TouristStudentInsert(const UidToken &key)
{
    listInsert(m_indexTourists, key, "indexTourists", "TouristStudentInsert");
}

bool SqlUtil::TouristStudentRemove(const UidToken &key)
{
    return listRemove(m_indexTourists, key, LOG_INFO, "TouristStudentRemove");
}

void SqlUtil::TouristStudentUpdate(const UidToken &key)
{
    listUpdate(m_indexTourists, key, LOG_INFO, "TouristStudentUpdate");
}

void SqlUtil::OfflineStudentInsert(int uid)
{
    // Offline rows are keyed by uid alone, so a student has at most one, whatever the number of
    // past sessions.
    listInsert(m_indexOfflines, uid, "indexOfflines", "OfflineStudentInsert");
}

bool SqlUtil::OfflineStudentRemove(int uid)
{
    return listRemove(m_indexOfflines, uid, LOG_INFO, "OfflineStudentRemove");
}

void SqlUtil::OfflineStudentUpdate(int uid)
{
    listUpdate(m_indexOfflines, uid, LOG_INFO, "OfflineStudentUpdate");
}

void SqlUtil::sessionUpdate(const UidToken &key)
{
    // contains() counts changes still waiting in a batch, so a session just moved to the visitors
    // is updated there. One that is in neither list falls to the online branch and is logged as a
    // warning.
    if (m_indexTourists.contains(key))
        TouristStudentUpdate(key);
    else
        OnlineStudentUpdate(key);
}

UidToken SqlUtil::FindOnlineKey(int uid, int token, bool *inList) const
{
    // The key is built from the arguments and returned whether or not it is listed; only inList
    // tells. Visitors do not count as listed.
    const UidToken key(uid, token);
    if (inList)
        *inList = m_indexOnlines.contains(key);
    return key;
}

void SqlUtil::ResetRecessStatus()
{
    // Writes to the records directly without announcing rows; SqlBaseModel::SendRecess emits its
    // own signal afterwards to tell listeners.
    for (OnlineRecord &record : m_onlines) {
        record.recessState = 1;
        record.ackState = 0;
    }
}

bool SqlUtil::AddSystemMessage(const QString &text, bool force)
{
    // Unforced lines are dropped, not queued, until the first channel message has arrived. False
    // tells the caller that nothing was sent.
    if (!m_systemTexts && !force)
        return false;
    MessageRecord record;
    record.type = 0;
    record.st = 0;
    record.message = text;
    record.time = uint(QDateTime::currentSecsSinceEpoch());
    // The line is only handed on; with no client connected, this signal brings it to no channel.
    emit systemTextMsg(record);
    return true;
}

// From here on unforced system lines go out too, until a reload holds them back again.
void SqlUtil::OnFirstReceive() { m_systemTexts = true; }

void SqlUtil::OnWebSocketReload()
{
    // Holds unforced lines back until the next first message; the line below must therefore be
    // forced.
    m_systemTexts = false;
    AddSystemMessage(tr("ClassPlayid:") + QString::number(GetCurrentPlanId()), true);
}

// Link changes are forced so that they show even while other system lines are held back; neither
// handler alters that state.
void SqlUtil::OnWebSocketReConnected() { AddSystemMessage(tr("Chat link connected !"), true); }
void SqlUtil::OnWebSocketDisConnected() { AddSystemMessage(tr("Chat link disconnected !"), true); }
