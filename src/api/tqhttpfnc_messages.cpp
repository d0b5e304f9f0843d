// Outgoing class messages: the channel builders (one compact JSON object per binary frame) and the
// same messages through the message API and the quiz paths.

#include "tqhttpfnc.h"

#include "apilog.h"
#include "logredaction.h"
#include "messagechannelclient.h"
#include "sharedholders.h"
#include "tqglobalvalue.h"

#include <QJsonDocument>

namespace {

// These values are sent as the "type" member of both channel frames and API posts, so they must
// stay as the receivers know them. Some types cover several actions that only the content tells
// apart: Speaking carries "stop" to end a turn, ChatPermission "forbid" or "free", and ChatMode
// "notalk", "reply" or "normal".
enum SignalType {
    ChatText = 1,
    RollCall = 6,
    Good = 100,
    MicTest = 700,
    Speaking = 1004,
    ChatMode = 1010,
    ChatPermission = 1014,
    QuestionPosted = 1016,
    AnswerPublished = 1017,
    AnswerTakenBack = 1019,
    Stop = 1020,
    HideChatMessage = 1022,
    Announcement = 1030,
    ClassBreak = 1044,
};

QByteArray compact(const QVariantMap &map) { return QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact); }

} // namespace

// Channel builders.

bool TQHttpFnc::channelOpen() { return HasWebsocketClient() && GetCurrentPlanId() > 0; }

// Members common to the channel frames: the lesson and the sender. The plan is the current one,
// not a parameter as in the API methods below, so callers check channelOpen() first to be sure it
// is above 0.
QVariantMap TQHttpFnc::frameBase()
{
    QVariantMap frame;
    frame.insert("plan_id", GetCurrentPlanId());
    bool ok = false;
    const int uid = TQGlobalValue::GetUid().toInt(&ok);
    // The sender's id is a number on the channel: a stored "42" becomes 42, and a missing or
    // non-numeric one becomes 0. The API methods send the stored text instead.
    frame.insert("user_from_id", ok ? uid : 0);
    frame.insert("user_from_token", TQGlobalValue::GetToken());
    return frame;
}

// Unlike the frames of sendToStudent, this one has no user_to_token and its message_type is "good"
// rather than "signal". WsUpGood sends it alone, WsUpGoodAllOnline as an array element.
QVariantMap TQHttpFnc::goodFrame(int toId)
{
    QVariantMap frame = frameBase();
    frame.insert("user_to_id", toId);
    frame.insert("message_type", "good");
    frame.insert("type", Good);
    frame.insert("content", "1");
    return frame;
}

// The client pointer is used unchecked, so a caller must have passed channelOpen() just before.
void TQHttpFnc::sendFrame(const QByteArray &bytes) { GetWebsocketClient()->SendBinaryMessage(bytes); }

// Addresses the whole class, as the frame names no target. True means the frame was handed to the
// client, not that it arrived; false means nothing was sent.
bool TQHttpFnc::sendSignal(int type, const QString &content)
{
    if (!channelOpen())
        return false;
    QVariantMap frame = frameBase();
    frame.insert("message_type", "signal");
    frame.insert("type", type);
    frame.insert("content", content);
    sendFrame(compact(frame));
    return true;
}

// The same signal aimed at one student by id and token. With withContent false the "content"
// member is left out altogether instead of being sent empty, and a closed channel drops the signal
// without telling the caller.
void TQHttpFnc::sendToStudent(int type, int toId, const QString &toToken, const QString &content, bool withContent)
{
    if (!channelOpen())
        return;
    QVariantMap frame = frameBase();
    frame.insert("user_to_id", toId);
    frame.insert("user_to_token", toToken);
    frame.insert("message_type", "signal");
    frame.insert("type", type);
    if (withContent)
        frame.insert("content", content);
    sendFrame(compact(frame));
}

