// The installation entry (ze-vovizi/uninstall.ini) as the upgrade and the relaunch read and write
// it: a FIFO, folder, socket, device, link to nothing or 2 GB file in its place is neither read
// nor written, and answers at once as if there were no entry; a file is opened once, by the guard.
#include <fileopens.h>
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
        QVERIFY2(nonFile.returnedInTime(), "held in open() until the bound");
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
        QCOMPARE(int(QFile::permissions(InstallEntry::FilePath()) & 0x0777), int(QFile::ReadUser | QFile::WriteUser));
        InstallEntry::SetUpgraded(false);
        QVERIFY(!InstallEntry::Upgraded());
        QFile::remove(InstallEntry::FilePath());
    }

    // QSettings is handed what the guard read, not the path again, where a FIFO put in the file's
    // place after the check would hold it for good.
    void entryIsOpenedOnce_data()
    {
        QTest::addColumn<QString>("reader");
        QTest::newRow("uninstall string") << "uninstall";
        QTest::newRow("upgraded") << "upgraded";
        QTest::newRow("installed program") << "program";
        QTest::newRow("set upgraded") << "set";
    }
    void entryIsOpenedOnce()
    {
        QFETCH(QString, reader);
        const QString path = InstallEntry::FilePath();
        QFile::remove(path);
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[VorenTeacherClient]\nUninstallString=/opt/voren/uninstall\nupgraded=true\n"
                       "Program=/opt/voren/voren\n");
        }
        testsupport::FileOpens opens(path);
        QVERIFY(opens.isValid());
        if (reader == "uninstall")
            QCOMPARE(InstallEntry::UninstallString(), QString("/opt/voren/uninstall"));
        else if (reader == "upgraded")
            QVERIFY(InstallEntry::Upgraded());
        else if (reader == "program")
            QCOMPARE(InstalledProgramPath(), QString("/opt/voren/voren"));
        else
            InstallEntry::SetUpgraded(false);
        QCOMPARE(opens.count(), 1);
        if (reader == "set") {
            QVERIFY(!InstallEntry::Upgraded());
            QCOMPARE(InstallEntry::UninstallString(), QString("/opt/voren/uninstall"));
        }
        QFile::remove(path);
    }

private:
    testsupport::TempProfile m_profile;
};

QTEST_GUILESS_MAIN(TestInstallEntry)
#include "tst_installentry.moc"
