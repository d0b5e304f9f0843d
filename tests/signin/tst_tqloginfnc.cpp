// The login service against the stand-in server: both sign-in paths, the teacher check, and what
// is kept in global.ini's "UserData" and in "ze-vovizi/basic/service.json".

#include "signintest.h"

#include <nonfile.h>

#include <api/tqhttpfnc.h>
#include <frame/signin/tqloginfnc.h>
#include <shell/errorbox.h>

#include <QDir>
#include <QtTest>

using namespace signintest;

// Checks TQLoginFnc from outside: init() gives every case an emptied configuration folder and a
// freshly started m_env, the case drives a TQLoginFnc of its own, and what that left behind is
// then read back from the ini and from servicePath(). Functions ending in _data fill the rows that
// the function of the same name fetches by column name. Refused and dropped sign-ins end in
// expectNothingStored(), stored ones in comparisons field by field.
class TestLoginFnc : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void tokenLogin_data();
    void tokenLogin();
    void accountLogin_data();
    void accountLogin();
    void accountLoginNetworkFailureCallsBackOnce();
    void replyAfterServiceIsGoneIsDropped();
    void serviceFileKeepsOtherMembers();
    void brokenServiceFileIsReplaced();
    void replyWithoutStreamInfo();
    void numericUidIsKeptAsText();
    void filesAreOwnerOnlyEvenWhenTheyWereNot();
    void unstoredSignInIsAFailure_data();
    void unstoredSignInIsAFailure();
    void serviceFileThatIsNoFileIsRefused_data();
    void serviceFileThatIsNoFileIsRefused();

private:
    QString servicePath() const { return m_profile.appConfigPath(QStringLiteral("basic/service.json")); }
    void expectNothingStored();

    // Declared before m_env, so it is built first and destroyed last: the profile outlasts the
    // server and ini that run on it.
    testsupport::TempProfile m_profile;
    ServerAndIni m_env;
};

void TestLoginFnc::initTestCase()
{
    QVERIFY(m_profile.isValid());
    // QtTest runs this once, ahead of the first init(), so the profile is in force before
    // m_env.start() is called for any case.
    m_profile.applyToThisProcess();
}

void TestLoginFnc::init()
{
    QDir(m_profile.appConfigPath(QString())).removeRecursively();
    // The removal above can take "basic" with it, and cases that open servicePath() for writing
    // need the folder there, since QFile creates no parent folders.
    QVERIFY(QDir().mkpath(m_profile.appConfigPath(QStringLiteral("basic"))));
    QVERIFY(m_env.start());
}

void TestLoginFnc::cleanup()
{
    // The HTTP client is released while the ini and the server still exist. QtTest calls cleanup()
    // after a failed case too, so the next init() does not inherit any of the three.
    TQHttpFnc::Release();
    m_env.ini.reset();
    m_env.server.reset();
}

// A QVERIFY that fails in here returns from this helper only: the case is marked as failed, but
// its caller carries on. That is harmless as long as callers do nothing after it that relies on
// the outcome.
void TestLoginFnc::expectNothingStored()
{
    QVERIFY(!m_env.ini->has("UserData", "token"));
    QVERIFY(!m_env.ini->has("UserData", "name"));
    // Searches the text on disk as well as the values looked up above, so even an empty section
    // left by a refused sign-in fails the case.
    QVERIFY(!m_env.ini->fileText().contains("UserData"));
    QVERIFY(!QFile::exists(servicePath()));
}

void TestLoginFnc::tokenLogin_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("token");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("error");
    QTest::newRow("teacher") << DemoName << DemoToken << true << QString();
    QTest::newRow("wrong token") << DemoName << "expired" << false << QString::fromUtf8("用户名或密码错误");
    QTest::newRow("unknown account") << "nobody" << DemoToken << false << QString::fromUtf8("用户名或密码错误");
    // The text differs from the one for bad credentials, which shows that this pair got past the
    // credential check and was refused for the kind of account.
    QTest::newRow("not a teacher") << StudentName << StudentToken << false << "Please use teacheraccount to Login";
}

