#pragma once
// The websocket of the message channel. It lives in the channel client's worker thread and is
// driven only through queued signals; it answers the same way. Worker thread only.

#include <QByteArray>
#include <QString>
#include <QWebSocket>

class WrapWebSocket : public QWebSocket {
    Q_OBJECT
public:
    // Empty origin, protocol version 13, no parent (so it can move to the worker thread).
    WrapWebSocket();
    ~WrapWebSocket() override;

Q_SIGNALS:
    void errorWrp(QString error);
    void aboutToCloseWrp(QString error);
    // A binary frame that could not be handed to an open connection.
    void sendFailedWrp(QByteArray data);

public Q_SLOTS:
    void SendTextMessageWrp(QString message);
    void SendBinaryMessageWrp(QByteArray data);
    void OnAboutToClose();
    void OnError();
};
