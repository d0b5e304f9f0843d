#pragma once
// A TCP server on a loopback port whose connections speak TLS once a certificate and its key are
// set (plain TCP before): the stand-in's TLS port, and the tests' servers of hostile replies.
// Owner thread only.

#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>

namespace standin {

class TlsServer : public QTcpServer {
public:
    using QTcpServer::QTcpServer;
    QSslCertificate certificate;
    QSslKey key;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        if (certificate.isNull()) {
            QTcpServer::incomingConnection(descriptor);
            return;
        }
        auto *socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        socket->setLocalCertificate(certificate);
        socket->setPrivateKey(key);
        socket->setProtocol(QSsl::TlsV1_2OrLater);
        addPendingConnection(socket);
        socket->startServerEncryption();
    }
};

} // namespace standin
