#include "wrapwebsocket.h"

#include "classroomlog.h"

#include <utility>

WrapWebSocket::WrapWebSocket(std::shared_ptr<ReplyInbox> inbox)
    : QWebSocket(QString(), QWebSocketProtocol::Version13, nullptr), m_inbox(std::move(inbox))
{
    setMaxAllowedIncomingFrameSize(quint64(MaxMessageBytes));
    setMaxAllowedIncomingMessageSize(quint64(MaxMessageBytes));
    connect(this, &QWebSocket::aboutToClose, this, &WrapWebSocket::OnAboutToClose);
    connect(this, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this, &WrapWebSocket::OnError);
    connect(this, &QWebSocket::textMessageReceived, this, [this](const QString &text) {
        // While the inbox is full this socket reads no more, until the GUI thread catches up.
        if (!m_inbox->WaitForRoom())
            return;
        JsonReply reply(text);
        reply.BoundTexts(channelprotocol::MaxTextsPerReply, channelprotocol::MaxTextEntryChars);
        // An array's text serves only the debug log: unless that is on, the parse waits alone, at
        // a third of what both would weigh.
        const bool keepText = reply.GetKind() != JsonReply::Array || lcClassroom().isDebugEnabled();
        if (m_inbox->Put(qMakePair(keepText ? text : QString(), reply), text.size()))
            emit repliesWaiting();
    });
}

WrapWebSocket::~WrapWebSocket()
{
    // Our slots must not run on the half-destroyed socket, nor report a deletion as a close.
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

void WrapWebSocket::OnAboutToClose()
{
    // The socket closes itself on a message over the limit; the client hears of it as an error.
    if (closeCode() == QWebSocketProtocol::CloseCodeTooMuchData && !m_refusalReported) {
        m_refusalReported = true;   // the socket announces its close more than once
        const QString why = QStringLiteral("a message over %1 bytes was refused (%2)").arg(MaxMessageBytes).arg(closeReason());
        qCWarning(lcClassroom).noquote() << "channel:" << why << "- the connection is closed";
        emit errorWrp(why);
    }
    emit aboutToCloseWrp(errorString());
}

void WrapWebSocket::OnError() { emit errorWrp(errorString()); }
