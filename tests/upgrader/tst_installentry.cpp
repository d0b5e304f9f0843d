// The installation entry (ze-vovizi/uninstall.ini) as the upgrade and the relaunch read and write
// it: a FIFO, folder, socket, device or link to nothing in its place is neither read nor written,
// and answers at once as if there were no entry.
#include <nonfile.h>
#include <testsupport.h>

#include <shell/installation.h>
#include <upgrader/installentry.h>

#include <QCoreApplication>
#include <QtTest>

class TestInstallEntry : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_profile.isValid());
        m_profile.applyToThisProcess();
    }

    void entryThatIsNoFileIsNeitherReadNorWritten_data()
    {
        QTest::addColumn<QString>("kind");
        for (const QString &kind : testsupport::nonFileKinds())
            QTest::newRow(qPrintable(kind)) << kind;
    }
    void entryThatIsNoFileIsNeitherReadNorWritten()
    {
        QFETCH(QString, kind);
        QCOMPARE(InstallEntry::FilePath(), m_profile.appConfigPath("uninstall.ini"));
        testsupport::NonFile nonFile(kind, InstallEntry::FilePath());
        QVERIFY(nonFile.isValid());
        const QString uninstall = InstallEntry::UninstallString();
        const bool upgraded = InstallEntry::Upgraded();
        const QString program = InstalledProgramPath();
        InstallEntry::SetUpgraded(true);
        QVERIFY(nonFile.returnedInTime());
        QCOMPARE(uninstall, QString());
        QVERIFY(!upgraded);
        QCOMPARE(program, QCoreApplication::applicationFilePath());
        QVERIFY2(nonFile.untouched(), "read, written or replaced");
    }

    void entryThatIsAFileIsReadAndWritten()
    {
        QFile::remove(InstallEntry::FilePath());
        InstallEntry::SetUpgraded(true);
        QVERIFY(InstallEntry::Upgraded());
        InstallEntry::SetUpgraded(false);
        QVERIFY(!InstallEntry::Upgraded());
        QFile::remove(InstallEntry::FilePath());
    }

private:
    testsupport::TempProfile m_profile;
};

QTEST_GUILESS_MAIN(TestInstallEntry)
#include "tst_installentry.moc"
