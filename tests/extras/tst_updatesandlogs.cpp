// The engine's update check and log upload against the stand-in server over TLS (its certificate
// made for the test and trusted through the CA setting), and the text request itself.
#include "mediatest.h"

#include <engine/obsbasic.h>
#include <engine/remotetextthread.h>
#include <compressedbodies.h>
#include <hostilereplies.h>
#include <nonfile.h>
#include <obslogcatcher.h>
#include <recorder.h>
#include <standinserver.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <QJsonDocument>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <util/config-file.h>

#include <memory>

namespace {

// Paths are given without a leading slash, as in "gists". Callers take at(0) as the earliest
// request and last() as the newest, so the result has to keep the order of arrival.
QJsonArray Recorded(standin::StandinServer &server, const QString &path)
{
    return server.recorder().requestsTo(path);
}

// Makes a self-signed pair in dir, so cert.pem serves both as the server's certificate and as the
// client's CA file. The tests connect by address, so the name check needs the IP entry in
// subjectAltName. The key is written without a passphrase, which lets the servers load it
// unattended. False means openssl did not finish or exited with an error.
bool MakeCertificate(const QString &dir)
{
    const testsupport::RunResult run = testsupport::runProgram(
        "openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1", "-addext",
                    "subjectAltName=IP:127.0.0.1", "-keyout", dir + "/key.pem", "-out", dir + "/cert.pem"},
        QProcessEnvironment::systemEnvironment(), QString(), 60000);
    return run.finished && run.exitCode == 0;
}

} // namespace

class TestUpdatesAndLogs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();

    void updateDue_data();
    void updateDue();
    void checkRunsOnceWhenDue();
    void textRequest_data();
    void textRequest();
    void untrustedOrPlainPeersAreRefused_data();
    void untrustedOrPlainPeersAreRefused();
    void replyIsHeldToItsCap_data();
    void replyIsHeldToItsCap();
    void uploadSendsTheMaskedLog();
    void uploadsFollowEachOther();
    void nothingToUpload_data();
    void nothingToUpload();
    void noHostNothingSent();
    void closingGivesUpTransfers();

private:
    void setHost(const QString &host, const QString &caFile);
    QString writeLog(const QString &name, const QByteArray &text);

    // Created in initTestCase(), so it is null until then.
    std::unique_ptr<standin::StandinServer> m_server;
    // Holds cert.pem and key.pem for the whole run; both are read again by later tests, not just
    // at server start.
    QTemporaryDir m_dir;
    // Owned through its QObject parent, this test object, and so not deleted by hand. Children go
    // in the base destructor, after the members above are already destroyed.
    OBSBasic *m_engine = nullptr;
};

// The order matters: the certificate must exist before startTls() reads it. A failed check here
// makes Qt Test skip the test functions, so the others can rely on the server and m_engine being
// there.
void TestUpdatesAndLogs::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(MakeCertificate(m_dir.path()));
    m_server = std::make_unique<standin::StandinServer>(standin::StandinOptions());
    QString error;
    QVERIFY2(m_server->start(&error), qPrintable(error));
    QVERIFY2(m_server->startTls(m_dir.path() + "/cert.pem", m_dir.path() + "/key.pem", 0, &error), qPrintable(error));
    m_engine = new OBSBasic(this);
}

void TestUpdatesAndLogs::init()
{
    // Counts such as "exactly one request" or "none" hold for a single row only because earlier
    // requests are dropped here.
    m_server->recorder().clear();
    setHost(m_server->tlsBaseUrl(), m_dir.path() + "/cert.pem");
}

// Changes the global config in memory without saving it here. An empty QString is stored as an
// empty string, which noHostNothingSent() uses for "no host".
void TestUpdatesAndLogs::setHost(const QString &host, const QString &caFile)
{
    config_t *config = GetApp()->GetGlobalConfig();
    config_set_string(config, "HttpUrl", "UpdateHost", host.toUtf8().constData());
    config_set_string(config, "HttpUrl", "UpdateCaFile", caFile.toUtf8().constData());
}

// Returns the full path of the written log, or an empty string on failure, which callers must
// check. Opening with WriteOnly truncates, so a file of the same name from an earlier test is
// replaced. The data is flushed when file closes on return, before the caller starts an upload.
QString TestUpdatesAndLogs::writeLog(const QString &name, const QByteArray &text)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/ze-vovizi/logs";
    QDir().mkpath(folder);
    QFile file(folder + "/" + name);
    // An empty text passes too: write() returns 0, which equals its size, so the file is created
    // with no content.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return QString();
    return file.fileName();
}

