/*
 * Relays class messages between websocket connections and keeps a numbered log of them for each
 * lesson. A binary frame goes through onBinaryMessage to handlePoll, which ties the connection to
 * a lesson and a user, or to handleMessages, which checks the senders. Accepted messages and
 * online changes end in addEntry, which numbers the entry, stores it, saves the log and pushes it
 * to the connections that have polled that lesson. Set the base URL before identities are built
 * and load the state file before clients poll, because loading replaces lessons of the same id.
 */
#include "messagerelay.h"

#include "fixtures.h"
#include "recorder.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>
#include <QSet>
#include <QWebSocket>
#include <QWebSocketServer>

namespace standin {

namespace {

// 1048576 bytes, set on each accepted socket as the limit for one incoming message.
constexpr qint64 MaxFrameBytes = 1024 * 1024;
// The signal type whose content is "online" or "offline". markSessionsOffline looks for it in
// saved logs, so with another number it would no longer recognise the sessions in existing state
// files.
constexpr int OnlineState = 1006;

// Local time to the second. Entries made within one second share it, so order comes from the log
// and its counters, not from this text.
QString now() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")); }

QByteArray compact(const QJsonArray &array) { return QJsonDocument(array).toJson(QJsonDocument::Compact); }

// A member the client may write as a number or as decimal text.
int wholeNumber(const QJsonValue &value)
{
    // "30001" and 30001 both give 30001. Text that is no number gives 0, which matches no accepted
    // sender and is refused by postAs as a lesson id.
    return value.isString() ? value.toString().toInt() : value.toInt();
}

} // namespace

// The fixtures and the recorder are held by reference and must outlive the relay. The path comes
// without a leading slash: onNewConnection and channelUrl put it in front.
MessageRelay::MessageRelay(const Fixtures &fixtures, Recorder &recorder, const QString &path, QObject *parent)
    : QObject(parent), m_fixtures(fixtures), m_recorder(recorder), m_path(path),
      m_server(new QWebSocketServer(QStringLiteral("standin message channel"), QWebSocketServer::NonSecureMode, this))
{
    connect(m_server, &QWebSocketServer::newConnection, this, &MessageRelay::onNewConnection);
}

// Students still online at this point stay online in the state file; markSessionsOffline closes
// their sessions at the next start.
MessageRelay::~MessageRelay()
{
    // The connections close with the server; that is no student leaving a lesson.
    for (QWebSocket *socket : m_connections.keys())
        socket->disconnect(this);
}

bool MessageRelay::listen(const QHostAddress &address, quint16 port) { return m_server->listen(address, port); }
quint16 MessageRelay::port() const { return m_server->serverPort(); }
QString MessageRelay::errorString() const { return m_server->errorString(); }
// Meaningful only after listen() has succeeded, because the port is 0 until then. The host is the
// loopback address whatever address listen() was given.
QString MessageRelay::channelUrl() const { return QStringLiteral("ws://127.0.0.1:%1/%2").arg(port()).arg(m_path); }

// A file that does not exist yet is no error: the lessons start empty and the first save() creates
// it. False is returned only for an existing file that cannot be opened.
bool MessageRelay::setStateFile(const QString &path, QString *error)
{
    // Set before the loading, so that the offline entries added by markSessionsOffline are saved
    // to the same file.
    m_stateFile = path;
    QFile file(path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1").arg(path);
        return false;
    }
    const QJsonObject state = QJsonDocument::fromJson(file.readAll()).object();
    for (auto it = state.begin(); it != state.end(); ++it) {
        const QJsonObject saved = it.value().toObject();
        Lesson lesson;
        lesson.entries = saved.value("entries").toArray();
        // The counters are restored with the entries so that numbering goes on: after lastText 7
        // the next text is 8. Starting again at 1 would hide new texts from a client that asks for
        // those after 7.
        lesson.lastText = saved.value("lastText").toInt();
        lesson.lastSignal = saved.value("lastSignal").toInt();
        lesson.lastGood = saved.value("lastGood").toInt();
        m_lessons.insert(it.key().toInt(), lesson);
    }
    markSessionsOffline();
    return true;
}

// Every connection ended with the previous run: what the log still shows online went offline.
void MessageRelay::markSessionsOffline()
{
    for (auto lesson = m_lessons.begin(); lesson != m_lessons.end(); ++lesson) {
        // Sessions are keyed by user id and token prefix, so one user with two tokens counts as
        // two. Replaying the log in order leaves the sessions whose last state is online: online,
        // offline, online leaves one, and online twice also leaves one.
        QMap<QPair<int, QString>, QJsonObject> online;
        for (const QJsonValue &value : lesson->entries) {
            const QJsonObject entry = value.toObject();
            if (entry.value("mt").toString() != QLatin1String("signal") || entry.value("ct").toInt() != OnlineState)
                continue;
            const QPair<int, QString> session{entry.value("uf").toInt(), entry.value("uff").toString()};
            if (entry.value("c").toString() == QLatin1String("online"))
                online.insert(session, entry);
            else
                online.remove(session);
        }
        // A separate loop, because addEntry appends to the array that the loop above walks
        // through. The identity is rebuilt from the logged entry, so this works without looking
        // the user up in the fixtures.
        for (const QJsonObject &entry : online) {
            Identity from;
            from.uid = entry.value("uf").toInt();
            from.flag = entry.value("uff").toString();
            from.name = entry.value("uf_n").toString();
            from.avatar = entry.value("uf_t").toString();
            addEntry(lesson.key(), from, entry.value("dt").toInt(),
                     {{"message_type", "signal"}, {"type", OnlineState}, {"content", "offline"}});
        }
    }
}

// Rewrites the whole state, all lessons included, on each call. Without a state file the log lives
// in memory only.
void MessageRelay::save() const
{
    if (m_stateFile.isEmpty())
        return;
    QJsonObject state;
    for (auto it = m_lessons.begin(); it != m_lessons.end(); ++it) {
        state.insert(QString::number(it.key()), QJsonObject{{"entries", it->entries}, {"lastText", it->lastText},
                                                            {"lastSignal", it->lastSignal}, {"lastGood", it->lastGood}});
    }
    // QSaveFile writes to a temporary file and commit() puts it in place, so an interrupted write
    // leaves the previous state intact.
    QSaveFile file(m_stateFile);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QJsonDocument(state).toJson(QJsonDocument::Compact));
        file.commit();
    }
}

