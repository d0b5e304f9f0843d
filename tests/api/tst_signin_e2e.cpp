// End to end: the client API signs in to the stand-in program and fetches the lesson's course.

#include <api/tqglobalvalue.h>

#include <api/sharedholders.h>
#include <api/tqhttpfnc.h>
#include <testsupport.h>

#include <QTemporaryDir>
#include <QtTest>

#include <util/config-file.h>

class TestSignInE2e : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void signInAndFetchCourse();
};

void TestSignInE2e::signInAndFetchCourse()
{
    QTemporaryDir dir;
    const QString iniPath = dir.filePath("global.ini");
    testsupport::TiedProcess server;
    server.start(testsupport::binPath("standin-server"), {"--port", "0", "--ws-port", "0", "--configure-client", iniPath});
    QVERIFY(server.waitForStarted(5000));
    QByteArray out;
    QTRY_VERIFY_WITH_TIMEOUT((out += server.readAllStandardOutput()).contains("ws-port="), 10000);
    // The program wrote the client's settings into the file this client then opens.
    config_t *config = nullptr;
    QCOMPARE(config_open(&config, QFile::encodeName(iniPath).constData(), CONFIG_OPEN_EXISTING), CONFIG_SUCCESS);
    TQGlobalValue::SetGlobalConfig(config);

    TQHttpFnc *client = TQHttpFnc::Instance();
    QString error = "unset";
    QJsonObject reply;
    int calls = 0;
    client->Login("demo", "demo-pass-2024", [&](const QJsonObject &r, const QString &e) {
        reply = r;
        error = e;
        ++calls;
    });
    QTRY_COMPARE(calls, 1);
    QCOMPARE(error, QString());
    const QJsonObject account = TQHttpFnc::GetResultObject(reply);
    QVERIFY(account.value("types").toObject().value("teacher").toBool());
    QCOMPARE(account.value("streamInfo").toObject().value("server").toString(), QString("rtmp://127.0.0.1:1935/live"));

    // What the login service keeps, then a signed request with the new token.
    config_set_string(config, "UserData", "token", account.value("token").toString().toUtf8().constData());
    config_set_string(config, "UserData", "uid", account.value("uid").toString().toUtf8().constData());
    const QJsonObject course = TQHttpFnc::GetResultObject(client->GetCourseInfo(501, error));
    QCOMPARE(error, QString());
    QCOMPARE(course.value("courseName").toString(), QString::fromUtf8("初二数学（上）"));
    QCOMPARE(course.value("className").toString(), QString::fromUtf8("一班"));
    QCOMPARE(course.value("sectionName").toString(), QString::fromUtf8("第1章"));

    // A wrong token is refused with the server's message, reply object included.
    config_set_string(config, "UserData", "token", "expired");
    const QJsonObject refused = client->GetCourseInfo(501, error);
    QCOMPARE(error, QString("invalid token"));
    QCOMPARE(refused.value("code").toInt(), 1002);

    TQHttpFnc::Release();
    TQGlobalValue::SetGlobalConfig(nullptr);
    config_close(config);
    server.terminate();
    QVERIFY(server.waitForFinished(5000));
}

QTEST_GUILESS_MAIN(TestSignInE2e)
#include "tst_signin_e2e.moc"
