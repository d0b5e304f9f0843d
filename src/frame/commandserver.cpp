/*
 * Accepts launch commands from web pages over a local websocket and either moves the running
 * client to the wanted lesson or restarts it for another account. Two loopback listeners count
 * each connection before it is taken; Opening passes it to the websocket server under a time
 * limit, NewConnection checks the page's Origin and WatchIdle ends silent ones. ProcessTextMessage
 * parses a text message and queues it, so that HandleCommand runs outside the socket's code. The
 * count of held connections and the handling flag are shared by these steps without a lock, so
 * they must stay on one thread.
 */
#include "frame/commandserver.h"

#include "frame/tqbasicframe.h"
#include "frame/tokenhandover.h"

#include <api/sharedholders.h>
#include <api/tqglobalvalue.h>
#include <api/tqhttpfnc.h>
#include <platform/testhooks.h>
#include <shell/installation.h>
#include <widgets/tqmessagebox.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>

#include <util/base.h>
#include <util/config-file.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <utility>

#include <unistd.h>

namespace {

// These names are the keys of the JSON command and, with "--" before them, switches of the
// restarted client; the token is the exception and goes by file.
const char *const KeyUserName = "user_name";
const char *const KeyUserToken = "user_token";
const char *const KeyCourseId = "course_id";
const char *const KeyClassId = "class_id";
const char *const KeyPlanId = "plan_id";

const char *const ClassRunningText =
    "<p style='text-align: center; line-height: 2em; margin-bottom: 10px;'><strong><span style='font-size:18px'>"
    "当前正在上课</span></strong></p><p style='text-align: center;'><span style='font-size: 14px;'>"
    "需要下课后才允许进入其它教室</span></p>";
const char *const SwitchClassroomText =
    "<p style='text-align: center; line-height: 2em; margin-bottom: 10px;'><strong><span style='font-size:18px'>"
    "切换新教室？</span></strong></p><p style='text-align: center;'><span style='font-size: 14px;'>"
    "新教室：%1</span></p>";
const char *const SwitchAccountText =
    "<p style='text-align: center; line-height: 2em; margin-bottom: 10px;'><strong><span style='font-size:18px'>"
    "切换网站登录账号?</span></strong></p><p style='text-align: center;'; line-height: 0.8em;><span "
    "style='font-size: 14px;'>当前教师助手登录账号：%1</span></p><p style='text-align: center;'; line-height: "
    "0.8em;><span style='font-size: 14px;'><span style='font-size: 14px; color: rgb(0, 0, 192);'>网站登录账号</span>"
    "： %2</span></p><br/>";

// A missing key gives -1 and an unusable value 0: 42 gives 42, while "42", 12.5 and 3000000000
// give 0. The range is checked before the cast, as casting a double that does not fit an int is
// undefined.
int idOf(const QJsonObject &object, const char *key)
{
    if (!object.contains(key))
        return -1;
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return 0;
    const double number = value.toDouble();
    return std::floor(number) == number && std::abs(number) <= 2147483647.0 ? int(number) : 0;
}

// Read afresh at each call, so a changed setting holds from the next connection. No config or no
// entry gives an empty list, on which IsAllowedOrigin falls back to its own rules.
QStringList allowedOrigins()
{
    config_t *config = TQGlobalValue::GetGlobalConfig();
    const char *list = config ? config_get_string(config, "CommandServer", "AllowedOrigins") : nullptr;
    QStringList origins;
    for (const QString &origin : QString::fromUtf8(list ? list : "").split(',', Qt::SkipEmptyParts))
        origins << origin.trimmed();
    return origins;
}

// "scheme://host[:port]" of an http(s) address, the scheme's own port left out; empty for
// anything else (other schemes, no host, a user name, a wildcard).
QString originOf(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty() || !url.userInfo().isEmpty() || url.host().contains('*'))
        return QString();
    const int defaultPort = scheme == QLatin1String("https") ? 443 : 80;
    // Rebuilding from scheme, host and port alone gives equal origins one spelling: https with
    // port 443 and https without a port come out the same, while port 8443 is kept.
    QUrl origin;
    origin.setScheme(scheme);
    origin.setHost(url.host());
    if (url.port(defaultPort) != defaultPort)
        origin.setPort(url.port());
    return origin.toString(QUrl::FullyEncoded);
}