void TestUpdatesAndLogs::updateDue_data()
{
    // The interval is four days, 4 * 86400 = 345600 seconds, and must be exceeded, not just
    // reached. The first row has no time elapsed at all, so the older version alone has to make
    // the check due.
    QTest::addColumn<uint>("lastVersion");
    QTest::addColumn<qint64>("secondsAgo");
    QTest::addColumn<bool>("due");
    QTest::newRow("older libobs, just checked") << 0xB0002u << qint64(0) << true;
    QTest::newRow("four days exactly") << 0xB0003u << qint64(345600) << false;
    QTest::newRow("four days and a second") << 0xB0003u << qint64(345601) << true;
    QTest::newRow("yesterday") << uint(LIBOBS_API_VER) << qint64(86400) << false;
}

void TestUpdatesAndLogs::updateDue()
{
    QFETCH(uint, lastVersion);
    QFETCH(qint64, secondsAgo);
    QFETCH(bool, due);
    // A fixed time keeps the rows independent of the clock. With 345601 seconds ago the last check
    // becomes 1764654399, one second past the interval.
    const qint64 now = 1765000000;
    QCOMPARE(OBSBasic::UpdateCheckDue(lastVersion, now - secondsAgo, now), due);
}

void TestUpdatesAndLogs::checkRunsOnceWhenDue()
{
    config_t *config = GetApp()->GetGlobalConfig();
    // The old version makes the check due although the next line sets the last check to now, so
    // the interval cannot be what triggers it.
    config_set_int(config, "General", "LastVersion", 0xB0002);
    config_set_int(config, "General", "LastUpdateCheck", QDateTime::currentSecsSinceEpoch());
    // The spies must be connected before the call, because the start signal is emitted during
    // CheckUpdatesIfDue() itself and is counted right after it. The finish arrives later through
    // the event loop that wait() runs.
    QSignalSpy started(m_engine, &OBSBasic::CheckForUpdatesStart);
    QSignalSpy finished(m_engine, &OBSBasic::CheckForUpdatesFinish);
    m_engine->CheckUpdatesIfDue();
    QCOMPARE(started.count(), 1);
    QVERIFY(finished.wait(30000));
    // The finish signal carries the reply text first and the error second; an empty error means
    // success.
    QCOMPARE(finished.at(0).at(1).toString(), QString());
    QCOMPARE(QJsonDocument::fromJson(finished.at(0).at(0).toString().toUtf8()).object().value("version").toString(),
             QStringLiteral("1.9.0"));
    // The check is stored: another call within the interval starts nothing.
    QVERIFY(qAbs(config_get_int(config, "General", "LastUpdateCheck") - QDateTime::currentSecsSinceEpoch()) < 60);
    QCOMPARE(uint32_t(config_get_int(config, "General", "LastVersion")), uint32_t(LIBOBS_API_VER));
    // Both stored values are now current, so neither the version nor the interval makes this call
    // due, and the start count stays at 1.
    m_engine->CheckUpdatesIfDue();
    QCOMPARE(started.count(), 1);
    // Saved as every save of global.ini is: owner-only.
    const QFileInfo ini(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/ze-vovizi/global.ini");
    QVERIFY(ini.exists());
    // Qt reports the current user's rights in the User bits besides the Owner bits, so those are
    // masked out. Any group or other permission would survive the mask and fail the comparison.
    QCOMPARE(ini.permissions() & ~(QFile::ReadUser | QFile::WriteUser), QFile::ReadOwner | QFile::WriteOwner);
    const QJsonArray requests = Recorded(*m_server, "obs2_update/basic.json");
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.at(0).toObject().value("method").toString(), QStringLiteral("GET"));
    QCOMPARE(requests.at(0).toObject().value("userAgent").toString(),
             QString::fromStdString("obs-basic " + GetApp()->GetVersionText()));
}

void TestUpdatesAndLogs::textRequest_data()
{
    // The method follows from the body alone: text to post makes a POST, none makes a GET,
    // whatever the content type says.
    QTest::addColumn<QString>("contentType");
    QTest::addColumn<QString>("postData");
    QTest::addColumn<QString>("method");
    QTest::newRow("a GET") << QString() << QString() << "GET";
    QTest::newRow("a POST with a type") << "application/json" << R"({"a":1})" << "POST";
    QTest::newRow("a POST without a type") << QString() << "x=1" << "POST";
    QTest::newRow("a type alone is still a GET") << "text/plain" << QString() << "GET";
}

