// The channel's socket over a real websocket on loopback: a close is reported, a deletion while
// connected runs nothing of the half-destroyed socket (the base destructor still closes it).
#include <classroom/wrapwebsocket.h>

#include <QSignalSpy>
#include <QWebSocketServer>
#include <QtTest>

#include <memory>

class TestWrapWebSocket : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void endOfTheConnection_data()
    {
        QTest::addColumn<bool>("deleted");
        QTest::newRow("closed, then deleted") << false;
        QTest::newRow("deleted while connected") << true;
    }
    void endOfTheConnection()
    {
        QFETCH(bool, deleted);
        QWebSocketServer server("channel", QWebSocketServer::NonSecureMode);
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QSignalSpy accepted(&server, &QWebSocketServer::newConnection);

        auto *socket = new WrapWebSocket(std::make_shared<ReplyInbox>());
        QSignalSpy connected(socket, &QWebSocket::connected);
        int closeReports = 0, errorReports = 0;
        connect(socket, &WrapWebSocket::aboutToCloseWrp, this, [&] { ++closeReports; });
        connect(socket, &WrapWebSocket::errorWrp, this, [&] { ++errorReports; });
        socket->open(QUrl(QString("ws://127.0.0.1:%1").arg(server.serverPort())));
        QVERIFY(connected.wait(5000));
        QVERIFY(accepted.count() > 0 || accepted.wait(5000));
        std::unique_ptr<QWebSocket> peer(server.nextPendingConnection());
        QVERIFY(peer);

        if (!deleted) {
            socket->close();
            QTRY_COMPARE(socket->state(), QAbstractSocket::UnconnectedState);
            QVERIFY(closeReports >= 1);   // a close is reported
        }
        const int beforeDeletion = closeReports;
        delete socket;   // the base destructor closes (again): nothing of ours may answer it
        QCOMPARE(closeReports, beforeDeletion);
        QCOMPARE(errorReports, 0);
        // the peer sees the connection end either way
        QTRY_COMPARE(peer->state(), QAbstractSocket::UnconnectedState);
    }
};

QTEST_GUILESS_MAIN(TestWrapWebSocket)
#include "tst_wrapwebsocket.moc"
