/*
 * Tests the client's log files from name to content, along with the config paths, the mail
 * report's arguments and the making of file names. It works on real files in a temporary profile,
 * whose log folder init() empties before each test. Dated names carry the order of the files: a
 * time stamp first, then a copy number for files of the same second, and rotation and the search
 * for the last log both rely on that order. Tests that start a log take the log handler off again
 * before they close the stream it writes to.
 */
#include <shell/configpath.h>
#include <shell/logfiles.h>

#include <api/tqglobalvalue.h>
#include <testsupport.h>

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

#include <util/base.h>
#include <util/bmem.h>
#include <util/config-file.h>

#include <fstream>
#include <thread>
#include <vector>

// LogHandler() takes a va_list and the stream as an untyped pointer, as a libobs log handler does;
// this wrapper lets a test call it like printf.
static void logThrough(std::fstream &stream, int level, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    LogHandler(level, format, args, &stream);
    va_end(args);
}

class TestLogFiles : public QObject {
    Q_OBJECT
private:
    testsupport::TempProfile m_profile;
    QString logFolder() const { return m_profile.appConfigPath("logs"); }
    // Opening with WriteOnly creates the file or cuts an existing one to zero length. A failing
    // QVERIFY leaves only this helper, not the calling test.
    void touch(const QString &path) { QFile f(path); QVERIFY(f.open(QIODevice::WriteOnly)); }
    QStringList readLines(const QString &path)
    {
        QStringList lines = QString::fromUtf8(testsupport::readFile(path)).split('\n');
        // The newline that ends the last line yields one empty element in split(), and just that
        // one is removed. An empty file gives an empty list, and a blank last line still counts.
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

private Q_SLOTS:
    void initTestCase() { m_profile.applyToThisProcess(); }
    void init()
    {
        // configPaths() switches portable mode on, so it is reset here in case that test ends
        // early. The log file limit is not reset; tests that depend on it set their own.
        SetPortableMode(false);
        QDir(logFolder()).removeRecursively();
        QDir().mkpath(logFolder());
    }

    void datedNames()
    {
        const QString name = QString::fromStdString(MakeDateTimeFilename("txt"));
        QVERIFY2(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d-\\d\\d-\\d\\d\\.txt$").match(name).hasMatch(),
                 qPrintable(name));
        // The stamp is the date and time read as one 14-digit number, so any time from the year
        // 2000 on exceeds this bound.
        QVERIFY(ParseDatedFileName(name.toUtf8()) > 20000000000000ULL);
    }

    void parseDatedFileName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<quint64>("stamp");
        // The digits are joined in order: 2016, 05, 12, 09, 03, 07 become 20160512090307.
        // Comparing two stamps as numbers therefore compares their times.
        QTest::newRow("log file") << "2016-05-12 09-03-07.txt" << quint64(20160512090307ULL);
        QTest::newRow("other extension") << "2016-05-12 09-03-07.mp4" << quint64(20160512090307ULL);
        QTest::newRow("undated") << "notes.txt" << quint64(0);
        // The date has to open the name. The result 0 marks a file as undated, which keeps it out
        // of the rotation.
        QTest::newRow("crash file") << "Crash 2016-05-12 09-03-07.txt" << quint64(0);
        QTest::newRow("date only") << "2016-05-12.txt" << quint64(0);
        QTest::newRow("wrong separator") << "2016_05_12 09-03-07.txt" << quint64(0);
        // The copy number does not enter the stamp, so files of one second tie here and
        // DatedFileCopy() has to break the tie.
        QTest::newRow("later file of its second") << "2016-05-12 09-03-07 (2).txt" << quint64(20160512090307ULL);
    }
    void parseDatedFileName()
    {
        QFETCH(QString, name);
        QFETCH(quint64, stamp);
        QCOMPARE(quint64(ParseDatedFileName(name.toUtf8())), stamp);
    }