void TQHttpFnc::WsSendMessage(int type, const QString &messageType, const QString &content)
{
    if (!channelOpen())
        return;
    QVariantMap frame = frameBase();
    frame.insert("message_type", messageType);
    frame.insert("type", type);
    frame.insert("content", content);
    // elapsed() counts milliseconds, and dividing by 1000.0 keeps the fraction: 12345 ms is sent
    // as 12.345. An integer divisor would cut it to 12.
    frame.insert("live_second", GetLiveTime()->elapsed() / 1000.0);
    sendFrame(compact(frame));
}

void TQHttpFnc::WsSendText(const QString &text) { WsSendMessage(ChatText, "text", text); }
// Goes through WsSendMessage rather than sendSignal, so an announcement also carries live_second,
// which the other signals lack.
void TQHttpFnc::WsSendAnnoucement(const QString &text) { WsSendMessage(Announcement, "signal", text); }
// The content is text in every frame, so the id is sent as decimal digits: 58 becomes "58".
void TQHttpFnc::WsHideMessage(const int &messageId) { sendSignal(HideChatMessage, QString::number(messageId)); }
void TQHttpFnc::WsSendStopSignal() { sendSignal(Stop, "stop"); }

// The caller chooses the content here, whereas the API's InviteSpeaking always sends "asking".
// "stop" must not be used for an invitation, because WsStopSpeaking sends the same type with that
// content.
void TQHttpFnc::WsInviteSpeaking(int toId, const QString &toToken, QString content)
{
    sendToStudent(Speaking, toId, toToken, content);
}

void TQHttpFnc::WsStopSpeaking(int toId, const QString &toToken) { sendToStudent(Speaking, toId, toToken, "stop"); }

void TQHttpFnc::WsUpGood(int toId)
{
    if (!channelOpen())
        return;
    sendFrame(compact(goodFrame(toId)));
}

// Sends one frame holding an array instead of a frame per student: ids 3 and 5 give a single array
// of two objects. An empty list still sends an empty array.
void TQHttpFnc::WsUpGoodAllOnline(const QList<int> &toIds)
{
    if (!channelOpen())
        return;
    QJsonArray goods;
    for (int toId : toIds)
        goods.append(QJsonObject::fromVariantMap(goodFrame(toId)));
    const QByteArray bytes = QJsonDocument(goods).toJson(QJsonDocument::Compact);
    // Every element repeats the sender's token, so the text is redacted before it is logged.
    qCWarning(lcApi).noquote() << "WsUpGoodAllOnline:" << logredaction::RedactJson(bytes);
    sendFrame(bytes);
}

// A roll call needs only the target and the type, so the frame has no content member.
void TQHttpFnc::WsCallStudent(int toId, const QString &toToken) { sendToStudent(RollCall, toId, toToken, QString(), false); }

// Sends a separate frame per student in ascending id order, as the map is sorted by key. Each call
// checks the channel anew, so if it closes partway the remaining students are skipped. An empty
// map sends nothing.
void TQHttpFnc::WsCallStudents(const QMap<int, QString> &students)
{
    for (auto it = students.begin(); it != students.end(); ++it)
        WsCallStudent(it.key(), it.value());
}

void TQHttpFnc::WsForbidChat(int toId, const QString &toToken) { sendToStudent(ChatPermission, toId, toToken, "forbid"); }
void TQHttpFnc::WsFreeChat(int toId, const QString &toToken) { sendToStudent(ChatPermission, toId, toToken, "free"); }
void TQHttpFnc::WsTestMic(int toId, const QString &toToken) { sendToStudent(MicTest, toId, toToken, "free"); }

void TQHttpFnc::WsTestMics(const QMap<int, QString> &students)
{
    for (auto it = students.begin(); it != students.end(); ++it)
        WsTestMic(it.key(), it.value());
}

