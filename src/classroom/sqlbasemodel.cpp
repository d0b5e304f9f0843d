/*
 * Turns the teacher's actions into server calls and answers questions about students from the
 * roster store. Reads copy records out of the store and hand back plain values. An action passes
 * the uid, and where the call needs it the session token as text, to TQHttpFnc. Actions that loop
 * over the class post one system line first, then run the single action for each entry with its
 * own announcement off.
 */
#include "sqlbasemodel.h"

#include "sqlutil.h"

#include <api/tqhttpfnc.h>

namespace {

// The name is escaped because the line is shown as rich text: a name such as "<b>" must appear as
// typed and not act as markup.
QString orange(const QString &name) { return QStringLiteral("<font color='#ff6705'>%1</font>").arg(name.toHtmlEscaped()); }

} // namespace

SqlBaseModel::SqlBaseModel(QObject *parent, SqlUtil *store)
    : QAbstractItemModel(parent), store(store ? store : SqlUtil::Instance())
{
}

// Five digits is a minimum width, so a larger token is not cut: 0x123456 gives "123456".
QString SqlBaseModel::TokenText(int token) { return QString::asprintf("%05x", token); }

StudentState SqlBaseModel::GetStudentState(int uid, int token) const
{
    const OnlineRecord session = store->GetOnlineRecord(UidToken(uid, token));
    bool found = false;
    // The student is looked up by the uid of the stored session, not by the argument, so the state
    // needs both a session record and a student record.
    const StudentRecord student = store->GetStudentRecord(session.uidToken.Uid(), &found);
    StudentState state;
    // Callers must test found: without a student record the other fields keep their defaults.
    if (!found)
        return state;
    state.uidTokenSum = session.uidToken.Sum();
    state.uid = session.uidToken.Uid();
    state.handsUp = session.handsUp;
    state.speaking = session.speaking;
    state.nameClass = session.nameClass;
    state.forbidChat = student.forbidChat;
    state.haveMic = session.haveMic;
    state.handsUpTime = session.handsUpTime;
    state.answerYes = session.answerYes;
    state.windowState = session.windowState;
    state.found = true;
    return state;
}

QString SqlBaseModel::GetStudentName(int uid) const { return store->GetStudentRecord(uid).name; }

QMap<int, QString> SqlBaseModel::GetStudentsByName() const
{
    // Keyed by uid, so iteration runs in uid order, and a uid occurs once.
    QMap<int, QString> names;
    for (const StudentRecord &record : store->GetStudents())
        names.insert(record.uid, record.name);
    return names;
}

int SqlBaseModel::GetStudentCount() const { return store->GetStudentCount(); }

QMap<int, QString> SqlBaseModel::GetOnlineStudentsByName() const
{
    QMap<int, QString> names;
    for (const StudentRecord &record : store->GetOnlineStudents()) {
        // GetOnlineStudents does not filter by role, unlike GetStudents, so other roles are left
        // out here.
        if (record.roleType == 0)
            names.insert(record.uid, record.name);
    }
    return names;
}

bool SqlBaseModel::IsChatForbidden(int uid) const { return store->GetStudentRecord(uid).forbidChat; }

void SqlBaseModel::InviteToSpeak(int uid, int token)
{
    // The present speaker is stopped before the invitation goes out, so that two students are not
    // asked to hold the floor together.
    const UidToken speaker = store->GetSpeakingStudent();
    if (speaker.Valid())
        StopSpeaking(speaker.Uid(), speaker.Token());
    // A raised hand makes this an answer to a request ("agree"); otherwise the student is asked
    // first ("asking").
    const bool handsUp = store->GetOnlineRecord(UidToken(uid, token)).handsUp;
    TQHttpFnc::Instance()->WsInviteSpeaking(uid, TokenText(token), handsUp ? QStringLiteral("agree") : QStringLiteral("asking"));
}

