#pragma once
// The plain records the classroom shares: one person of the class, one connected session and one
// chat line. Copied freely; none is shared by reference except through the store's accessors.

#include "uidtoken.h"

#include <QMetaType>
#include <QString>
#include <QVector>

// One person known to the classroom.
struct StudentRecord {
    int uid = -1;
    int roleType = -1;   // 0 student, 1 visitor, 2 assistant; -1 marks "not held"
    int goodNum = 0;
    bool forbidChat = false;
    QString name;
    QString thumb;
    QString nickname;
    QString telephoneNum;
};

// One connected session.
struct OnlineRecord {
    UidToken uidToken;
    bool handsUp = false;
    bool speaking = false;
    bool nameClass = false;
    bool haveMic = false;
    int handsUpTime = -1;
    int answerYes = -1;     // roll call: 1 called, 2 answered
    int recessState = -1;   // class break: 1 teacher ended it, 2 student finished
    int ackState = -1;      // avatar mark: 0 none, 1 not yet answered, 2 answered
    int windowState = -1;   // 1 full web page, 2 full video
    int deviceType = 0;     // 0 none, 10 PC, 20 H5, 30 pad, 41 Android, 42 iOS, 43 WeChat
};

// One chat line: a text or a system line.
struct MessageRecord {
    int st = 0;
    int type = 0;   // 0 system, 1 the signed-in teacher's text, 2 anybody else's text
    UidToken uidToken;
    uint time = 0;  // seconds since 1970-01-01 UTC
    QString name;
    QString thumb;
    QString message;
    int deviceType = 0;
};

// The order in which online sessions would be shown: speakers first, then raised hands (earlier
// first), then more thumbs-up; ties by session key. Nothing sorts by it yet.
bool SessionComesBefore(const OnlineRecord &a, const StudentRecord &studentA, const OnlineRecord &b,
                        const StudentRecord &studentB);

Q_DECLARE_METATYPE(MessageRecord)
Q_DECLARE_METATYPE(QVector<MessageRecord>)