void TestUpdatesAndLogs::textRequest()
{
    QFETCH(QString, contentType);
    QFETCH(QString, postData);
    QFETCH(QString, method);
    const QString path = postData.isEmpty() ? "/obs2_update/basic.json" : "/gists";
    RemoteTextThread thread((m_server->tlsBaseUrl() + path).toStdString(), contentType.toStdString(), postData.toStdString());
    thread.SetCaFile((m_dir.path() + "/cert.pem").toStdString());
    // The comparison below covers order as well as content: the user agent comes first, and the
    // type line is there only when a type was given.
    QStringList expectedHeaders{QString::fromStdString("User-Agent: obs-basic " + GetApp()->GetVersionText())};
    if (!contentType.isEmpty())
        expectedHeaders << "Content-Type: " + contentType;
    QCOMPARE(thread.HeaderLines(), expectedHeaders);
    QSignalSpy result(&thread, &RemoteTextThread::Result);
    thread.start();
    QVERIFY(result.wait(30000));
    // The result signal can arrive before run() has returned. Destroying a QThread that is still
    // running aborts the program, so the thread is joined before it leaves scope.
    QVERIFY(thread.wait(10000));
    QCOMPARE(result.at(0).at(1).toString(), QString());
    QVERIFY(!result.at(0).at(0).toString().isEmpty());
    // The URL needs the leading slash and the recorder does not, so mid(1) turns "/gists" into
    // "gists".
    const QJsonObject request = Recorded(*m_server, path.mid(1)).last().toObject();
    QCOMPARE(request.value("method").toString(), method);
    // Without a type of ours, libcurl labels a POST body as a form itself.
    const QString onTheWire = contentType.isEmpty() && method == QLatin1String("POST")
                                  ? QStringLiteral("application/x-www-form-urlencoded") : contentType;
    QCOMPARE(request.value("contentType").toString(), onTheWire);
    if (method == QLatin1String("POST"))
        QCOMPARE(request.value("body").toString(), postData);
}

void TestUpdatesAndLogs::untrustedOrPlainPeersAreRefused_data()
{
    // The url column holds a tag that the test replaces with a real address. Only the first row
    // withholds the CA file, so there the certificate is what fails; the other rows trust it and
    // must be refused for another reason.
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("trusted");
    QTest::newRow("certificate nobody vouches for") << "TLS" << false;
    QTest::newRow("plain http") << "HTTP" << true;
    QTest::newRow("nobody listening") << "CLOSED" << true;
}

void TestUpdatesAndLogs::untrustedOrPlainPeersAreRefused()
{
    QFETCH(QString, url);
    QFETCH(bool, trusted);
    if (url == QLatin1String("TLS"))
        url = m_server->tlsBaseUrl() + "/gists";
    else if (url == QLatin1String("HTTP"))
        url = m_server->baseUrl() + "/gists";
    else
        url = QString("https://127.0.0.1:%1/gists").arg(testsupport::freeLoopbackPort());
    RemoteTextThread thread(url.toStdString(), "application/json", R"({"secret":"log"})");
    if (trusted)
        thread.SetCaFile((m_dir.path() + "/cert.pem").toStdString());
    QSignalSpy result(&thread, &RemoteTextThread::Result);
    thread.start();
    QVERIFY(result.wait(30000));
    QVERIFY(thread.wait(10000));
    // A refusal gives an empty text together with a non-empty error. The count after it shows that
    // the posted body did not reach the server in either form, TLS or plain.
    QCOMPARE(result.at(0).at(0).toString(), QString());
    QVERIFY(!result.at(0).at(1).toString().isEmpty());
    QCOMPARE(Recorded(*m_server, "gists").size(), 0);
}

void TestUpdatesAndLogs::replyIsHeldToItsCap_data()
{
    // cut tells whether the transfer must end with the size error. The "within" body is exactly
    // MaxReplyBytes long, so the cap itself is still allowed.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("cut");
    QTest::newRow("endless, no length") << "endless" << true;
    QTest::newRow("announced 64 MB") << "announced" << true;
    // Asked for as sent, a compressed body stays as it came: never inflated in memory.
    QTest::newRow("gzip bomb") << "gzip" << false;
    QTest::newRow("just within") << "within" << false;
}