void SqlBaseModel::StopSpeaking(int uid, int token) { TQHttpFnc::Instance()->WsStopSpeaking(uid, TokenText(token)); }

void SqlBaseModel::ThumbUp(int uid, bool announce)
{
    TQHttpFnc::Instance()->WsUpGood(uid);
    // The true forces the line out even while the store is still holding back system texts.
    if (announce)
        store->AddSystemMessage(tr("Student %1 got good !").arg(orange(GetStudentName(uid))), true);
}

void SqlBaseModel::CheckAttendance(int uid, int token, bool announce)
{
    TQHttpFnc::Instance()->WsCallStudent(uid, TokenText(token));
    if (announce)
        store->AddSystemMessage(tr("Teacher call the %1 !").arg(orange(GetStudentName(uid))), true);
}

void SqlBaseModel::TestMic(int uid, int token, bool announce)
{
    TQHttpFnc::Instance()->WsTestMic(uid, TokenText(token));
    if (announce)
        store->AddSystemMessage(tr("Teacher test %1 mic !").arg(GetStudentName(uid).toHtmlEscaped()), true);
}

void SqlBaseModel::ForbidChat(int uid, int token) { TQHttpFnc::Instance()->WsForbidChat(uid, TokenText(token)); }
void SqlBaseModel::FreeChat(int uid, int token) { TQHttpFnc::Instance()->WsFreeChat(uid, TokenText(token)); }

void SqlBaseModel::CheckAttendanceAll()
{
    // Tested before the system line is posted, so an empty room gets neither line nor calls.
    if (store->GetOnlineCount() <= 0)
        return;
    store->AddSystemMessage(tr("Teacher call all students roll!"), true);
    // Runs per session: a student online with two tokens is called twice, once for each.
    for (const OnlineRecord &session : store->GetOnlineRecords())
        CheckAttendance(session.uidToken.Uid(), session.uidToken.Token(), false);
}

void SqlBaseModel::TestMicAll()
{
    if (store->GetOnlineCount() <= 0)
        return;
    store->AddSystemMessage(tr("Teacher test all students mic !"), true);
    for (const OnlineRecord &session : store->GetOnlineRecords())
        TestMic(session.uidToken.Uid(), session.uidToken.Token(), false);
}

void SqlBaseModel::ThumbUpAll()
{
    store->AddSystemMessage(tr("Teacher gives all students thumbs up !"), true);
    // Runs per student, not per session: GetOnlineStudents gives a uid once, so two sessions earn
    // one thumb.
    for (const StudentRecord &student : store->GetOnlineStudents())
        ThumbUp(student.uid, false);
}

void SqlBaseModel::ThumbUpAllStudents()
{
    // Takes in offline students too; the one copy serves both the empty test and the loop.
    const QList<StudentRecord> students = store->GetStudents();
    if (students.isEmpty())
        return;
    store->AddSystemMessage(tr("Teacher gives all students thumbs up !"), true);
    for (const StudentRecord &student : students)
        ThumbUp(student.uid, false);
}

void SqlBaseModel::ThumbUpList(const QList<int> &uids) { TQHttpFnc::Instance()->WsUpGoodAllOnline(uids); }
void SqlBaseModel::IntoNotalkMode() { TQHttpFnc::Instance()->WsIntoNotalkMode(); }
void SqlBaseModel::IntoReplyMode() { TQHttpFnc::Instance()->WsIntoReplyMode(); }
void SqlBaseModel::IntoNormalMode() { TQHttpFnc::Instance()->WsIntoNormalMode(); }

void SqlBaseModel::SendRecess(const QString &state)
{
    // Only "over" changes the store at once, without waiting for the channel. The signal follows
    // the reset so that its listeners read the cleared values.
    if (state == QLatin1String("over")) {
        store->ResetRecessStatus();
        emit resetRecessStatusAndStatus();
    }
    TQHttpFnc::Instance()->WsRecess(state);
}
