// The roster store's reaction to class messages: filing each signal entry under one session, the
// sender rule, one handler per code, thumbs-up totals and chat texts.

#include "sqlutil.h"

#include "channelprotocol.h"
#include "classroomlog.h"
#include "messagekeys.h"

#include <api/tqglobalvalue.h>

#include <QMap>
#include <QScopeGuard>

#include <limits>

namespace {

// Printed with __LINE__ at the head of the formatted warnings below, so the log shows a bare file
// name rather than a build path.
const char *const SignalsSourceFile = "sqlutil_signals.cpp";

// System lines are HTML: a person's name goes in escaped, inside the highlight.
QString wrapped(const QString &name)
{
    // Escaping comes first, so a name such as <b> arrives as text, while the font tag around it
    // stays markup. Callers must pass the raw name; an escaped one would be escaped twice.
    return QStringLiteral("<font color='#ff6705'>%1</font>").arg(name.toHtmlEscaped());
}

} // namespace

// Looks up without inserting: an unknown uid yields a default record and so an empty name, and the
// roster does not grow.
QString SqlUtil::nameOf(int uid) const { return m_students.value(uid).name; }

// Reads only the entry and the teacher's own session, so it can be asked before anything in the
// store changes. OnReceiveSignalMsg drops the entry when this returns false.
bool SqlUtil::SenderMayAct(const QJsonObject &entry, int code)
{
    const int sender = entry.value(channelkey::Uf).toInt();
    const bool teacherOrServer = sender <= 0 || sender == OwnSession().Uid();
    // The redirect test comes before the code test, so it covers every code. For example, a raised
    // hand sent by uid 5 but targeted at uid 9's session is refused unless 5 is the signed-in
    // teacher, although the same code sent for 5's own session passes.
    if (channelprotocol::ReadHexToken(entry.value(channelkey::Uft)) > 0)
        return teacherOrServer;
    switch (code) {
    case RollCall:
    case Speaking:
    case ChatMode:
    case ChatPermission:
    case RosterChange:
    case QuestionPosted:
    case AnswerPublished:
    case AnswerTakenBack:
        return teacherOrServer;
    default:
        return true;   // a student's own state, filed under the sender's own session
    }
}

// Each entry passes the same gates in order: it is filed under one session, the teacher's own
// sessions are skipped, the sender rule is applied, and only then does a handler run. The handlers
// do not check the sender themselves, so a new code that only the teacher may send must also be
// listed in SenderMayAct.
void SqlUtil::OnReceiveSignalMsg(QJsonArray jsonArray)
{
    // The array's row changes reach the models together when it has been read.
    BeginRowBatch();
    // The guard ends the batch on every way out of the function. A batch left open would hold back
    // the row notices, and the models would go on showing the old rows.
    const auto announce = qScopeGuard([this] { EndRowBatch(); });
    const UidToken own = OwnSession();
    for (const QJsonValue &value : qAsConst(jsonArray)) {
        if (!value.isObject())
            continue;
        const QJsonObject entry = value.toObject();
        // A target token above 0 decides where the entry is filed. With uf 5, ut 12 and a positive
        // uft the key is uid 12 with the uft token; with no positive uft it is uid 5 with the uff
        // token.
        int token = channelprotocol::ReadHexToken(entry.value(channelkey::Uft));
        int uid = 0;
        if (token <= 0) {
            token = channelprotocol::ReadHexToken(entry.value(channelkey::Uff));
            uid = entry.value(channelkey::Uf).toInt();
        } else {
            uid = entry.value(channelkey::Ut).toInt();
        }
        // Only negative uids are dropped here. Uid 0 goes on, and OnOnline gives such a session no
        // student record.
        if (uid < 0)
            continue;
        const int code = entry.value(channelkey::Ct).toInt();
        const UidToken key(uid, token);
        // The teacher's own sessions are not tracked; its chat-mode changes are applied.
        if (key == own && code != ChatMode)
            continue;
        if (!SenderMayAct(entry, code)) {
            qCInfo(lcClassroom) << "signal" << code << "from uid" << entry.value(channelkey::Uf).toInt()
                                << "ignored: only the teacher may send it";
            continue;
        }
        const QString content = entry.value(channelkey::C).toString();

        switch (code) {
        case OnlineState:
            // The online and offline branches test for the session record first, so a repeated
            // "online" adds no second row and posts no second line, and an "offline" for an
            // unknown session does nothing.
            if (content == channelvalue::Online && !ContainOnlineRecord(key)) {
                OnOnline(uid, token);
                // This must follow OnOnline, which creates the session record. Written earlier,
                // the device type would go to the scratch record and be lost. The row is then
                // refreshed because it was inserted before the type was known.
                RefOnlineRecord(key).deviceType = entry.value(channelkey::Dt).toInt();
                sessionUpdate(key);
            } else if (content == channelvalue::Offline && ContainOnlineRecord(key)) {
                OnOffline(uid, token);
            }
            break;
        case RosterChange:
            if (content == channelvalue::Add)
                OnAddStudent(uid);
            else if (content == channelvalue::Delete)
                OnDeleteStudent(uid);
            break;
        case ChatMode:
            if (content == QLatin1String("notalk")) {
                post(QStringLiteral("进入集体禁言模式"));
                emit signalNotalk();
            } else if (content == QLatin1String("reply")) {
                emit signalreply();
                post(QStringLiteral("进入仅老师可见模式"));
            } else if (content == QLatin1String("normal")) {
                emit signalIntoNormal();
                post(QStringLiteral("进入聊天模式"));
            }
            break;
        default:
            // The remaining codes describe a session that is online, so entries for other sessions
            // end here. OnRollCall, OnRollCallAnswered and the similar short handlers rely on this
            // test and do not repeat it.
            if (!ContainOnlineRecord(key))
                break;
            switch (code) {
            case HandsUp: OnStudentHand(uid, token, content); break;
            case RollCall: OnRollCall(uid, token); break;
            case RollCallAnswered: OnRollCallAnswered(uid, token); break;
            case RecessFinished: ReceiveStudentRecessFinished(uid, token); break;
            case MicTestResult: OnMicTestResult(uid, token, content); break;
            case WindowState: OnWindowStateChanged(uid, token, content.toInt()); break;
            case ChatPermission: OnForbidChatChanged(uid, content); break;
            case Speaking: OnStudentSpeakStateChanged(uid, token, content); break;
            case VideoState: OnVideoStateChanged(content); break;
            default: break;   // 700 and unknown codes
            }
            break;
        }
    }
}

