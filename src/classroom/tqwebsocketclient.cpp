#include "tqwebsocketclient.h"

#include "channelprotocol.h"
#include "classroomlog.h"
#include "messagekeys.h"
#include "sqlutil.h"
#include "wrapwebsocket.h"

#include <api/logredaction.h>
#include <api/tqglobalvalue.h>
#include <platform/heaprelease.h>

#include <QElapsedTimer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <optional>
#include <utility>

namespace {

// Poll requests are the client's own business; only class messages are reported as unsent.
bool isPollRequest(const QByteArray &bytes) { return bytes.startsWith("{\"MessageType\":\"get\""); }

QString redacted(const QString &frame) { return QString::fromUtf8(logredaction::RedactJson(frame.toUtf8())); }

int ownUid() { return TQGlobalValue::GetUid().toInt(); }

} // namespace

TQWebsocketClient::TQWebsocketClient(const QString &url, int userId, const QString &userFlag, int planId, QObject *parent)
    : QObject(parent), m_pollRequest(MakePollRequest())
{
    static const bool registered = [] {
        qRegisterMetaType<MessageRecord>();
        qRegisterMetaType<QVector<MessageRecord>>();
        qRegisterMetaType<QList<QPair<QString, int>>>();
        qRegisterMetaType<JsonReply>();
        return true;
    }();
    Q_UNUSED(registered)
    SetUserId(userId);
    SetUserFlag(userFlag);
    SetPlanId(planId);
    SetUrl(url);
}

TQWebsocketClient::~TQWebsocketClient()
{
    const QList<QMetaObject::Connection> connections = m_socketConnections;
    for (const QMetaObject::Connection &connection : connections)
        disconnect(connection);
    disconnect(m_textConnection);
    // A socket waiting for room in the inbox would never get to its deletion.
    m_inbox->Close();
    if (m_socket && m_thread && m_thread->isRunning()) {
        WrapWebSocket *socket = m_socket;
        // Deleted in its own thread before the thread ends, so nothing of it outlives the client.
        QMetaObject::invokeMethod(socket, [socket] { delete socket; }, Qt::BlockingQueuedConnection);
    }
    m_socket = nullptr;
    if (m_thread) {
        m_thread->quit();
        m_thread->wait();
    }
}

void TQWebsocketClient::SetUserId(int userId) { m_pollRequest.insert(channelkey::UserIdFrom, userId); }
int TQWebsocketClient::GetUserId() const { return m_pollRequest.value(channelkey::UserIdFrom).toInt(); }
void TQWebsocketClient::SetUserFlag(const QString &userFlag) { m_pollRequest.insert(channelkey::UserFlagFrom, userFlag.left(5)); }
void TQWebsocketClient::SetPlanId(int planId) { m_pollRequest.insert(channelkey::PlanId, planId); }
int TQWebsocketClient::GetPlanId() const { return m_pollRequest.value(channelkey::PlanId).toInt(); }
void TQWebsocketClient::SetUrl(const QString &url) { m_url = url; }

void TQWebsocketClient::ResetPollRequest()
{
    m_pollRequest.insert(channelkey::StartTextId, 0);
    m_pollRequest.insert(channelkey::TextLimit, -1);
    m_pollRequest.insert(channelkey::StartSignalId, 0);
    m_pollRequest.insert(channelkey::StartGoodId, 0);
}

void TQWebsocketClient::dropSocket()
{
    if (!m_socket)
        return;
    // Its replies not read yet are dropped with it, and a wait for room in its inbox ends, so its
    // thread gets to the deletion (and to the next socket).
    m_inbox->Close();
    emit deleteLaterWebsocket();
    if (m_heartbeat)
        m_heartbeat->stop();
    for (const QMetaObject::Connection &connection : qAsConst(m_socketConnections))
        disconnect(connection);
    m_socketConnections.clear();
    disconnect(m_textConnection);
    m_socket = nullptr;
}

