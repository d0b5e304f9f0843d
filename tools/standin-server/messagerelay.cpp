#include "messagerelay.h"

#include "fixtures.h"
#include "recorder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>

namespace standin {

namespace {

constexpr qint64 MaxFrameBytes = 1024 * 1024;

} // namespace

MessageRelay::MessageRelay(const Fixtures &fixtures, Recorder &recorder, const QString &path, QObject *parent)
    : QObject(parent), m_fixtures(fixtures), m_recorder(recorder), m_path(path),
      m_server(new QWebSocketServer(QStringLiteral("standin message channel"), QWebSocketServer::NonSecureMode, this))
{
    connect(m_server, &QWebSocketServer::newConnection, this, &MessageRelay::onNewConnection);
}

MessageRelay::~MessageRelay() = default;

bool MessageRelay::listen(const QHostAddress &address, quint16 port) { return m_server->listen(address, port); }
quint16 MessageRelay::port() const { return m_server->serverPort(); }
QString MessageRelay::errorString() const { return m_server->errorString(); }

void MessageRelay::onNewConnection()
{
    while (QWebSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        const QUrl url = socket->requestUrl();
        if (url.path() != QLatin1Char('/') + m_path) {
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("unknown path"));
            socket->deleteLater();
            continue;
        }
        socket->setMaxAllowedIncomingMessageSize(MaxFrameBytes);
        m_lessons.insert(socket, QUrlQuery(url).queryItemValue("plan_id").toInt());
        connect(socket, &QWebSocket::binaryMessageReceived, this,
                [this, socket](const QByteArray &bytes) { onBinaryMessage(socket, bytes); });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            m_lessons.remove(socket);
            socket->deleteLater();
            emit connectionCountChanged(m_lessons.size());
        });
        emit connectionCountChanged(m_lessons.size());
    }
}

void MessageRelay::onBinaryMessage(QWebSocket *socket, const QByteArray &bytes)
{
    QJsonObject record{{"bytes", QString::fromUtf8(bytes)}, {"accepted", false}};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    QJsonArray objects;
    if (doc.isObject())
        objects.append(doc.object());
    else if (doc.isArray())
        objects = doc.array();
    record.insert("json", doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array()));

    QString reason;
    int planId = 0;
    if (doc.isNull())
        reason = QStringLiteral("not JSON");
    for (const QJsonValue &value : objects) {
        const QJsonObject object = value.toObject();
        if (!value.isObject() || !object.value("plan_id").isDouble()) {
            reason = QStringLiteral("every message needs a numeric plan_id");
            break;
        }
        if (!m_fixtures.isKnownSender(object.value("user_from_token").toString())) {
            reason = QStringLiteral("unknown sender token");
            break;
        }
        planId = object.value("plan_id").toInt();
    }
    if (reason.isEmpty() && planId <= 0 && !objects.isEmpty())
        reason = QStringLiteral("plan_id must be above 0");

    record.insert("plan_id", planId);
    if (!reason.isEmpty()) {
        record.insert("reason", reason);
        m_recorder.addFrame(record);
        return;
    }
    if (planId > 0)
        m_lessons[socket] = planId;
    const int lesson = m_lessons.value(socket);
    int relayed = 0;
    for (auto it = m_lessons.begin(); it != m_lessons.end(); ++it) {
        if (it.key() != socket && it.value() == lesson && lesson > 0) {
            it.key()->sendBinaryMessage(bytes);
            ++relayed;
        }
    }
    record.insert("accepted", true);
    record.insert("relayed", relayed);
    m_recorder.addFrame(record);
}

} // namespace standin
