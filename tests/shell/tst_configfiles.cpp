// Saving the client's configuration files: owner-only whatever mode the file had, by replacement,
// without the false write error libobs gives for an empty file, and failing honestly.
#include <obslogcatcher.h>
#include <nonfile.h>
#include <testsupport.h>

#include <platform/configfiles.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

int modeOf(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

void writeFile(const QString &path, const QByteArray &content, int mode)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);
}

// A configuration opened through the helper, closed with it.
struct OpenedConfig {
    explicit OpenedConfig(const QString &path)
    {
        result = platform::OpenConfigFile(&config, QFile::encodeName(path).constData(), CONFIG_OPEN_ALWAYS);
    }
    ~OpenedConfig() { platform::CloseConfigFile(config); }
    config_t *config = nullptr;
    int result = CONFIG_ERROR;
};

} // namespace

class TestConfigFiles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_path = m_dir.filePath("ze-vovizi/global.ini");
        QDir(m_dir.path()).removeRecursively();
        QVERIFY(QDir().mkpath(m_dir.filePath("ze-vovizi")));
    }

    void savedFileIsOwnerOnly_data()
    {
        QTest::addColumn<int>("before");   // -1: no file yet
        QTest::addColumn<int>("creationMask");
        QTest::newRow("new file") << -1 << 022;
        QTest::newRow("copied readable by all") << 0644 << 022;
        QTest::newRow("writable by all") << 0666 << 022;
        QTest::newRow("read-only") << 0444 << 022;
        QTest::newRow("owner-only already") << 0600 << 022;
        QTest::newRow("no creation mask") << 0644 << 0;
        QTest::newRow("mask without owner write") << -1 << 0277;
    }
    void savedFileIsOwnerOnly()
    {
        QFETCH(int, before);
        QFETCH(int, creationMask);
        if (before >= 0)
            writeFile(m_path, "[UserData]\nname=demo\n", before);
        const mode_t previousMask = ::umask(mode_t(creationMask));
        bool saved = false;
        {
            OpenedConfig opened(m_path);
            QCOMPARE(opened.result, CONFIG_SUCCESS);
            config_set_string(opened.config, "UserData", "token", "6f1d0c8e2b7a4d39a5e1c3f7b9d2e4a1");
            saved = platform::SaveConfigFile(opened.config);
        }
        ::umask(previousMask);
        QVERIFY(saved);
        QCOMPARE(modeOf(m_path), 0600);
        const QByteArray text = testsupport::readFile(m_path);
        QVERIFY(text.contains("token=6f1d0c8e2b7a4d39a5e1c3f7b9d2e4a1"));
        QCOMPARE(text.contains("name=demo"), before >= 0);
        QVERIFY(!QFile::exists(m_path + ".tmp"));
    }

    void leftoverTemporaryFileIsNotReused()
    {
        // An interrupted save left a readable temporary file, and something linked the name to a
        // file elsewhere: neither may carry the token.
        const QString elsewhere = m_dir.filePath("elsewhere.txt");
        writeFile(elsewhere, "untouched", 0644);
        for (bool link : {false, true}) {
            QFile::remove(m_path + ".tmp");
            if (link)
                QVERIFY(QFile::link(elsewhere, m_path + ".tmp"));
            else
                writeFile(m_path + ".tmp", "junk", 0644);
            OpenedConfig opened(m_path);
            config_set_string(opened.config, "UserData", "token", "secret");
            QVERIFY(platform::SaveConfigFile(opened.config));
            QCOMPARE(modeOf(m_path), 0600);
            QVERIFY(testsupport::readFile(m_path).contains("token=secret"));
            QVERIFY(!testsupport::readFile(m_path).contains("junk"));
            QCOMPARE(testsupport::readFile(elsewhere), QByteArray("untouched"));
            QCOMPARE(modeOf(elsewhere), 0644);
        }
    }

    void emptyConfigurationIsSavedWithoutAnError()
    {
        testsupport::ObsLogCatcher log;
        const QString path = m_dir.filePath("ze-vovizi/basic/basic.ini");   // its folder does not exist yet
        OpenedConfig opened(path);
        QCOMPARE(opened.result, CONFIG_SUCCESS);
        QCOMPARE(modeOf(path), 0600);   // made owner-only by the open already
        config_set_default_uint(opened.config, "Video", "BaseCX", 1280);   // defaults are not written
        QVERIFY(platform::SaveConfigFile(opened.config));
        QVERIFY2(log.lines().isEmpty(), qPrintable(log.lines().join('\n')));
        QVERIFY(QFile::exists(path));
        QCOMPARE(testsupport::readFile(path), QByteArray());
        QCOMPARE(modeOf(path), 0600);
    }

    void unwritableFileFailsAndKeepsTheOldOne()
    {
        // A folder in the file's place stops the replacement, for root too.
        OpenedConfig opened(m_path);
        config_set_string(opened.config, "UserData", "token", "secret");
        QVERIFY(QFile::remove(m_path));
        QVERIFY(QDir().mkpath(m_path));
        testsupport::ObsLogCatcher log;
        QVERIFY(!platform::SaveConfigFile(opened.config));
        QVERIFY(QFileInfo(m_path).isDir());
        QVERIFY(!QFile::exists(m_path + ".tmp"));
        QVERIFY2(log.lines().filter("Cannot save").size() == 1, qPrintable(log.lines().join('\n')));
    }

    // What is in the file's place but is no readable regular file is refused unread, with a log
    // line: libobs's reader takes a folder for a file of absurd length and waits on a FIFO for good.
    // A link that leads into a missing folder is what libobs itself cannot open.
    void whatIsNoFileIsRefusedUnread_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("logged");   // part of the log line; empty: libobs's own failure
        QTest::newRow("a folder") << "folder" << "a folder";
        QTest::newRow("a FIFO") << "fifo" << "a FIFO";
        QTest::newRow("a link to a folder") << "link to folder" << "a folder";
        QTest::newRow("a link to nothing") << "dangling link" << "a link to nothing";
        QTest::newRow("a link into a missing folder") << "link into missing folder" << "a link to nothing";
    }
    void whatIsNoFileIsRefusedUnread()
    {
        QFETCH(QString, kind);
        QFETCH(QString, logged);
        const QByteArray path = QFile::encodeName(m_path);
        if (kind == "folder")
            QVERIFY(QDir().mkpath(m_path));
        else if (kind == "fifo")
            QCOMPARE(::mkfifo(path.constData(), 0600), 0);
        else if (kind == "link to folder")
            QVERIFY(QDir().mkpath(m_dir.filePath("elsewhere")) && QFile::link(m_dir.filePath("elsewhere"), m_path));
        else if (kind == "dangling link")
            QVERIFY(QFile::link(m_dir.filePath("gone.ini"), m_path));
        else
            QVERIFY(QFile::link(m_dir.filePath("missing/global.ini"), m_path));
        testsupport::ObsLogCatcher log;
        {
            OpenedConfig opened(m_path);
            QCOMPARE(opened.result, CONFIG_ERROR);
            QVERIFY(!opened.config);
        }
        const QStringList lines = log.lines(LOG_ERROR).filter("Cannot read the configuration file " + m_path + ": " + logged);
        QVERIFY2(lines.size() == 1, qPrintable(log.lines().join('\n')));
        // Nothing was made in the link's stead, nor where it leads.
        QVERIFY(!QFile::exists(m_dir.filePath("gone.ini")));
        QVERIFY(!QFileInfo(m_path).isFile() || kind == "fifo");
    }

    // Every guarded access, on each kind of thing that is no file: refused at once, unread and
    // unwritten, and logged with what it is.
    void guardedAccessRefusesWhatIsNoFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("access");
        QTest::addColumn<QString>("logged");
        const QStringList kinds = testsupport::nonFileKinds();
        const QStringList described = {"a FIFO", "a FIFO", "a folder", "a socket", "a device", "a link to nothing"};
        for (const char *access : {"read", "write", "check", "open", "save"})
            for (int i = 0; i < kinds.size(); ++i)
                QTest::newRow(qPrintable(QString("%1, %2").arg(access, kinds[i]))) << kinds[i] << access << described[i];
    }
    void guardedAccessRefusesWhatIsNoFile()
    {
        QFETCH(QString, kind);
        QFETCH(QString, access);
        QFETCH(QString, logged);
        const std::string path = QFile::encodeName(m_path).toStdString();
        // A configuration read while the file was one, saved after something else took its place.
        OpenedConfig earlier(m_path);
        QCOMPARE(earlier.result, CONFIG_SUCCESS);
        config_set_string(earlier.config, "UserData", "token", "secret");
        QVERIFY(QFile::remove(m_path));

        testsupport::NonFile nonFile(kind, m_path);
        QVERIFY(nonFile.isValid());
        testsupport::ObsLogCatcher log;
        QElapsedTimer held;
        held.start();
        if (access == "read") {
            const platform::FileContent read = platform::ReadConfigFile(path);
            QVERIFY(nonFile.returnedInTime());
            QCOMPARE(int(read.access), int(platform::FileAccess::Refused));
            QVERIFY(read.content.isEmpty());
            QCOMPARE(QString::fromStdString(read.why), logged);
        } else if (access == "write") {
            std::string why;
            const platform::FileAccess written = platform::WriteConfigFile(path, "token=secret\n", &why);
            QVERIFY(nonFile.returnedInTime());
            QCOMPARE(int(written), int(platform::FileAccess::Refused));
            QCOMPARE(QString::fromStdString(why), logged);
        } else if (access == "check") {
            const platform::FileAccess checked = platform::CheckConfigFile(path);
            QVERIFY(nonFile.returnedInTime());
            QCOMPARE(int(checked), int(platform::FileAccess::Refused));
        } else if (access == "open") {
            OpenedConfig opened(m_path);
            QVERIFY(nonFile.returnedInTime());
            QCOMPARE(opened.result, CONFIG_ERROR);
        } else {
            QVERIFY(!platform::SaveConfigFile(earlier.config));
            QVERIFY(nonFile.returnedInTime());
        }
        qInfo("refused in %lld ms", held.elapsed());
        QVERIFY2(nonFile.untouched(), "read, written or replaced");
        const QStringList lines = log.lines(LOG_ERROR).filter(m_path + ": " + logged);
        QVERIFY2(lines.size() == 1, qPrintable(log.lines().join('\n')));
        // No temporary file left beside it.
        QCOMPARE(QDir(m_dir.filePath("ze-vovizi")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
                 QStringList{"global.ini"});
    }

    void guardedReadAndWriteOfAFile()
    {
        const std::string path = QFile::encodeName(m_path).toStdString();
        QCOMPARE(int(platform::ReadConfigFile(path).access), int(platform::FileAccess::Missing));
        QCOMPARE(int(platform::CheckConfigFile(path)), int(platform::FileAccess::Missing));
        writeFile(m_path, "old", 0644);
        const mode_t previousMask = ::umask(0);
        const platform::FileAccess written = platform::WriteConfigFile(path, "{\"key\":\"secret\"}");
        ::umask(previousMask);
        QCOMPARE(int(written), int(platform::FileAccess::Done));
        QCOMPARE(modeOf(m_path), 0600);
        const platform::FileContent read = platform::ReadConfigFile(path);
        QCOMPARE(int(read.access), int(platform::FileAccess::Done));
        QCOMPARE(read.content, QByteArray("{\"key\":\"secret\"}"));
        QCOMPARE(int(platform::CheckConfigFile(path)), int(platform::FileAccess::Done));
        // Into a folder that is not there yet.
        const std::string deeper = QFile::encodeName(m_dir.filePath("ze-vovizi/basic/service.json")).toStdString();
        QCOMPARE(int(platform::WriteConfigFile(deeper, "{}")), int(platform::FileAccess::Done));
        QCOMPARE(platform::ReadConfigFile(deeper).content, QByteArray("{}"));
        QCOMPARE(QDir(m_dir.filePath("ze-vovizi")).entryList(QDir::Files), QStringList{"global.ini"});
    }

    void configurationOpenedElsewhereIsOwnerOnlyToo()
    {
        writeFile(m_path, "[General]\nLanguage=en-US\n", 0644);
        config_t *config = nullptr;
        QCOMPARE(config_open(&config, QFile::encodeName(m_path).constData(), CONFIG_OPEN_EXISTING), CONFIG_SUCCESS);
        config_set_string(config, "UserData", "uid", "10001");
        QVERIFY(platform::SaveConfigFile(config));
        config_close(config);
        QCOMPARE(modeOf(m_path), 0600);
        QVERIFY(testsupport::readFile(m_path).contains("uid=10001"));
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
};

QTEST_GUILESS_MAIN(TestConfigFiles)
#include "tst_configfiles.moc"