// Stores the session record and the session list entry before touching any row, then picks the row
// list by role: 0 goes to the online pupils, 1 or an unknown uid to the visitors. A record with
// another role keeps its session but gets no row and no chat line.
void SqlUtil::OnOnline(int uid, int token)
{
    const UidToken key(uid, token);
    if (!key.Valid()) {
        qCCritical(lcClassroom) << "in OnOnline uidToken.Valid()!";
        return;
    }
    bool found = false;
    StudentRecord record = GetStudentRecord(uid, &found);
    OnlineRecord session;
    session.uidToken = key;
    InsertOnlineRecord(key, session);
    AddSession(key);

    if (found && record.roleType == 0) {
        OnlineStudentInsert(key);
        // The new session is already counted. The first one gives 1 and takes the pupil out of the
        // offline list; a second device gives 2, when the offline row is already gone.
        if (GetSessionCount(uid) == 1)
            OfflineStudentRemove(uid);
        post(tr("Student %1 online !").arg(wrapped(record.name)));
    } else if (found && record.roleType == 1) {
        TouristStudentInsert(key);
        post(tr("visitor %1 online !").arg(wrapped(record.name)));
    } else if (!found) {
        record = StudentRecord();
        record.roleType = 1;
        // Without a uid above 0 there is nobody to look up, so the visitor gets a row but no
        // student record. OnOffline handles that case through its !found test.
        if (uid > 0) {
            record.uid = uid;
            InsertStudentRecord(uid, record);
            requestUserInfo(uid, [this, uid](const QJsonObject &reply, const QString &error) {
                SetStudentsBaseInfo(uid, reply, error);
            });
        }
        TouristStudentInsert(key);
        // The local record is still blank here, so the name in this line is empty.
        // SetStudentsBaseInfo posts the line again with the name once the look-up succeeds.
        post(tr("visitor %1 online !").arg(wrapped(record.name)));
    }
}