// The three chat modes share one type and differ only in the content, so a misspelt word would
// still go out as a valid frame.
void TQHttpFnc::WsIntoNotalkMode() { sendSignal(ChatMode, "notalk"); }
void TQHttpFnc::WsIntoReplyMode() { sendSignal(ChatMode, "reply"); }
void TQHttpFnc::WsIntoNormalMode() { sendSignal(ChatMode, "normal"); }
void TQHttpFnc::WsRecess(const QString &content) { sendSignal(ClassBreak, content); }
bool TQHttpFnc::WsPostQuestion(const QString &content) { return sendSignal(QuestionPosted, content); }
bool TQHttpFnc::WsPublishedAnswer(const QString &content) { return sendSignal(AnswerPublished, content); }
bool TQHttpFnc::WsTakebackAnswer(const QString &content) { return sendSignal(AnswerTakenBack, content); }
// Sends the same type as taking back an answer, so only the content can tell a receiver which of
// the two is meant.
bool TQHttpFnc::WsTakebackQuickTest(const QString &content) { return WsTakebackAnswer(content); }

// Message API: the sender members are texts as stored, ids of the target too.

TQHttpFnc::Params TQHttpFnc::senderParams()
{
    // Read once and sent under two names. It stays text even when numeric, and a missing uid is
    // not replaced by 0 as it is in frameBase().
    const QString uid = TQGlobalValue::GetUid();
    return {{"uid", uid}, {"user_from_id", uid}, {"userToken", TQGlobalValue::GetToken()}};
}

// Ids of people are texts here, while plan_id and type are JSON numbers: student "15" in plan 7
// gives "user_to_id":"15" and "plan_id":7. The kinds matter because the signature covers the exact
// JSON text.
TQHttpFnc::Params TQHttpFnc::toStudentParams(int planId, const QString &toId, const QString &toToken,
                                             const QString &content, int type)
{
    Params params = senderParams();
    params.insert("user_to_id", toId);
    params.insert("user_to_token", toToken);
    params.insert("content", content);
    params.insert("plan_id", planId);
    params.insert("type", type);
    return params;
}

// Has no user_to members, which is what sets a message to the class apart from one to a student.
TQHttpFnc::Params TQHttpFnc::classParams(int planId, const QString &content, int type)
{
    Params params = senderParams();
    params.insert("content", content);
    params.insert("plan_id", planId);
    params.insert("type", type);
    return params;
}

// The token travels twice: as userToken inside the signed params and as the envelope's own
// "token". Blocks in the nested loop of GetResult, so the client may have been released by the
// time it returns.
QJsonObject TQHttpFnc::sendMessageSync(const Params &params, QString &error)
{
    return postSync(TQGlobalValue::GetSendMessageUrl(), TQGlobalValue::GetToken(), params, error);
}

// Returns at once; the callback runs from Onfinished after success, refusal or the last failed
// re-post.
void TQHttpFnc::sendMessageAsync(const Params &params, Callback callback)
{
    postAsync(TQGlobalValue::GetSendMessageUrl(), TQGlobalValue::GetToken(), params, std::move(callback));
}

// Unlike WsSendText, this needs no open channel and sends the plan id exactly as given, without
// checking that it is above 0. The same holds for the other API methods here.
QJsonObject TQHttpFnc::SendText(const QString &content, int planId, QString &error)
{
    return sendMessageSync(classParams(planId, content, ChatText), error);
}

QJsonObject TQHttpFnc::HideMessage(const int &messageId, int planId, QString &error)
{
    return sendMessageSync(classParams(planId, QString::number(messageId), HideChatMessage), error);
}

QJsonObject TQHttpFnc::SendStopSignal(int planId, QString &error)
{
    return sendMessageSync(classParams(planId, "stop", Stop), error);
}

// Shares its type with StopSpeaking; "asking" is what makes it an invitation.
QJsonObject TQHttpFnc::InviteSpeaking(int planId, const QString &toId, const QString &toToken, QString &error)
{
    return sendMessageSync(toStudentParams(planId, toId, toToken, "asking", Speaking), error);
}

void TQHttpFnc::InviteSpeaking(int planId, const QString &toId, const QString &toToken, Callback callback)
{
    sendMessageAsync(toStudentParams(planId, toId, toToken, "asking", Speaking), std::move(callback));
}

QJsonObject TQHttpFnc::StopSpeaking(int planId, const QString &toId, const QString &toToken, QString &error)
{
    return sendMessageSync(toStudentParams(planId, toId, toToken, "stop", Speaking), error);
}

