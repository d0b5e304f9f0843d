#pragma once
// The websocket of the message channel. It lives in the channel client's worker thread and is
// driven only through queued signals; it answers the same way. Worker thread only.

#include "replyinbox.h"

#include <QByteArray>
#include <QString>
#include <QWebSocket>

#include <memory>

class WrapWebSocket : public QWebSocket {
    Q_OBJECT
public:
    // The largest frame and message the channel takes. The biggest the server sends is the first
    // reply of a long lesson (every signal so far, a few hundred bytes each); a larger frame is
    // refused as its header arrives, before it is read, so no student can hold the GUI thread with
    // one. (Of a text in fragments, Qt counts the earlier fragments in characters.) The refusal
    // closes the connection (1009) and is reported as an error.
    static constexpr qint64 MaxMessageBytes = 8 * 1024 * 1024;

    // Empty origin, protocol version 13, no parent (so it can move to the worker thread). Each text
    // message goes into `inbox` with its parse; while the inbox is full the socket waits for room
    // (ReplyInbox::Put), until whoever owns the inbox closes it.
    explicit WrapWebSocket(std::shared_ptr<ReplyInbox> inbox);
    // QWebSocket's destructor closes the socket and emits aboutToClose after this part is gone.
    ~WrapWebSocket() override;

Q_SIGNALS:
    void errorWrp(QString error);
    void aboutToCloseWrp(QString error);
    // A binary frame that could not be handed to an open connection.
    void sendFailedWrp(QByteArray data);
    // The inbox had been empty and has a reply now. Each reply is parsed here with its texts
    // bounded (JsonReply::BoundTexts): a long reply is read off the GUI thread.
    void repliesWaiting();

public Q_SLOTS:
    void SendTextMessageWrp(QString message);
    void SendBinaryMessageWrp(QByteArray data);
    void OnAboutToClose();
    void OnError();

private:
    std::shared_ptr<ReplyInbox> m_inbox;
    bool m_refusalReported = false;
};