// Undoes OnOnline. The session is removed before the count below is read, so a pupil with two
// devices goes from 2 to 1 and stays online, and only the drop to 0 creates an offline row.
void SqlUtil::OnOffline(int uid, int token)
{
    const UidToken key(uid, token);
    bool found = false;
    const StudentRecord record = GetStudentRecord(uid, &found);
    RemoveSession(key);
    RemoveOnlineRecord(key);
    // A session that has left speaks no more: the lecture window unmutes and stops pulling it.
    if (m_speaker.Valid() && m_speaker == key) {
        // The session record is already gone, so there is no speaking flag left to clear, only the
        // speaker key.
        m_speaker.Invalidate();
        emit stopSpeaking();
    }
    if (!found || record.roleType == 1) {
        if (TouristStudentRemove(key))
            post(tr("visitor %1 offline !").arg(record.name.toHtmlEscaped()));
    } else if (record.roleType == 0) {
        if (OnlineStudentRemove(key))
            post(tr("Student %1 offline !").arg(wrapped(record.name)));
        if (GetSessionCount(uid) == 0)
            OfflineStudentInsert(uid);
    }
}

// Makes a uid a pupil. A visitor's rows move to the pupil lists, while an unknown uid gets a new
// record whose details are looked up.
void SqlUtil::OnAddStudent(int uid)
{
    if (uid < 1) {
        qCCritical(lcClassroom) << "On OnAddStudent uid < 1!";
        return;
    }
    bool found = false;
    StudentRecord record = GetStudentRecord(uid, &found);
    if (found) {
        post(tr("teacher add student %1 !").arg(wrapped(record.name)));
    } else {
        record = StudentRecord();
        record.uid = uid;
        record.roleType = 0;
        InsertStudentRecord(uid, record);
        requestUserInfo(uid, [this, uid](const QJsonObject &reply, const QString &error) {
            SetStudentsBaseInfo(uid, reply, error);
        });
    }
    // A record created just above has role 0 and leaves here too. Its offline row is requested by
    // SetStudentsBaseInfo when the look-up succeeds.
    if (record.roleType == -1 || record.roleType == 0)
        return;
    const QList<UidToken> sessions = GetSessions(uid);
    if (sessions.isEmpty()) {
        OfflineStudentInsert(uid);
    } else if (record.roleType == 1) {
        // Every session has its own row, so a visitor with two devices has two rows moved. The
        // loop runs over a copy of the session list.
        for (const UidToken &key : sessions) {
            TouristStudentRemove(key);
            OnlineStudentInsert(key);
        }
    }
    RefStudentRecord(uid).roleType = 0;
}

// Turns a pupil into a visitor and keeps the record. With no session open the uid loses its
// offline row; if it is added again later, OnAddStudent finds role 1 and no sessions and puts it
// back in the offline list.
void SqlUtil::OnDeleteStudent(int uid)
{
    if (uid < 1) {
        qCCritical(lcClassroom) << "On OnDeleteStudent uid < 1!";
        return;
    }
    bool found = false;
    const StudentRecord record = GetStudentRecord(uid, &found);
    if (!found)
        return;
    post(tr("teacher delete student %1 !").arg(wrapped(record.name)));
    if (record.roleType != 0)
        return;
    const QList<UidToken> sessions = GetSessions(uid);
    if (sessions.isEmpty()) {
        OfflineStudentRemove(uid);
    } else {
        for (const UidToken &key : sessions) {
            OnlineStudentRemove(key);
            TouristStudentInsert(key);
        }
    }
    RefStudentRecord(uid).roleType = 1;
}

void SqlUtil::OnStudentHand(int uid, int token, const QString &content)
{
    const UidToken key(uid, token);
    if (!key.Valid() || !ContainOnlineRecord(key)) {
        qCCritical(lcClassroom) << "in OnStudentHand !uidToken.Valid() || !ContainOnlineRecord(uidToken)";
        return;
    }
    OnlineRecord &session = RefOnlineRecord(key);
    if (content == channelvalue::Ask) {
        session.handsUp = true;
        post(tr("Student %1 raise hand !").arg(wrapped(nameOf(uid))));
        sessionUpdate(key);
        emit studentHandsup();
    } else if (content == channelvalue::Cancel) {
        // One cancel undoes one thing, and speaking comes first. If the speaker has raised a hand
        // again meanwhile, the first cancel ends the speaking and a second one lowers the hand.
        if (m_speaker.Valid() && m_speaker == key) {
            session.speaking = false;
            m_speaker.Invalidate();
            emit stopSpeaking();
            sessionUpdate(key);
            post(tr("Student %1 stop speeking !").arg(wrapped(nameOf(uid))));
        } else if (session.handsUp) {
            session.handsUp = false;
            post(tr("Student %1 stop hand !").arg(wrapped(nameOf(uid))));
            sessionUpdate(key);
        }
    }
}

