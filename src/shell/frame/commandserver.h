#pragma once
// The local launch command server: the teaching web portal sends a running client the lesson to
// open ({"user_name", "user_token", "course_id", "class_id", "plan_id"} as one text message).
// It listens on the loopback addresses only and accepts pages whose Origin is allowed
// (global.ini "CommandServer"/"AllowedOrigins", comma-separated; empty: pages served from this
// machine and the portal of the configured server). GUI thread only.

#include <QObject>

#include <functional>
#include <optional>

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

    explicit CommandServer(QObject *parent = nullptr, quint16 port = DefaultPort);
    ~CommandServer() override;
    bool isListening() const;
    quint16 port() const;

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
    void HandleCommand(const LaunchCommand &command);
    void RelaunchAndExit(const LaunchCommand &command);

    QWebSocketServer *m_server;
    QWebSocketServer *m_server6;
    std::function<bool(const LaunchCommand &)> m_relaunch;
    bool m_handling = false;   // a command's boxes and requests run nested event loops
};
