// The downloaders: status lines, sizes and the speed ring as tables; real transfers from the
// stand-in server and from loopback servers that trickle, stall or present an untrusted
// certificate; local files and resources.
#include "testservers.h"

#include <upgrader/filedownloader.h>
#include <upgrader/httpdownloader.h>
#include <upgrader/localfiledownloader.h>
#include <upgrader/resourcefiledownloader.h>

#include <standinserver.h>
#include <vorenresources.h>

#include <QCryptographicHash>
#include <QProcess>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QtTest>


namespace {

// TLS on a loopback port with a self-signed certificate; answers "ok" to every request.
class TlsServer : public QTcpServer {
public:
    TlsServer(const QSslCertificate &certificate, const QSslKey &key) : m_certificate(certificate), m_key(key)
    {
        // Port 0 lets the system pick a free port, which the test reads back with serverPort().
        // Parallel runs therefore do not collide.
        listen(QHostAddress::LocalHost, 0);
    }

protected:
    // Taking the raw descriptor here replaces the plain QTcpSocket that QTcpServer would create,
    // so the connection can speak TLS from its first byte.
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QSslSocket(this);
        socket->setSocketDescriptor(descriptor);
        socket->setLocalCertificate(m_certificate);
        socket->setPrivateKey(m_key);
        // readyRead delivers decrypted data, so nothing arrives here before the handshake is done.
        // The blank line ends the request's header, and the declared length of 2 matches the body
        // "ok".
        connect(socket, &QSslSocket::readyRead, socket, [socket] {
            if (socket->readAll().contains("\r\n\r\n"))
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
        });
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        // The handshake uses the certificate and key set above, so they have to be in place before
        // this call.
        socket->startServerEncryption();
    }

private:
    QSslCertificate m_certificate;
    QSslKey m_key;
};

// What one transfer reported, in order.
struct Transfer {
    // The connections hold this object's address, so a Transfer must not be copied or moved once
    // built. They are bound to the downloader and end with it.
    explicit Transfer(FileDownloader *downloader)
    {
        QObject::connect(downloader, &FileDownloader::downloadStatus, downloader,
                         [this](const QString &status) { events << "status:" + status; });
        // Abort, completion and cancel each set done, which is what the tests wait for. Status
        // lines do not, since they also come in the middle of a transfer.
        QObject::connect(downloader, &FileDownloader::downloadAborted, downloader,
                         [this](const QString &text) { events << "aborted:" + text; done = true; });
        QObject::connect(downloader, &FileDownloader::downloadCompleted, downloader,
                         [this] { events << "completed"; done = true; });
        QObject::connect(downloader, &FileDownloader::downloadCanceled, downloader,
                         [this] { events << "canceled"; done = true; });
        QObject::connect(downloader, &FileDownloader::downloadSpeed, downloader, [this](qlonglong s) { speeds << s; });
        // downloadProgress also has an overload with a single ratio, so the pair of received and
        // total bytes has to be picked by type.
        QObject::connect(downloader, qOverload<qlonglong, qlonglong>(&FileDownloader::downloadProgress), downloader,
                         [this](qlonglong r, qlonglong t) { progress << qMakePair(r, t); });
        QObject::connect(downloader, &FileDownloader::estimatedDownloadTime, downloader,
                         [this](int s) { remaining << s; });
    }
    // With no events the index is -1, and value() then returns an empty string, so a failing
    // comparison reports a mismatch and does not crash.
    QString last() const { return events.value(events.size() - 1); }
    bool done = false;
    QStringList events;
    QList<qlonglong> speeds;
    QList<QPair<qlonglong, qlonglong>> progress;
    QList<int> remaining;
};

// The result is the raw digest of 20 bytes, not its hex text; the "hex" row further down depends
// on that difference.
QByteArray sha1Of(const QByteArray &data) { return QCryptographicHash::hash(data, QCryptographicHash::Sha1); }

} // namespace

