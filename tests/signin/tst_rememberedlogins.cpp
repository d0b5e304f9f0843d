// The remembered logins in the settings store "TQ100"/"VAVAZID-IZARAZ-ODU": the array "logins",
// the two options in the group "logins", passwords only in the secret store, stale entries gone.

#include "signintest.h"

#include <fileopens.h>

#include <frame/signin/rememberedlogins.h>
#include <frame/signin/tqdecrypt.h>
#include <frame/signin/tqencrypt.h>
#include <frame/signin/tqglobalconfig.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QtTest>

using namespace signintest;

// The cases share the one TQGlobalConfig instance of the process, so each relies on init() to
// clear what the case before it stored.
class TestRememberedLogins : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();

    void storeLivesWhereTheSettingsSay();
    void emptyStore();
    void writeThenRead();
    void fileHoldsNamesAndOptionsOnly();
    void shorterListClearsStaleEntries();
    void optionsKeepTheirPlaceBesideTheArray();
    void unavailableSecretStoreKeepsNoPassword();
    void duplicateNamesReadOnce();

private:
    // The result belongs to m_reader: the next call of file() or init() destroys it, so it must
    // not be kept across either.
    QSettings *file();   // a second reader of the same file, as another program would see it

    testsupport::TempProfile m_profile;
    // Not owned: init() hands the store itself to the configuration and keeps this pointer so that
    // cases can inspect its entries or switch it off.
    FakePasswordStore *m_store = nullptr;
    std::unique_ptr<QSettings> m_reader;
};

void TestRememberedLogins::initTestCase()
{
    QVERIFY(m_profile.isValid());
    m_profile.applyToThisProcess();   // before the first QSettings fixes its folder
    // The store is opened once, by the guard: QSettings works on a copy of what it read, so a
    // FIFO put in the file's place after the check never reaches it.
    const QString path = m_profile.configHome() + "/TQ100/VAVAZID-IZARAZ-ODU.conf";
    QVERIFY(QDir().mkpath(m_profile.configHome() + "/TQ100"));
    {
        // The inner block closes the file, and so flushes it, before the guard is set on the path.
        QFile store(path);
        QVERIFY(store.open(QIODevice::WriteOnly));
        // The value 1 proves that the file was read, since a missing option reads as 0.
        store.write("[logins]\nautoLogin=1\n");
    }
    // Has to exist before the first Instance() call below, or the opening it should count would
    // already be over.
    testsupport::FileOpens opens(path);
    QVERIFY(opens.isValid());
    QCOMPARE(ReadLoginOption(TQGlobalConfig::Instance(), "autoLogin"), 1);
    QCOMPARE(opens.count(), 1);
    // Only the file goes here. The autoLogin value already read stays in the settings object until
    // init() removes the group.
    QFile::remove(path);
}

void TestRememberedLogins::init()
{
    TQGlobalConfig *config = TQGlobalConfig::Instance();
    // Removes the array and both options together, because they share the prefix "logins/".
    config->remove(QStringLiteral("logins"));
    config->sync();
    auto store = std::make_unique<FakePasswordStore>();
    m_store = store.get();
    config->SetPasswordStore(std::move(store));
    m_reader.reset();
}

QSettings *TestRememberedLogins::file()
{
    // Pending changes must reach the disk first, or the second reader could miss them.
    TQGlobalConfig::Instance()->sync();
    m_reader = std::make_unique<QSettings>(TQGlobalConfig::Instance()->fileName(), QSettings::IniFormat);
    return m_reader.get();
}

void TestRememberedLogins::storeLivesWhereTheSettingsSay()
{
    QCOMPARE(TQGlobalConfig::Instance()->fileName(), m_profile.configHome() + "/TQ100/VAVAZID-IZARAZ-ODU.conf");
}

void TestRememberedLogins::emptyStore()
{
    TQGlobalConfig *config = TQGlobalConfig::Instance();
    QVERIFY(ReadLoginInfos(config).isEmpty());
    QCOMPARE(ReadLoginOption(config, "remenberPwd"), 0);
    QCOMPARE(ReadLoginOption(config, "autoLogin"), 0);
}

void TestRememberedLogins::writeThenRead()
{
    TQGlobalConfig *config = TQGlobalConfig::Instance();
    // Each password is scrambled with its own user name, so it can only be read back with that
    // name. The password "%1" must come through unchanged; a QString::arg() step on the way would
    // replace it.
    const QList<LoginInfo> infos{{QString(), "13800010001", TQEncrypt::Encrypt("pw1", "13800010001")},
                                 {QString(), QString::fromUtf8("王老师"), QString()},
                                 {QString(), "third", TQEncrypt::Encrypt("%1", "third")}};
    // This name is written with an empty password below, which must delete the older entry: the
    // expected map holds the two other accounts only.
    m_store->entries.insert(QString::fromUtf8("王老师"), "left from an earlier login");
    WriteLoginInfos(config, infos);

    QCOMPARE(m_store->entries, (QMap<QString, QString>{{"13800010001", "pw1"}, {"third", "%1"}}));
    const QList<LoginInfo> read = ReadLoginInfos(config);
    QCOMPARE(read.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(read[i].userName, infos[i].userName);
        QCOMPARE(read[i].iconPath, QString());
        // Compares the plain texts, so the scrambled form itself may differ between writing and
        // reading.
        QCOMPARE(TQDecrypt::Decrypt(read[i].password, read[i].userName), TQDecrypt::Decrypt(infos[i].password, infos[i].userName));
    }
}