void MessageRelay::onNewConnection()
{
    // Takes connections until none is pending, since several may be waiting when the signal is
    // handled.
    while (QWebSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        // A socket with another path is closed before it enters m_connections, so it is not
        // counted and its frames reach no handler.
        if (socket->requestUrl().path() != QLatin1Char('/') + m_path) {
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("unknown path"));
            socket->deleteLater();
            continue;
        }
        socket->setMaxAllowedIncomingMessageSize(MaxFrameBytes);
        // The connection counts from here on, but it gets no pushed entries until a poll sets
        // polled.
        m_connections.insert(socket, Connection());
        connect(socket, &QWebSocket::binaryMessageReceived, this,
                [this, socket](const QByteArray &bytes) { onBinaryMessage(socket, bytes); });
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, socket](const QString &text) { onTextMessage(socket, text); });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] { onClosed(socket); });
        emit connectionCountChanged(m_connections.size());
    }
}

void MessageRelay::onClosed(QWebSocket *socket)
{
    // Taken out of the map before addEntry runs, so the offline entry is not pushed to the socket
    // that has just closed. The socket is deleted later because this runs inside its own signal.
    const Connection connection = m_connections.take(socket);
    socket->deleteLater();
    // Mirrors handlePoll: only a connection that was announced as online is announced as offline,
    // which leaves out lecturers and sockets that never polled.
    if (connection.polled && !isLecturer(connection.planId, connection.identity.uid)) {
        addEntry(connection.planId, connection.identity, connection.deviceType,
                 {{"message_type", "signal"}, {"type", OnlineState}, {"content", "offline"}});
    }
    emit connectionCountChanged(m_connections.size());
}

