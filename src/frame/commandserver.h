#pragma once
// The local launch command server: the teaching web portal sends a running client the lesson to
// open ({"user_name", "user_token", "course_id", "class_id", "plan_id"} as one text message).
// It listens on the loopback addresses only and accepts pages whose Origin is allowed
// (global.ini "CommandServer"/"AllowedOrigins", comma-separated; empty: pages served from this
// machine and the portal of the configured server). Connections are held within bounds (how many
// at once, how long one may take to open and then stay without a whole message), so that no number
// of local connections takes the descriptors and memory the client needs for its own work. GUI
// thread only.

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QTcpServer;
class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

struct LaunchCommand {
    QString userName;
    QString userToken;
    int courseId = -1;
    int classId = -1;
    int planId = -1;
};

// Reads a command as the server does: absent ids are -1 and ids that are not integral JSON numbers
// are 0. A message that is not a JSON object is no command (error says why).
std::optional<LaunchCommand> ParseLaunchCommand(const QByteArray &message, QString *error = nullptr);
// The two account maskings of the switch-account question (portal's and signed-in account).
QString MaskCommandAccount(const QString &account);
QString MaskSignedInAccount(const QString &account);
// The origin of the configured server's portal: scheme, host and a port the host names
// ("https://" and "www.example.org:8443" give "https://www.example.org:8443"); empty unless the
// scheme is http or https and the host is a plain host name or address.
QString PortalOrigin(const QString &scheme, const QString &hostUrl);
// Whether a page of this origin may send commands: one of the allowed origins, or with none
// listed a page of this machine or of the portal.
bool IsAllowedOrigin(const QString &origin, const QStringList &allowed, const QString &portalOrigin = QString());

class CommandServer : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 DefaultPort = 5998;
    static constexpr qint64 MaxMessageBytes = 16 * 1024;
    // A portal page needs one connection, a few open tabs a few. A connection past this many held
    // at once is closed as it comes, before anything is read from it.
    static constexpr int MaxConnections = 16;
    // How long a connection may take to open (its websocket handshake), and how long an open one
    // may then stay without a whole message; past that it is closed. A page that keeps its
    // connection for later commands opens a new one when it finds it closed.
    static constexpr int HandshakeLimitMs = 5000;
    static constexpr int IdleLimitMs = 60000;

    explicit CommandServer(QObject *parent = nullptr, quint16 port = DefaultPort);
    ~CommandServer() override;
    bool isListening() const;
    quint16 port() const;
    int connectionCount() const { return m_held; }   // held now, opening or open

    // Starts the installed client afresh with the command (the token through an owner-only file
    // the new process removes); false when it could not be started.
    static bool Relaunch(const QString &userName, const QString &userToken, int courseId, int classId, int planId);
    // What follows a relaunch that started: the process ends. Tests replace it.
    void SetRelaunchHandler(std::function<bool(const LaunchCommand &)> handler) { m_relaunch = std::move(handler); }

public Q_SLOTS:
    void NewConnection();
    void ProcessTextMessage(QString message);
    void SocketDisconnected();

private:
    bool AdmitsAnother();
    void Opening(QTcpServer *listener);
    void Released();
    void WatchIdle(QWebSocket *socket);
    void HandleCommand(const LaunchCommand &command);
    void RelaunchAndExit(const LaunchCommand &command);

    QTcpServer *m_listener;
    QTcpServer *m_listener6;
    QWebSocketServer *m_server;   // the handshakes of admitted connections; listens on nothing itself
    QList<QPointer<QTcpSocket>> m_opening;   // admitted, handshake not done yet
    int m_held = 0;
    int m_refused = 0;   // since the server was last full
    const int m_handshakeMs;
    const int m_idleMs;
    std::function<bool(const LaunchCommand &)> m_relaunch;
    bool m_handling = false;   // a command's boxes and requests run nested event loops
};