void TestRememberedLogins::fileHoldsNamesAndOptionsOnly()
{
    TQGlobalConfig *config = TQGlobalConfig::Instance();
    WriteLoginInfos(config, {{QString(), "demo", TQEncrypt::Encrypt("demo-pass-2024", "demo")}});
    WriteLoginOption(config, "remenberPwd", 2);
    WriteLoginOption(config, "autoLogin", 2);

    QSettings *settings = file();
    // QSettings stores an array as a "size" key and entries counted from 1, so the first login is
    // found under logins/1.
    QCOMPARE(settings->value("logins/size").toInt(), 1);
    QCOMPARE(settings->value("logins/1/userName").toString(), QString("demo"));
    // The keys must exist even though they are empty; value() alone could not show this, since it
    // gives an empty string for a missing key too.
    QVERIFY(settings->contains("logins/1/iconPath"));
    QVERIFY(settings->contains("logins/1/password"));
    QCOMPARE(settings->value("logins/1/password").toString(), QString());
    QCOMPARE(settings->value("logins/remenberPwd").toInt(), 2);
    QCOMPARE(settings->value("logins/autoLogin").toInt(), 2);

    const QByteArray text = testsupport::readFile(config->fileName());
    // Neither the plain nor the scrambled password may be in the file, so both forms are searched
    // for in its raw bytes.
    QVERIFY(!text.contains("demo-pass-2024"));
    QVERIFY(!text.contains(TQEncrypt::Encrypt("demo-pass-2024", "demo").toLatin1()));
    QCOMPARE(modeOf(config->fileName()), ownerOnly());
}

void TestRememberedLogins::shorterListClearsStaleEntries()
{
    TQGlobalConfig *config = TQGlobalConfig::Instance();
    WriteLoginInfos(config, {{QString(), "a", QString()}, {QString(), "b", QString()}, {QString(), "c", QString()}});
    // An entry written by an older build that kept a scrambled password in the file.
    config->beginWriteArray("logins", 3);
    // Array indexes count from 0 here, so index 2 is the group logins/3, which belongs to "c".
    config->setArrayIndex(2);
    config->setValue("password", TQEncrypt::Encrypt("old", "c"));
    config->endArray();
    // Going from three entries to one must delete groups 2 and 3 whole, along with the password
    // just planted in 3. Lowering the size alone would leave them in the file.
    WriteLoginInfos(config, {{QString(), "b", QString()}});

    QSettings *settings = file();
    QCOMPARE(settings->value("logins/size").toInt(), 1);
    QCOMPARE(settings->value("logins/1/userName").toString(), QString("b"));
    settings->beginGroup("logins");
    // Only groups are listed, so "size" does not show up and a leftover "2" or "3" would.
    QCOMPARE(settings->childGroups(), QStringList{"1"});
    settings->endGroup();
    QVERIFY(!testsupport::readFile(config->fileName()).contains(TQEncrypt::Encrypt("old", "c").toLatin1()));
    QCOMPARE(ReadLoginInfos(config).size(), 1);
}

void TestRememberedLogins::optionsKeepTheirPlaceBesideTheArray()
{
    TQGlobalConfig *config = TQGlobalConfig::Instance();
    WriteLoginOption(config, "autoLogin", 2);
    WriteLoginOption(config, "remenberPwd", 2);
    WriteLoginInfos(config, {{QString(), "a", QString()}});
    // An empty list must clear the entries one by one, so to speak: removing the whole group would
    // take the two options with it.
    WriteLoginInfos(config, {});
    QCOMPARE(ReadLoginOption(config, "autoLogin"), 2);
    QCOMPARE(ReadLoginOption(config, "remenberPwd"), 2);
    WriteLoginOption(config, "autoLogin", 0);
    QCOMPARE(file()->value("logins/autoLogin").toInt(), 0);
    QCOMPARE(ReadLoginInfos(config).size(), 0);
    // The course list's settings page addresses the option by its full key.
    config->setValue("logins/autoLogin", 2);
    QCOMPARE(ReadLoginOption(config, "autoLogin"), 2);
    // An empty group shows that each beginGroup() or beginWriteArray() was closed again; otherwise
    // later keys would land below the one left open.
    QCOMPARE(config->group(), QString());
}

void TestRememberedLogins::unavailableSecretStoreKeepsNoPassword()
{
    TQGlobalConfig *config = TQGlobalConfig::Instance();
    // The older password stays in the map, so the empty one read back below shows that an
    // unavailable store is not consulted for it.
    m_store->entries.insert("demo", "kept from a session with a store");
    m_store->available = false;
    WriteLoginInfos(config, {{QString(), "demo", TQEncrypt::Encrypt("new", "demo")}});
    const QList<LoginInfo> read = ReadLoginInfos(config);
    QCOMPARE(read.size(), 1);
    QCOMPARE(read[0].password, QString());
    // The password must not fall back to the file when the secret store refuses it.
    QCOMPARE(file()->value("logins/1/password").toString(), QString());
}

void TestRememberedLogins::duplicateNamesReadOnce()
{
    TQGlobalConfig *config = TQGlobalConfig::Instance();
    // Written by hand to put the duplicates straight into the file. Without a size given,
    // endArray() records one from the highest index, here 3.
    config->beginWriteArray("logins");
    for (int i = 0; i < 3; ++i) {
        config->setArrayIndex(i);
        config->setValue("userName", i == 2 ? "other" : "same");
    }
    config->endArray();
    const QList<LoginInfo> read = ReadLoginInfos(config);
    // From "same", "same", "other" the second is dropped, and the order of first appearance is
    // kept.
    QCOMPARE(read.size(), 2);
    QCOMPARE(read[0].userName, QString("same"));
    QCOMPARE(read[1].userName, QString("other"));
}

// Needs no display: the settings and the fake store get by with a QCoreApplication.
QTEST_GUILESS_MAIN(TestRememberedLogins)
#include "tst_rememberedlogins.moc"