void TQHttpFnc::StopSpeaking(int planId, const QString &toId, const QString &toToken, Callback callback)
{
    sendMessageAsync(toStudentParams(planId, toId, toToken, "stop", Speaking), std::move(callback));
}

namespace {

// The counterpart of goodFrame() for the API: it likewise leaves out the target's token, which is
// why toStudentParams is not used, but the id is text. The map is taken by value, so the additions
// go into this function's own copy.
QMap<QString, QJsonValue> upGoodParams(QMap<QString, QJsonValue> params, int planId, const QString &toId)
{
    params.insert("user_to_id", toId);
    params.insert("content", "1");
    params.insert("plan_id", planId);
    params.insert("type", Good);
    return params;
}

} // namespace

QJsonObject TQHttpFnc::UpGood(int planId, const QString &toId, QString &error)
{
    return sendMessageSync(upGoodParams(senderParams(), planId, toId), error);
}

void TQHttpFnc::UpGood(int planId, const QString &toId, Callback callback)
{
    sendMessageAsync(upGoodParams(senderParams(), planId, toId), std::move(callback));
}

// The content is present but empty here, whereas the channel's roll call omits the member.
QJsonObject TQHttpFnc::CallStudent(int planId, const QString &toId, const QString &toToken, QString &error)
{
    return sendMessageSync(toStudentParams(planId, toId, toToken, QString(), RollCall), error);
}

void TQHttpFnc::CallStudent(int planId, const QString &toId, const QString &toToken, Callback callback)
{
    sendMessageAsync(toStudentParams(planId, toId, toToken, QString(), RollCall), std::move(callback));
}

// FreeChat reverses this with the same type and target; only the word in the content changes.
QJsonObject TQHttpFnc::ForbidChat(int planId, const QString &toId, const QString &toToken, QString &error)
{
    return sendMessageSync(toStudentParams(planId, toId, toToken, "forbid", ChatPermission), error);
}

void TQHttpFnc::ForbidChat(int planId, const QString &toId, const QString &toToken, Callback callback)
{
    sendMessageAsync(toStudentParams(planId, toId, toToken, "forbid", ChatPermission), std::move(callback));
}

QJsonObject TQHttpFnc::FreeChat(int planId, const QString &toId, const QString &toToken, QString &error)
{
    return sendMessageSync(toStudentParams(planId, toId, toToken, "free", ChatPermission), error);
}

void TQHttpFnc::FreeChat(int planId, const QString &toId, const QString &toToken, Callback callback)
{
    sendMessageAsync(toStudentParams(planId, toId, toToken, "free", ChatPermission), std::move(callback));
}

// Sends an empty content, while WsTestMic sends "free" for the same type.
QJsonObject TQHttpFnc::TestMic(int planId, const QString &toId, const QString &toToken, QString &error)
{
    return sendMessageSync(toStudentParams(planId, toId, toToken, QString(), MicTest), error);
}

void TQHttpFnc::TestMic(int planId, const QString &toId, const QString &toToken, Callback callback)
{
    sendMessageAsync(toStudentParams(planId, toId, toToken, QString(), MicTest), std::move(callback));
}

// Applies to the plan passed in, which need not be the current one that WsIntoNotalkMode uses.
QJsonObject TQHttpFnc::IntoNotalkMode(int planId, QString &error)
{
    return sendMessageSync(classParams(planId, "notalk", ChatMode), error);
}

void TQHttpFnc::IntoNotalkMode(int planId, Callback callback)
{
    sendMessageAsync(classParams(planId, "notalk", ChatMode), std::move(callback));
}

QJsonObject TQHttpFnc::IntoReplyMode(int planId, QString &error)
{
    return sendMessageSync(classParams(planId, "reply", ChatMode), error);
}

void TQHttpFnc::IntoReplyMode(int planId, Callback callback)
{
    sendMessageAsync(classParams(planId, "reply", ChatMode), std::move(callback));
}

QJsonObject TQHttpFnc::IntoNormalMode(int planId, QString &error)
{
    return sendMessageSync(classParams(planId, "normal", ChatMode), error);
}

void TQHttpFnc::IntoNormalMode(int planId, Callback callback)
{
    sendMessageAsync(classParams(planId, "normal", ChatMode), std::move(callback));
}

