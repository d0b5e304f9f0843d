#pragma once
// The message channel at the self-hosted address: accepts binary frames (one JSON object, or an
// array of objects), checks the sender's token, records them and relays each accepted frame
// unchanged to the other connections of the same lesson. A connection joins a lesson with
// "?plan_id=N" in its address or with the plan id of the first frame it sends.

#include <QHostAddress>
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
    int connectionCount() const { return m_lessons.size(); }

Q_SIGNALS:
    void connectionCountChanged(int count);

private:
    void onNewConnection();
    void onBinaryMessage(QWebSocket *socket, const QByteArray &bytes);

    const Fixtures &m_fixtures;
    Recorder &m_recorder;
    QString m_path;
    QWebSocketServer *m_server;
    QMap<QWebSocket *, int> m_lessons;   // connection -> plan id (0: not joined yet)
};

} // namespace standin