// Keeps at most one speaker. m_speaker and the speaking flag of that session's record change
// together, and each change is followed by a row update.
void SqlUtil::OnStudentSpeakStateChanged(int uid, int token, const QString &content)
{
    const UidToken key(uid, token);
    if (!ContainOnlineRecord(key)) {
        qCCritical(lcClassroom) << "in OnStudentSpeakStateChanged onlines not contain the uidToken!";
        return;
    }
    if (content == channelvalue::Asking || content == channelvalue::Agree) {
        // The previous speaker is ended before the new one starts, so listeners get stopSpeaking
        // before openSpeaking. An invitation for the current speaker takes the same path and
        // restarts it.
        if (m_speaker.Valid() && ContainOnlineRecord(m_speaker)) {
            const UidToken previous = m_speaker;
            RefOnlineRecord(previous).speaking = false;
            emit stopSpeaking();
            post(tr("Teacher stop %1 speaking !").arg(wrapped(nameOf(previous.Uid()))));
            sessionUpdate(previous);
        }
        OnlineRecord &session = RefOnlineRecord(key);
        session.speaking = true;
        session.handsUp = false;
        m_speaker = key;
        emit openSpeaking(uid);
        sessionUpdate(key);
        post(tr("Teacher invite %1 speaking !").arg(wrapped(nameOf(uid))));
    } else if (content == channelvalue::Stop) {
        // A stop that names another session than the speaker's is ignored, so a late one cannot
        // cut off whoever speaks now.
        if (!m_speaker.Valid() || m_speaker != key)
            return;
        RefOnlineRecord(key).speaking = false;
        m_speaker.Invalidate();
        emit stopSpeaking();
        sessionUpdate(key);
        post(tr("Teacher stop %1 speaking !").arg(wrapped(nameOf(uid))));
    }
}

void SqlUtil::OnForbidChatChanged(int uid, const QString &content)
{
    bool found = false;
    StudentRecord &record = RefStudentRecord(uid, &found);
    if (!found) {
        qCWarning(lcClassroom, "%s(%d)-<%s>: no this student uid = %d !", SignalsSourceFile, __LINE__,
                  "SqlUtil::OnForbidChatChanged", uid);
        return;
    }
    if (content == channelvalue::Forbid) {
        record.forbidChat = true;
        post(tr("Teacher forbit %1 chatting !").arg(wrapped(record.name)));
    } else if (content == channelvalue::Free) {
        record.forbidChat = false;
        post(tr("Teacher allow %1 chatting !").arg(wrapped(record.name)));
    }
    // The chat permission belongs to the person, not to a session, so the rows of all the uid's
    // sessions are refreshed.
    for (const UidToken &key : GetSessions(uid))
        sessionUpdate(key);
}

void SqlUtil::OnRollCall(int uid, int token)
{
    const UidToken key(uid, token);
    // answerYes goes to 1 when the roll is called and to 2 when OnRollCallAnswered handles the
    // reply.
    RefOnlineRecord(key).answerYes = 1;
    sessionUpdate(key);
}

void SqlUtil::OnRollCallAnswered(int uid, int token)
{
    const UidToken key(uid, token);
    OnlineRecord &session = RefOnlineRecord(key);
    session.answerYes = 2;
    session.ackState = 2;
    sessionUpdate(key);
}

void SqlUtil::ReceiveStudentRecessFinished(int uid, int token)
{
    const UidToken key(uid, token);
    OnlineRecord &session = RefOnlineRecord(key);
    session.recessState = 2;
    session.ackState = 2;
    sessionUpdate(key);
    qCDebug(lcClassroom) << "student recess finished " << uid;
}

void SqlUtil::OnMicTestResult(int uid, int token, const QString &content)
{
    const UidToken key(uid, token);
    if (content == channelvalue::Succeed) {
        RefOnlineRecord(key).haveMic = true;
        post(tr("Student %1 has mic !").arg(wrapped(nameOf(uid))));
    } else if (content == channelvalue::Fail) {
        RefOnlineRecord(key).haveMic = false;
        post(QStringLiteral("%1没有mic!").arg(wrapped(nameOf(uid))));
    }
    sessionUpdate(key);
}

void SqlUtil::OnWindowStateChanged(int uid, int token, int state)
{
    const UidToken key(uid, token);
    RefOnlineRecord(key).windowState = state;
    sessionUpdate(key);
}

void SqlUtil::OnVideoStateChanged(const QString &content)
{
    // Uses the same flag as unforced system lines: until it is set, video entries emit nothing.
    if (!m_systemTexts)
        return;
    if (content == channelvalue::Open)
        emit openVedio();
    else if (content == channelvalue::Close)
        emit closeVedio();
}

