/*
 * Plays one student over a websocket: when the socket connects it polls, the first JSON array that
 * comes back is kept as the history and marks the student online, and later arrays pile up as
 * received entries. What the student does is sent through one helper that wraps it with the plan,
 * the uid and the token. Answering a posted question searches both the received entries and the
 * history.
 */
#include "scriptedstudent.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QWebSocket>

namespace standin {

ScriptedStudent::ScriptedStudent(const QUrl &channel, int planId, int uid, const QString &token, int deviceType,
                                 QObject *parent)
    : QObject(parent), m_socket(new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this)), m_channel(channel),
      m_planId(planId), m_uid(uid), m_token(token), m_deviceType(deviceType)
{
    connect(m_socket, &QWebSocket::connected, this, [this] {
        // The poll carries the first five characters of the token, while send() puts in the whole
        // of it.
        const QJsonObject poll{{"MessageType", "get"}, {"PlanId", m_planId},    {"UserIdFrom", m_uid},
                               {"UserFlagFrom", m_token.left(5)}, {"StartTextId", 0}, {"TextLimit", 0},
                               {"StartSignalId", 0}, {"StartGoodId", 0}, {"DeviceType", m_deviceType}};
        m_socket->sendBinaryMessage(QJsonDocument(poll).toJson(QJsonDocument::Compact));
    });
    connect(m_socket, &QWebSocket::textMessageReceived, this, [this](const QString &text) {
        const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
        if (!doc.isArray())
            return;
        // The first array on a connection counts as the poll's answer, whatever it holds, and is
        // not added to m_received or announced with entriesReceived().
        if (!m_online) {   // the poll's answer: the lesson so far
            m_history = doc.array();
            m_online = true;
            emit online();
            return;
        }
        for (const QJsonValue &entry : doc.array())
            m_received.append(entry);
        emit entriesReceived(doc.array());
    });
    connect(m_socket, &QWebSocket::disconnected, this, [this] {
        // Makes the next connection's first array count as a poll's answer again. m_received is
        // kept across connections.
        m_online = false;
        emit offline();
    });
}

// The socket is a child object, so it outlives this class's members; without the cut, a late
// disconnected signal would run a lambda on them.
ScriptedStudent::~ScriptedStudent() { m_socket->disconnect(this); }

void ScriptedStudent::comeOnline() { m_socket->open(m_channel); }
void ScriptedStudent::goOffline() { m_socket->close(); }

void ScriptedStudent::send(const QString &kind, int type, const QString &content, int toUid)
{
    QJsonObject message{{"plan_id", m_planId}, {"user_from_id", m_uid}, {"user_from_token", m_token},
                        {"message_type", kind},  {"type", type},        {"content", content}};
    // With the default of 0 the message has no recipient key at all.
    if (toUid > 0)
        message.insert("user_to_id", toUid);
    m_socket->sendBinaryMessage(QJsonDocument(message).toJson(QJsonDocument::Compact));
}

void ScriptedStudent::raiseHand() { send("signal", 1002, "ask"); }
void ScriptedStudent::lowerHand() { send("signal", 1002, "cancel"); }
void ScriptedStudent::chat(const QString &text) { send("text", 1, text); }
void ScriptedStudent::thumbsUp(int toUid, const QString &count) { send("good", 100, count, toUid); }

void ScriptedStudent::sendFlowers(int number, const QString &gift)
{
    // The content travels as JSON text inside a string: three flowers give
    // {"gift":"flower","number":3}.
    const QJsonObject content{{"gift", gift}, {"number", number}};
    send("signal", 1040, QString::fromUtf8(QJsonDocument(content).toJson(QJsonDocument::Compact)));
}

void ScriptedStudent::answer(const QString &content) { send("signal", 1018, content); }
bool ScriptedStudent::answerPostedQuestion(const QString &answer)
{
    // Pushed entries go after the history, so the backward walk tries them first.
    QJsonArray seen = m_history;
    for (const QJsonValue &entry : qAsConst(m_received))
        seen.append(entry);
    for (int i = seen.size() - 1; i >= 0; --i) {
        // Entries come back with the short keys mt, ct and c, unlike the long ones send() writes.
        const QJsonObject entry = seen.at(i).toObject();
        if (entry.value("mt").toString() != QLatin1String("signal") || entry.value("ct").toInt() != 1016)
            continue;
        const QJsonObject posted = QJsonDocument::fromJson(entry.value("c").toString().toUtf8()).object();
        const QJsonObject content{{"id", posted.value("id").toString()}, {"qType", posted.value("qType").toInt()},
                                  {"answer", answer}};
        this->answer(QString::fromUtf8(QJsonDocument(content).toJson(QJsonDocument::Compact)));
        return true;
    }
    return false;
}

void ScriptedStudent::micTestResult(bool succeeded) { send("signal", 1012, succeeded ? "succeed" : "fail"); }
void ScriptedStudent::sendSignal(int type, const QString &content) { send("signal", type, content); }

} // namespace standin
