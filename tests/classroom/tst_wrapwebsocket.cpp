// The channel's socket over a real websocket on loopback: a close is reported, a deletion while
// connected runs nothing of the half-destroyed socket (the base destructor still closes it); what
// a reply leaves in the inbox beside its parse, and what a frame costs while the inbox is full.
#include <classroom/wrapwebsocket.h>

#include <testsupport.h>

#include <QScopeGuard>
#include <QSignalSpy>
#include <QThread>
#include <QWebSocketServer>
#include <QtTest>

#include <atomic>
#include <memory>

#include <sys/syscall.h>
#include <unistd.h>

namespace {

// An array of `entries` copies of `entry`.
QString ArrayOf(int entries, QLatin1String entry)
{
    QString text;
    text.reserve(entries * (entry.size() + 1) + 1);
    text += QLatin1Char('[');
    for (int i = 0; i < entries; ++i) {
        if (i)
            text += QLatin1Char(',');
        text += entry;
    }
    text += QLatin1Char(']');
    return text;
}
QString ArrayOfEmptyObjects(int entries) { return ArrayOf(entries, QLatin1String("{}")); }

} // namespace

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

    // An array's text serves only the debug log (off here): the inbox holds its parse alone. An
    // object's text is kept, as its error reply is logged with it.
    void textKeptBesideTheParse_data()
    {
        QTest::addColumn<QString>("frame");
        QTest::addColumn<bool>("kept");
        QTest::newRow("an array") << ArrayOfEmptyObjects(100000) << false;
        QTest::newRow("an object") << QString("{\"code\":1,\"errMsg\":\"%1\"}").arg(QString(1000, 'x')) << true;
    }
    void textKeptBesideTheParse()
    {
        QFETCH(QString, frame);
        QFETCH(bool, kept);
        QWebSocketServer server("channel", QWebSocketServer::NonSecureMode);
        QVERIFY(server.listen(QHostAddress::LocalHost));
        auto inbox = std::make_shared<ReplyInbox>();
        WrapWebSocket socket(inbox);
        QSignalSpy waiting(&socket, &WrapWebSocket::repliesWaiting);
        socket.open(QUrl(QString("ws://127.0.0.1:%1").arg(server.serverPort())));
        QTRY_VERIFY(server.hasPendingConnections());
        std::unique_ptr<QWebSocket> peer(server.nextPendingConnection());
        QTRY_COMPARE(socket.state(), QAbstractSocket::ConnectedState);
        peer->sendTextMessage(frame);
        QVERIFY(waiting.wait(10000));
        ReplyInbox::Reply reply;
        QVERIFY(inbox->Take(reply));
        QVERIFY(reply.second.IsOk());
        qInfo("a frame of %d characters left %d characters of text beside its parse", frame.size(), reply.first.size());
        QCOMPARE(reply.first.size(), kept ? frame.size() : 0);
    }

    // While the inbox is full, the socket's thread holds the next frame as its text only: it
    // parses it once there is room, so a parse (a few times the text) never waits beside it.
    void frameWaitsUnparsedWhileTheInboxIsFull()
    {
        QWebSocketServer server("channel", QWebSocketServer::NonSecureMode);
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QThread worker;
        worker.start();
        auto inbox = std::make_shared<ReplyInbox>();
        auto *socket = new WrapWebSocket(inbox);
        socket->moveToThread(&worker);
        std::atomic<qint64> tid{0};
        std::atomic<int> replies{0};
        connect(socket, &WrapWebSocket::repliesWaiting, socket, [&replies] { ++replies; }, Qt::DirectConnection);
        const QUrl url(QString("ws://127.0.0.1:%1").arg(server.serverPort()));
        QMetaObject::invokeMethod(socket, [socket, url, &tid] {
            tid = qint64(syscall(SYS_gettid));
            socket->open(url);
        });
        auto ended = qScopeGuard([&] {
            inbox->Close();   // a Put or a wait for room returns
            QMetaObject::invokeMethod(socket, [socket] { delete socket; }, Qt::BlockingQueuedConnection);
            worker.quit();
            worker.wait();
        });
        QTRY_VERIFY(server.hasPendingConnections());
        std::unique_ptr<QWebSocket> peer(server.nextPendingConnection());
        QVERIFY(peer);
        // The first frame outweighs the inbox alone: it fills it.
        const QString first = ArrayOfEmptyObjects(int(ReplyInbox::MaxWaitingChars / 3) + 1000);
        peer->sendTextMessage(first);
        QTRY_VERIFY_WITH_TIMEOUT(replies.load() == 1, 10000);
        QCOMPARE(inbox->WaitingChars(), qint64(first.size()));
        const qint64 before = testsupport::heapInUse();
        // Of arrays in arrays: a parse weighs several times such a text.
        const QString next = ArrayOf(500000, QLatin1String("[[]]"));
        peer->sendTextMessage(next);
        // Once all of it has left and the socket's thread waits with nothing more to read, it
        // holds the whole frame.
        QTRY_VERIFY_WITH_TIMEOUT(peer->bytesToWrite() == 0 && testsupport::threadWaits(tid.load()) &&
                                     testsupport::heapInUse() - before >= next.size(),
                                 10000);
        const qint64 held = testsupport::heapInUse() - before;
        // The text in the forms it takes on its way in: its bytes in the socket's buffer and in
        // the frame (one byte a character each), and its characters (two bytes each, in a string
        // that may have grown to twice that).
        const qint64 textBytes = 6 * qint64(next.size());
        qInfo("a frame of %d characters waits in %.1f MiB of heap (its text at most %.1f MiB)", next.size(),
              held / 1048576.0, textBytes / 1048576.0);
        QVERIFY2(held <= textBytes, qPrintable(QString::number(held)));
        QCOMPARE(replies.load(), 1);
        // Room made: the frame is parsed and comes in.
        ReplyInbox::Reply reply;
        QVERIFY(inbox->Take(reply));
        QTRY_VERIFY_WITH_TIMEOUT(inbox->WaitingChars() == next.size(), 10000);
        QVERIFY(inbox->Take(reply));
        QCOMPARE(reply.second.GetArray().size(), 500000);
    }
};

QTEST_GUILESS_MAIN(TestWrapWebSocket)
#include "tst_wrapwebsocket.moc"