// Completes the records that OnOnline and OnAddStudent created blank. The role is read now, not
// when the look-up was made, so someone who changed group meanwhile is announced by the current
// role.
void SqlUtil::SetStudentsBaseInfo(int uid, const QJsonObject &reply, const QString &error)
{
    if (!error.isEmpty()) {
        qCWarning(lcClassroom, "%s(%d)-<%s>: call GetLoginedVisitorInfoAsync error !", SignalsSourceFile, __LINE__,
                  "SqlUtil::SetStudentsBaseInfo");
        return;
    }
    bool found = false;
    StudentRecord &record = RefStudentRecord(uid, &found);
    if (!found)
        return;   // removed by a later roster load: the late answer has nowhere to go
    const QJsonObject result = TQHttpFnc::GetResultObject(reply);
    record.name = channelprotocol::BoundedName(result.value("realName").toString());
    record.thumb = result.value("thumbMed").toString();
    record.telephoneNum = result.value("mobile").toString();
    const int roleType = record.roleType;
    const QString name = record.name;
    if (roleType == 1)
        post(tr("visitor %1 online !").arg(wrapped(name)));
    else if (roleType == 0)
        post(tr("teacher add student %1 !").arg(wrapped(name)));

    const QList<UidToken> sessions = GetSessions(uid);
    if (sessions.isEmpty()) {
        // Only a pupil belongs to the offline group; a visitor who already left has no row.
        if (roleType == 0) {
            OfflineStudentInsert(uid);
            OfflineStudentUpdate(uid);
        }
        return;
    }
    for (const UidToken &key : sessions)
        sessionUpdate(key);
}

void SqlUtil::OnReceiveGoodMsg(QJsonArray jsonArray)
{
    // Totals are kept wide and stop at INT_MAX; a negative count is a peer's error and adds nothing,
    // as does text that is not a decimal int.
    QMap<int, qint64> totals;   // ascending uid
    for (const QJsonValue &value : qAsConst(jsonArray)) {
        if (!value.isObject())
            continue;
        const QJsonObject entry = value.toObject();
        const int uid = entry.value(channelkey::Ut).toInt();
        // Unknown uids are left out, so the m_students[...] access below does not create a blank
        // person.
        if (!ContainStudent(uid))
            continue;
        const int count = qMax(entry.value(channelkey::C).toString().toInt(), 0);
        // The stored total is read once, at a uid's first entry; later entries add only their
        // count. With goodNum 5 and entries "2", "-3" and "4" the total runs 7, 7, 11.
        if (totals.contains(uid))
            totals[uid] += count;
        else
            totals.insert(uid, qint64(m_students.value(uid).goodNum) + count);
    }
    for (auto it = totals.constBegin(); it != totals.constEnd(); ++it) {
        m_students[it.key()].goodNum = static_cast<int>(qMin<qint64>(it.value(), std::numeric_limits<int>::max()));
        for (const UidToken &key : GetSessions(it.key()))
            sessionUpdate(key);
    }
}

void SqlUtil::OnReceiveTextMsg(QJsonArray jsonArray)
{
    const int own = TQGlobalValue::GetUid().toInt();
    QVector<MessageRecord> records;
    for (const QJsonValue &value : qAsConst(jsonArray)) {
        if (!value.isObject())
            continue;
        const QJsonObject entry = value.toObject();
        MessageRecord record;
        record.st = entry.value(channelkey::St).toInt();
        record.message = entry.value(channelkey::C).toString();
        record.time = channelprotocol::ParseMessageTime(entry.value(channelkey::Lu).toString());
        const int sender = entry.value(channelkey::Uf).toInt();
        record.type = sender == own ? 1 : 2;
        record.uidToken = UidToken(sender, channelprotocol::ReadHexToken(entry.value(channelkey::Uff)));
        const StudentRecord student = m_students.value(sender);
        record.thumb = student.thumb.isEmpty() ? QStringLiteral("qrc:/course_list/images/course_list/logo_default.jpg")
                                               : student.thumb;
        record.name = student.name.isEmpty() ? QStringLiteral("匿名") : student.name;
        records.append(record);
    }
    // Emitted once per array, so three messages give one signal, and an array without objects
    // gives none.
    if (!records.isEmpty())
        emit receiveMsg();   // the store keeps no messages; listeners only learn that some came
}
