// The client binary started as a user starts it, in a private configuration home.
#include <shell/libutil/processfunc.h>
#include <nonfile.h>
#include <testsupport.h>

#include <platform/processlist.h>

#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>
#include <QtTest>

#include <memory>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;

class TestClient : public QObject {
    Q_OBJECT

    QProcessEnvironment clientEnv(const TempProfile &profile, const QMap<QString, QString> &extra = {}) const
    {
        QProcessEnvironment env = profile.environment();
        env.insert("VOREN_TEST_CLOSE_BOXES_MS", "200");
        env.insert("VOREN_TEST_STAGE", "stop");   // these runs end before the sign-in
        env.insert("VOREN_TEST_COMMAND_PORT", QString::number(freeLoopbackPort()));
        for (auto it = extra.begin(); it != extra.end(); ++it)
            env.insert(it.key(), it.value());
        return env;
    }
    RunResult runClient(const TempProfile &profile, const QStringList &args, const QMap<QString, QString> &extra = {},
                        const QString &workDir = QString(), int timeoutMs = 90000)
    {
        return runProgram(binPath("voren"), args, clientEnv(profile, extra),
                          workDir.isEmpty() ? buildDir() + "/bin" : workDir, timeoutMs);
    }
    static QString newestLog(const TempProfile &profile)
    {
        return QString::fromUtf8(readFile(newestFile(profile.appConfigPath("logs"), {"20*.txt"})));
    }
    static void writeFile(const QString &path, const QByteArray &content)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // A planted FIFO is released after this long (a client that waited on it fails its case); the
    // client's runs here end far sooner, even on a loaded machine under the sanitizers.
    static constexpr int RegistrationFifoBoundMs = 60000;