void TQWebsocketClient::ReLoad()
{
    dropSocket();
    ++m_generation;
    m_inbox = std::make_shared<ReplyInbox>();   // the old socket's replies stay with it
    m_array.reset();
    m_linkUp = false;
    if (m_reconnect)
        m_reconnect->stop();
    emit reLoad();

    if (!m_thread)
        m_thread = new QThread(this);
    auto *socket = new WrapWebSocket(m_inbox);
    socket->moveToThread(m_thread);
    if (!m_thread->isRunning())
        m_thread->start();
    m_socket = socket;
    ResetPollRequest();
    m_liveTextsFrom = 0;

    // Socket signals arrive queued; the generation drops any still in flight from an old socket.
    const quint64 generation = m_generation;
    m_socketConnections
        << connect(socket, &QWebSocket::connected, this, [this, generation] {
               if (generation == m_generation)
                   OnConnected();
           })
        << connect(socket, &QWebSocket::disconnected, this, [this, generation] {
               if (generation == m_generation)
                   OnDisconnected();
           })
        << connect(socket, &WrapWebSocket::aboutToCloseWrp, this, [this, generation](const QString &error) {
               if (generation == m_generation)
                   OnAboutToCloseWrp(error);
           })
        << connect(socket, &WrapWebSocket::errorWrp, this, [this, generation](const QString &error) {
               if (generation == m_generation)
                   OnErrorWrp(error);
           })
        << connect(socket, &WrapWebSocket::sendFailedWrp, this, &TQWebsocketClient::reportUnsent)
        << connect(this, &TQWebsocketClient::stringMessage, socket, &WrapWebSocket::SendTextMessageWrp)
        << connect(this, &TQWebsocketClient::binaryMessage, socket, &WrapWebSocket::SendBinaryMessageWrp)
        << connect(this, &TQWebsocketClient::open, socket, QOverload<const QUrl &>::of(&QWebSocket::open))
        << connect(this, &TQWebsocketClient::deleteLaterWebsocket, socket, &QObject::deleteLater);

    if (!m_openTimer) {
        m_openTimer = new QTimer(this);
        m_openTimer->setSingleShot(true);
        connect(m_openTimer, &QTimer::timeout, this, &TQWebsocketClient::ReOpen);
    }
    m_openTimer->start(m_timings.openDelayMs);
    m_firstReceived = false;
}

void TQWebsocketClient::ReOpen()
{
    if (m_socket)
        emit open(QUrl(m_url, QUrl::TolerantMode));
}

void TQWebsocketClient::OnConnected()
{
    disconnect(m_textConnection);
    const quint64 generation = m_generation;
    m_textConnection = connect(m_socket, &WrapWebSocket::repliesWaiting, this, [this, generation] {
        if (generation == m_generation)
            scheduleInboxRead();
    });
    // Replies put in before this connection was made were announced to nobody.
    if (!m_inbox->IsEmpty())
        scheduleInboxRead();
    m_linkUp = true;
    SendBinaryMessage(VariantMapToJson(m_pollRequest));
    if (!m_heartbeat) {
        m_heartbeat = new QTimer(this);
        connect(m_heartbeat, &QTimer::timeout, this, &TQWebsocketClient::OnTimeOut);
    }
    m_heartbeat->start(m_timings.heartbeatMs);
    emit reConnected();
}

void TQWebsocketClient::scheduleInboxRead()
{
    if (!m_inboxTimer) {
        m_inboxTimer = new QTimer(this);
        m_inboxTimer->setSingleShot(true);
        connect(m_inboxTimer, &QTimer::timeout, this, &TQWebsocketClient::readInbox);
    }
    if (!m_inboxTimer->isActive())
        m_inboxTimer->start(0);
}

// Replies are read in order, for at most InboxSliceMs at a time: a server sending faster than the
// listeners keep up makes the replies wait here, not the GUI thread's other work.
void TQWebsocketClient::readInbox()
{
    QElapsedTimer slice;
    slice.start();
    ReplyInbox::Reply reply;
    // A reply handled may reload the channel, which gives the client a new inbox.
    while (!slice.hasExpired(InboxSliceMs)) {
        if (m_array)
            handleArrayPart();
        else if (m_inbox->Take(reply))
            handleReply(reply.first, reply.second);
        else
            break;
    }
    reply = ReplyInbox::Reply();
    // The last references of the large arrays read go to a worker, which frees them and then gives
    // the allocator's free pages back (it would keep them otherwise). Their entries' references are
    // counted atomically, so whatever a listener kept of them stays valid here.
    if (!m_finishedArrays.isEmpty()) {
        QThreadPool::globalInstance()->start([arrays = std::exchange(m_finishedArrays, {})]() mutable {
            arrays.clear();
            platform::ReleaseFreeHeap();
        });
    }
    if (m_array || !m_inbox->IsEmpty())
        scheduleInboxRead();
}

void TQWebsocketClient::OnTimeOut()
{
    if (m_socket && m_linkUp)
        emit stringMessage(QStringLiteral("{}"));
}

