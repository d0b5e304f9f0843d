#include "wrapwebsocket.h"

WrapWebSocket::WrapWebSocket() : QWebSocket(QString(), QWebSocketProtocol::Version13, nullptr)
{
    connect(this, &QWebSocket::aboutToClose, this, &WrapWebSocket::OnAboutToClose);
    connect(this, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this, &WrapWebSocket::OnError);
}

WrapWebSocket::~WrapWebSocket()
{
    // QWebSocket's destructor closes the socket and signals aboutToClose: nothing of this part may
    // run by then.
    disconnect(this, nullptr, this, nullptr);
}

void WrapWebSocket::SendTextMessageWrp(QString message)
{
    if (state() == QAbstractSocket::ConnectedState)
        sendTextMessage(message);
}

void WrapWebSocket::SendBinaryMessageWrp(QByteArray data)
{
    // The client saw the link up, but it may have dropped since: report rather than lose silently.
    if (state() != QAbstractSocket::ConnectedState || sendBinaryMessage(data) != data.size())
        emit sendFailedWrp(data);
}

void WrapWebSocket::OnAboutToClose() { emit aboutToCloseWrp(errorString()); }

void WrapWebSocket::OnError() { emit errorWrp(errorString()); }
