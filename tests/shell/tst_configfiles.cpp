// Saving the client's configuration files: owner-only whatever mode the file had, by replacement,
// without the false write error libobs gives for an empty file, and failing honestly; reading them
// once, for readers that take a path too.
#include <fileopens.h>
#include <obslogcatcher.h>
#include <nonfile.h>
#include <testsupport.h>

#include <platform/configfiles.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <csignal>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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

ino_t inodeOf(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// The whole file as a plain reader sees it, by path.
QByteArray readByPath(const QByteArray &path)
{
    QByteArray content;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "(cannot open)";
    char buffer[65536];
    ssize_t got;
    while ((got = ::read(fd, buffer, sizeof(buffer))) > 0)
        content.append(buffer, int(got));
    ::close(fd);
    return content;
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
        // A FIFO as one planted in the file's place is: no end open, freed after the bound so
        // that a reader that waits in open() fails this row instead of hanging it.
        std::unique_ptr<testsupport::NonFile> fifo;
        if (kind == "folder")
            QVERIFY(QDir().mkpath(m_path));
        else if (kind == "fifo")
            fifo = std::make_unique<testsupport::NonFile>("lone fifo", m_path);
        else if (kind == "link to folder")
            QVERIFY(QDir().mkpath(m_dir.filePath("elsewhere")) && QFile::link(m_dir.filePath("elsewhere"), m_path));
        else if (kind == "dangling link")
            QVERIFY(QFile::link(m_dir.filePath("gone.ini"), m_path));
        else
            QVERIFY(QFile::link(m_dir.filePath("missing/global.ini"), m_path));
        QVERIFY(!fifo || fifo->isValid());
        testsupport::ObsLogCatcher log;
        {
            OpenedConfig opened(m_path);
            QVERIFY2(!fifo || fifo->returnedInTime(), "held in open() until the bound");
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
        const QStringList described = {"a FIFO",   "a FIFO", "a folder", "a socket", "a device", "a link to nothing",
                                       "larger than " + QString::number(platform::MaxConfigFileBytes) + " bytes"};
        QCOMPARE(described.size(), kinds.size());
        for (const char *access : {"read", "write", "check", "open", "save", "copy", "tail"})
            for (int i = 0; i < kinds.size(); ++i)
                if (QLatin1String(access) != "tail" || kinds[i] != "huge file")   // a tail is read of any size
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
        if (access == "read" || access == "tail") {
            const platform::FileContent read =
                access == "read" ? platform::ReadConfigFile(path) : platform::ReadConfigFileTail(path, 0, 4096);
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
        } else if (access == "copy") {
            platform::ConfigFileCopy copy(path);
            QVERIFY(nonFile.returnedInTime());
            QCOMPARE(int(copy.access()), int(platform::FileAccess::Refused));
            QCOMPARE(QString::fromStdString(copy.why()), logged);
            // What a reader of the copy sees, and what it may write there, stays in the copy.
            QCOMPARE(testsupport::readFile(QFile::decodeName(copy.path().c_str())), QByteArray());
            writeFile(QFile::decodeName(copy.path().c_str()), "token=secret\n", 0600);
            QCOMPARE(int(copy.writeBack()), int(platform::FileAccess::Refused));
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

    // A reader that takes a path (libobs, QSettings) is handed a private copy of what the guard
    // read: the user's file is opened once, by the guard, so nothing put in its place after the
    // check (a FIFO that would hold the reader for good) ever reaches the reader.
    void fileIsOpenedOnceForReadersThatTakeAPath_data()
    {
        QTest::addColumn<QString>("reader");
        QTest::newRow("libobs configuration") << "config";
        QTest::newRow("private copy") << "copy";
    }
    void fileIsOpenedOnceForReadersThatTakeAPath()
    {
        QFETCH(QString, reader);
        const QByteArray content = "[General]\nLanguage=fr-FR\n";
        writeFile(m_path, content, 0644);
        testsupport::FileOpens opens(m_path);
        QVERIFY(opens.isValid());
        if (reader == "config") {
            OpenedConfig opened(m_path);
            QCOMPARE(opened.result, CONFIG_SUCCESS);
            QCOMPARE(QByteArray(config_get_string(opened.config, "General", "Language")), QByteArray("fr-FR"));
        } else {
            platform::ConfigFileCopy copy(QFile::encodeName(m_path).toStdString());
            QCOMPARE(int(copy.access()), int(platform::FileAccess::Done));
            QCOMPARE(copy.content(), content);
            const QString copyPath = QFile::decodeName(copy.path().c_str());
            QVERIFY(QFileInfo(copyPath).canonicalFilePath() != QFileInfo(m_path).canonicalFilePath());
            QCOMPARE(modeOf(copyPath), 0600);
            QCOMPARE(modeOf(QFileInfo(copyPath).path()), 0700);
            QCOMPARE(testsupport::readFile(copyPath), content);
        }
        QCOMPARE(opens.count(), 1);
    }

    // What is written into a copy reaches the user's file by writeBack alone, owner-only and by
    // replacement; a missing file is not made for an empty copy; the copy goes with its owner.
    void copyIsWrittenBack()
    {
        const std::string path = QFile::encodeName(m_path).toStdString();
        {
            platform::ConfigFileCopy nothing(path);
            QCOMPARE(int(nothing.access()), int(platform::FileAccess::Missing));
            QCOMPARE(int(nothing.writeBack()), int(platform::FileAccess::Done));
            QVERIFY(!QFile::exists(m_path));
        }
        writeFile(m_path, "[A]\nb=1\n", 0644);
        QString copyPath;
        {
            platform::ConfigFileCopy copy(path);
            copyPath = QFile::decodeName(copy.path().c_str());
            const ino_t before = inodeOf(m_path);
            writeFile(copyPath, "[A]\nb=2\n", 0600);
            QCOMPARE(testsupport::readFile(m_path), QByteArray("[A]\nb=1\n"));
            QCOMPARE(int(copy.writeBack()), int(platform::FileAccess::Done));
            QCOMPARE(testsupport::readFile(m_path), QByteArray("[A]\nb=2\n"));
            QCOMPARE(modeOf(m_path), 0600);
            QVERIFY(inodeOf(m_path) != before);
        }
        QVERIFY(!QFile::exists(copyPath));
        QVERIFY(!QFileInfo::exists(QFileInfo(copyPath).path()));
    }

    // A settings file that is a link into a dotfiles folder stays a link: the file it leads to is
    // replaced, atomically, in its own folder, and nothing is left beside either.
    void linkToAFileIsKeptAndItsTargetReplaced_data()
    {
        QTest::addColumn<QString>("access");
        QTest::newRow("write") << "write";
        QTest::newRow("save") << "save";
    }
    void linkToAFileIsKeptAndItsTargetReplaced()
    {
        QFETCH(QString, access);
        const QString dotfiles = m_dir.filePath("dotfiles");
        QVERIFY(QDir().mkpath(dotfiles));
        const QString target = dotfiles + "/global.ini";
        writeFile(target, "[General]\nLanguage=en-US\n", 0644);
        QVERIFY(QFile::link(target, m_path));
        const ino_t before = inodeOf(target);
        if (access == "write") {
            QCOMPARE(int(platform::WriteConfigFile(QFile::encodeName(m_path).toStdString(), "[UserData]\ntoken=secret\n")),
                     int(platform::FileAccess::Done));
        } else {
            OpenedConfig opened(m_path);
            QCOMPARE(opened.result, CONFIG_SUCCESS);
            config_set_string(opened.config, "UserData", "token", "secret");
            QVERIFY(platform::SaveConfigFile(opened.config));
        }
        QVERIFY(QFileInfo(m_path).isSymLink());
        QCOMPARE(QFileInfo(m_path).symLinkTarget(), target);
        QVERIFY(testsupport::readFile(target).contains("token=secret"));
        QCOMPARE(modeOf(target), 0600);
        QVERIFY(inodeOf(target) != before);   // replaced, not written in place
        QCOMPARE(QDir(dotfiles).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), QStringList{"global.ini"});
        QCOMPARE(QDir(m_dir.filePath("ze-vovizi")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
                 QStringList{"global.ini"});
    }

    // A link to what is no file (a device such as /dev/zero, a FIFO, a folder) is refused by every
    // access, and stays the link it was: not replaced by a plain file, nor its target written.
    void linkToWhatIsNoFileIsRefusedAndKept_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("access");
        for (const char *target : {"device", "lone fifo", "folder", "huge file"})
            for (const char *access : {"read", "write", "open", "save", "copy"})
                QTest::newRow(qPrintable(QString("%1, link to %2").arg(access, target))) << target << access;
    }
    void linkToWhatIsNoFileIsRefusedAndKept()
    {
        QFETCH(QString, target);
        QFETCH(QString, access);
        const std::string path = QFile::encodeName(m_path).toStdString();
        OpenedConfig earlier(m_path);
        QCOMPARE(earlier.result, CONFIG_SUCCESS);
        config_set_string(earlier.config, "UserData", "token", "secret");
        QVERIFY(QFile::remove(m_path));
        const QString elsewhere = m_dir.filePath("elsewhere/thing");
        testsupport::NonFile nonFile(target, elsewhere);
        QVERIFY(nonFile.isValid());
        QVERIFY(QFile::link(elsewhere, m_path));
        platform::FileAccess result = platform::FileAccess::Done;
        if (access == "read")
            result = platform::ReadConfigFile(path).access;
        else if (access == "write")
            result = platform::WriteConfigFile(path, "token=secret\n");
        else if (access == "open")
            result = OpenedConfig(m_path).result == CONFIG_ERROR ? platform::FileAccess::Refused : platform::FileAccess::Done;
        else if (access == "save")
            result = platform::SaveConfigFile(earlier.config) ? platform::FileAccess::Done : platform::FileAccess::Refused;
        else
            result = platform::ConfigFileCopy(path).access();
        QVERIFY(nonFile.returnedInTime());
        QCOMPARE(int(result), int(platform::FileAccess::Refused));
        QVERIFY(QFileInfo(m_path).isSymLink());
        QCOMPARE(QFileInfo(m_path).symLinkTarget(), elsewhere);
        QVERIFY2(nonFile.untouched(), "read, written or replaced");
        QCOMPARE(QDir(m_dir.filePath("elsewhere")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
                 QStringList{"thing"});
    }

    // A reader polling the file while it is rewritten over and over sees the whole old or the
    // whole new content, never a part: the file is replaced, not written in place.
    void readerNeverSeesAHalfWrittenFile()
    {
        const std::string path = QFile::encodeName(m_path).toStdString();
        const QByteArray older(3 * 1024 * 1024, 'o');
        const QByteArray newer(3 * 1024 * 1024 - 4096, 'n');
        QCOMPARE(int(platform::WriteConfigFile(path, older)), int(platform::FileAccess::Done));
        std::atomic<bool> stop{false};
        std::atomic<int> reads{0};
        std::atomic<int> torn{0};
        std::atomic<int> tornSize{-1};
        std::thread reader([&] {
            const QByteArray name = QFile::encodeName(m_path);
            while (!stop) {
                const QByteArray seen = readByPath(name);
                if (seen != older && seen != newer) {
                    ++torn;
                    tornSize = seen.size();
                }
                ++reads;
            }
        });
        QElapsedTimer elapsed;
        elapsed.start();
        int writes = 0;
        bool allWritten = true;
        // Enough rewrites that the reader met many of them, bounded in time for a busy machine.
        while ((writes < 20 || reads < 100) && elapsed.elapsed() < 30000) {
            allWritten = platform::WriteConfigFile(path, writes % 2 ? older : newer) == platform::FileAccess::Done && allWritten;
            ++writes;
        }
        stop = true;
        reader.join();
        qInfo("%d writes, %d reads", writes, int(reads));
        QVERIFY(allWritten);
        QVERIFY2(torn == 0, qPrintable(QString("%1 reads saw part of a file, e.g. %2 bytes").arg(int(torn)).arg(int(tornSize))));
        QVERIFY(reads >= 1);
    }

    // A write that fails part way (the file size limit: write() fails with EFBIG) leaves the old
    // file whole and nothing beside it.
    void failedWriteLeavesTheOldFileWhole()
    {
        const std::string path = QFile::encodeName(m_path).toStdString();
        const QByteArray older(256 * 1024, 'o');
        QCOMPARE(int(platform::WriteConfigFile(path, older)), int(platform::FileAccess::Done));
        rlimit previousLimit;
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &previousLimit), 0);
        const auto previousHandler = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = previousLimit;
        limit.rlim_cur = 64 * 1024;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        std::string why;
        const platform::FileAccess written = platform::WriteConfigFile(path, QByteArray(1024 * 1024, 'n'), &why);
        ::setrlimit(RLIMIT_FSIZE, &previousLimit);
        ::signal(SIGXFSZ, previousHandler);
        QCOMPARE(int(written), int(platform::FileAccess::Failed));
        QCOMPARE(QString::fromStdString(why), QString::fromLocal8Bit(strerror(EFBIG)));
        QVERIFY(testsupport::readFile(m_path) == older);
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