// The feed's or an upload's answer is read to its cap as it arrives: a longer one ends the
// transfer with an error, and the memory of the client stays within a few times the cap.
void TestUpdatesAndLogs::replyIsHeldToItsCap()
{
    QFETCH(QString, kind);
    QFETCH(bool, cut);
    QFile certificate(m_dir.path() + "/cert.pem");
    QFile key(m_dir.path() + "/key.pem");
    QVERIFY(certificate.open(QIODevice::ReadOnly) && key.open(QIODevice::ReadOnly));
    testsupport::BodyServer server;
    server.setTls(QSslCertificate(certificate.readAll()), QSslKey(key.readAll(), QSsl::Rsa));
    testsupport::BodyServer::Body body;
    if (kind == "gzip") {
        // Inflated, this body would take 256 MiB, far above the 96 MiB allowed at the end, so
        // unpacking it in memory would fail the test.
        body.data = standin::compressedBomb(qint64(256) * 1024 * 1024, standin::Packing::Gzip);
        body.headers = standin::encodingHeader(standin::Packing::Gzip);
    } else if (kind == "within") {
        body.data = QByteArray(int(RemoteTextThread::MaxReplyBytes), 'w');
    } else {
        // Both cut kinds send 64 KiB chunks without end. They differ in the announced length:
        // 67108864 bytes for "announced", and -1 for no length at all.
        body.data = QByteArray(64 * 1024, 'x');
        body.endless = true;
        body.chunkBytes = 64 * 1024;
        body.announced = kind == "announced" ? 64 * 1024 * 1024 : -1;
    }
    server.serve("/obs2_update/basic.json", body);
    RemoteTextThread thread((server.base() + "/obs2_update/basic.json").toStdString());
    thread.SetCaFile((m_dir.path() + "/cert.pem").toStdString());
    QSignalSpy result(&thread, &RemoteTextThread::Result);
    // The peak is reset and the baseline taken after the body has been built, so the test's own
    // buffer does not count as growth of the client.
    QVERIFY(testsupport::resetPeakResident());
    const double before = testsupport::residentMib();
    thread.start();
    QVERIFY(result.wait(60000));
    QVERIFY(thread.wait(10000));
    const double grownMib = testsupport::peakResidentMib() - before;
    qInfo("peak resident memory grew by %.1f MiB", grownMib);
    if (cut) {
        // No partial text is handed on when the cap is passed: the text is empty and the error
        // names the limit.
        QCOMPARE(result.at(0).at(0).toString(), QString());
        QCOMPARE(result.at(0).at(1).toString(), QString("the reply is larger than %1 bytes").arg(RemoteTextThread::MaxReplyBytes));
    } else {
        QCOMPARE(result.at(0).at(1).toString(), QString());
        // The gzip bytes are not valid UTF-8, so the expected value goes through the same decoding
        // as the reply. Comparing with the raw bytes would not match.
        QCOMPARE(result.at(0).at(0).toString(), QString::fromUtf8(body.data.constData(), body.data.size()));   // as sent
    }
    QVERIFY2(grownMib < 96, qPrintable(QString("peak resident memory grew by %1 MiB").arg(grownMib)));
}

