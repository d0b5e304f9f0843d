#pragma once
// The one client of the lesson's message channel. It keeps the poll request, polls, keeps the
// connection alive, reconnects, reads the server's replies and splits them into streams: chat
// records in batches, the chat texts others write during the lesson as they come (the roster
// store tells the tray icon), signal entries for the roster store, question entries for the
// answer sheets, flower lists. It is also the sending end of every outgoing class message.
//
// The object lives on the GUI thread; its websocket lives in a worker thread that the client owns
// and drives only through queued signals. The destructor ends the worker thread and waits for it.

#include "channelprotocol.h"
#include "replyinbox.h"
#include "rosterrecords.h"

#include <api/messagechannelclient.h>

#include <QByteArray>
#include <QJsonArray>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <QVector>

#include <memory>
#include <optional>

class QThread;
class QTimer;
class WrapWebSocket;

class TQWebsocketClient : public QObject, public MessageChannelClient {
    Q_OBJECT
public:
    // Intervals of the channel; tests shorten them.
    struct Timings {
        int openDelayMs = 1000;    // from ReLoad to the first open
        int heartbeatMs = 10000;   // "{}" while connected
        int batchMs = 200;         // longest wait of a chat record before it is passed on
    };
    static constexpr int BatchSize = 50;
    // The most chat entries read from one frame; older ones in it are dropped (logged).
    static constexpr int MaxTextsPerFrame = channelprotocol::MaxTextsPerReply;
    // Longest stretch the GUI thread reads waiting frames before its other work has a turn. What
    // needs a few turns of the event loop (a socket's answer: read, then flushed) waits a few
    // slices, each stretched by the thread's share of a busy machine's cores.
    static constexpr int InboxSliceMs = 10;
    // Entries of one array reply handled together; a longer array is handled in parts, and the
    // inbox's slices apply between them, so one large frame never holds the GUI thread at a stretch.
    // The first part is small; parts grow up to MaxEntriesPerPart while they take under half a
    // slice (the listeners' fixed cost per part is then shared by more entries) and shrink, down to
    // EntriesPerPart, to what would take half a slice when one takes longer: where each entry moves
    // rows of thousands in sorted views, a few hundred entries would hold the thread many slices.
    static constexpr int EntriesPerPart = 16;
    static constexpr int MaxEntriesPerPart = 2048;
    // An array of this many entries or more, once read, gives its heap pages back to the system.
    static constexpr int ReleaseHeapEntries = 10000;

    // Opens nothing: the creator calls ReLoad next.
    TQWebsocketClient(const QString &url, int userId, const QString &userFlag, int planId, QObject *parent = nullptr);
    ~TQWebsocketClient() override;

    void SetUserId(int userId);
    int GetUserId() const;
    void SetUserFlag(const QString &userFlag);   // keeps the first 5 characters (the session token)
    void SetPlanId(int planId);
    int GetPlanId() const;
    void SetUrl(const QString &url);

    // Sends one class message as a binary frame. When the link is not up the frame is not sent
    // and `sendFailed` is emitted at once; a frame the worker could not send is reported the same
    // way later. Poll requests are never reported.
    void SendBinaryMessage(const QByteArray &bytes) override;
    // Whether the link is up as the GUI thread last heard; a caller may check before sending.
    bool IsOpen() const { return m_linkUp; }

    // The text of the replies received and not read yet, in characters; a full inbox holds the
    // socket back (ReplyInbox::MaxWaitingChars).
    qint64 WaitingReplyChars() const { return m_inbox->WaitingChars(); }

    void ResetPollRequest();
    void SetTimingsForTesting(const Timings &timings) { m_timings = timings; }

Q_SIGNALS:
    void disconnected();   // once per loss of an established link
    void rcvTextMsg(QVector<MessageRecord> vecMsg);
    void receiveTextMsg(QJsonArray jsonArray);   // text entries from others, past the joining history
    void receiveSignalMsg(QJsonArray jsonArray);
    void receiveGoodMsg(QJsonArray jsonArray);
    void receiveQuestionMsg(QJsonArray jsonArray);
    void receiveFlower(QList<QPair<QString, int> > flowers);
    void reConnected();
    void firstReceive();
    void reLoad();
    void open(QUrl url);
    void stringMessage(QString message);
    void binaryMessage(QByteArray data);
    void deleteLaterWebsocket();
    void sendFailed(QByteArray data);   // a class message that did not go out

public Q_SLOTS:
    void ReLoad();
    void SendTextMsg(MessageRecord msgRec);
    void SingalRcvTextMsg();
    void OnConnected();
    void OnFirstMsg();
    void OnDisconnected();
    void OnAboutToCloseWrp(QString error);
    void OnErrorWrp(QString error);
    void OnTimeOut();
    void ReOpen();

private:
    void dropSocket();
    void linkLost();
    void scheduleReconnect();
    void handleReply(const QString &message, const JsonReply &reply);
    void scheduleInboxRead();
    void readInbox();
    void handleArray(const QJsonArray &array);
    void handleArrayPart();
    void reportUnsent(const QByteArray &bytes);

    QString m_url;
    QVariantMap m_pollRequest;
    WrapWebSocket *m_socket = nullptr;   // owned by the worker thread; deleted there
    QThread *m_thread = nullptr;
    QTimer *m_heartbeat = nullptr;
    QTimer *m_reconnect = nullptr;
    QTimer *m_openTimer = nullptr;
    QTimer *m_batchTimer = nullptr;
    QTimer *m_inboxTimer = nullptr;
    std::shared_ptr<ReplyInbox> m_inbox = std::make_shared<ReplyInbox>();   // the current socket's replies not read yet
    bool m_firstReceived = false;
    bool m_linkUp = false;
    int m_depth = 0;
    // The array reply being read, when it has parts still to handle.
    struct ArrayInProgress {
        QJsonArray array;
        int next = 0;
        bool outermost = true;   // not handled inside a listener's local event loop
    };
    std::optional<ArrayInProgress> m_array;
    int m_entriesPerPart = EntriesPerPart;
    // Large arrays read to their end, freed (and the heap's free pages given back) on another
    // thread: freeing one of 100,000 entries and giving back its pages held the GUI thread in one
    // turn several times as long as a part.
    QVector<QJsonArray> m_finishedArrays;
    quint64 m_generation = 0;   // which socket the queued socket signals must come from
    QVector<MessageRecord> m_pendingTexts;
    int m_liveTextsFrom = 0;   // first text id after the history asked for on joining
    QList<QMetaObject::Connection> m_socketConnections;
    QMetaObject::Connection m_textConnection;
    Timings m_timings;
};