void TestLoginFnc::tokenLogin()
{
    QFETCH(QString, name);
    QFETCH(QString, token);
    QFETCH(bool, ok);
    QFETCH(QString, error);

    TQLoginFnc login;
    // A value that is neither empty nor one of the expected texts: a successful login has to clear
    // the reason, and one that left it alone would fail the comparison with the empty string.
    QString reason = "unset";
    // The token path answers through its return value, so the result can be compared at once,
    // without turning the event loop as accountLogin() must.
    QCOMPARE(login.LoginByToken(name, token, reason), ok);
    QCOMPARE(reason, ok ? QString() : error);
    // Holds for the refused rows as well: the server is asked exactly once, with no second try
    // after a refusal.
    QCOMPARE(m_env.loginRequests(), 1);
    if (!ok) {
        expectNothingStored();
        return;
    }
    QCOMPARE(m_env.ini->get("UserData", "name"), DemoName);
    QCOMPARE(m_env.ini->get("UserData", "mobile"), QString("13800010001"));
    QCOMPARE(m_env.ini->get("UserData", "uid"), QString("10001"));
    QCOMPARE(m_env.ini->get("UserData", "token"), DemoToken);
    const QString base = m_env.server->baseUrl();
    QCOMPARE(m_env.ini->get("UserData", "large"), base + "/images/avatar/10001-large.png");
    QCOMPARE(m_env.ini->get("UserData", "medium"), base + "/images/avatar/10001-medium.png");
    QCOMPARE(m_env.ini->get("UserData", "small"), base + "/images/avatar/10001-small.png");
    QCOMPARE(m_env.ini->get("UserData", "copyUrl"), base + "/play/");
    QCOMPARE(m_env.ini->get("UserData", "imageUrl"), base + "/images/");
    QCOMPARE(config_get_bool(m_env.ini->config(), "UserData", "teacher"), true);
    QCOMPARE(config_get_bool(m_env.ini->config(), "UserData", "student"), false);
    QCOMPARE(config_get_bool(m_env.ini->config(), "UserData", "organization"), false);
    // A missing key would also read as false in the comparison above; has() proves that the false
    // was really written.
    QVERIFY(m_env.ini->has("UserData", "organization"));
    QCOMPARE(m_env.ini->get("UserData", "server"), RtmpUrl);
    QCOMPARE(m_env.ini->get("UserData", "stream"), QString("demo-10001-live"));
    // Saved to disk, not only held in memory.
    QVERIFY(m_env.ini->fileText().contains("token=" + DemoToken.toUtf8()));
    QCOMPARE(modeOf(m_env.ini->path()), ownerOnly());

    const QJsonObject service = readJsonFile(servicePath());
    QCOMPARE(service.value("type").toString(), QString("rtmp_custom"));
    QCOMPARE(service.value("settings").toObject().value("server").toString(), RtmpUrl);
    QCOMPARE(service.value("settings").toObject().value("key").toString(), QString("demo-10001-live"));
    QCOMPARE(modeOf(servicePath()), ownerOnly());
}

void TestLoginFnc::accountLogin_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("error");
    QTest::newRow("teacher") << DemoName << DemoPassword << true << QString();
    QTest::newRow("wrong password") << DemoName << "wrong" << false << QString::fromUtf8("用户名或密码错误");
    QTest::newRow("not a teacher") << StudentName << StudentPassword << false << "Please use teacheraccount to Login";
}

void TestLoginFnc::accountLogin()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(bool, ok);
    QFETCH(QString, error);

    TQLoginFnc login;
    int calls = 0;
    // Starts as the opposite of the expected result, so only a callback that sets it can make the
    // comparison pass.
    bool gotOk = !ok;
    QString gotError = "unset";
    login.LoginRequest(name, password, [&](bool replyOk, const QString &replyError) {
        ++calls;
        gotOk = replyOk;
        gotError = replyError;
    });
    QCOMPARE(calls, 0);   // never answered from inside the call
    QTRY_COMPARE(calls, 1);
    QCOMPARE(gotOk, ok);
    QCOMPARE(gotError, ok ? QString() : error);
    // Keeps the event loop turning a little longer, so that a second callback would arrive and be
    // counted.
    QTest::qWait(50);
    QCOMPARE(calls, 1);
    if (!ok) {
        expectNothingStored();
        return;
    }
    QCOMPARE(m_env.ini->get("UserData", "token"), DemoToken);
    QCOMPARE(readJsonFile(servicePath()).value("settings").toObject().value("key").toString(), QString("demo-10001-live"));
}

void TestLoginFnc::accountLoginNetworkFailureCallsBackOnce()
{
    m_env.ini->set("HttpUrl", "HostUrl", QStringLiteral("127.0.0.1:%1").arg(testsupport::freeLoopbackPort()));
    TQLoginFnc login;
    int calls = 0;
    QString gotError;
    bool gotOk = true;
    login.LoginRequest(DemoName, DemoPassword, [&](bool replyOk, const QString &replyError) {
        ++calls;
        gotOk = replyOk;
        gotError = replyError;
    });
    // Allows 20 seconds in place of QTRY_COMPARE's default of five, as a failed connection may
    // take longer to be reported than an answer.
    QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 20000);
    QVERIFY(!gotOk);
    QVERIFY(!gotError.isEmpty());
    QTest::qWait(100);
    QCOMPARE(calls, 1);
    expectNothingStored();
}