void TestUpdatesAndLogs::uploadSendsTheMaskedLog()
{
    // Secrets appear in two shapes, as JSON members and as a URL query value, beside harmless
    // neighbours that must survive. The last line checks that text beyond ASCII gets through as
    // UTF-8.
    const QByteArray log = "10:00:01: starting\n"
                           "10:00:02: request {\"userName\":\"demo\",\"token\":\"tok-5f3a9\",\"password\":\"hunter2\"}\n"
                           "10:00:03: GET https://api.example/x?token=abc123&page=2\n"
                           "10:00:04: done ünïcode\n";
    QVERIFY(!writeLog("2026-12-12 10-00-00.txt", log).isEmpty());
    QSignalSpy started(m_engine, &OBSBasic::UploadLogStart);
    QSignalSpy finished(m_engine, &OBSBasic::UploadLogFinish);
    m_engine->UploadLogFile("2026-12-12 10-00-00.txt");
    QCOMPARE(started.count(), 1);
    QVERIFY(finished.wait(30000));
    QCOMPARE(finished.at(0).at(1).toString(), QString());
    QVERIFY(finished.at(0).at(0).toString().contains("html_url"));

    const QJsonObject request = Recorded(*m_server, "gists").last().toObject();
    QCOMPARE(request.value("method").toString(), QStringLiteral("POST"));
    QCOMPARE(request.value("contentType").toString(), QStringLiteral("application/json"));
    const QString body = request.value("body").toString();
    // Members in their order, then their values.
    const int description = body.indexOf("\"description\""), isPublic = body.indexOf("\"public\""),
              files = body.indexOf("\"files\"");
    QVERIFY2(description >= 0 && description < isPublic && isPublic < files, qPrintable(body));
    const QJsonObject json = QJsonDocument::fromJson(body.toUtf8()).object();
    const QString prefix = QString::fromStdString("OBS " + GetApp()->GetVersionText() + " log file uploaded at ");
    QVERIFY2(json.value("description").toString().startsWith(prefix), qPrintable(json.value("description").toString()));
    QVERIFY(QRegularExpression("\\d{4}-\\d{2}-\\d{2}, ").match(json.value("description").toString().mid(prefix.size())).hasMatch());
    // toBool() also returns false for a missing or non-boolean value, so isBool() is needed to
    // prove that the member was really sent as false.
    QVERIFY(json.value("public").isBool() && !json.value("public").toBool());
    const QJsonObject fileEntry = json.value("files").toObject().value("2026-12-12 10-00-00.txt").toObject();
    QCOMPARE(fileEntry.keys(), QStringList{"content"});
    const QString content = fileEntry.value("content").toString();
    QVERIFY(content.contains("starting") && content.contains(QString::fromUtf8("done ünïcode")));
    QVERIFY(content.contains("\"userName\":\"demo\""));
    // The whole request body is searched, not just the log content, so a secret copied into
    // another member would be found too.
    for (const char *secret : {"tok-5f3a9", "hunter2", "abc123"})
        QVERIFY2(!body.contains(secret), secret);
    // Masking the token in the query must stop at the ampersand and leave the next parameter
    // readable.
    QVERIFY(content.contains("page=2"));
}