// Sends the content as a plain class message. SendAnswer and SendSurvey use the same type but post
// to addresses of their own and add the phrase id and right answer.
void TQHttpFnc::PostQuestion(int planId, const QString &content, Callback callback)
{
    sendMessageAsync(classParams(planId, content, QuestionPosted), std::move(callback));
}

void TQHttpFnc::PublishedAnswer(int planId, const QString &content, Callback callback)
{
    sendMessageAsync(classParams(planId, content, AnswerPublished), std::move(callback));
}

void TQHttpFnc::TakebackAnswer(int planId, const QString &content, Callback callback)
{
    sendMessageAsync(classParams(planId, content, AnswerTakenBack), std::move(callback));
}

// Identical on the wire to TakebackAnswer, as on the channel.
void TQHttpFnc::TakebackQuickTest(int planId, const QString &content, Callback callback)
{
    TakebackAnswer(planId, content, std::move(callback));
}

// Quiz paths. Members read from a quiz object fall back to 0 or the empty text when missing or of
// another kind.

namespace {

// Accepts only JSON numbers without a fraction: 7 gives 7, while 7.5 is cut to 7, no longer equals
// the original and gives 0. The text "7" gives 0 as well, since it is not converted.
int wholeNumber(const QJsonValue &value)
{
    if (!value.isDouble())
        return 0;
    const double number = value.toDouble();
    const int whole = static_cast<int>(number);
    return static_cast<double>(whole) == number ? whole : 0;
}

} // namespace

// Picks three members out of the question and ignores the rest, so a new member of the quiz object
// has to be added here to reach the server.
void TQHttpFnc::SendAnswer(const QJsonObject &question, int planId, Callback callback)
{
    Params params = senderParams();
    params.insert("plan_id", planId);
    params.insert("type", QuestionPosted);
    params.insert("phrase_id", wholeNumber(question.value("phrase_id")));
    // toString() does not convert, so a right answer stored as a number would be sent as an empty
    // text.
    params.insert("answer_right", question.value("answer_right").toString());
    params.insert("content", question.value("content").toString());
    postAsync(TQGlobalValue::GetSendAnswerUrl(), TQGlobalValue::GetToken(), params, std::move(callback));
}

void TQHttpFnc::SendSurvey(int planId, int phraseId, const QString &content, Callback callback)
{
    Params params = senderParams();
    params.insert("plan_id", planId);
    params.insert("type", QuestionPosted);
    params.insert("phrase_id", phraseId);
    // A survey has no right answer, yet the member is kept, empty, so the request has the same
    // members as one from SendAnswer.
    params.insert("answer_right", QString());
    params.insert("content", content);
    postAsync(TQGlobalValue::GetSendSurveyUrl(), TQGlobalValue::GetToken(), params, std::move(callback));
}

void TQHttpFnc::PublishAnswer(const QJsonObject &answer, int planId, Callback callback)
{
    Params params = senderParams();
    params.insert("plan_id", planId);
    params.insert("type", AnswerPublished);
    params.insert("content", answer.value("content").toString());
    // Passed on in its own JSON kind, so an array or object stays nested. When "data" is missing
    // the value is undefined, and inserting that into the object built by GetPostParams leaves the
    // member out of both the body and the signature.
    params.insert("data", answer.value("data"));
    postAsync(TQGlobalValue::GetPublishAnswerUrl(), TQGlobalValue::GetToken(), params, std::move(callback));
}

// Posts to the same address as PublishAnswer, so the type alone marks it as a withdrawal. Here
// data is a text supplied by the caller and is sent as a JSON string even if it holds JSON.
void TQHttpFnc::PublishTakeback(int planId, const QString &data, const QString &content, Callback callback)
{
    Params params = senderParams();
    params.insert("plan_id", planId);
    params.insert("type", AnswerTakenBack);
    params.insert("data", data);
    params.insert("content", content);
    postAsync(TQGlobalValue::GetPublishAnswerUrl(), TQGlobalValue::GetToken(), params, std::move(callback));
}
