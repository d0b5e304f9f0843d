#pragma once
// The keys and fixed values of the lesson's message channel, and the codes of class messages.
// Every reader and writer of channel JSON in the classroom uses these; the texts are
// case-sensitive.

#include <QString>

namespace channelkey {

// Poll request (client to server).
inline const QString MessageType = QStringLiteral("MessageType");
inline const QString UserIdFrom = QStringLiteral("UserIdFrom");
inline const QString UserFlagFrom = QStringLiteral("UserFlagFrom");
inline const QString PlanId = QStringLiteral("PlanId");
inline const QString StartTextId = QStringLiteral("StartTextId");
inline const QString TextLimit = QStringLiteral("TextLimit");
inline const QString StartSignalId = QStringLiteral("StartSignalId");
inline const QString StartGoodId = QStringLiteral("StartGoodId");

// Reply entries (server to client).
inline const QString Mt = QStringLiteral("mt");
inline const QString St = QStringLiteral("st");
inline const QString Ss = QStringLiteral("ss");
inline const QString Sg = QStringLiteral("sg");
inline const QString Ct = QStringLiteral("ct");
inline const QString C = QStringLiteral("c");
inline const QString Dt = QStringLiteral("dt");
inline const QString Lu = QStringLiteral("lu");
inline const QString Uf = QStringLiteral("uf");
inline const QString Uff = QStringLiteral("uff");
inline const QString UfN = QStringLiteral("uf_n");
inline const QString UfT = QStringLiteral("uf_t");
inline const QString Ut = QStringLiteral("ut");
inline const QString Uft = QStringLiteral("uft");
inline const QString Pid = QStringLiteral("pid");
// Present in the set; nothing reads them.
inline const QString Ls = QStringLiteral("ls");
inline const QString UfL = QStringLiteral("uf_l");
inline const QString UfLt = QStringLiteral("uf_lt");

// Content of a flower entry.
inline const QString Gift = QStringLiteral("gift");
inline const QString Number = QStringLiteral("number");

// Error reply.
inline const QString Value = QStringLiteral("value");
inline const QString Info = QStringLiteral("info");
inline const QString Result = QStringLiteral("result");
inline const QString Code = QStringLiteral("code");
inline const QString CodeMsg = QStringLiteral("code_msg");

} // namespace channelkey

namespace channelvalue {

// Message kinds.
inline const QString Get = QStringLiteral("get");
inline const QString Text = QStringLiteral("text");
inline const QString Signal = QStringLiteral("signal");
inline const QString Good = QStringLiteral("good");

// Content words.
inline const QString Online = QStringLiteral("online");
inline const QString Offline = QStringLiteral("offline");
inline const QString Add = QStringLiteral("add");
inline const QString Delete = QStringLiteral("delete");
inline const QString Ask = QStringLiteral("ask");
inline const QString Cancel = QStringLiteral("cancel");
inline const QString Agree = QStringLiteral("agree");
inline const QString Asking = QStringLiteral("asking");
inline const QString Stop = QStringLiteral("stop");
inline const QString Forbid = QStringLiteral("forbid");
inline const QString Free = QStringLiteral("free");
inline const QString Succeed = QStringLiteral("succeed");
inline const QString Fail = QStringLiteral("fail");
inline const QString Open = QStringLiteral("open");
inline const QString Close = QStringLiteral("close");
inline const QString Flower = QStringLiteral("FLOWER");   // compared ignoring case

} // namespace channelvalue

// Codes of class messages ("type" out, "ct" in). A plain enumeration: the codes travel and are
// compared as integers, and codes outside the table must pass through unharmed.
enum SignalType {
    ChatText = 1,
    RollCall = 6,
    RollCallAnswered = 7,
    GoodSignal = 100,
    MicTest = 700,
    WindowState = 800,
    HandsUp = 1002,
    Speaking = 1004,
    OnlineState = 1006,
    ChatMode = 1010,
    MicTestResult = 1012,
    ChatPermission = 1014,
    QuestionPosted = 1016,
    AnswerPublished = 1017,
    StudentAnswer = 1018,
    AnswerTakenBack = 1019,
    StopAll = 1020,
    HideChatMessage = 1022,
    VideoState = 1026,
    Announcement = 1030,
    Flowers = 1040,
    ClassBreak = 1044,
    RecessFinished = 1045,
    RosterChange = 1200,
};
