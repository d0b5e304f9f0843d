#pragma once
// The item model base over the roster store, with every action the teacher takes on students.
// Each action sends one class message through the server API client's channel builders (nothing
// is sent while no channel client is held or no lesson is open); some also post a system line.
// The store changes only when the matching message comes back over the channel. GUI thread only.

#include <QAbstractItemModel>
#include <QList>
#include <QMap>
#include <QString>

class SqlUtil;

// One session's state as the chat page's student menu needs it.
struct StudentState {
    int uidTokenSum = -1;
    int uid = -1;
    bool handsUp = false;
    bool speaking = false;
    bool nameClass = false;
    bool forbidChat = false;
    bool haveMic = false;
    int handsUpTime = -1;
    int answerYes = -1;
    int windowState = -1;
    bool found = false;
};

class SqlBaseModel : public QAbstractItemModel {
    Q_OBJECT
public:
    // `store` null: the classroom's store (SqlUtil::Instance); not owned.
    explicit SqlBaseModel(QObject *parent = nullptr, SqlUtil *store = nullptr);

    StudentState GetStudentState(int uid, int token) const;
    QString GetStudentName(int uid) const;
    QMap<int, QString> GetStudentsByName() const;
    int GetStudentCount() const;
    QMap<int, QString> GetOnlineStudentsByName() const;
    bool IsChatForbidden(int uid) const;

    void InviteToSpeak(int uid, int token);
    void StopSpeaking(int uid, int token);
    void ThumbUp(int uid, bool announce);
    void CheckAttendance(int uid, int token, bool announce);
    void TestMic(int uid, int token, bool announce);
    void ForbidChat(int uid, int token);
    void FreeChat(int uid, int token);
    void CheckAttendanceAll();
    void TestMicAll();
    void ThumbUpAll();
    void ThumbUpAllStudents();
    void ThumbUpList(const QList<int> &uids);
    void IntoNotalkMode();
    void IntoReplyMode();
    void IntoNormalMode();
    void SendRecess(const QString &state);

    // A session token as class messages carry it: "%05x" (255 gives "000ff").
    static QString TokenText(int token);

Q_SIGNALS:
    void resetRecessStatusAndStatus();

protected:
    SqlUtil *store;
};