void TQWebsocketClient::linkLost()
{
    disconnect(m_textConnection);
    if (m_heartbeat)
        m_heartbeat->stop();
    const bool wasUp = m_linkUp;
    m_linkUp = false;
    if (wasUp)
        emit disconnected();
    scheduleReconnect();
}

void TQWebsocketClient::scheduleReconnect()
{
    const int delayMs = channelprotocol::ReconnectDelayMs(TQGlobalValue::GetWebsocketReconnectTime());
    if (!m_reconnect) {
        m_reconnect = new QTimer(this);
        m_reconnect->setSingleShot(true);
        connect(m_reconnect, &QTimer::timeout, this, &TQWebsocketClient::ReOpen);
    }
    if (!m_reconnect->isActive())
        m_reconnect->start(delayMs);
}

void TQWebsocketClient::OnErrorWrp(QString error)
{
    qCWarning(lcClassroom, "TQWebsocketClient::OnError(): %s\n", qUtf8Printable(error));
    linkLost();
}

// Without an error report the link is just as dead: reconnect the same way. A ReLoad or the
// destructor detaches the socket first, so neither lands here.
void TQWebsocketClient::OnDisconnected()
{
    qCWarning(lcClassroom, "TQWebsocketClient::OnDisconnected():\n");
    linkLost();
}

void TQWebsocketClient::OnAboutToCloseWrp(QString error)
{
    qCWarning(lcClassroom, "TQWebsocketClient::OnAboutToClose");
    qCWarning(lcClassroom, "TQWebsocketClient::OnAboutToClose error: %s\n", qUtf8Printable(error));
}

void TQWebsocketClient::SendBinaryMessage(const QByteArray &bytes)
{
    qCDebug(lcClassroom).noquote() << "send message:" << logredaction::RedactJson(bytes);
    if (!m_linkUp) {
        qCWarning(lcClassroom) << "message not sent: the channel is not connected";
        reportUnsent(bytes);
        return;
    }
    emit binaryMessage(bytes);
}

void TQWebsocketClient::reportUnsent(const QByteArray &bytes)
{
    if (!isPollRequest(bytes))
        emit sendFailed(bytes);
}

void TQWebsocketClient::handleReply(const QString &message, const JsonReply &reply)
{
    qCDebug(lcClassroom).noquote() << "received message:" << redacted(message);
    if (reply.DroppedTexts() > 0)
        qCWarning(lcClassroom, "%d chat entries in one frame: the oldest %d are dropped",
                  reply.DroppedTexts() + channelprotocol::MaxTextsPerReply, reply.DroppedTexts());
    switch (reply.GetKind()) {
    case JsonReply::Array:
        handleArray(reply.GetArray());
        break;
    case JsonReply::Object:
        if (channelprotocol::IsErrorReply(reply.GetObject())) {
            SqlUtil::Instance()->AddSystemMessage(channelprotocol::ErrorReplyText(reply.GetObject()));
            qCWarning(lcClassroom).noquote() << "send message is invalid! error Response:" << redacted(message);
        }
        break;
    default:
        qCWarning(lcClassroom).noquote() << "reveive a invalid message :" << redacted(message);
        break;
    }
}

// Replies come only from readInbox, which takes the next one once the array before it is done
// and handles the parts after the first in its slices.
void TQWebsocketClient::handleArray(const QJsonArray &array)
{
    m_array = ArrayInProgress{array, 0, m_depth == 0};
    handleArrayPart();
}

