// The desktop secret store through QtKeychain: no store without a session bus, and a real Secret
// Service (a private gnome-keyring inside its own D-Bus session) that keeps, replaces and removes
// passwords, with the remembered logins on top of it.

#include "signintest.h"

#include <frame/signin/passwordstore.h>
#include <frame/signin/rememberedlogins.h>
#include <frame/signin/tqdecrypt.h>
#include <frame/signin/tqencrypt.h>
#include <frame/signin/tqglobalconfig.h>

#include <QElapsedTimer>
#include <QStandardPaths>
#include <QtTest>

using namespace signintest;

namespace {

const char InsideMarker[] = "VOREN_TEST_INSIDE_SECRET_SERVICE";
const QString Service = QStringLiteral("voren-test-service");

bool insideSession() { return qEnvironmentVariableIsSet(InsideMarker); }

} // namespace

class TestKeychainStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void withoutSessionBusNothingIsAvailable();
    void realSecretService();
    void insideSecretService();
};

void TestKeychainStore::withoutSessionBusNothingIsAvailable()
{
    if (insideSession())
        QSKIP("runs outside the private session");
    QTemporaryDir dir;
    qputenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + dir.filePath("no-bus")).toUtf8());
    // A store that is not there is known at once, not after the (long) call time-out.
    auto store = createKeychainPasswordStore(Service, 120000);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!store->isAvailable());
    QVERIFY2(clock.elapsed() < 60000, "the dialog must not wait for a store that is not there");
    QCOMPARE(store->read("demo"), QString());
    QVERIFY(!store->write("demo", "secret"));
    QVERIFY(!store->remove("demo"));
}

void TestKeychainStore::realSecretService()
{
    if (insideSession())
        QSKIP("this is the outer half");
    const QString daemon = QStandardPaths::findExecutable("gnome-keyring-daemon");
    const QString session = QStandardPaths::findExecutable("dbus-run-session");
    if (daemon.isEmpty() || session.isEmpty())
        QSKIP("gnome-keyring-daemon or dbus-run-session is not installed");

    testsupport::TempProfile profile;
    QProcessEnvironment env = profile.environment();
    env.insert("XDG_DATA_HOME", profile.root() + "/data");   // the keyring files
    env.insert(InsideMarker, "1");
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    QVERIFY(QDir().mkpath(profile.root() + "/data"));
    // The login keyring is created and unlocked with a throw-away password, as a desktop login does.
    const QString script = QStringLiteral(
        "printf %s \"$1\" | gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 3; "
        "exec \"$2\" insideSecretService");
    const testsupport::RunResult run = testsupport::runProgram(
        session, {"--", "sh", "-c", script, "sh", "keyring-test-pass", QCoreApplication::applicationFilePath()}, env,
        QString(), 60000);
    QVERIFY2(run.finished, "the private session did not end");
    QVERIFY2(run.exitCode == 0, run.out + run.err);
    QVERIFY2(run.out.contains("PASS   : TestKeychainStore::insideSecretService()"), run.out);
}

void TestKeychainStore::insideSecretService()
{
    if (!insideSession())
        QSKIP("runs only inside the private session that realSecretService starts");

    auto store = createKeychainPasswordStore(Service);
    QVERIFY(store->isAvailable());
    QCOMPARE(store->read("demo"), QString());
    const QString password = QString::fromUtf8("pw 密码 %1");
    QVERIFY(store->write("demo", password));
    QCOMPARE(store->read("demo"), password);
    QVERIFY(store->write("demo", "replaced"));
    // A second client of the store sees what the first kept.
    auto other = createKeychainPasswordStore(Service);
    QCOMPARE(other->read("demo"), QString("replaced"));
    QCOMPARE(other->read("someone else"), QString());
    QVERIFY(other->remove("demo"));
    QCOMPARE(store->read("demo"), QString());
    QVERIFY(store->remove("demo"));   // nothing there: still fine

    // The remembered logins over the real store: the password goes there, not into the file.
    TQGlobalConfig *config = TQGlobalConfig::Instance();
    QVERIFY(config->passwords()->isAvailable());
    WriteLoginInfos(config, {{QString(), DemoName, TQEncrypt::Encrypt(DemoPassword, DemoName)},
                             {QString(), "no-password", QString()}});
    const QList<LoginInfo> infos = ReadLoginInfos(config);
    QCOMPARE(infos.size(), 2);
    QCOMPARE(TQDecrypt::Decrypt(infos[0].password, DemoName), DemoPassword);
    QCOMPARE(infos[1].password, QString());
    QVERIFY(!testsupport::readFile(config->fileName()).contains(DemoPassword.toUtf8()));
    QCOMPARE(createKeychainPasswordStore("VAVAZID-IZARAZ-ODU")->read(DemoName), DemoPassword);
    // Signing in again without "Remember" takes the password out of the store.
    WriteLoginInfos(config, {{QString(), DemoName, QString()}});
    QCOMPARE(createKeychainPasswordStore("VAVAZID-IZARAZ-ODU")->read(DemoName), QString());
}

QTEST_GUILESS_MAIN(TestKeychainStore)
#include "tst_keychainstore.moc"