    void datedFileCopy_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<uint>("copy");
        // A name without a number counts as copy 1, which is why numbering starts at " (2)".
        QTest::newRow("first of its second") << "2016-05-12 09-03-07.txt" << 1u;
        QTest::newRow("second") << "2016-05-12 09-03-07 (2).txt" << 2u;
        QTest::newRow("two digits") << "2016-05-12 09-03-07 (12).mp4" << 12u;
        // Unlike the parser of the stamp, this function looks at the end of the name only, so a
        // prefix does not disturb it.
        QTest::newRow("crash file") << "Crash 2016-05-12 09-03-07 (3).txt" << 3u;
        QTest::newRow("no extension") << "2016-05-12 09-03-07 (4)" << 4u;
        // The blank before the bracket is part of the pattern; without it the name counts as a
        // first copy.
        QTest::newRow("no blank") << "2016-05-12 09-03-07(2).txt" << 1u;
        QTest::newRow("no number") << "2016-05-12 09-03-07 ().txt" << 1u;
        QTest::newRow("not a number") << "2016-05-12 09-03-07 (a2).txt" << 1u;
        // Here the bracket is the first character, so a search backwards from it must stop at the
        // start of the name.
        QTest::newRow("bracket only") << ").txt" << 1u;
        QTest::newRow("empty") << "" << 1u;
    }
    void datedFileCopy()
    {
        QFETCH(QString, name);
        QFETCH(uint, copy);
        QCOMPARE(DatedFileCopy(name.toUtf8()), copy);
    }

    // A second start of the client in the same second as the first: the first one's log stays whole.
    void aLogStartedInTheSameSecondGetsItsOwnFile()
    {
        // Names for the seconds around now are occupied, so the log started below meets a taken
        // name even if the clock moves on meanwhile.
        const QStringList earlier = testsupport::takeDatedNamesAroundNow(logFolder() + "/", ".txt");
        QVERIFY(!earlier.isEmpty());
        // Starting a log also rotates old ones; the high limit keeps that from removing the files
        // just made.
        SetLogFileLimit(1000);
        std::fstream stream;
        StartLogFile(stream, "ze-vovizi/logs/");
        QVERIFY(stream.is_open());
        blog(LOG_INFO, "the second start");
        // StartLogFile() made the stream the target of blog(). The handler has to go first, or a
        // later message would be written to a closed or destroyed stream.
        base_set_log_handler(nullptr, nullptr);
        stream.close();

        const QString current = QString::fromUtf8(GetCurrentLogFileName());
        const QRegularExpression secondOfItsSecond("^\\d{4}-\\d\\d-\\d\\d \\d\\d-\\d\\d-\\d\\d \\(2\\)\\.txt$");
        QVERIFY2(secondOfItsSecond.match(current).hasMatch(), qPrintable(current));
        // The files that were there first must still have their content, which shows that the new
        // log did not truncate one of them.
        QVERIFY(testsupport::holdTheirPaths(earlier));
        const QStringList lines = readLines(logFolder() + "/" + current);
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.at(0).startsWith("info: ") && lines.at(0).endsWith(": the second start"),
                 qPrintable(lines.at(0)));
    }

    // Of files made in one second, " (2)" is the later one: it is the last log, and rotation takes
    // the first one before it.
    void filesOfOneSecondAreOrderedByTheirNumber()
    {
        // Sorting these names as text would be wrong: " (10)" comes before " (2)", and both come
        // before ".txt", since a blank sorts before a dot. The number has to be compared as a
        // number.
        const QStringList names = {"2020-01-10 10-00-00 (10).txt", "2020-01-10 10-00-00 (2).txt",
                                   "2020-01-10 10-00-00.txt", "2020-01-09 23-59-59 (3).txt"};
        for (const QString &name : names)
            touch(logFolder() + "/" + name);
        FindLastLogFile();
        QCOMPARE(QString(GetLastLogFileName()), QString("2020-01-10 10-00-00 (10).txt"));
        SetLogFileLimit(2);
        // Each call removes at most one file: four become three, then two, which is the limit. The
        // stamp decides first, so copy 3 of the day before goes ahead of copy 1 of the later
        // second.
        RemoveOldestDatedFile("ze-vovizi/logs");
        QVERIFY(!QFile::exists(logFolder() + "/2020-01-09 23-59-59 (3).txt"));
        RemoveOldestDatedFile("ze-vovizi/logs");
        QVERIFY(!QFile::exists(logFolder() + "/2020-01-10 10-00-00.txt"));
        QCOMPARE(QDir(logFolder()).entryList(QDir::Files, QDir::Name),
                 QStringList({"2020-01-10 10-00-00 (10).txt", "2020-01-10 10-00-00 (2).txt"}));
    }

    void rotationRemovesOnlyTheOldestDatedFile()
    {
        // eleven old logs, the new one makes twelve: with the limit 10 one goes per start
        for (int i = 0; i < 11; ++i)
            touch(logFolder() + QString("/2020-01-%1 10-00-00.txt").arg(i + 10, 2, 10, QChar('0')));
        // Neither of these two parses as dated, so they are not counted against the limit and not
        // removed, even though the crash file bears the oldest date.
        touch(logFolder() + "/notes.txt");
        touch(logFolder() + "/Crash 2019-01-01 10-00-00.txt");
        SetLogFileLimit(10);
        std::fstream stream;
        StartLogFile(stream, "ze-vovizi/logs/");
        QVERIFY(stream.is_open());
        base_set_log_handler(nullptr, nullptr);
        stream.close();

        const QStringList names = QDir(logFolder()).entryList(QDir::Files, QDir::Name);
        // Eleven old logs, two other files and the new log make 14, and the start removes one of
        // them.
        QCOMPARE(names.size(), 14 - 1);
        QVERIFY(!names.contains("2020-01-10 10-00-00.txt"));
        QVERIFY(names.contains("2020-01-11 10-00-00.txt"));
        QVERIFY(names.contains("notes.txt"));
        QVERIFY(names.contains("Crash 2019-01-01 10-00-00.txt"));
        // The last log is the newest one from before this start (i = 10 gives January 20), not the
        // file just opened.
        QCOMPARE(QString(GetLastLogFileName()), QString("2020-01-20 10-00-00.txt"));
        QVERIFY(names.contains(GetCurrentLogFileName()));

        // Eleven dated files remain, one above the limit, so this call takes January 11 and the
        // call after it finds nothing to do.
        RemoveOldestDatedFile("ze-vovizi/logs");   // the next start removes one more
        QVERIFY(!QFile::exists(logFolder() + "/2020-01-11 10-00-00.txt"));
        RemoveOldestDatedFile("ze-vovizi/logs");   // ten left: nothing more to remove
        // The pattern "20*" picks the dated logs, the new one included, and passes over notes.txt
        // and the crash file.
        QCOMPARE(QDir(logFolder()).entryList({"20*"}, QDir::Files).size(), 10);
    }

    void lineFormat()
    {
        const QString path = logFolder() + "/format.txt";
        std::fstream stream(path.toStdString(), std::ios_base::out | std::ios_base::trunc);
        // One message, three lines: "a", "b" and an empty one after the last newline. The carriage
        // return is dropped, and only the first line carries the level, while each one gets the
        // time.
        logThrough(stream, LOG_INFO, "a\r\n%s\n", "b");
        logThrough(stream, LOG_WARNING, "careful");
        logThrough(stream, LOG_ERROR, "broken %d", 7);
        logThrough(stream, LOG_DEBUG, "never in the file");
        stream.close();

        const QStringList lines = readLines(path);
        // Three lines from the first message and one each from the warning and the error; the
        // debug message adds none.
        QCOMPARE(lines.size(), 5);
        const QString time = "\\d\\d:\\d\\d:\\d\\d\\.\\d{3}: ";
        QVERIFY2(QRegularExpression("^info: " + time + "a$").match(lines[0]).hasMatch(), qPrintable(lines[0]));
        QVERIFY2(QRegularExpression("^" + time + "b$").match(lines[1]).hasMatch(), qPrintable(lines[1]));
        QVERIFY2(QRegularExpression("^" + time + "$").match(lines[2]).hasMatch(), qPrintable(lines[2]));
        QVERIFY(QRegularExpression("^warning: " + time + "careful$").match(lines[3]).hasMatch());
        QVERIFY(QRegularExpression("^error: " + time + "broken 7$").match(lines[4]).hasMatch());
    }

    void concurrentWritersKeepLinesWhole()
    {
        // Eight threads share one stream, so LogHandler() itself has to keep each line together.
        // The count of 2400 shows that no line was lost, and the anchored pattern shows that none
        // were mixed.
        const QString path = logFolder() + "/threads.txt";
        std::fstream stream(path.toStdString(), std::ios_base::out | std::ios_base::trunc);
        std::vector<std::thread> writers;
        for (int t = 0; t < 8; ++t)
            writers.emplace_back([&stream, t] {
                for (int i = 0; i < 300; ++i)
                    logThrough(stream, LOG_INFO, "writer %d line %d with some padding text", t, i);
            });
        // The threads use the stream by reference and must have ended before it is closed;
        // destroying a std::thread that was not joined would also terminate the program.
        for (auto &w : writers)
            w.join();
        stream.close();
        const QStringList lines = readLines(path);
        QCOMPARE(lines.size(), 8 * 300);
        const QRegularExpression whole("^info: \\d\\d:\\d\\d:\\d\\d\\.\\d{3}: writer \\d line \\d+ with some padding text$");
        for (const QString &line : lines)
            QVERIFY2(whole.match(line).hasMatch(), qPrintable(line));
    }

    void configPaths()
    {
        char path[512];
        // In portable mode the path is relative to the current directory; otherwise it lies under
        // the profile's config home, as the last check shows.
        SetPortableMode(true);
        QVERIFY(GetConfigPath(path, sizeof(path), "ze-vovizi/global.ini") > 0);
        QCOMPARE(QString(path), QString("../../config/ze-vovizi/global.ini"));
        // An empty name gives the config folder itself, without a slash at the end.
        QVERIFY(GetConfigPath(path, sizeof(path), "") > 0);
        QCOMPARE(QString(path), QString("../../config"));
        char *copy = GetConfigPathCopy("ze-vovizi/logs");
        QCOMPARE(QString(copy), QString("../../config/ze-vovizi/logs"));
        // The copy comes from the libobs allocator, so it is released with bfree() and not with
        // free() or delete.
        bfree(copy);

        SetPortableMode(false);
        QVERIFY(GetConfigPath(path, sizeof(path), "ze-vovizi/global.ini") > 0);
        QCOMPARE(QString(path), m_profile.configHome() + "/ze-vovizi/global.ini");
    }

    void reportMailArguments()
    {
        const QString ini = m_profile.appConfigPath("mail-test.ini");
        config_t *config = nullptr;
        // CONFIG_OPEN_ALWAYS accepts that the file does not exist yet and starts with an empty
        // configuration.
        QCOMPARE(config_open(&config, ini.toUtf8(), CONFIG_OPEN_ALWAYS), CONFIG_SUCCESS);
        config_set_string(config, "UserData", "uid", "501");
        config_set_string(config, "UserData", "name", QString::fromUtf8("王老师").toUtf8());
        config_set_string(config, "UserData", "mobile", "13800000000");
        config_set_string(config, "HttpUrl", "crash_receivers", "ops@example.org");
        // BuildReportMailArguments() gets no configuration as a parameter; it reads the user and
        // mail settings from this global one.
        TQGlobalValue::SetGlobalConfig(config);
        QCoreApplication::setApplicationVersion("1.9.0");
        // init() creates only the log folder, so the folder for crash files has to be made before
        // a file can go into it.
        QDir().mkpath(m_profile.appConfigPath("crashes"));
        touch(m_profile.appConfigPath("crashes/Crash 2020-01-01 10-00-00.txt"));
        touch(logFolder() + "/2020-01-02 10-00-00.txt");

        // no mail account configured: nothing built in stands in for it
        QStringList args = BuildReportMailArguments({"first", "second"}, true);
        const QStringList options = {"--server", "--port", "--user", "--sender", "--password", "--subject",
                                     "--receivers", "--content", "--dettachment", "--homepath"};
        // Ten options, each followed by its value. Option i stands at 2 * i and its value at 2 * i
        // + 1, so "--subject" (i = 5) is at 10 and its text at 11.
        QCOMPARE(args.size(), 20);
        for (int i = 0; i < options.size(); ++i)
            QCOMPARE(args.at(2 * i), options.at(i));
        QCOMPARE(args.at(1), QString());
        // The port has a default, while server and password stay empty until they are configured.
        QCOMPARE(args.at(3), QString("25"));
        QCOMPARE(args.at(9), QString());
        // The flag passed as the second argument chooses the subject: true gives the automatic
        // report, false further down the one sent by the user.
        QCOMPARE(args.at(11), QString::fromUtf8("自动提交报告"));
        QCOMPARE(args.at(13), QString("ops@example.org"));
        // The caller's lines come first, then user id, name, mobile number and version, separated
        // by HTML line breaks because the text becomes the mail's content.
        QCOMPARE(args.at(15), QString::fromUtf8("first<br/>second<br/>用户ID:501<br/>用户名:王老师<br/>"
                                                "用户手机号:13800000000<br/>当前版本:1.9.0"));
        // The attachments form one argument separated by semicolons, with the crash file in front
        // of the logs.
        const QStringList attached = args.at(17).split(';');
        QVERIFY(attached.first().endsWith("/crashes/Crash 2020-01-01 10-00-00.txt"));
        QVERIFY(attached.contains(logFolder() + "/2020-01-02 10-00-00.txt"));
        QCOMPARE(args.at(19), m_profile.configHome() + "/ze-vovizi");

        config_set_string(config, "ReportMail", "Server", "smtp.example.org");
        config_set_string(config, "ReportMail", "User", "reports@example.org");
        config_set_string(config, "ReportMail", "Password", "from-settings");
        // The settings are read again on each call, so the new values show up without any reload.
        // The one "User" entry fills both "--user" and "--sender".
        args = BuildReportMailArguments({}, false);
        QCOMPARE(args.at(1), QString("smtp.example.org"));
        QCOMPARE(args.at(5), QString("reports@example.org"));
        QCOMPARE(args.at(7), QString("reports@example.org"));
        QCOMPARE(args.at(9), QString("from-settings"));
        QCOMPARE(args.at(11), QString::fromUtf8("用户提交报告"));
        // The global pointer is cleared before the configuration is closed, so that no later
        // reader gets freed memory.
        TQGlobalValue::SetGlobalConfig(nullptr);
        config_close(config);
    }

    void fileSafeNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("safe");
        // A blank becomes an underscore and punctuation is dropped. That includes the dot, so an
        // extension runs into the name and has to be added afterwards.
        QTest::newRow("blank and punctuation") << "my file!.txt" << "my_filetxt";
        // When nothing usable remains, a fixed name takes its place, so the result is never empty
        // and the function still reports success.
        QTest::newRow("punctuation only") << "!!!" << "characters_only";
        QTest::newRow("empty") << "" << "characters_only";
        QTest::newRow("underscore kept") << "a_b-c" << "a_bc";
        // Letters outside ASCII are kept; only the blank and the dot are treated as in the first
        // row.
        QTest::newRow("chinese letters") << QString::fromUtf8("课程 一.pdf") << QString::fromUtf8("课程_一pdf");
    }
    void fileSafeNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, safe);
        std::string out;
        QVERIFY(MakeFileSafeName(name.toUtf8().constData(), out));
        QCOMPARE(QString::fromStdString(out), safe);
    }

    void unusedFileNames()
    {
        const QString base = logFolder() + "/rec";
        // The string is both input and output: it goes in without an extension and comes back as
        // the full free name. It is therefore set to the base again before each further call.
        std::string path = base.toStdString();
        QVERIFY(MakeUnusedFileName(path, "flv"));
        QCOMPARE(QString::fromStdString(path), base + ".flv");
        touch(base + ".flv");
        path = base.toStdString();
        MakeUnusedFileName(path, "flv");
        // Numbering starts at 2 and the number follows the base directly, without a blank or
        // brackets, unlike the dated files.
        QCOMPARE(QString::fromStdString(path), base + "2.flv");
        touch(base + "2.flv");
        path = base.toStdString();
        MakeUnusedFileName(path, "flv");
        QCOMPARE(QString::fromStdString(path), base + "3.flv");
    }
};

QTEST_GUILESS_MAIN(TestLogFiles)
#include "tst_logfiles.moc"