void TestUpdatesAndLogs::uploadsFollowEachOther()
{
    QVERIFY(!writeLog("a.txt", "first log\n").isEmpty());
    QVERIFY(!writeLog("b.txt", "second log\n").isEmpty());
    QSignalSpy started(m_engine, &OBSBasic::UploadLogStart);
    QSignalSpy finished(m_engine, &OBSBasic::UploadLogFinish);
    m_engine->UploadLogFile("a.txt");
    m_engine->UploadLogFile("b.txt");   // does not wait for the first on this thread
    // Both starts are already counted before the event loop runs, so the second call was accepted
    // while the first upload was still unreported.
    QCOMPARE(started.count(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 30000);
    // The position in the recorder shows the sequence: the second log must arrive after the first,
    // in the order of the calls.
    const QJsonArray uploads = Recorded(*m_server, "gists");
    QCOMPARE(uploads.size(), 2);
    QVERIFY(uploads.at(0).toObject().value("body").toString().contains("first log"));
    QVERIFY(uploads.at(1).toObject().value("body").toString().contains("second log"));
}

void TestUpdatesAndLogs::nothingToUpload_data()
{
    // create tells the test to write an empty file first. An empty warning means that no warning
    // may be logged at all; otherwise exactly one line must match the text.
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("create");
    QTest::addColumn<QString>("warning");
    QTest::newRow("empty file") << "empty.txt" << true << QString();
    QTest::newRow("missing file") << "missing.txt" << false << "Failed to read log file";
    QTest::newRow("outside the logs folder") << "../global.ini" << false << "Not a log file name";
    // What is no file is refused unread: a FIFO held the upload in open() for good.
    for (const QString &kind : testsupport::nonFileKinds())
        QTest::newRow(qPrintable("a " + kind)) << "nonfile-" + QString(kind).replace(' ', '-') + ".txt" << false
                                               << "Failed to read log file";
}

void TestUpdatesAndLogs::nothingToUpload()
{
    QFETCH(QString, name);
    QFETCH(bool, create);
    QFETCH(QString, warning);
    if (create)
        QVERIFY(!writeLog(name, QByteArray()).isEmpty());
    std::unique_ptr<testsupport::NonFile> nonFile;
    if (name.startsWith("nonfile-")) {
        // Writing a probe file creates the logs folder if needed and yields its path; the probe is
        // then removed so that only the object under test is added.
        const QString logs = QFileInfo(writeLog("probe.txt", "x")).absolutePath();
        QVERIFY(QFile::remove(logs + "/probe.txt"));
        // Undoes the naming of the data rows: mid(8) drops "nonfile-", chopped(4) drops ".txt",
        // and hyphens become spaces again. "nonfile-x-y.txt" thus gives the kind "x y".
        nonFile = std::make_unique<testsupport::NonFile>(name.mid(8).chopped(4).replace('-', ' '), logs + "/" + name);
        QVERIFY(nonFile->isValid());
    }
    // Must exist before the upload call, as the warning it looks for is logged during that call.
    testsupport::ObsLogCatcher log;
    QSignalSpy started(m_engine, &OBSBasic::UploadLogStart);
    m_engine->UploadLogFile(name.toUtf8().constData());
    if (nonFile) {
        QVERIFY(nonFile->returnedInTime());
        QVERIFY2(nonFile->untouched(), "read, written or replaced");
    }
    // The upload is turned down before its start signal, so the user interface would not see an
    // upload begin. Checking right after the call is enough for that.
    QCOMPARE(started.count(), 0);
    if (warning.isEmpty())
        QCOMPARE(log.lines(LOG_WARNING).size(), 0);
    else
        QCOMPARE(log.matching(warning).size(), 1);
    QCOMPARE(Recorded(*m_server, "gists").size(), 0);
}

void TestUpdatesAndLogs::noHostNothingSent()
{
    QVERIFY(!writeLog("c.txt", "log\n").isEmpty());
    for (const QString &host : {QString(), m_server->baseUrl()}) {   // none, or not TLS
        // The CA setting is emptied as well; init() puts both values back before the next test.
        setHost(host, QString());
        QSignalSpy finished(m_engine, &OBSBasic::UploadLogFinish);
        QSignalSpy checked(m_engine, &OBSBasic::CheckForUpdatesFinish);
        m_engine->UploadLogFile("c.txt");
        m_engine->StartUpdateCheck();
        // Both failures are reported during the calls themselves: no event loop runs between the
        // calls and these counts.
        QCOMPARE(finished.count(), 1);
        QVERIFY(!finished.at(0).at(1).toString().isEmpty());
        QCOMPARE(checked.count(), 1);
        QVERIFY(!checked.at(0).at(1).toString().isEmpty());
    }
    // Looks at requests to any path, after both passes, so neither the upload nor the update check
    // may have reached the server.
    QCOMPARE(m_server->recorder().requests().size(), 0);
}

// A peer that accepts and never answers would hold each transfer for its connect limit, one after
// the other; the engine's end gives them up instead of waiting them out on the GUI thread.
void TestUpdatesAndLogs::closingGivesUpTransfers()
{
    // The system completes the TCP connection for a listening socket, but nothing here answers the
    // TLS handshake, so the client stays stuck in its connect phase.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    setHost(QString("https://127.0.0.1:%1").arg(silent.serverPort()), m_dir.path() + "/cert.pem");
    QVERIFY(!writeLog("hanging.txt", "a log that never leaves\n").isEmpty());
    // A separate engine without a parent, because the test deletes it itself; m_engine has to live
    // on for the other tests.
    auto *engine = new OBSBasic(nullptr);
    QSignalSpy uploaded(engine, &OBSBasic::UploadLogFinish);
    QSignalSpy checked(engine, &OBSBasic::CheckForUpdatesFinish);
    engine->UploadLogFile("hanging.txt");
    engine->UploadLogFile("hanging.txt");   // waits for the first on its own thread
    engine->StartUpdateCheck();
    // Makes sure that a transfer is really under way before the clock starts. Without it the
    // engine could be deleted before anything had connected, and a quick end would prove nothing.
    QTRY_VERIFY_WITH_TIMEOUT(silent.hasPendingConnections(), 30000);
    QElapsedTimer clock;
    clock.start();
    // The destructor runs on this thread, so the elapsed time is how long closing would block the
    // GUI. The allowance is three quarters of one connect limit, in milliseconds, so waiting out
    // even a single transfer fails.
    delete engine;
    // Waited out, the two chained uploads alone would take twice the connect limit.
    QVERIFY2(clock.elapsed() < RemoteTextThread::ConnectTimeoutS * 1000 * 3 / 4, qPrintable(QString::number(clock.elapsed())));
    // The spies keep their own records and stay readable after the engine is gone. Transfers given
    // up must not report a finish, not even during destruction.
    QCOMPARE(uploaded.count(), 0);
    QCOMPARE(checked.count(), 0);
}

// The .moc include after this is needed because the Q_OBJECT class is declared in a .cpp file and
// not in a header.
VOREN_ENGINE_TEST_MAIN(TestUpdatesAndLogs)
#include "tst_updatesandlogs.moc"