    // Whether a process is there and not merely waiting to be reaped.
    static bool processAlive(qint64 pid)
    {
        const QByteArray stat = readFile(QString("/proc/%1/stat").arg(pid));
        const int end = stat.lastIndexOf(')');
        return end > 0 && stat.mid(end + 2, 1) != "Z";
    }
    // A helper a faulty client left behind is ended with the case.
    struct KillLeftOver {
        qint64 pid;
        ~KillLeftOver()
        {
            if (pid > 0 && processAlive(pid))
                ::kill(pid_t(pid), SIGKILL);
        }
    };
    // A copy of the client (with its data) whose registration step writes its process id into
    // pidFile and then opens the install entry as a plain reader does, blocking on a FIFO no one
    // writes. Empty when it could not be made.
    static QString programWithBlockingRegistration(const TempProfile &profile, QString &pidFile)
    {
        const QString dir = profile.root() + "/program";
        pidFile = profile.root() + "/registration.pid";
        if (!QDir().mkpath(dir) || !QFile::copy(binPath("voren"), dir + "/voren"))
            return QString();
        const QString data = buildDir() + "/bin/data";
        QDirIterator files(data, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString source = files.next();
            const QString target = dir + "/data/" + QDir(data).relativeFilePath(source);
            if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::copy(source, target))
                return QString();
        }
        QFile step(dir + "/voren-register");
        if (!step.open(QIODevice::WriteOnly))
            return QString();
        step.write("#!/bin/sh\necho $$ > '" + QFile::encodeName(pidFile) + "'\nexec cat '" +
                   QFile::encodeName(profile.appConfigPath("uninstall.ini")) + "'\n");
        step.close();
        if (!step.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            return QString();
        return dir + "/voren";
    }
    // Starts a client that holds the single instance and waits until it says so in its log.
    bool startHolder(QProcess &process, const TempProfile &profile, const QMap<QString, QString> &extra = {})
    {
        QMap<QString, QString> env = extra;
        env.insert("VOREN_TEST_STAGE", "hold");
        process.setProcessEnvironment(clientEnv(profile, env));
        process.setWorkingDirectory(buildDir() + "/bin");
        process.start(binPath("voren"), QStringList());
        if (!process.waitForStarted())
            return false;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 60000 && process.state() == QProcess::Running) {
            if (newestLog(profile).contains("test: holding the event loop"))
                return true;
            QTest::qWait(50);
        }
        if (newestLog(profile).contains("test: holding the event loop"))
            return true;
        qWarning("the client did not come up in %lld ms (%s, exit code %d); its log ends:\n%s", clock.elapsed(),
                 process.state() == QProcess::Running ? "still running" : "ended", process.exitCode(),
                 qPrintable(newestLog(profile).right(1500)));
        return false;
    }

    // The folders of configuration copies in the profile's runtime folder.
    static QStringList copyFolders(const TempProfile &profile)
    {
        return QDir(profile.runtimeDir()).entryList({"voren-config-*"}, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    }
    // The copy of global.ini a client holds, in the folder its run's name gives; empty when none.
    static QString globalCopyOf(const TempProfile &profile, qint64 pid)
    {
        const QDir runtime(profile.runtimeDir());
        for (const QString &run : runtime.entryList({QString("voren-config-%1-*").arg(pid)}, QDir::Dirs)) {
            QDirIterator files(runtime.filePath(run), {"global.ini"}, QDir::Files, QDirIterator::Subdirectories);
            if (files.hasNext())
                return files.next();
        }
        return QString();
    }
    // A global.ini whose copy is known by a line of its own (the token's place in a teacher's).
    static constexpr const char *SettingsMarker = "Marker=the settings of this run";
    void writeMarkedSettings(const TempProfile &profile)
    {
        writeFile(profile.appConfigPath("global.ini"), QByteArray("[Test]\n") + SettingsMarker + "\n");
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A shell runs what it starts in the background with SIGINT and SIGQUIT ignored, and the
        // clients started here would inherit that: they start with the defaults, as from a desktop.
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGQUIT, SIG_DFL);
    }

    void copiesOfTheSettingsGoWithTheClient_data()
    {
        QTest::addColumn<QString>("end");   // a signal sent to a client holding its event loop, or a stage
        QTest::newRow("termination signal") << "SIGTERM";
        QTest::newRow("hang-up signal") << "SIGHUP";
        QTest::newRow("quit signal") << "SIGQUIT";
        QTest::newRow("abort signal") << "SIGABRT";
        QTest::newRow("crash") << "crash";
        QTest::newRow("watchdog") << "watchdog";
    }
    // The private copies of the settings (global.ini's among them) go with the client on every way
    // out a process can handle: its quit, a signal that ends it, a crash, its watchdog.
    void copiesOfTheSettingsGoWithTheClient()
    {
        QFETCH(QString, end);
        TempProfile profile;
        writeMarkedSettings(profile);
        if (end.startsWith("SIG")) {
            QProcess client;
            QVERIFY(startHolder(client, profile));
            const QString copy = globalCopyOf(profile, client.processId());
            QVERIFY2(readFile(copy).contains(SettingsMarker), qPrintable(copyFolders(profile).join(", ")));
            const int signal = end == "SIGTERM" ? SIGTERM : end == "SIGHUP" ? SIGHUP : end == "SIGQUIT" ? SIGQUIT : SIGABRT;
            QCOMPARE(::kill(pid_t(client.processId()), signal), 0);
            QVERIFY(client.waitForFinished(30000));
            if (signal == SIGTERM) {
                QCOMPARE(client.exitStatus(), QProcess::NormalExit);
                QCOMPARE(client.exitCode(), 0);
            } else if (signal == SIGABRT) {   // through the crash report
                QCOMPARE(client.exitStatus(), QProcess::NormalExit);
                QCOMPARE(exitCodeOf(client.exitCode()), exitCodeOf(-1));
            } else {   // still ended by the signal, as before
                QCOMPARE(client.exitStatus(), QProcess::CrashExit);
            }
        } else {
            const bool watchdog = end == "watchdog";
            const RunResult run = runClient(profile, {},
                                            watchdog ? QMap<QString, QString>{{"VOREN_TEST_STAGE", "hang"},
                                                                              {"VOREN_TEST_HEARTBEAT_MS", "200"},
                                                                              {"VOREN_TEST_WATCHDOG_MS", "5000"}}
                                                     : QMap<QString, QString>{{"VOREN_TEST_STAGE", "crash"}},
                                            QString(), 120000);
            QVERIFY(run.finished);
            QCOMPARE(exitCodeOf(run.exitCode), exitCodeOf(watchdog ? SelfKillExitCode : -1));
        }
        QCOMPARE(copyFolders(profile), QStringList());
    }

    // A run killed outright (SIGKILL, which no handler sees) leaves its copies: the next start
    // removes them, and what an older build left, while a folder a living program owns and a link
    // that is only named like one stay as they are.
    void nextStartRemovesWhatAKilledRunLeft()
    {
        TempProfile profile;
        writeMarkedSettings(profile);
        QProcess killed;
        QVERIFY(startHolder(killed, profile));
        const QString killedCopy = globalCopyOf(profile, killed.processId());
        QVERIFY(readFile(killedCopy).contains(SettingsMarker));
        QCOMPARE(::kill(pid_t(killed.processId()), SIGKILL), 0);
        QVERIFY(killed.waitForFinished(30000));
        QVERIFY(QFileInfo::exists(killedCopy));   // nothing in it could remove them
        // The next client's start is told by its own log.
        QVERIFY(QDir(profile.appConfigPath("logs")).removeRecursively());

        const QDir runtime(profile.runtimeDir());
        const QString older = runtime.filePath("voren-config-Ab12Cd");
        const QString living = runtime.filePath(QString("voren-config-%1-%2-Xy34Zw")
                                                    .arg(::getpid())
                                                    .arg(QString::fromStdString(platform::ProcessStartTime(::getpid()))));
        const QString elsewhere = profile.root() + "/elsewhere";
        const QString link = runtime.filePath("voren-config-1-1-Linked");
        for (const QString &folder : {older, living, elsewhere})
            writeFile(folder + "/global.ini", QByteArray("[Test]\n") + SettingsMarker + "\n");
        QVERIFY(QFile::link(elsewhere, link));

        QProcess next;
        QVERIFY(startHolder(next, profile));
        QVERIFY(readFile(globalCopyOf(profile, next.processId())).contains(SettingsMarker));
        QVERIFY2(!QFileInfo::exists(killedCopy), qPrintable(copyFolders(profile).join(", ")));
        QVERIFY(!QFileInfo::exists(older));
        QVERIFY(QFileInfo::exists(living + "/global.ini"));
        QVERIFY(QFileInfo(link).isSymLink());
        QVERIFY(QFileInfo::exists(elsewhere + "/global.ini"));
        next.terminate();
        QVERIFY(next.waitForFinished(30000));
        QCOMPARE(next.exitCode(), 0);
        QStringList left = copyFolders(profile);
        std::sort(left.begin(), left.end());
        QCOMPARE(left, (QStringList{QFileInfo(link).fileName(), QFileInfo(living).fileName()}));
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("launch");
        QTest::newRow("no options") << QStringList() << 0 << "course 0, class 0, plan 0: login dialog";
        QTest::newRow("web launch")
            << QStringList{"--user_name", "t1", "--user_token", "tok", "--course_id", "3", "--class_id", "2", "--plan_id", "7"}
            << 0 << "course 3, class 2, plan 7: web launch";
        QTest::newRow("values after equals")
            << QStringList{"--course_id=3", "--class_id=2", "--plan_id=7"} << 0 << "course 3, class 2, plan 7: web launch";
        QTest::newRow("two ids only") << QStringList{"--course_id", "3", "--class_id", "2"} << 0
                                      << "course 3, class 2, plan 0: login dialog";
        QTest::newRow("an id of zero") << QStringList{"--course_id", "3", "--class_id", "0", "--plan_id", "7"} << 0
                                       << "course 3, class 0, plan 7: login dialog";
        QTest::newRow("id not a number") << QStringList{"--course_id", "12abc", "--class_id", "2", "--plan_id", "7"} << 0
                                         << "course 0, class 2, plan 7: login dialog";
        QTest::newRow("unknown option") << QStringList{"--lesson", "3"} << 1 << "";
        QTest::newRow("value missing at the end") << QStringList{"--plan_id", "7", "--user_name"} << 1 << "";
    }
    void commandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, launch);
        TempProfile profile;
        const RunResult run = runClient(profile, args);
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, exitCode);
        if (!launch.isEmpty())
            QVERIFY2(newestLog(profile).contains("Launch: " + launch), qPrintable(newestLog(profile)));
        else
            QVERIFY(!QFile::exists(profile.appConfigPath("logs")));   // ended before the log file
    }

    void portableMode_data()
    {
        QTest::addColumn<QString>("marker");
        QTest::addColumn<QStringList>("args");
        QTest::newRow("--portable") << "" << QStringList{"--portable"};
        QTest::newRow("-p") << "" << QStringList{"-p"};
        for (const char *marker : {"portable_mode", "obs_portable_mode", "portable_mode.txt", "obs_portable_mode.txt"})
            QTest::newRow(marker) << marker << QStringList();
    }
    void portableMode()
    {
        QFETCH(QString, marker);
        QFETCH(QStringList, args);
        TempProfile profile;
        const QString work = profile.root() + "/install/bin/64bit";
        QDir().mkpath(work);
        if (!marker.isEmpty())
            writeFile(profile.root() + "/install/" + marker, "");
        const RunResult run = runClient(profile, args, {}, work);
        QCOMPARE(run.exitCode, 0);
        QVERIFY(QFile::exists(profile.root() + "/install/config/ze-vovizi/global.ini"));
        QVERIFY(!QFile::exists(profile.appConfigPath("global.ini")));
        for (const char *folder : {"basic", "logs", "crashes"})
            QVERIFY(QDir(profile.root() + "/install/config/ze-vovizi/" + folder).exists());
    }

    void globalConfigKeepsUserValues()
    {
        TempProfile profile;
        QCOMPARE(runClient(profile, {}).exitCode, 0);
        const QString fresh = QString::fromUtf8(readFile(profile.appConfigPath("global.ini")));
        QVERIFY(QFile::exists(profile.appConfigPath("global.ini")));
        // defaults are defaults, not user values: nothing written for them
        QVERIFY2(!fresh.contains("MaxLogs") && !fresh.contains("Renderer"), qPrintable(fresh));
        for (const char *folder : {"basic", "logs", "crashes"})
            QVERIFY(QDir(profile.appConfigPath(folder)).exists());
        QVERIFY(!QDir(profile.appConfigPath("cache")).exists());

        writeFile(profile.appConfigPath("global.ini"), "[General]\nMaxLogs=3\n\n[Custom]\nKey=kept\n");
        QCOMPARE(runClient(profile, {}).exitCode, 0);
        const QString after = QString::fromUtf8(readFile(profile.appConfigPath("global.ini")));
        QVERIFY(after.contains("MaxLogs=3"));
        QVERIFY(after.contains("Key=kept"));
    }

    void localeChoice_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("systemLanguage");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("absent");
        QTest::newRow("first start follows the system") << QByteArray() << "zh_CN" << "Using preferred locale 'zh-CN'" << "";
        QTest::newRow("english chosen by the user") << QByteArray("[General]\nLanguage=en-US\n") << "zh_CN" << ""
                                                    << "Using preferred locale";
        QTest::newRow("language without texts") << QByteArray("[General]\nLanguage=fr-FR\n") << "zh_CN"
                                                << "Could not find locale file 'locale/fr-FR.ini'" << "";
    }
    void localeChoice()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QString, systemLanguage);
        QFETCH(QString, expected);
        QFETCH(QString, absent);
        TempProfile profile;
        if (!ini.isEmpty())
            writeFile(profile.appConfigPath("global.ini"), ini);
        const RunResult run = runClient(profile, {}, {{"LANGUAGE", systemLanguage}, {"LANG", systemLanguage + ".UTF-8"},
                                                      {"LC_ALL", systemLanguage + ".UTF-8"}});
        QCOMPARE(run.exitCode, 0);
        // the locale is chosen before the log file opens: its lines go to the console
        const QString log = QString::fromUtf8(run.out + run.err);
        if (!expected.isEmpty())
            QVERIFY2(log.contains(expected), qPrintable(log));
        if (!absent.isEmpty())
            QVERIFY2(!log.contains(absent), qPrintable(log));
    }

    void logFileFormatAndRotation()
    {
        TempProfile profile;
        writeFile(profile.appConfigPath("global.ini"), "[General]\nMaxLogs=3\n");
        for (const char *name : {"2020-01-01 10-00-00.txt", "2020-01-02 10-00-00.txt", "2020-01-03 10-00-00.txt",
                                 "2020-01-04 10-00-00.txt", "notes.txt"})
            writeFile(profile.appConfigPath(QString("logs/") + name), "old");
        QCOMPARE(runClient(profile, {}).exitCode, 0);

        const QStringList dated = QDir(profile.appConfigPath("logs")).entryList({"20*.txt"}, QDir::Files, QDir::Name);
        QCOMPARE(dated.size(), 4);   // four old and the new one, limit 3: the oldest went
        QCOMPARE(dated.first(), QString("2020-01-02 10-00-00.txt"));
        QVERIFY(QFile::exists(profile.appConfigPath("logs/notes.txt")));

        const QStringList lines = newestLog(profile).split('\n', Qt::SkipEmptyParts);
        QVERIFY(lines.size() >= 2);
        const QRegularExpression format("^(info|warning|error): \\d\\d:\\d\\d:\\d\\d\\.\\d{3}: ");
        for (const QString &line : lines)
            QVERIFY2(format.match(line).hasMatch(), qPrintable(line));
        QVERIFY(lines.last().contains("Number of memory leaks: "));
    }

    void secondInstanceWaitsThenLeaves_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("english") << "en-US" << "Tips" << "tq100 client is running";
        QTest::newRow("chinese") << "zh_CN" << QString::fromUtf8("提示") << QString::fromUtf8("tq100老师客户端已经运行！");
    }
    void secondInstanceWaitsThenLeaves()
    {
        QFETCH(QString, language);
        QFETCH(QString, title);
        QFETCH(QString, text);
        TempProfile profile;
        writeFile(profile.appConfigPath("global.ini"), "[TQGeneral]\nLanguage=" + language.toUtf8() + "\n");
        QProcess first;
        QVERIFY(startHolder(first, profile));

        const QString firstLog = newestFile(profile.appConfigPath("logs"), {"20*.txt"});
        QProcess second;
        second.setProcessEnvironment(clientEnv(profile));
        second.setWorkingDirectory(buildDir() + "/bin");
        QElapsedTimer clock;
        clock.start();
        second.start(binPath("voren"), QStringList());
        QVERIFY(second.waitForStarted());
        if (language == "en-US") {
            // during the tries the second one shows its start page (its log starts after it is up)
            QTRY_VERIFY_WITH_TIMEOUT(newestFile(profile.appConfigPath("logs"), {"20*.txt"}) != firstLog ||
                                         second.state() == QProcess::NotRunning,
                                     60000);
            QVERIFY(!takeScreenshot("second_instance_start_page").isEmpty());
        }
        QVERIFY(second.state() == QProcess::NotRunning || second.waitForFinished(60000));
        QCOMPARE(second.exitCode(), 0);
        QVERIFY2(clock.elapsed() >= 4000, qPrintable(QString::number(clock.elapsed())));
        const QString err = QString::fromUtf8(second.readAllStandardError());
        QVERIFY2(modalLine(err, title, text) >= 0, qPrintable(err));

        QCOMPARE(first.state(), QProcess::Running);
        first.terminate();
        QVERIFY(first.waitForFinished(30000));
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.exitCode(), 0);
    }

    void watchdogEndsAHungClient_data()
    {
        QTest::addColumn<QString>("threads");
        QTest::addColumn<QString>("watchdogMs");
        // long enough for a loaded machine to reach its first heartbeat, after which the GUI thread blocks
        QTest::newRow("few threads") << "0" << "5000";
        // a dump far larger than a pipe holds; the interval leaves a loaded sanitizer build the
        // time to start them all before the watchdog looks
        QTest::newRow("many threads") << "300" << "6000";
    }
    void watchdogEndsAHungClient()
    {
        QFETCH(QString, threads);
        QFETCH(QString, watchdogMs);
        TempProfile profile;
        const RunResult run = runClient(profile, {},
                                        {{"VOREN_TEST_STAGE", "hang"},
                                         {"VOREN_TEST_HANG_THREADS", threads},
                                         {"VOREN_TEST_HEARTBEAT_MS", "200"},
                                         {"VOREN_TEST_WATCHDOG_MS", watchdogMs}},
                                        QString(), 120000);
        QVERIFY(run.finished);
        QCOMPARE(run.exitStatus, QProcess::NormalExit);
        // whoever started it sees a failure
        QCOMPARE(run.exitCode, SelfKillExitCode);
        const QString log = newestLog(profile);
        QVERIFY2(log.contains("test: GUI thread blocks now"), qPrintable(log.right(3000) + QString::fromUtf8(run.err.right(3000))));
        QVERIFY(log.contains("warning: ") && log.contains(": Timeout"));
        QVERIFY(log.contains("To Stop Client"));

        const QString dump = newestFile(profile.appConfigPath("pstack"), {"PStack_*.txt"});
        QVERIFY2(!dump.isEmpty(), "no stack dump");
        QVERIFY(QRegularExpression("PStack_\\d{4}-\\d\\d-\\d\\d \\d\\d-\\d\\d-\\d\\d\\.txt$").match(dump).hasMatch());
        const QString traces = QString::fromUtf8(readFile(dump));
        QVERIFY2(QRegularExpression(QString::fromUtf8("主线程ID\\d+$")).match(traces).hasMatch(), qPrintable(traces.right(200)));
        QVERIFY2(traces.contains("Thread") || traces.contains("TID"), qPrintable(traces.left(500)));
        // every thread is in the dump
        const int listed = traces.count(QRegularExpression("^(Thread|TID) ", QRegularExpression::MultilineOption));
        QVERIFY2(listed > threads.toInt(), qPrintable(QString::number(listed)));
        QVERIFY(!newestFile(profile.appConfigPath("pstack"), {"SystemInfo_*.txt"}).isEmpty());
    }

    void watchdogSparesALiveClientAndStopsCleanly()
    {
        TempProfile profile;
        QProcess client;
        QVERIFY(startHolder(client, profile, {{"VOREN_TEST_HEARTBEAT_MS", "100"}, {"VOREN_TEST_WATCHDOG_MS", "2000"}}));
        // several whole check intervals of the running client, with heartbeats
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 3 * 2000 + 500 && client.state() == QProcess::Running)
            QTest::qWait(100);
        QCOMPARE(client.state(), QProcess::Running);
        client.terminate();
        QVERIFY(client.waitForFinished(30000));
        QCOMPARE(client.exitStatus(), QProcess::NormalExit);
        QCOMPARE(client.exitCode(), 0);
        const QByteArray err = client.readAllStandardError();
        QVERIFY2(!err.contains("Destroyed while thread"), err.constData());
        QVERIFY(!QDir(profile.appConfigPath("pstack")).exists());
    }

    // A global.ini that is no readable regular file gets the box of one that cannot be opened at
    // all (a link into a missing folder, which libobs itself refuses): no crash, no wait for good.
    void unusableGlobalConfigIsReported_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a link into a missing folder") << "link into missing folder";
        QTest::newRow("a folder") << "folder";
        QTest::newRow("a FIFO") << "fifo";
        QTest::newRow("a link to nothing") << "dangling link";
        QTest::newRow("a socket") << "socket";
        QTest::newRow("a device") << "device";
    }
    void unusableGlobalConfigIsReported()
    {
        QFETCH(QString, kind);
        TempProfile profile;
        const QString path = profile.appConfigPath("global.ini");
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        if (kind == "folder")
            QVERIFY(QDir().mkpath(path));
        else if (kind == "fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (kind == "dangling link")
            QVERIFY(QFile::link(profile.root() + "/gone.ini", path));
        std::unique_ptr<NonFile> nonFile;
        if (kind == "socket" || kind == "device") {
            nonFile = std::make_unique<NonFile>(kind, path);
            QVERIFY(nonFile->isValid());
        } else if (kind == "link into missing folder") {
            QVERIFY(QFile::link(profile.root() + "/missing/global.ini", path));
        }
        const RunResult run = runClient(profile, {}, {}, QString(), 60000);
        QVERIFY2(run.finished, "the client did not end");
        QCOMPARE(run.exitStatus, QProcess::NormalExit);
        QCOMPARE(exitCodeOf(run.exitCode), exitCodeOf(-1));
        const QString err = QString::fromUtf8(run.err);
        const QString text = QString("Cannot read the configuration file \"%1\".").arg(path);
        QVERIFY2(modalLine(err, "Error", text) >= 0, qPrintable(err.right(3000)));
        QVERIFY(newestFile(profile.appConfigPath("crashes"), {"Crash *.txt"}).isEmpty());
        QVERIFY(!QFile::exists(profile.root() + "/gone.ini"));
    }

    // A termination signal ends the client through its normal way out, with exit code 0, while a
    // box waits for an answer: the refused sign-in from the portal, the login dialog.
    void terminationEndsTheClientWhateverBoxIsOpen_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("the refused portal sign-in")
            << webLaunchArguments("t1", "tok", 3, 2, 7) << QString::fromUtf8("错误") << QString::fromUtf8("通过网页登陆客户端失败");
        QTest::newRow("the login dialog") << QStringList() << QString() << QString();
    }
    void terminationEndsTheClientWhateverBoxIsOpen()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, title);
        QFETCH(QString, text);
        TempProfile profile;
        // The host of the portal's sign-in is one no one answers, on this machine.
        writeFile(profile.appConfigPath("global.ini"),
                  "[HttpUrl]\nHostUrl=127.0.0.1:" + QByteArray::number(freeLoopbackPort()) + "\n");
        QProcess client;
        // Boxes are logged as they open and left open.
        client.setProcessEnvironment(clientEnv(profile, {{"VOREN_TEST_STAGE", ""}, {"VOREN_TEST_CLOSE_BOXES_MS", "600000"}}));
        client.setWorkingDirectory(buildDir() + "/bin");
        client.start(binPath("voren"), args);
        QVERIFY(client.waitForStarted());
        QString err;
        QVERIFY2(waitFor([&] {
                     err += QString::fromUtf8(client.readAllStandardError());
                     return modalLine(err, title, text) >= 0 || client.state() == QProcess::NotRunning;
                 }, 60000),
                 qPrintable(err));
        QCOMPARE(client.state(), QProcess::Running);
        QElapsedTimer clock;
        clock.start();
        client.terminate();
        QVERIFY2(client.waitForFinished(10000), "the client was still running 10 s after SIGTERM");
        qInfo("ended %lld ms after SIGTERM", clock.elapsed());
        QCOMPARE(client.exitStatus(), QProcess::NormalExit);
        QCOMPARE(client.exitCode(), 0);
        const QString log = newestLog(profile);
        QVERIFY2(log.contains("A termination signal came: the client quits"), qPrintable(log.right(2000)));
        QVERIFY(log.contains("Number of memory leaks"));   // the last line of the normal way out
    }

    // The registration step with a FIFO no one writes in the install entry's place: the step
    // refuses it without opening it, and the client comes up, the FIFO left as it was.
    void registrationWithAFifoEntryComesUp()
    {
        TempProfile profile;
        const QString path = profile.appConfigPath("uninstall.ini");
        NonFile fifo("lone fifo", path, RegistrationFifoBoundMs);
        QVERIFY(fifo.isValid());
        const RunResult run = runClient(profile, {}, {}, QString(), 2 * RegistrationFifoBoundMs);
        qInfo("the client came up and ended %lld ms after its start", run.elapsedMs);
        QVERIFY2(run.finished, "the client did not end");
        QVERIFY2(fifo.returnedInTime(), "the start waited on the entry");
        QCOMPARE(run.exitStatus, QProcess::NormalExit);
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(fifo.untouched(), "read, written or replaced");
        const QString log = newestLog(profile);
        QVERIFY2(log.contains("Registration step ended with 1") && log.contains(path + ": a FIFO"),
                 qPrintable(log.left(3000)));
    }

    // A registration step that does not end (one that opens a FIFO no one writes) holds the start
    // no longer than its bound: the client ends the step and comes up.
    void hungRegistrationIsEndedAfterItsBound()
    {
        TempProfile profile;
        NonFile fifo("lone fifo", profile.appConfigPath("uninstall.ini"), RegistrationFifoBoundMs);
        QVERIFY(fifo.isValid());
        QString pidFile;
        const QString program = programWithBlockingRegistration(profile, pidFile);
        QVERIFY(!program.isEmpty());
        const RunResult run = runProgram(program, {}, clientEnv(profile, {{"VOREN_TEST_REGISTRATION_MS", "1000"}}),
                                         QFileInfo(program).path(), 2 * RegistrationFifoBoundMs);
        const qint64 helper = readFile(pidFile).trimmed().toLongLong();
        KillLeftOver leftOver{helper};
        qInfo("the client came up and ended %lld ms after its start", run.elapsedMs);
        QVERIFY2(run.finished, "the client did not end");
        QVERIFY2(fifo.returnedInTime(), "the start waited for the step until the FIFO was freed");
        QCOMPARE(run.exitStatus, QProcess::NormalExit);
        QCOMPARE(run.exitCode, 0);
        const QString log = newestLog(profile);
        QVERIFY2(log.contains("Registration step still running after 1000 ms; ended"), qPrintable(log.left(3000)));
        QVERIFY(helper > 0);
        QVERIFY2(waitFor([&] { return !processAlive(helper); }, 5000), "the step was left behind");
    }

    // A termination signal while the client waits for the registration step ends the client
    // through its normal way out (exit code 0), and the step with it; a killed client takes the
    // step along too.
    void terminationDuringTheRegistrationWait_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGKILL") << int(SIGKILL);
    }
    void terminationDuringTheRegistrationWait()
    {
        QFETCH(int, signal);
        TempProfile profile;
        NonFile fifo("lone fifo", profile.appConfigPath("uninstall.ini"), RegistrationFifoBoundMs);
        QVERIFY(fifo.isValid());
        QString pidFile;
        const QString program = programWithBlockingRegistration(profile, pidFile);
        QVERIFY(!program.isEmpty());
        QProcess client;
        client.setProcessEnvironment(clientEnv(profile));
        client.setWorkingDirectory(QFileInfo(program).path());
        client.start(program, QStringList());
        QVERIFY(client.waitForStarted());
        // The step has started and is blocked opening the entry: the client waits for it.
        qint64 helper = 0;
        QVERIFY2(waitFor([&] {
                     helper = readFile(pidFile).trimmed().toLongLong();
                     return (helper > 0 && QFileInfo(QString("/proc/%1/exe").arg(helper)).symLinkTarget().endsWith("/cat")) ||
                            client.state() == QProcess::NotRunning;
                 }, 60000),
                 "the registration step did not start");
        KillLeftOver leftOver{helper};
        QCOMPARE(client.state(), QProcess::Running);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(::kill(pid_t(client.processId()), signal), 0);
        QVERIFY2(client.waitForFinished(10000), "the client was still running 10 s after the signal");
        qInfo("ended %lld ms after the signal", clock.elapsed());
        if (signal != SIGKILL) {
            QCOMPARE(client.exitStatus(), QProcess::NormalExit);
            QCOMPARE(client.exitCode(), 0);
            const QByteArray output = client.readAllStandardOutput() + client.readAllStandardError();
            QVERIFY2(output.contains("A termination signal came: the client quits"), output.right(3000).constData());
        }
        QVERIFY2(waitFor([&] { return !processAlive(helper); }, 5000), "the step was left behind");
        QVERIFY2(fifo.returnedInTime(), "the step was freed by the FIFO's bound, not ended");
    }

    void crashWritesACrashFile()
    {
        TempProfile profile;
        const RunResult run = runClient(profile, {}, {{"VOREN_TEST_STAGE", "crash"}});
        QVERIFY(run.finished);
        QCOMPARE(run.exitStatus, QProcess::NormalExit);
        QCOMPARE(exitCodeOf(run.exitCode), exitCodeOf(-1));
        const QString crash = newestFile(profile.appConfigPath("crashes"), {"Crash *.txt"});
        QVERIFY2(!crash.isEmpty(), run.err.constData());
        QVERIFY(QRegularExpression("/Crash \\d{4}-\\d\\d-\\d\\d \\d\\d-\\d\\d-\\d\\d\\.txt$").match(crash).hasMatch());
        QVERIFY(readFile(crash).contains("Unhandled signal 11"));
    }

    // Without a display the client says so in one line and ends with 1, not with a crash report.
    void noDisplayEndsWithOneLine_data()
    {
        QTest::addColumn<QString>("display");
        QTest::newRow("unset") << QString();
        // A local display number no X server listens on (its socket is missing); "unix:" keeps
        // the library from trying TCP instead.
        int number = 9900;
        while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)))
            ++number;
        QTest::newRow("no server") << QStringLiteral("unix:%1").arg(number);
    }
    void noDisplayEndsWithOneLine()
    {
        QFETCH(QString, display);
        TempProfile profile;
        QMap<QString, QString> extra{{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", display}};
        QProcessEnvironment env = clientEnv(profile, extra);
        if (display.isEmpty())
            env.remove("DISPLAY");
        const RunResult run = runProgram(binPath("voren"), {}, env, buildDir() + "/bin", 60000);
        QVERIFY(run.finished);
        QCOMPARE(run.exitStatus, QProcess::NormalExit);
        QCOMPARE(run.exitCode, 1);
        const QStringList lines = QString::fromUtf8(run.err).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().contains("display"), run.err.constData());
        QVERIFY2(!run.err.contains("Crash") && !run.err.contains(QString::fromUtf8("程序崩溃").toUtf8()), run.err.constData());
        QVERIFY(!QDir(profile.appConfigPath("crashes")).exists());
    }

    void refusedSystemEndsWithZero()
    {
        TempProfile profile;
        const RunResult run = runClient(profile, {}, {{"VOREN_TEST_KERNEL_VERSION", "2.6.32"}});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(modalLine(QString::fromUtf8(run.err), QString::fromUtf8("错误"), QString::fromUtf8("当前操作系统不支持")) >= 0,
                 run.err.constData());
        QVERIFY(!QFile::exists(profile.appConfigPath("global.ini")));
    }

    // A theme that is not there (removed, mistyped by hand, a name reaching into other folders)
    // must not stop every start.
    void unknownThemeFallsBackToTheDefault_data()
    {
        QTest::addColumn<QByteArray>("theme");
        QTest::newRow("theme that went away") << QByteArray("Missing");
        QTest::newRow("name reaching into another folder") << QByteArray("../../themes/Default");
        QTest::newRow("empty name") << QByteArray("");
    }
    void unknownThemeFallsBackToTheDefault()
    {
        QFETCH(QByteArray, theme);
        TempProfile profile;
        writeFile(profile.appConfigPath("global.ini"), "[General]\nTheme=" + theme + "\n");
        const RunResult run = runClient(profile, {});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(modalLine(QString::fromUtf8(run.err), "", "") < 0, run.err.constData());
        // Said before the log file opens: on the console.
        const QString console = QString::fromUtf8(run.out + run.err);
        QVERIFY2(console.contains(QString("Theme '%1' not found; the default theme is used").arg(QString::fromUtf8(theme))),
                 qPrintable(console));
    }

    // The user's own copy of a theme that is no file (a FIFO, whose reading would hold the start for
    // good, a folder, a socket, a device, a link to nothing) is refused with the configuration
    // file's box naming it, and the start goes on with the default theme.
    void userThemeThatIsNoFileIsRefused_data()
    {
        QTest::addColumn<QString>("kind");
        for (const QString &kind : nonFileKinds())
            QTest::newRow(qPrintable(kind)) << kind;
    }
    void userThemeThatIsNoFileIsRefused()
    {
        QFETCH(QString, kind);
        TempProfile profile;
        writeFile(profile.appConfigPath("global.ini"), "[General]\nTheme=Mine\n");
        const QString path = profile.appConfigPath("themes/Mine.qss");
        // Bound as the run: a whole start on a busy machine takes longer than the default bound.
        NonFile nonFile(kind, path, 60000);
        QVERIFY(nonFile.isValid());
        const RunResult run = runClient(profile, {}, {}, QString(), 60000);
        QVERIFY2(run.finished, "the client did not end");
        QVERIFY(nonFile.returnedInTime());
        QCOMPARE(run.exitCode, 0);
        const QString err = QString::fromUtf8(run.err);
        QVERIFY2(modalLine(err, "Error", QString("Cannot read the configuration file \"%1\".").arg(path)) >= 0,
                 qPrintable(err.right(3000)));
        QVERIFY2(QString::fromUtf8(run.out + run.err).contains("Theme 'Mine' not found; the default theme is used"),
                 qPrintable(err.right(3000)));
        QVERIFY2(nonFile.untouched(), "read, written or replaced");
    }

    void startupErrorIsShownAndEndsWithMinusOne()
    {
        // A copy of the program whose data (beside it and in the working folder) lacks the default theme.
        TempProfile profile;
        const QString workDir = profile.root() + "/program";
        copyProgramWithout(workDir, "themes/Default.qss");
        if (QTest::currentTestFailed())
            return;
        writeFile(profile.appConfigPath("global.ini"), "[General]\nTheme=Missing\n");
        const RunResult run = runProgram(workDir + "/voren", {}, clientEnv(profile), workDir);
        QCOMPARE(exitCodeOf(run.exitCode), exitCodeOf(-1));
        const QString err = QString::fromUtf8(run.err);
        const int inner = modalLine(err, "Error", "Failed to find themes/Default.qss.");
        const int outer = modalLine(err, "Error", "Failed to load theme", inner + 1);
        QVERIFY2(inner >= 0 && outer > inner, qPrintable(err));
    }

    // The program's own default theme is no file (2 GB of it aborted every start on memory, a
    // FIFO held it for good): the start ends with the box naming the file, unread and untouched.
    // The style sheet is handed over as text, so the loader never opens the path itself.
    void programThemeThatIsNoFileEndsWithItsBox_data() { userThemeThatIsNoFileIsRefused_data(); }
    void programThemeThatIsNoFileEndsWithItsBox()
    {
        QFETCH(QString, kind);
        TempProfile profile;
        const QString workDir = profile.root() + "/program";
        copyProgramWithout(workDir, "themes/Default.qss");
        if (QTest::currentTestFailed())
            return;
        NonFile nonFile(kind, workDir + "/data/ze-vovizi/themes/Default.qss", 60000);
        QVERIFY(nonFile.isValid());
        const RunResult run = runProgram(workDir + "/voren", {}, clientEnv(profile), workDir, 60000);
        QVERIFY2(run.finished, "the client did not end");
        QVERIFY(nonFile.returnedInTime());
        QCOMPARE(run.exitStatus, QProcess::NormalExit);
        QCOMPARE(exitCodeOf(run.exitCode), exitCodeOf(-1));
        const QString err = QString::fromUtf8(run.err);
        // A link to nothing is no data file to the search for one: not found, as a missing one.
        const int box = kind == "dangling link" ? modalLine(err, "Error", "Failed to find themes/Default.qss.")
                                                : modalLine(err, "Error", "Cannot read the configuration file \"");
        QVERIFY2(box >= 0 && modalBoxes(err).at(0).contains("themes/Default.qss"), qPrintable(err.right(3000)));
        QVERIFY2(modalLine(err, "Error", "Failed to load theme", box + 1) > box, qPrintable(err.right(3000)));
        QVERIFY(newestFile(profile.appConfigPath("crashes"), {"Crash *.txt"}).isEmpty());
        QVERIFY2(nonFile.untouched(), "read, written or replaced");
    }

private:
    // A copy of the program and its data, but one file of the data.
    void copyProgramWithout(const QString &workDir, const QString &left)
    {
        QVERIFY(QDir().mkpath(workDir));
        QVERIFY(QFile::copy(binPath("voren"), workDir + "/voren"));
        const QString data = buildDir() + "/bin/data/ze-vovizi";
        QDirIterator files(data, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString source = files.next();
            const QString relative = QDir(data).relativeFilePath(source);
            if (relative == left)
                continue;
            const QString target = workDir + "/data/ze-vovizi/" + relative;
            QVERIFY(QDir().mkpath(QFileInfo(target).path()));
            QVERIFY(QFile::copy(source, target));
        }
    }
};

QTEST_GUILESS_MAIN(TestClient)
#include "tst_client.moc"