// Takes a connection only while the server has room for it: one past that is closed as it comes,
// before a socket object is made for it or a byte read from it.
class CommandListener : public QTcpServer {
public:
    CommandListener(std::function<bool()> admit, std::function<void()> release, QObject *parent)
        : QTcpServer(parent), m_admit(std::move(admit)), m_release(std::move(release))
    {
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        // admit counts the connection when it returns true, so each yes must be matched by one
        // release: below when the socket cannot take the descriptor, otherwise through Opening.
        if (!m_admit()) {
            ::close(int(descriptor));
            return;
        }
        auto *socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            ::close(int(descriptor));
            m_release();
            return;
        }
        addPendingConnection(socket);
    }

private:
    std::function<bool()> m_admit;
    std::function<void()> m_release;
};

// A failure is logged and nothing more, so the server can go on with the other loopback address.
void listenOn(QTcpServer *listener, const QHostAddress &address, quint16 port)
{
    if (!listener->listen(address, port))
        blog(LOG_WARNING, "Command server: cannot listen on %s port %u: %s", qPrintable(address.toString()),
             unsigned(port), qPrintable(listener->errorString()));
}

} // namespace

std::optional<LaunchCommand> ParseLaunchCommand(const QByteArray &message, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(message, &parseError);
    // Valid JSON that is not an object, such as [1], has no parse error, hence the second text.
    // error may be null.
    if (!document.isObject()) {
        if (error)
            *error = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                   : QStringLiteral("not a JSON object");
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    LaunchCommand command;
    command.userName = object.value(KeyUserName).toString();
    command.userToken = object.value(KeyUserToken).toString();
    command.courseId = idOf(object, KeyCourseId);
    command.classId = idOf(object, KeyClassId);
    command.planId = idOf(object, KeyPlanId);
    return command;
}

QString MaskCommandAccount(const QString &account)
{
    const int n = account.size();
    // The n - 7 characters between the first three and the last four become stars: abcdefghijk, 11
    // long, gives abc****hijk. Seven or fewer come back unchanged.
    return n > 7 ? account.left(3) + QString(n - 7, '*') + account.right(4) : account;
}

QString MaskSignedInAccount(const QString &account)
{
    const int n = account.size();
    // Puts in four stars more than MaskCommandAccount: the same 11 characters give abc, eight
    // stars and hijk.
    return n > 7 ? account.left(3) + QString(n - 7, '*') + "****" + account.right(4) : account;
}

QString PortalOrigin(const QString &scheme, const QString &hostUrl)
{
    QString name = scheme.trimmed();
    if (name.endsWith(QLatin1String("://")))
        name.chop(3);
    const QUrl url(name + QStringLiteral("://") + hostUrl.trimmed(), QUrl::StrictMode);
    // The path of the API host does not belong to its origin; anything else odd is no portal.
    if (url.hasQuery() || url.hasFragment())
        return QString();
    return originOf(url);
}

bool IsAllowedOrigin(const QString &origin, const QStringList &allowed, const QString &portalOrigin)
{
    if (origin.isEmpty())
        return false;
    // A configured list replaces the rules below, so neither the portal nor localhost passes
    // unless listed. The raw Origin is compared, so an entry must be written as a browser sends
    // it, letter case aside.
    if (!allowed.isEmpty())
        return allowed.contains(origin, Qt::CaseInsensitive);
    // A browser's Origin is exactly scheme, host and port; anything more is not a page's.
    const QUrl url(origin, QUrl::StrictMode);
    if (!url.path().isEmpty() || url.hasQuery() || url.hasFragment())
        return false;
    const QString normal = originOf(url);
    if (normal.isEmpty())
        return false;
    // The portal must already be in originOf's form, as PortalOrigin returns it, for plain
    // equality to hold.
    if (!portalOrigin.isEmpty() && normal == portalOrigin)
        return true;
    const QString host = url.host();
    if (host.compare("localhost", Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    // setAddress fails for a host name, so beyond localhost only literal loopback addresses pass.
    return address.setAddress(host) && address.isLoopback();
}

CommandServer::CommandServer(QObject *parent, quint16 port)
    : QObject(parent), m_handshakeMs(testhooks::CommandHandshakeMs(HandshakeLimitMs)),
      m_idleMs(testhooks::CommandIdleMs(IdleLimitMs))
{
    // This server does not listen itself: it gets its sockets from the two listeners through
    // handleConnection, so the connection limit holds before any websocket work.
    m_server = new QWebSocketServer("Voren Client Command Server", QWebSocketServer::NonSecureMode, this);
    const auto admit = [this] { return AdmitsAnother(); };
    const auto release = [this] { Released(); };
    m_listener = new CommandListener(admit, release, this);
    m_listener6 = new CommandListener(admit, release, this);
    listenOn(m_listener, QHostAddress::LocalHost, port);
    // The IPv6 twin takes the port the first one got, so both answer on one number.
    listenOn(m_listener6, QHostAddress::LocalHostIPv6, m_listener->isListening() ? m_listener->serverPort() : port);
    for (QTcpServer *listener : {m_listener, m_listener6}) {
        if (listener->isListening())
            connect(listener, &QTcpServer::newConnection, this, [this, listener] { Opening(listener); });
    }
    connect(m_server, &QWebSocketServer::newConnection, this, &CommandServer::NewConnection);
}

CommandServer::~CommandServer() = default;

bool CommandServer::isListening() const { return m_listener->isListening() || m_listener6->isListening(); }
quint16 CommandServer::port() const
{
    return m_listener->isListening() ? m_listener->serverPort() : m_listener6->serverPort();
}

bool CommandServer::AdmitsAnother()
{
    if (m_held >= MaxConnections) {
        // The first refusal of a run is logged here and the total by Released: with three refused
        // while full, one warning now and one saying 3 at the next release.
        if (m_refused++ == 0)
            blog(LOG_WARNING, "Command server: %d connections held; new ones are refused", m_held);
        return false;
    }
    ++m_held;
    return true;
}

void CommandServer::Released()
{
    // Must run once for each connection AdmitsAnother let in: fewer would fill the places for
    // good, more would let the limit be passed.
    --m_held;
    if (m_refused > 0) {
        blog(LOG_WARNING, "Command server: %d connection(s) refused while %d were held", m_refused, MaxConnections);
        m_refused = 0;
    }
}

// Admitted connections open through the websocket server, within the opening limit. Each is counted
// until its connection ends, opened or not; a failed opening may delete its socket first.
void CommandServer::Opening(QTcpServer *listener)
{
    m_opening.removeAll(nullptr);
    while (QTcpSocket *socket = listener->nextPendingConnection()) {
        // A socket can report both disconnected and destroyed. The shared flag lets the first of
        // them release the place and turns the second into nothing.
        auto counted = std::make_shared<bool>(true);
        const auto release = [this, counted] {
            if (std::exchange(*counted, false))
                Released();
        };
        connect(socket, &QAbstractSocket::disconnected, this, release);
        connect(socket, &QObject::destroyed, this, release);
        // The socket must be listed before handleConnection, as leaving the list is what tells the
        // timer below that it opened. With the socket as context, the timer's call is dropped if
        // the socket goes first.
        m_opening << socket;
        QTimer::singleShot(m_handshakeMs, socket, [this, socket] {
            if (!m_opening.removeOne(socket))
                return;   // opened meanwhile
            blog(LOG_WARNING, "Command server: closed a connection that did not open within %d ms", m_handshakeMs);
            socket->abort();
        });
        m_server->handleConnection(socket);
    }
}

// An open connection that sends no whole message within the limit is closed: silent, or one
// that trickles a message and never ends it.
void CommandServer::WatchIdle(QWebSocket *socket)
{
    // A child of the socket, so the timer ends with it.
    auto *idle = new QTimer(socket);
    idle->setSingleShot(true);
    idle->setInterval(m_idleMs);
    connect(idle, &QTimer::timeout, socket, [socket, idleMs = m_idleMs] {
        blog(LOG_INFO, "Command server: closed a connection that sent no whole message for %d ms", idleMs);
        socket->abort();
    });
    // start() on a running timer begins the interval again. Binary messages count as activity
    // though they are not processed; pings do not.
    const auto active = [idle] { idle->start(); };
    connect(socket, &QWebSocket::textMessageReceived, idle, active);
    connect(socket, &QWebSocket::binaryMessageReceived, idle, active);
    idle->start();
}

void CommandServer::NewConnection()
{
    auto *server = qobject_cast<QWebSocketServer *>(sender());
    if (!server)
        return;
    const QStringList allowed = allowedOrigins();
    const QString portal =
        allowed.isEmpty() ? PortalOrigin(TQGlobalValue::GetHttpScheme(), TQGlobalValue::GetHostUrl()) : QString();
    while (QWebSocket *socket = server->nextPendingConnection()) {
        // Open: the opening limit is done with; the connection stays counted.
        for (int i = m_opening.size() - 1; i >= 0; --i) {
            // QWebSocket does not give out its TCP socket, so the peer's address and port tell
            // which entry has opened. Dead entries go in the same pass.
            const QPointer<QTcpSocket> &opening = m_opening.at(i);
            if (!opening || (opening->peerPort() == socket->peerPort() && opening->peerAddress() == socket->peerAddress()))
                m_opening.removeAt(i);
        }
        // Pending sockets belong to the websocket server; from here this object owns them.
        socket->setParent(this);
        // Checked before a message slot is connected, so a refused page cannot get a command
        // through.
        if (!IsAllowedOrigin(socket->origin(), allowed, portal)) {
            blog(LOG_WARNING, "Command server: refused a page from '%s'", qPrintable(socket->origin()));
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
            socket->deleteLater();
            continue;
        }
        // A message may come in several frames, so both the whole and the single frame are
        // limited.
        socket->setMaxAllowedIncomingMessageSize(MaxMessageBytes);
        socket->setMaxAllowedIncomingFrameSize(MaxMessageBytes);
        connect(socket, &QWebSocket::textMessageReceived, this, &CommandServer::ProcessTextMessage);
        connect(socket, &QWebSocket::disconnected, this, &CommandServer::SocketDisconnected);
        WatchIdle(socket);
    }
}

void CommandServer::SocketDisconnected()
{
    if (auto *socket = qobject_cast<QWebSocket *>(sender())) {
        blog(LOG_INFO, "Command server: a page closed its connection");
        socket->deleteLater();
    }
}

void CommandServer::ProcessTextMessage(QString message)
{
    if (!qobject_cast<QWebSocket *>(sender()))
        return;
    QString error;
    const std::optional<LaunchCommand> command = ParseLaunchCommand(message.toUtf8(), &error);
    if (!command) {
        // The log gets the length and the parse error but not the message, which may hold a token.
        blog(LOG_WARNING, "Command server: refused a message of %d characters that is not a command: %s",
             int(message.size()), qPrintable(error));
        return;
    }
    // A question box runs a nested event loop in which the page may close its connection and the
    // socket be deleted, while this handler still runs inside the socket's own code. So the
    // command is handled after the handler has returned, from a copy that needs no socket.
    QMetaObject::invokeMethod(this, [this, command = *command] { HandleCommand(command); }, Qt::QueuedConnection);
}

void CommandServer::HandleCommand(const LaunchCommand &command)
{
    // One command at a time: the course request and the boxes run nested event loops, in which the
    // next queued command would otherwise start, and a page sending many would nest them without end.
    if (m_handling) {
        blog(LOG_WARNING, "Command server: refused a command that came while another was handled");
        return;
    }
    m_handling = true;
    const auto done = qScopeGuard([this] { m_handling = false; });
    // The frame may go away while a box or the course request waits.
    QPointer<TQBasicFrame> frame = TQBasicFrame::Instance();
    // Without a main window or a lecture page there is nothing here to switch, so a new process
    // takes the command.
    if (!frame || !frame->GetLecturePage()) {
        RelaunchAndExit(command);
        return;
    }
    if (frame->isMinimized())
        frame->showNormal();
    frame->activateWindow();
    frame->raise();

    const QString signedIn = TQGlobalValue::GetMobile();
    const bool inClass = frame->GetLecturePage()->IsInClass();
    // Same account. A running class refuses; outside the lecture view the course list opens
    // without a question; inside it, the current plan needs nothing more and another plan is asked
    // about first.
    if (command.userName == signedIn) {
        if (inClass) {
            TQMessageBox::critical(nullptr, QString::fromUtf8("切换教室"), QString::fromUtf8(ClassRunningText));
            return;
        }
        if (frame->IsInLectureView()) {
            if (command.planId == GetCurrentPlanId())
                return;
            QString error;
            // Fetched to name the classroom in the question; a missing field leaves its place
            // empty. The names are escaped below because the box shows rich text.
            const QJsonObject info =
                TQHttpFnc::GetResultObject(TQHttpFnc::Instance()->GetCourseInfo(command.planId, error));
            const QString classroom = QString("%1 %2 %3")
                                          .arg(info.value("courseName").toString(), info.value("sectionName").toString(),
                                               info.value("className").toString());
            const bool accepted =
                TQMessageBox::question(nullptr, QString::fromUtf8("切换教室"),
                                       QString::fromUtf8(SwitchClassroomText).arg(classroom.toHtmlEscaped()),
                                       TQMessageBox::Ok | TQMessageBox::Cancel) != TQMessageBox::Cancel;
            blog(LOG_INFO, "Command server: switch classroom %s", accepted ? "accepted" : "declined");
            if (!accepted)
                return;
            // frame is a QPointer and turns null if the window was deleted while the request or
            // the box ran its loop.
            if (!frame) {
                blog(LOG_WARNING, "Command server: the main window closed during the question; nothing opened");
                return;
            }
        }
        // Called by name, so GoToCourseList must stay invokable with three ints. Being queued, it
        // runs after this function has returned and m_handling is cleared.
        QMetaObject::invokeMethod(frame, "GoToCourseList", Qt::QueuedConnection, Q_ARG(int, command.courseId),
                                  Q_ARG(int, command.classId), Q_ARG(int, command.planId));
        return;
    }

    if (inClass) {
        TQMessageBox::critical(nullptr, QString::fromUtf8("切换账号和教室"), QString::fromUtf8(ClassRunningText));
        return;
    }
    // The two-argument arg fills both places in one pass, so a "%2" inside the first account is
    // not replaced. The second account comes from the page, hence the escaping.
    const QString text = QString::fromUtf8(SwitchAccountText)
                             .arg(MaskSignedInAccount(signedIn).toHtmlEscaped(),
                                  MaskCommandAccount(command.userName).toHtmlEscaped());
    const bool accepted = TQMessageBox::question(nullptr, QString::fromUtf8("切换账号"), text,
                                                 TQMessageBox::Ok | TQMessageBox::Cancel) != TQMessageBox::Cancel;
    blog(LOG_INFO, "Command server: switch account %s", accepted ? "accepted" : "declined");
    if (accepted)
        RelaunchAndExit(command);
}

void CommandServer::RelaunchAndExit(const LaunchCommand &command)
{
    // When set, m_relaunch takes the place of both the restart and the exit.
    if (m_relaunch) {
        m_relaunch(command);
        return;
    }
    // On failure this client stays open; exit is reached only once the new process has started.
    if (!Relaunch(command.userName, command.userToken, command.courseId, command.classId, command.planId)) {
        TQMessageBox::critical(nullptr, QString::fromUtf8("错误"),
                               QCoreApplication::translate("CommandServer", "The lesson could not be opened in a new "
                                                                            "window of the client. Please open it again."));
        return;
    }
    exit(0);
}

bool CommandServer::Relaunch(const QString &userName, const QString &userToken, int courseId, int classId, int planId)
{
    const QString program = InstalledProgramPath();
    // The token goes into a file and only the path onto the command line, which other processes
    // may be able to read. An empty path means failure unless there was no token, in which case
    // the switch is left out.
    const QString tokenFile = WriteTokenHandover(userToken);
    if (tokenFile.isEmpty() && !userToken.isEmpty())
        return false;
    QStringList arguments = {QString("--%1").arg(KeyUserName), userName};
    if (!tokenFile.isEmpty())
        arguments << "--user_token_file" << tokenFile;
    arguments << QString("--%1").arg(KeyCourseId) << QString::number(courseId) << QString("--%1").arg(KeyClassId)
              << QString::number(classId) << QString("--%1").arg(KeyPlanId) << QString::number(planId);
    if (QProcess::startDetached(program, arguments, QFileInfo(program).path()))
        return true;
    blog(LOG_ERROR, "Command server: cannot start '%s'", qPrintable(program));
    // No new process will pick the file up, so it is discarded here.
    DiscardTokenHandover(tokenFile);
    return false;
}