void TestLoginFnc::replyAfterServiceIsGoneIsDropped()
{
    // Lives outside the inner block because the callback holds a reference to it: a late call
    // would then be counted, not write to a dead variable.
    int calls = 0;
    {
        TQLoginFnc login;
        login.LoginRequest(DemoName, DemoPassword, [&](bool, const QString &) { ++calls; });
    }
    // The request must have reached the server first; otherwise zero calls would only show that
    // nothing had been sent yet. The wait after it gives the reply time to come back.
    QTRY_COMPARE(m_env.loginRequests(), 1);
    QTest::qWait(200);
    QCOMPARE(calls, 0);
    expectNothingStored();
}

void TestLoginFnc::serviceFileKeepsOtherMembers()
{
    QFile file(servicePath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Seeds one member to be replaced at each level (type, server, key) and one to survive at each
    // level (hotkeys, bwtest).
    file.write(R"({"type":"rtmp_common","hotkeys":{"a":[1,2]},"settings":{"server":"old","key":"old-key","bwtest":true}})");
    file.close();

    TQLoginFnc login;
    QString error;
    QVERIFY(login.LoginByToken(DemoName, DemoToken, error));
    const QJsonObject service = readJsonFile(servicePath());
    QCOMPARE(service.value("type").toString(), QString("rtmp_custom"));
    QCOMPARE(service.value("hotkeys").toObject().value("a").toArray(), QJsonArray({1, 2}));
    const QJsonObject settings = service.value("settings").toObject();
    QCOMPARE(settings.value("server").toString(), RtmpUrl);
    QCOMPARE(settings.value("key").toString(), QString("demo-10001-live"));
    QCOMPARE(settings.value("bwtest").toBool(), true);
    // Three are server, key and bwtest: the old values were overwritten in place and nothing was
    // added beside them.
    QCOMPARE(settings.size(), 3);
}

void TestLoginFnc::brokenServiceFileIsReplaced()
{
    QFile file(servicePath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    // JSON cut off after the colon, so it does not parse and there are no old members to keep.
    file.write("{\"type\": ");
    file.close();

    TQLoginFnc login;
    // Calls the storing step directly with a made-up reply, so no request is involved. The reply's
    // "stream" is what ends up as "key" in the file.
    QVERIFY(login.SaveUserData(QJsonObject{{"streamInfo", QJsonObject{{"server", "rtmp://h/app"}, {"stream", "k"}}}}));
    const QJsonObject service = readJsonFile(servicePath());
    // Compares the whole object, so leftovers would show. The extra parentheses keep the macro
    // from splitting its arguments at the commas inside the braces.
    QCOMPARE(service, (QJsonObject{{"type", "rtmp_custom"}, {"settings", QJsonObject{{"server", "rtmp://h/app"}, {"key", "k"}}}}));
}

void TestLoginFnc::replyWithoutStreamInfo()
{
    TQLoginFnc login;
    QVERIFY(login.SaveUserData(QJsonObject{{"name", "t"}, {"token", "x"}, {"types", QJsonObject{{"teacher", true}}}}));
    QCOMPARE(m_env.ini->get("UserData", "server"), QString());
    QCOMPARE(m_env.ini->get("UserData", "stream"), QString());
    // The empty string read above could also mean a missing key; the key has to be there, with an
    // empty value.
    QVERIFY(m_env.ini->has("UserData", "stream"));
    const QJsonObject settings = readJsonFile(servicePath()).value("settings").toObject();
    QCOMPARE(settings, (QJsonObject{{"server", ""}, {"key", ""}}));
    // Fields of the wrong kind read as empty, missing flags as false.
    QCOMPARE(m_env.ini->get("UserData", "mobile"), QString());
    QCOMPARE(config_get_bool(m_env.ini->config(), "UserData", "student"), false);
}

void TestLoginFnc::numericUidIsKeptAsText()
{
    TQLoginFnc login;
    // A JSON number, where the code could expect a string, must come out as "10001"; an array has
    // no text form and is stored as empty.
    QVERIFY(login.SaveUserData(QJsonObject{{"uid", 10001}, {"name", QJsonArray{}}}));
    QCOMPARE(m_env.ini->get("UserData", "uid"), QString("10001"));
    QCOMPARE(m_env.ini->get("UserData", "name"), QString());
}

void TestLoginFnc::filesAreOwnerOnlyEvenWhenTheyWereNot()
{
    QFile file(servicePath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("{}");
    file.close();
    QVERIFY(QFile::setPermissions(servicePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    // Writes global.ini out first, as setPermissions() needs a file on disk to work on.
    QVERIFY(TQGlobalValue::SaveGlobalConfig());
    // Both files are now readable by others (modes 0644 and 0604), so the checks at the end pass
    // only if saving tightens the mode of a file that already exists.
    QVERIFY(QFile::setPermissions(m_env.ini->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));

    TQLoginFnc login;
    QString error;
    QVERIFY(login.LoginByToken(DemoName, DemoToken, error));
    QCOMPARE(modeOf(servicePath()), ownerOnly());
    QCOMPARE(modeOf(m_env.ini->path()), ownerOnly());
}

void TestLoginFnc::unstoredSignInIsAFailure_data()
{
    QTest::addColumn<bool>("blockService");   // else global.ini
    QTest::addColumn<bool>("byToken");
    QTest::newRow("global.ini, token login") << false << true;
    QTest::newRow("global.ini, account login") << false << false;
}

void TestLoginFnc::unstoredSignInIsAFailure()
{
    QFETCH(bool, blockService);
    QFETCH(bool, byToken);
    // A folder in the file's place stops the write, for root too.
    const QString blocked = blockService ? servicePath() : m_env.ini->path();   // service.json: below
    // The file has to go first: mkpath() cannot make a folder where a file of that name stands.
    QFile::remove(blocked);
    QVERIFY(QDir().mkpath(blocked));

    TQLoginFnc login;
    bool ok = true;
    QString error;
    if (byToken) {
        ok = login.LoginByToken(DemoName, DemoToken, error);
    } else {
        int calls = 0;
        login.LoginRequest(DemoName, DemoPassword, [&](bool replyOk, const QString &replyError) {
            ++calls;
            ok = replyOk;
            error = replyError;
        });
        QTRY_COMPARE(calls, 1);
    }
    QCOMPARE(m_env.loginRequests(), 1);   // the server accepted the account
    QVERIFY(!ok);
    // A refused account gives a false result too; the flag and the text below are what mark this
    // as a failure to store.
    QVERIFY(login.StoreFailed());
    QCOMPARE(error, TQLoginFnc::StoreFailureText());
    // The obstacle must still be there: the save may not clear it away to make room for its file.
    QVERIFY(QFileInfo(blocked).isDir());
}

// A FIFO, folder, socket, device or link to nothing at service.json: the sign-in comes back at once
// (an open() of the FIFO used to hold it for good) as a failure that names the file, as the
// start-up does for a configuration file it cannot read, and nothing goes through the FIFO.
void TestLoginFnc::serviceFileThatIsNoFileIsRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("byToken");
    // Every kind is tried on both sign-in paths, so the seven kinds give fourteen rows, such as
    // "fifo, token login" and "fifo, account login".
    for (const QString &kind : testsupport::nonFileKinds()) {
        QTest::newRow(qPrintable(kind + ", token login")) << kind << true;
        QTest::newRow(qPrintable(kind + ", account login")) << kind << false;
    }
}

void TestLoginFnc::serviceFileThatIsNoFileIsRefused()
{
    QFETCH(QString, kind);
    QFETCH(bool, byToken);
    // NonFile needs the name free: mkfifo(), bind() and the exclusive create inside it fail on an
    // existing entry.
    QFile::remove(servicePath());
    // For the two FIFO kinds this also starts the thread that frees a blocked call after the
    // default bound of 10 seconds. Being declared before the login object, it is destroyed after
    // it, and its destructor removes whatever is at the path.
    testsupport::NonFile nonFile(kind, servicePath());
    QVERIFY(nonFile.isValid());

    TQLoginFnc login;
    bool ok = true;
    QString error;
    if (byToken) {
        ok = login.LoginByToken(DemoName, DemoToken, error);
    } else {
        int calls = 0;
        login.LoginRequest(DemoName, DemoPassword, [&](bool replyOk, const QString &replyError) {
            ++calls;
            ok = replyOk;
            error = replyError;
        });
        QTRY_COMPARE(calls, 1);
    }
    // Stops the guard thread, so it belongs after the call under test is back. It is false only if
    // the bound ran out first; kinds without a guard thread pass here.
    QVERIFY(nonFile.returnedInTime());
    QCOMPARE(m_env.loginRequests(), 1);
    QVERIFY(!ok);
    QVERIFY(login.StoreFailed());
    // The text names service.json by its path, unlike the general StoreFailureText() expected when
    // global.ini is blocked.
    QCOMPARE(error, ConfigFileErrorText(QFile::encodeName(servicePath()).constData()));
    // For a FIFO this means its marker is still the sole content; for the huge file, that its size
    // is unchanged and no disk block was allocated.
    QVERIFY2(nonFile.untouched(), "read, written or replaced");
}

// Runs the cases under a QCoreApplication: the callbacks need an event loop, but no display.
QTEST_GUILESS_MAIN(TestLoginFnc)
#include "tst_tqloginfnc.moc"