void MessageRelay::onTextMessage(QWebSocket *socket, const QString &text)
{
    const bool heartbeat = text == QLatin1String("{}");
    // Recorded whether accepted or not. A socket that has not polled is recorded with lesson 0.
    m_recorder.addFrame({{"kind", heartbeat ? "heartbeat" : "text"}, {"bytes", text}, {"accepted", heartbeat},
                         {"plan_id", m_connections.value(socket).planId}});
    if (!heartbeat)
        sendError(socket, 1000, QStringLiteral("text frames carry only the heartbeat"));
}

void MessageRelay::onBinaryMessage(QWebSocket *socket, const QByteArray &bytes)
{
    // Starts out as refused; the handlers set "accepted" and add a reason or a lesson. The record
    // is stored once, at the end, on each path through this method.
    QJsonObject record{{"bytes", QString::fromUtf8(bytes)}, {"accepted", false}};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    record.insert("json", doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array()));
    // Only a single object can be a poll. An array goes to handleMessages whatever its members
    // hold.
    if (doc.isObject() && doc.object().value("MessageType").toString() == QLatin1String("get")) {
        record.insert("kind", "poll");
        handlePoll(socket, doc.object(), record);
    } else {
        record.insert("kind", "message");
        QJsonArray messages;
        if (doc.isObject())
            messages.append(doc.object());
        else if (doc.isArray())
            messages = doc.array();
        // A null document means that parsing failed. An empty array parses well and is refused in
        // handleMessages instead.
        if (doc.isNull()) {
            record.insert("reason", "not JSON");
            sendError(socket, 1000, QStringLiteral("not JSON"));
        } else {
            handleMessages(socket, messages, record);
        }
    }
    m_recorder.addFrame(record);
}

// The fixtures hold "uid" as text. A uid that is not decimal text becomes 0, which callers treat
// as an unknown user. The avatar's "{base}" is replaced with the base URL set at this moment, so a
// later setBaseUrl does not change entries already logged.
MessageRelay::Identity MessageRelay::identityOf(const QJsonObject &person, const QString &token) const
{
    Identity identity;
    identity.uid = person.value("uid").toString().toInt();
    identity.flag = token.left(5);
    identity.name = person.value("name").toString();
    identity.avatar = person.value("small").toString().replace(QLatin1String("{base}"), m_base);
    return identity;
}

// Accounts are searched before students. An unknown token gives a default Identity, whose uid 0 is
// what callers test for.
MessageRelay::Identity MessageRelay::identityByToken(const QString &token) const
{
    const QJsonObject account = m_fixtures.accountByToken(token);
    if (!account.isEmpty())
        return identityOf(account, token);
    const QJsonObject student = m_fixtures.studentByToken(token);
    return student.isEmpty() ? Identity() : identityOf(student, token);
}

MessageRelay::Identity MessageRelay::identityByFlag(int uid, const QString &flag) const
{
    const QString id = QString::number(uid);
    for (const QJsonObject &person : {m_fixtures.accountByUid(id), m_fixtures.student(id)}) {
        const QString token = person.value("token").toString();
        // The length test is needed because each token starts with an empty string: without it an
        // empty flag would match any token.
        if (!person.isEmpty() && flag.size() == 5 && token.startsWith(flag))
            return identityOf(person, token);
    }
    return Identity();
}

// Goes from the lesson to its course and compares that course's lecturer. The test for an empty
// course keeps a lecturerId read as 0 from matching uid 0.
bool MessageRelay::isLecturer(int planId, int uid) const
{
    const QJsonObject course = m_fixtures.course(m_fixtures.plan(planId).value("courseId").toInt());
    return !course.isEmpty() && course.value("lecturerId").toInt() == uid;
}

// Refuses the frame but leaves the connection open, so the client can send another one.
void MessageRelay::sendError(QWebSocket *socket, int code, const QString &message)
{
    const QJsonObject reply{{"value", 0}, {"info", QJsonObject{{"result", false}, {"code", code}, {"code_msg", message}}}};
    socket->sendTextMessage(QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact)));
}