class TestFileDownloader : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        InitVorenResources();
        m_standin = std::make_unique<standin::StandinServer>(standin::StandinOptions());
        QString error;
        QVERIFY2(m_standin->start(&error), qPrintable(error));
        m_base = m_standin->baseUrl() + "/files/pc";
    }

    // The rows fix how amounts and the remaining time are worded. Time left is the missing bytes
    // divided by the speed, and the units step by 1024.
    void statusText_data()
    {
        QTest::addColumn<qint64>("received");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("speed");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing known") << qint64(0) << qint64(0) << qint64(0) << " (0.00 B/sec) - unknown time remaining.";
        // 1610612736 bytes are left at 1048576 per second, which is 1536 seconds or 25 minutes 36
        // seconds. Once there are minutes the seconds are dropped. Both amounts are in GB, so the
        // unit is printed once.
        QTest::newRow("same unit cut, whole minutes")
            << qint64(1610612736) << qint64(3221225472) << qint64(1048576)
            << "1.50 of 3.00 GB (1.00 MB/sec) - 25 minute(s) remaining.";
        QTest::newRow("seconds only") << qint64(0) << qint64(59) << qint64(1) << "0.00 of 59.00 B (1.00 B/sec) - 59 second(s) remaining.";
        // Nothing is left to fetch, which would be 0 seconds; the text shows 1 as the least.
        QTest::newRow("no time left shows 1 second") << qint64(10) << qint64(10) << qint64(5)
                                                     << "10.00 of 10.00 B (5.00 B/sec) - 1 second(s) remaining.";
        // 512 KB and 2 MB have different units, so each keeps its own. A speed of 0 makes the time
        // unknown and must not lead to a division by zero.
        QTest::newRow("different units kept") << qint64(524288) << qint64(2097152) << qint64(0)
                                              << "512.00 KB of 2.00 MB (0.00 B/sec) - unknown time remaining.";
        // A total of 0 stands for an unknown size, so the text names only what has arrived.
        QTest::newRow("total unknown") << qint64(1536) << qint64(0) << qint64(1024)
                                       << "1.50 KB downloaded. (1.00 KB/sec) - unknown time remaining.";
        // 3601 seconds are 1 hour, 0 minutes and 1 second. The zero minutes are left out, and
        // because there are no minutes the second is shown.
        QTest::newRow("an hour without minutes shows seconds")
            << qint64(0) << qint64(3601) << qint64(1) << "0.00 B of 3.52 KB (1.00 B/sec) - 1 hour(s), 1 second(s) remaining.";
        // 90061 is 86400 + 3600 + 60 + 1, one of each unit; the last second is dropped because
        // minutes are present.
        QTest::newRow("days") << qint64(0) << qint64(90061) << qint64(1)
                              << "0.00 B of 87.95 KB (1.00 B/sec) - 1 day(s), 1 hour(s), 1 minute(s) remaining.";
    }
    void statusText()
    {
        QFETCH(qint64, received);
        QFETCH(qint64, total);
        QFETCH(qint64, speed);
        QFETCH(QString, text);
        QCOMPARE(FileDownloader::statusText(received, total, speed), text);
    }

    void formatByteSize_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("precision");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << 2 << "0.00 B";
        // One byte short of 1024 still counts as bytes; the next unit starts at 1024 exactly.
        QTest::newRow("below a kilobyte") << qint64(1023) << 2 << "1023.00 B";
        QTest::newRow("one and a half KB") << qint64(1536) << 2 << "1.50 KB";
        QTest::newRow("one decimal") << qint64(1048576) << 1 << "1.0 MB";
        QTest::newRow("gigabytes") << qint64(3221225472) << 2 << "3.00 GB";
        // The value is just under 2^63 and a unit of EB is 2^60, so it comes to nearly 8 and
        // rounds to 8 without decimals.
        QTest::newRow("largest unit keeps growing") << std::numeric_limits<qint64>::max() << 0 << "8 EB";
    }
    void formatByteSize()
    {
        QFETCH(qint64, size);
        QFETCH(int, precision);
        QFETCH(QString, text);
        // The leading :: reaches the free function; without it the name would mean this test slot,
        // which takes no arguments.
        QCOMPARE(::formatByteSize(size, precision), text);
    }

    // Each entry is the number of bytes that arrived in one interval. The speed is the average per
    // interval times ten: 100 gives 1000, and 100 with 300 averages 200 and gives 2000.
    void speedRing_data()
    {
        QTest::addColumn<QList<qint64>>("intervals");
        QTest::addColumn<qint64>("speed");
        QTest::newRow("first interval") << QList<qint64>{100} << qint64(1000);
        QTest::newRow("average so far") << QList<qint64>{100, 300} << qint64(2000);
        // 3 / 2 is cut to 1 before the scaling, so the result is 10 and not 15.
        QTest::newRow("integer average before scaling") << QList<qint64>{1, 2} << qint64(10);
        QList<qint64> sixty;
        for (int i = 0; i < 60; ++i)
            sixty << (i < 10 ? 1000 : 100);   // the first ten fall out of the ring of 50
        // The last fifty intervals hold 100 bytes each, hence 1000. Over all sixty the average
        // would be 250 and the speed 2500.
        QTest::newRow("last fifty only") << sixty << qint64(1000);
    }
    void speedRing()
    {
        QFETCH(QList<qint64>, intervals);
        QFETCH(qint64, speed);
        SpeedRing ring;
        qint64 last = -1;
        for (qint64 bytes : intervals)
            last = ring.close(bytes);
        // Only the speed returned for the last interval is compared; the ones before it just fill
        // the ring.
        QCOMPARE(last, speed);
    }

    void progressRatio()
    {
        // A total of 0 must give 0.0 and not a division by zero.
        QCOMPARE(FileDownloader::progressRatio(5, 0), 0.0);
        QCOMPARE(FileDownloader::progressRatio(1, 4), 0.25);
    }

    // The rows cover no check, a matching digest and size, a digest given as hex text, and a size
    // off by one. The expected digest is compared as raw bytes, so its 40 hex characters fail
    // although they describe the right content.
    void httpFetchesAndChecks_data()
    {
        QTest::addColumn<QString>("check");
        QTest::addColumn<bool>("good");
        QTest::newRow("no check") << "none" << true;
        QTest::newRow("raw digest and size") << "raw" << true;
        QTest::newRow("hex text never matches") << "hex" << false;
        QTest::newRow("size differs") << "size" << false;
    }
    void httpFetchesAndChecks()
    {
        QFETCH(QString, check);
        QFETCH(bool, good);
        const QByteArray content = "voren 1.9.1 readme\n";
        QTemporaryDir dir;
        const QString target = dir.filePath("readme.txt");
        {
            // The downloader lives in an inner block so that the file is looked at after its
            // destruction, which is when automatic removal would act.
            HttpDownloader downloader;
            Transfer transfer(&downloader);
            downloader.setAutoRemoveDownloadedFile(false);
            downloader.setUrl(QUrl(m_base + "/data/1_9_1/readme.txt"));
            downloader.setTargetFileName(target);
            if (check == "raw" || check == "size") {
                downloader.setExpectedSha1(sha1Of(content));
                // In the "size" row the digest is right and only the size is one byte too large,
                // so the size alone has to fail the transfer.
                downloader.setExpectedSize(check == "size" ? content.size() + 1 : content.size());
            } else if (check == "hex") {
                downloader.setExpectedSha1(sha1Of(content).toHex());
            }
            downloader.beginDownload();
            // The macro keeps the event loop running while it waits, which the transfer needs to
            // make progress.
            QTRY_VERIFY_WITH_TIMEOUT(transfer.done, 10000);
            if (good) {
                // On success the closing status follows the completed signal. On failure the order
                // is the other way round: the status comes first and the abort is last.
                QCOMPARE(transfer.events.mid(transfer.events.size() - 2),
                         (QStringList{"completed", "status:Download finished."}));
                QVERIFY(downloader.isFetched());
                QCOMPARE(downloader.computedSha1(), sha1Of(content));
                QCOMPARE(readAll(target), content);
            } else {
                // A wrong size is reported with the same text as a wrong digest.
                QCOMPARE(transfer.events.mid(transfer.events.size() - 2),
                         (QStringList{"status:Cryptographic hashes do not match.",
                                      "aborted:Cryptographic hashes do not match."}));
                QVERIFY(!downloader.isFetched());
                QCOMPARE(downloader.errorText(), QString("Cryptographic hashes do not match."));
            }
        }
        // The condition holds in all four rows: with removal off, a file that failed its check
        // stays on disk too.
        QCOMPARE(QFile::exists(target), good || check != "none");   // autoRemove off keeps it
    }

    // Automatic removal is left at its default here. The file must exist as long as the downloader
    // does and be gone once the block ends.
    void autoRemoveDeletesTheFetchedFile()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath("notes.txt");
        {
            HttpDownloader downloader;
            Transfer transfer(&downloader);
            downloader.setUrl(QUrl(m_base + "/logs/1.9.0.txt"));
            downloader.setTargetFileName(target);
            downloader.beginDownload();
            QTRY_VERIFY_WITH_TIMEOUT(transfer.done, 10000);
            QCOMPARE(transfer.last(), QString("status:Download finished."));
            QVERIFY(QFile::exists(target));
        }
        QVERIFY(!QFile::exists(target));
    }

    void httpErrorAbortsWithTheReplyText()
    {
        QTemporaryDir dir;
        HttpDownloader downloader;
        Transfer transfer(&downloader);
        downloader.setUrl(QUrl(m_base + "/data/1_9_1/missing.bin"));
        downloader.setTargetFileName(dir.filePath("missing.bin"));
        downloader.beginDownload();
        QTRY_VERIFY_WITH_TIMEOUT(transfer.done, 10000);
        QVERIFY2(transfer.last().startsWith("aborted:") && transfer.last().contains("Not Found"),
                 qPrintable(transfer.events.join(" | ")));
        // The "aborted:" prefix is 8 characters long; the rest must equal the status line sent
        // just before it.
        QCOMPARE(transfer.events.at(transfer.events.size() - 2), "status:" + transfer.last().mid(8));
        QVERIFY(!downloader.isFetched());
    }

    void unwritableTargetAborts()
    {
        // A folder in the target's place cannot be written, not even by root.
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("readme.txt"));
        const QString target = dir.filePath("readme.txt");
        HttpDownloader downloader;
        Transfer transfer(&downloader);
        downloader.setUrl(QUrl(m_base + "/data/1_9_1/readme.txt"));
        downloader.setTargetFileName(target);
        downloader.beginDownload();
        QTRY_VERIFY_WITH_TIMEOUT(transfer.done, 10000);
        // Both values go into one arg() call, so a percent sign in the first cannot be taken for a
        // placeholder by the second. The system's reason follows this text and varies, hence the
        // comparison of the start only.
        const QString expected = QString("Cannot download %1: Could not create %2: ").arg(m_base + "/data/1_9_1/readme.txt", target);
        QVERIFY2(transfer.last().startsWith("aborted:" + expected), qPrintable(transfer.last()));
        // The count is taken after the abort and must not have grown 400 ms later; a statistics
        // timer left running would add entries.
        const int speeds = transfer.speeds.size();
        QTest::qWait(400);   // the statistics stop with the failure
        QCOMPARE(transfer.speeds.size(), speeds);
    }

    // Missing parent folders are not created on the way; the transfer fails with the same message
    // as for a target that cannot be written.
    void missingFolderAborts()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath("no/such/folder/readme.txt");
        HttpDownloader downloader;
        Transfer transfer(&downloader);
        downloader.setUrl(QUrl(m_base + "/data/1_9_1/readme.txt"));
        downloader.setTargetFileName(target);
        downloader.beginDownload();
        QTRY_VERIFY_WITH_TIMEOUT(transfer.done, 10000);
        QVERIFY2(transfer.last().startsWith(QString("aborted:Cannot download %1: Could not create %2: ")
                                                .arg(m_base + "/data/1_9_1/readme.txt", target)),
                 qPrintable(transfer.last()));
    }

    void slowBodyReportsProgressSpeedAndTime()
    {
        // 60000 bytes in chunks of 1500 make 40 writes, 50 ms apart. The transfer lasts about 2
        // seconds, long enough for progress and speed to be reported while it runs.
        TrickleServer server(60000, 1500, 50);
        QTemporaryDir dir;
        HttpDownloader downloader;
        Transfer transfer(&downloader);
        downloader.setUrl(QUrl(server.url()));
        downloader.setTargetFileName(dir.filePath("slow.bin"));
        downloader.beginDownload();
        QTRY_VERIFY_WITH_TIMEOUT(transfer.done, 30000);
        QCOMPARE(transfer.last(), QString("status:Download finished."));
        QCOMPARE(QFileInfo(dir.filePath("slow.bin")).size(), qint64(60000));
        bool partial = false;
        // One report from the middle of the transfer, with the full total known, is enough; the
        // first and the last one alone would not show that progress is published on the way.
        for (const auto &p : transfer.progress)
            partial = partial || (p.first > 0 && p.first < 60000 && p.second == 60000);
        QVERIFY(partial);
        QVERIFY(*std::max_element(transfer.speeds.begin(), transfer.speeds.end()) > 0);
        QVERIFY(*std::max_element(transfer.remaining.begin(), transfer.remaining.end()) >= 0);
        // 60000 bytes are 58.59 KB. The pattern names the unit once, so it matches lines sent
        // after at least 1 KB arrived, with a speed in KB and a time given in seconds only.
        QVERIFY2(transfer.events.filter(QRegularExpression(R"(^status:[0-9.]+ of 58\.59 KB \([0-9.]+ KB/sec\) - \d+ second\(s\) remaining\.$)"))
                     .size() > 0,
                 qPrintable(transfer.events.join("\n")));
    }

    void stalledTransferMeetsTheDeadline()
    {
        TrickleServer server(10 * 1024 * 1024, 10, 100);   // would take more than a day
        QTemporaryDir dir;
        HttpDownloader downloader;
        Transfer transfer(&downloader);
        // The message states the limit in whole seconds, so these 1500 ms appear as 2 seconds.
        downloader.setDeadlineMs(1500);
        downloader.setUrl(QUrl(server.url()));
        downloader.setTargetFileName(dir.filePath("stalled.bin"));
        downloader.beginDownload();
        QTRY_VERIFY_WITH_TIMEOUT(transfer.done, 20000);
        QCOMPARE(transfer.last(),
                 QString("aborted:Cannot download %1: the transfer did not end within 2 seconds.").arg(server.url()));
        QVERIFY(!transfer.progress.isEmpty());   // bytes did arrive: an idle limit alone would never fire
        const int speeds = transfer.speeds.size();
        QTest::qWait(400);
        QCOMPARE(transfer.speeds.size(), speeds);
    }

    void moreBytesThanListedStopAtOnce()
    {
        // The whole body would take 2560 chunks of 4096 bytes at 20 ms, about 51 seconds. An end
        // within the 20 seconds allowed below therefore shows that the downloader stopped early.
        TrickleServer server(10 * 1024 * 1024, 4096, 20);
        QTemporaryDir dir;
        HttpDownloader downloader;
        Transfer transfer(&downloader);
        // Two chunks fill the listed 8192 bytes, so the third one is already too much.
        downloader.setExpectedSize(8192);
        downloader.setUrl(QUrl(server.url()));
        downloader.setTargetFileName(dir.filePath("big.bin"));
        downloader.beginDownload();
        QTRY_VERIFY_WITH_TIMEOUT(transfer.done, 20000);
        QCOMPARE(transfer.last(), QString("aborted:Cryptographic hashes do not match."));
        // Far less than the 10 MB on offer may have reached the disk, which shows that the size is
        // checked while data arrives and not only at the end.
        QVERIFY(QFileInfo(dir.filePath("big.bin")).size() < 1024 * 1024);
    }

    // A body past the cap ends the transfer, whether the server announces its length or not, and
    // a compressed body is never unpacked behind the cap.
    void oversizedOrCompressedBodiesAreRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("announced beyond the cap") << "announced" << "is larger than 1.00 MB.";
        QTest::newRow("endless body without a length") << "endless" << "is larger than 1.00 MB.";
        QTest::newRow("deflate bomb") << "deflate" << "encoded as \"deflate\", which is refused.";
        QTest::newRow("gzip named, deflate inside") << "gzip" << "encoded as \"gzip\", which is refused.";
    }
    void oversizedOrCompressedBodiesAreRefused()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        BodyServer server;
        BodyServer::Body body;
        if (kind == "announced") {
            body.data = QByteArray(65536, 'a');
            body.endless = true;
            // The length announced is 4 GB. The 1 is widened first, because shifting a 32-bit int
            // by 32 is undefined.
            body.announced = qint64(1) << 32;
        } else if (kind == "endless") {
            body.data = QByteArray(65536, 'e');
            body.endless = true;
            body.announced = -1;
        } else {
            // 64 MB of text in a few kilobytes
            body.data = deflated(QByteArray(64 * 1024 * 1024, ' '));
            // Both compressed rows send the same deflate data and differ only in the header, so
            // the refusal follows the encoding named there and not the bytes of the body.
            body.headers = "Content-Encoding: " + kind.toLatin1() + "\r\n";
        }
        server.serve("/big", body);
        QTemporaryDir dir;
        HttpDownloader downloader;
        Transfer transfer(&downloader);
        // The cap is 1048576 bytes, which the messages print as 1.00 MB.
        downloader.setMaxBytes(1024 * 1024);
        downloader.setUrl(QUrl(server.base() + "/big"));
        downloader.setTargetFileName(dir.filePath("big.bin"));
        downloader.beginDownload();
        QTRY_VERIFY_WITH_TIMEOUT(transfer.done, 30000);
        QVERIFY2(transfer.last().startsWith("aborted:Cannot download " + server.base() + "/big: ") &&
                     transfer.last().endsWith(reason),
                 qPrintable(transfer.events.join("\n")));
        QVERIFY(!downloader.isFetched());
        // The bound is twice the cap and not the cap itself, which leaves room for bytes written
        // before the transfer ended.
        QVERIFY(QFileInfo(dir.filePath("big.bin")).size() <= 2 * 1024 * 1024);
    }

    // A body that arrives too slowly is given up after one window, long before its deadline;
    // one that keeps the pace arrives whole.
    void minimumRate_data()
    {
        QTest::addColumn<int>("chunkBytes");
        QTest::addColumn<bool>("completes");
        // 20 bytes every 50 ms are 400 bytes per second, far below the 8192 required. In the other
        // row 8192 bytes per tick are about 160 KB per second, so the 32 chunks are through in
        // about 1.6 seconds.
        QTest::newRow("trickle") << 20 << false;
        QTest::newRow("fast enough") << 8192 << true;
    }
    void minimumRate()
    {
        QFETCH(int, chunkBytes);
        QFETCH(bool, completes);
        TrickleServer server(256 * 1024, chunkBytes, 50);
        QTemporaryDir dir;
        HttpDownloader downloader;
        Transfer transfer(&downloader);
        // 8192 bytes per second over a window of 2000 ms make 16384 bytes, the 16.00 KB named in
        // the message.
        downloader.setMinimumRate(8192, 2000);
        // Setting a rate leaves the deadline at its default, so the abort in the slow row comes
        // from the rate alone.
        QCOMPARE(downloader.deadlineMs(), int(HttpDownloader::DefaultDeadlineMs));
        downloader.setUrl(QUrl(server.url()));
        downloader.setTargetFileName(dir.filePath("rate.bin"));
        downloader.beginDownload();
        QTRY_VERIFY_WITH_TIMEOUT(transfer.done, 60000);
        if (completes) {
            QCOMPARE(transfer.last(), QString("status:Download finished."));
            QCOMPARE(QFileInfo(dir.filePath("rate.bin")).size(), qint64(256 * 1024));
        } else {
            QCOMPARE(transfer.last(),
                     QString("aborted:Cannot download %1: less than 16.00 KB arrived in 2 seconds.").arg(server.url()));
            QVERIFY(!transfer.progress.isEmpty());   // bytes did arrive, only too few
        }
    }

    // The deadline is 60000 ms of slack plus the time the bytes take at the given rate. One
    // megabyte at 32768 bytes per second takes 32 seconds, which gives 92000.
    void deadlineGrowsWithTheSize_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<qint64>("rate");
        QTest::addColumn<int>("deadline");
        QTest::newRow("empty file: the slack") << qint64(0) << qint64(32768) << 60000;
        QTest::newRow("one megabyte at 32 KB/s") << qint64(1048576) << qint64(32768) << 92000;
        // A rate of 0 cannot be divided by, so the default deadline is used.
        QTest::newRow("no rate: the default") << qint64(1048576) << qint64(0) << int(HttpDownloader::DefaultDeadlineMs);
        // The exact result would not fit an int; it has to stop at the largest int and not wrap to
        // a negative or short deadline.
        QTest::newRow("beyond int stays the longest")
            << std::numeric_limits<qint64>::max() << qint64(1) << std::numeric_limits<int>::max();
    }
    void deadlineGrowsWithTheSize()
    {
        QFETCH(qint64, bytes);
        QFETCH(qint64, rate);
        QFETCH(int, deadline);
        QCOMPARE(HttpDownloader::DeadlineForSize(bytes, rate), deadline);
    }

    void cancelReportsCanceled()
    {
        // At 100 bytes every 50 ms the megabyte would take almost nine minutes, so the transfer is
        // certain to be running when it is cancelled.
        TrickleServer server(1024 * 1024, 100, 50);
        QTemporaryDir dir;
        HttpDownloader downloader;
        Transfer transfer(&downloader);
        downloader.setUrl(QUrl(server.url()));
        downloader.setTargetFileName(dir.filePath("c.bin"));
        downloader.beginDownload();
        // Waiting for the first progress report makes sure that the cancel hits a transfer with
        // data already flowing.
        QTRY_VERIFY_WITH_TIMEOUT(!transfer.progress.isEmpty(), 10000);
        downloader.cancelDownload();
        // No event loop runs between the cancel and this check, so the canceled signal has to be
        // emitted within cancelDownload() itself.
        QVERIFY(transfer.done);
        QCOMPARE(transfer.events.mid(transfer.events.size() - 2), (QStringList{"canceled", "status:Download canceled."}));
        QVERIFY(transfer.events.filter("aborted:").isEmpty());
    }

    void untrustedCertificateFailsTheTransfer()
    {
        if (!QSslSocket::supportsSsl())
            QSKIP("no TLS in this Qt");
        QTemporaryDir dir;
        QProcess openssl;
        // The key pair is made afresh in the temporary folder and is valid for one day. The test
        // therefore needs the openssl program in the path and fails at the next check without it.
        openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
                                  "-keyout", dir.filePath("key.pem"), "-out", dir.filePath("cert.pem")});
        QVERIFY(openssl.waitForFinished(60000));
        QCOMPARE(openssl.exitCode(), 0);
        const QSslCertificate certificate(readAll(dir.filePath("cert.pem")));
        // The algorithm passed here has to match the rsa:2048 key requested above, or the key does
        // not load.
        const QSslKey key(readAll(dir.filePath("key.pem")), QSsl::Rsa);
        TlsServer server(certificate, key);
        const QString url = QString("https://127.0.0.1:%1/x").arg(server.serverPort());

        HttpDownloader refused;
        Transfer refusedTransfer(&refused);
        refused.setUrl(QUrl(url));
        refused.setTargetFileName(dir.filePath("refused"));
        refused.beginDownload();
        QTRY_VERIFY_WITH_TIMEOUT(refusedTransfer.done, 20000);
        // The wording of the TLS error comes from the library underneath, so only the mention of
        // SSL is checked, in either case.
        QVERIFY2(refusedTransfer.last().startsWith("aborted:") && refusedTransfer.last().contains("SSL", Qt::CaseInsensitive),
                 qPrintable(refusedTransfer.events.join(" | ")));
        QVERIFY(!refused.isFetched());

        // The same server with the tests-only switch: the failure above was the certificate.
        HttpDownloader accepted;
        Transfer acceptedTransfer(&accepted);
        accepted.setSkipSslErrors(true);
        accepted.setUrl(QUrl(url));
        accepted.setTargetFileName(dir.filePath("accepted"));
        accepted.beginDownload();
        QTRY_VERIFY_WITH_TIMEOUT(acceptedTransfer.done, 20000);
        QCOMPARE(acceptedTransfer.last(), QString("status:Download finished."));
        QCOMPARE(readAll(dir.filePath("accepted")), QByteArray("ok"));
    }

    // The messages name just the last part of the path: a target of no/dst.bin is reported as
    // 'dst.bin'.
    void localCopy_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("last");
        QTest::newRow("copied") << "src.bin" << "dst.bin" << "status:Download finished.";
        QTest::newRow("source missing") << "nope.bin" << "dst.bin" << "aborted:Cannot open source file 'nope.bin' for reading.";
        QTest::newRow("destination folder missing") << "src.bin" << "no/dst.bin"
                                                    << "aborted:Cannot open destination file 'dst.bin' for writing.";
    }
    void localCopy()
    {
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(QString, last);
        QTemporaryDir dir;
        const QByteArray content(100000, 'z');
        // The source file is written in each row; the "source missing" row simply asks for another
        // name.
        writeFile(dir.filePath("src.bin"), content);
        LocalFileDownloader downloader;
        Transfer transfer(&downloader);
        downloader.setAutoRemoveDownloadedFile(false);
        downloader.setUrl(QUrl::fromLocalFile(dir.filePath(source)));
        downloader.setTargetFileName(dir.filePath(target));
        downloader.beginDownload();
        QTRY_VERIFY_WITH_TIMEOUT(transfer.done, 10000);
        QCOMPARE(transfer.last(), last);
        // The expected last event also tells the rows apart: only a successful copy ends with a
        // status line and has content to compare.
        if (last.startsWith("status:")) {
            QCOMPARE(readAll(dir.filePath(target)), content);
            QCOMPARE(downloader.computedSha1(), sha1Of(content));
        }
    }

    // Cancelling a downloader that was never started must stay silent, without a canceled signal
    // or a status line. No event loop runs here, so this covers signals emitted directly by the
    // call.
    void idleCancelEmitsNothing()
    {
        LocalFileDownloader local;
        ResourceFileDownloader resource;
        Transfer a(&local), b(&resource);
        local.cancelDownload();
        resource.cancelDownload();
        QVERIFY(a.events.isEmpty());
        QVERIFY(b.events.isEmpty());
    }

    void resourceRead()
    {
        ResourceFileDownloader downloader;
        Transfer transfer(&downloader);
        QSignalSpy ratio(&downloader, qOverload<double>(&FileDownloader::downloadProgress));
        // This name has no effect: the downloader reports the resource's own path as its target,
        // as the check further down confirms.
        downloader.setTargetFileName("/tmp/ignored");
        downloader.setUrl(QUrl("resource:/qss/qss/UpgradePromptDialog.qss"));
        // The scheme is replaced by a bare colon, which turns the URL into a path that QFile can
        // open.
        QCOMPARE(localPathOfUrl(downloader.url()), QString(":/qss/qss/UpgradePromptDialog.qss"));
        QVERIFY(downloader.isSourceAvailable());
        downloader.beginDownload();
        QTRY_VERIFY_WITH_TIMEOUT(transfer.done, 10000);
        QCOMPARE(transfer.last(), QString("status:Download finished."));
        QCOMPARE(downloader.targetFileName(), QString(":/qss/qss/UpgradePromptDialog.qss"));
        QCOMPARE(downloader.computedSha1(), sha1Of(readAll(":/qss/qss/UpgradePromptDialog.qss")));
        QVERIFY(transfer.speeds.isEmpty());   // resources publish no statistics

        ResourceFileDownloader missing;
        Transfer failed(&missing);
        QSignalSpy missingRatio(&missing, qOverload<double>(&FileDownloader::downloadProgress));
        missing.setUrl(QUrl("resource:/no/such.qss"));
        missing.beginDownload();
        QTRY_VERIFY_WITH_TIMEOUT(failed.done, 10000);
        QVERIFY2(failed.last().startsWith("aborted:Could not read resource file \":/no/such.qss\". Reason:"),
                 qPrintable(failed.last()));
        // A failed read still ends with a ratio of 1.0, so a progress bar is not left standing
        // part way.
        QCOMPARE(missingRatio.last().at(0).toDouble(), 1.0);
    }

    void urlHelpers()
    {
        QVERIFY(isLocalFileUrl(QUrl("file:///tmp/a")));
        // A URL without a scheme counts as a local file.
        QVERIFY(isLocalFileUrl(QUrl("relative/a")));
        QVERIFY(!isLocalFileUrl(QUrl("http://x/a")));
        // A URL that is not local comes back as its whole text and not as its path part.
        QCOMPARE(localPathOfUrl(QUrl("http://x/a")), QString("http://x/a"));
        // A file that cannot be read gives an empty result, which differs from the digest of an
        // empty file.
        QCOMPARE(hashFile("/no/such/file", QCryptographicHash::Sha1), QByteArray());
    }

private:
    // An unreadable file yields an empty array, so a comparison with real content fails as a
    // normal test failure.
    static QByteArray readAll(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // QVERIFY returns from the function it stands in, which therefore has to be void. A failure
    // ends only this helper, and the calling test goes on after it. The data is on disk once the
    // file object is destroyed at the end.
    static void writeFile(const QString &path, const QByteArray &data)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(data);
    }

    // Started in initTestCase and kept until the test object is destroyed, since each test that
    // builds its URL from m_base needs it running.
    std::unique_ptr<standin::StandinServer> m_standin;
    QString m_base;
};

// The guiless main creates a QCoreApplication, so these tests run without a display.
QTEST_GUILESS_MAIN(TestFileDownloader)
#include "tst_filedownloader.moc"
