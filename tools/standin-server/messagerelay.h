#pragma once
// The message channel at the self-hosted address, speaking the lesson channel protocol as the
// client expects it:
// - a binary frame {"MessageType":"get",...} is a poll request: the connection joins the lesson
//   ("PlanId") as the user ("UserIdFrom", whose token must start with "UserFlagFrom") and gets one
//   text frame with a JSON array of entries: texts by "StartTextId"/"TextLimit" (a negative limit
//   asks for that many texts before the start id, 0 for those after it), signals after
//   "StartSignalId", goods after "StartGoodId", in the order they happened. From then on every new
//   entry of the lesson is pushed to it as a one-entry array. Students may add "DeviceType".
// - any other binary frame is a class message (an object, or an array of them): its sender token
//   must be known and match "user_from_id", and "plan_id" must be above 0. Each message becomes an
//   entry ("mt", "st"/"ss"/"sg", "ct", "c", "dt", "lu", "uf", "uff", "uf_n", "uf_t", "ut", "uft",
//   "pid") that the server fills from the sender's identity, never from the frame.
// - a refused frame is answered with the error reply {"value":0,"info":{"result":false,"code":N,
//   "code_msg":"..."}}; the text frame "{}" is the heartbeat and needs no answer.
// - a student's connection that has polled comes online (code 1006 "online") and goes offline
//   when it closes.
// With a state file the lessons' entries survive a restart; sessions that were online when the
// server stopped are marked offline when it starts again.

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QString>

class QWebSocket;
class QWebSocketServer;

namespace standin {

class Fixtures;
class Recorder;

class MessageRelay : public QObject {
    Q_OBJECT
public:
    MessageRelay(const Fixtures &fixtures, Recorder &recorder, const QString &path, QObject *parent = nullptr);
    ~MessageRelay() override;

    bool listen(const QHostAddress &address, quint16 port);
    quint16 port() const;
    QString errorString() const;
    QString channelUrl() const;   // ws://127.0.0.1:<port>/<path>
    int connectionCount() const { return m_connections.size(); }
    void setBaseUrl(const QString &base) { m_base = base; }
    // Loads the lessons kept in the file (when it exists) and saves them there after each entry.
    bool setStateFile(const QString &path, QString *error);
    QJsonArray entries(int planId) const { return m_lessons.value(planId).entries; }
    // Adds a class message to its lesson ("plan_id") as the holder of the token sent it, as the
    // server does for messages that reach it through its API; an unknown token adds nothing.
    void postAs(const QString &token, const QJsonObject &message);
    // Sends a prepared text frame, as it is, to every connection that has polled the lesson, and
    // returns how many that is. It adds nothing to the lesson: it lets a test or a benchmark hand
    // the client a reply the lesson's own entries would not give.
    int pushFrame(int planId, const QString &frame);

Q_SIGNALS:
    void connectionCountChanged(int count);
    // A connection's first poll of a lesson; `lecturer` tells the lesson's teacher from the others.
    void lessonJoined(int planId, int uid, bool lecturer);

private:
    struct Identity {
        int uid = 0;
        QString flag;   // first 5 characters of the token: the session token
        QString name;
        QString avatar;
    };
    struct Connection {
        int planId = 0;
        Identity identity;
        int deviceType = 10;
        bool polled = false;
    };
    struct Lesson {
        QJsonArray entries;
        int lastText = 0;
        int lastSignal = 0;
        int lastGood = 0;
    };

    void onNewConnection();
    void onBinaryMessage(QWebSocket *socket, const QByteArray &bytes);
    void onTextMessage(QWebSocket *socket, const QString &text);
    void onClosed(QWebSocket *socket);
    void handlePoll(QWebSocket *socket, const QJsonObject &request, QJsonObject &record);
    void handleMessages(QWebSocket *socket, const QJsonArray &messages, QJsonObject &record);
    QJsonObject addEntry(int planId, const Identity &from, int deviceType, const QJsonObject &message);
    QJsonArray reply(const Lesson &lesson, const QJsonObject &request) const;
    bool isLecturer(int planId, int uid) const;
    Identity identityByToken(const QString &token) const;
    Identity identityByFlag(int uid, const QString &flag) const;
    Identity identityOf(const QJsonObject &person, const QString &token) const;
    void sendError(QWebSocket *socket, int code, const QString &message);
    void save() const;
    void markSessionsOffline();

    const Fixtures &m_fixtures;
    Recorder &m_recorder;
    QString m_path;
    QString m_base;
    QString m_stateFile;
    QWebSocketServer *m_server;
    QMap<QWebSocket *, Connection> m_connections;
    QMap<int, Lesson> m_lessons;
};

} // namespace standin