void MessageRelay::handlePoll(QWebSocket *socket, const QJsonObject &request, QJsonObject &record)
{
    const int planId = request.value("PlanId").toInt();
    const Identity identity = identityByFlag(request.value("UserIdFrom").toInt(), request.value("UserFlagFrom").toString());
    record.insert("plan_id", planId);
    QString reason;
    if (identity.uid <= 0)
        reason = QStringLiteral("unknown user");
    else if (m_fixtures.plan(planId).isEmpty())
        reason = QStringLiteral("unknown lesson");
    Connection &connection = m_connections[socket];
    // A connection may poll again, but only as the same user in the same lesson: after lesson 501,
    // a poll for 502 is refused. One lesson per connection is what lets pushFrame and onClosed
    // rely on planId.
    if (reason.isEmpty() && connection.polled && (connection.planId != planId || connection.identity.uid != identity.uid))
        reason = QStringLiteral("a connection stays with its first lesson and user");
    if (!reason.isEmpty()) {
        record.insert("reason", reason);
        sendError(socket, 1002, reason);
        return;
    }
    // From here the poll is accepted. The connection is changed only now, so a refused poll leaves
    // its earlier lesson and identity as they were.
    record.insert("accepted", true);
    const bool first = !connection.polled;
    connection.planId = planId;
    connection.identity = identity;
    // A poll without "DeviceType" keeps the earlier value, which is 10 for a new connection.
    if (request.contains("DeviceType"))
        connection.deviceType = request.value("DeviceType").toInt();
    connection.polled = true;
    // Answered before the online entry is added, so a student gets that entry once, as a push, and
    // not in this reply too. A lesson without a log gives an empty array.
    socket->sendTextMessage(QString::fromUtf8(compact(reply(m_lessons.value(planId), request))));
    if (!first)
        return;
    const bool lecturer = isLecturer(planId, identity.uid);
    if (!lecturer)
        addEntry(planId, identity, connection.deviceType, {{"message_type", "signal"}, {"type", OnlineState}, {"content", "online"}});
    // Emitted last, when the student's online entry is already in the log, so a listener finds it
    // there.
    emit lessonJoined(planId, identity.uid, lecturer);
}

// Filters the log without reordering it, so texts, signals and goods come in the order they
// happened. The three start ids are independent, as each kind has its own counter.
QJsonArray MessageRelay::reply(const Lesson &lesson, const QJsonObject &request) const
{
    const int startText = request.value("StartTextId").toInt();
    const int textLimit = request.value("TextLimit").toInt();
    const int startSignal = request.value("StartSignalId").toInt();
    const int startGood = request.value("StartGoodId").toInt();

    // A negative limit asks for that many texts before the start id (the newest ones).
    QSet<int> earlierTexts;
    if (textLimit < 0) {
        QList<int> ids;
        for (const QJsonValue &value : lesson.entries) {
            const QJsonObject entry = value.toObject();
            const int st = entry.value("st").toInt();
            if (entry.value("mt").toString() == QLatin1String("text") && (startText <= 0 || st < startText))
                ids.append(st);
        }
        // Ids are collected in log order, so the last ones are the newest. With texts 1 to 5,
        // start 0 and limit -2, this keeps 4 and 5; with start 4 it keeps 2 and 3. qMin covers a
        // limit larger than the number of texts.
        earlierTexts = QSet<int>(ids.end() - qMin(ids.size(), -textLimit), ids.end());
    }
    QJsonArray result;
    for (const QJsonValue &value : lesson.entries) {
        const QJsonObject entry = value.toObject();
        const QString kind = entry.value("mt").toString();
        const bool wanted = kind == QLatin1String("text")   ? (textLimit < 0 ? earlierTexts.contains(entry.value("st").toInt())
                                                                             : entry.value("st").toInt() > startText)
                            : kind == QLatin1String("signal") ? entry.value("ss").toInt() > startSignal
                                                              : entry.value("sg").toInt() > startGood;
        if (wanted)
            result.append(entry);
    }
    return result;
}