// The next EntriesPerPart entries of the array in progress. The part is taken before any listener
// runs, so a listener's local event loop goes on with the parts after it, in order.
void TQWebsocketClient::handleArrayPart()
{
    QElapsedTimer took;
    took.start();
    const QJsonArray array = m_array->array;
    const int from = m_array->next;
    const int to = int(qMin<qint64>(array.size(), qint64(from) + m_entriesPerPart));
    const bool full = to - from == m_entriesPerPart;
    const bool outermost = m_array->outermost;
    const bool last = to == array.size();
    if (last) {
        if (array.size() >= ReleaseHeapEntries)
            m_finishedArrays.append(std::move(m_array->array));
        m_array.reset();
    } else {
        m_array->next = to;
    }

    ++m_depth;
    QVector<QJsonObject> texts;
    QJsonArray signalEntries, goods, questions, flowers;
    // The last id of each kind read; the poll moves on to it.
    std::optional<int> lastText, lastSignal, lastGood;
    for (int i = from; i < to; ++i) {
        const QJsonValue value = array.at(i);
        if (!value.isObject())
            continue;
        const QJsonObject entry = value.toObject();
        const QString kind = entry.value(channelkey::Mt).toString();
        if (kind == channelvalue::Text) {
            texts.append(entry);
            lastText = entry.value(channelkey::St).toInt();
        } else if (kind == channelvalue::Signal) {
            const int code = entry.value(channelkey::Ct).toInt();
            if (code == QuestionPosted || code == AnswerPublished || code == StudentAnswer || code == AnswerTakenBack)
                questions.append(entry);
            else if (code == Flowers)
                flowers.append(entry);
            else if (code != Announcement)
                signalEntries.append(entry);
            lastSignal = entry.value(channelkey::Ss).toInt();
        } else if (kind == channelvalue::Good) {
            goods.append(entry);
            lastGood = entry.value(channelkey::Sg).toInt();
        }
    }
    if (lastText)
        m_pollRequest.insert(channelkey::StartTextId, *lastText);
    if (lastSignal)
        m_pollRequest.insert(channelkey::StartSignalId, *lastSignal);
    if (lastGood)
        m_pollRequest.insert(channelkey::StartGoodId, *lastGood);

    const int own = ownUid();
    QJsonArray fresh;
    for (const QJsonObject &text : qAsConst(texts)) {
        const MessageRecord record = channelprotocol::MakeTextRecord(text, own);
        // The first reply's texts are replaced by the history request that follows it.
        if (!m_firstReceived)
            continue;
        SendTextMsg(record);
        // Only what someone else writes while the teacher is here asks for attention: neither the
        // history fetched on joining nor the teacher's own texts coming back.
        if (record.type == 2 && record.st >= m_liveTextsFrom)
            fresh.append(text);
    }
    if (!fresh.isEmpty())
        emit receiveTextMsg(fresh);
    if (!signalEntries.isEmpty())
        emit receiveSignalMsg(signalEntries);
    if (!goods.isEmpty())
        emit receiveGoodMsg(goods);
    if (!flowers.isEmpty())
        emit receiveFlower(channelprotocol::MakeFlowerList(flowers));
    if (!questions.isEmpty())
        emit receiveQuestionMsg(questions);
    // A reply handled inside a listener's local event loop must not count as the first one.
    if (last && outermost && !m_firstReceived) {
        m_firstReceived = true;
        emit firstReceive();
        OnFirstMsg();
    }
    --m_depth;
    const qint64 tookMs = took.elapsed();
    // The next part is what would take half a slice at this part's pace, at most twice this one:
    // the cost of an entry changes from part to part, and a part grown too far holds the thread.
    if (tookMs > InboxSliceMs || full) {
        const qint64 fitting = qint64(to - from) * InboxSliceMs / (2 * qMax<qint64>(tookMs, 1));
        m_entriesPerPart = int(qBound<qint64>(EntriesPerPart, fitting, qMin(2 * m_entriesPerPart, int(MaxEntriesPerPart))));
    }
}

void TQWebsocketClient::OnFirstMsg()
{
    m_pollRequest.insert(channelkey::TextLimit, -200);
    m_pollRequest.insert(channelkey::StartTextId, m_pollRequest.value(channelkey::StartTextId).toInt() + 1);
    m_liveTextsFrom = m_pollRequest.value(channelkey::StartTextId).toInt();   // the history ends below it
    SendBinaryMessage(VariantMapToJson(m_pollRequest));
    m_pollRequest.insert(channelkey::TextLimit, 0);
}

void TQWebsocketClient::SendTextMsg(MessageRecord msgRec)
{
    if (!m_batchTimer) {
        m_pendingTexts.reserve(BatchSize);
        m_batchTimer = new QTimer(this);
        m_batchTimer->setSingleShot(true);
        connect(m_batchTimer, &QTimer::timeout, this, &TQWebsocketClient::SingalRcvTextMsg);
    }
    if (!m_batchTimer->isActive())
        m_batchTimer->start(m_timings.batchMs);
    m_pendingTexts.append(msgRec);
    if (m_pendingTexts.size() > BatchSize - 1)
        SingalRcvTextMsg();
}

void TQWebsocketClient::SingalRcvTextMsg()
{
    const QVector<MessageRecord> batch = m_pendingTexts;
    m_pendingTexts.clear();
    m_pendingTexts.reserve(BatchSize);
    if (m_batchTimer)
        m_batchTimer->stop();
    qCDebug(lcClassroom) << "chat records passed on:" << batch.size();
    emit rcvTextMsg(batch);
}