// Checks the whole batch before it adds an entry, so one refused message refuses them all and
// nothing is half posted. The sender's connection need not have polled.
void MessageRelay::handleMessages(QWebSocket *socket, const QJsonArray &messages, QJsonObject &record)
{
    QString reason;
    int planId = 0;
    Identity identity;
    for (const QJsonValue &value : messages) {
        const QJsonObject message = value.toObject();
        // The lesson id must be a JSON number here, whereas user_from_id may also be decimal text.
        if (!value.isObject() || !message.value("plan_id").isDouble()) {
            reason = QStringLiteral("every message needs a numeric plan_id");
            break;
        }
        identity = identityByToken(message.value("user_from_token").toString());
        if (identity.uid <= 0) {
            reason = QStringLiteral("unknown sender token");
            break;
        }
        if (wholeNumber(message.value("user_from_id")) != identity.uid) {
            reason = QStringLiteral("sender id does not match the token");
            break;
        }
        const QString kind = message.value("message_type").toString();
        if (kind != QLatin1String("text") && kind != QLatin1String("signal") && kind != QLatin1String("good")) {
            reason = QStringLiteral("unknown message_type");
            break;
        }
        planId = message.value("plan_id").toInt();
        if (planId <= 0 || m_fixtures.plan(planId).isEmpty()) {
            reason = QStringLiteral("plan_id must name a lesson");
            break;
        }
    }
    // The loop above does not run for an empty batch, so this case needs its own reason.
    if (messages.isEmpty())
        reason = QStringLiteral("no message");
    record.insert("plan_id", planId);
    if (!reason.isEmpty()) {
        record.insert("reason", reason);
        sendError(socket, 1003, reason);
        return;
    }
    int relayed = 0;
    const int deviceType = m_connections.value(socket).deviceType;
    for (const QJsonValue &value : messages) {
        const QJsonObject message = value.toObject();
        const QJsonObject entry = addEntry(message.value("plan_id").toInt(), identity, deviceType, message);
        relayed = entry.value("relayed").toInt();
    }
    record.insert("accepted", true);
    record.insert("relayed", relayed);
}

// Does nothing without a known token and a lesson id above 0. It uses 10 as device type, the same
// value a new connection starts with.
void MessageRelay::postAs(const QString &token, const QJsonObject &message)
{
    const Identity identity = identityByToken(token);
    const int planId = wholeNumber(message.value("plan_id"));
    if (identity.uid > 0 && planId > 0)
        addEntry(planId, identity, 10, message);
}

// The single place where entries are made. The sender's fields come from the identity and not from
// the message. The lesson's log is created with its first entry.
QJsonObject MessageRelay::addEntry(int planId, const Identity &from, int deviceType, const QJsonObject &message)
{
    Lesson &lesson = m_lessons[planId];
    const QString kind = message.value("message_type").toString();
    QJsonObject entry{{"mt", kind},
                      {"c", message.value("content").toString()},
                      {"dt", deviceType},
                      {"lu", now()},
                      {"uf", from.uid},
                      {"uff", from.flag},
                      {"uf_n", from.name},
                      {"uf_t", from.avatar},
                      {"pid", planId}};
    if (kind == QLatin1String("text")) {
        // Counted up before use, so ids start at 1 and a start id of 0 asks for everything.
        entry.insert("st", ++lesson.lastText);
    } else if (kind == QLatin1String("signal")) {
        entry.insert("ss", ++lesson.lastSignal);
        entry.insert("ct", message.value("type").toInt());
    } else {
        entry.insert("sg", ++lesson.lastGood);
        entry.insert("ct", message.value("type").toInt());
    }
    if (message.contains("user_to_id"))
        entry.insert("ut", wholeNumber(message.value("user_to_id")));
    if (message.contains("user_to_token"))
        entry.insert("uft", message.value("user_to_token").toString());
    lesson.entries.append(entry);
    // Saved before it is pushed, so the file is written before clients see the entry.
    save();

    // The frame is built before "relayed" is inserted, so neither clients nor the log see that
    // member; it is for the caller alone.
    entry.insert("relayed", pushFrame(planId, QString::fromUtf8(compact(QJsonArray{entry}))));
    return entry;
}

int MessageRelay::pushFrame(int planId, const QString &frame)
{
    int sent = 0;
    for (auto it = m_connections.begin(); it != m_connections.end(); ++it) {
        // The sender's own connection is included if it has polled the lesson. The count says how
        // many sockets were handed the frame, not how many clients received it.
        if (it->polled && it->planId == planId) {
            it.key()->sendTextMessage(frame);
            ++sent;
        }
    }
    return sent;
}

} // namespace standin
