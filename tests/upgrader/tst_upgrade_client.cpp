// The whole client against the stand-in server program: each manifest variant gives its dialog
// and its result, a real upgrade of a copy of the installed tree through our upgrade program, and
// tampered downloads and failed installations that leave the tree as it was.
#include "updateserver.h"
#include "upgradertest.h"

#include <upgrader/finishdialog.h>
#include <upgrader/installentry.h>

#include <apitestconfig.h>
#include <testsupport.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSettings>
#include <QTextBrowser>
#include <QtTest>

#include <csignal>
#include <sys/types.h>

using namespace testsupport;

namespace {

const char *const DemoToken = "6f1d0c8e2b7a4d39a5e1c3f7b9d2e4a1";
// The client launches in these tests pass this command line, as option and value pairs. The client
// that the upgrade program starts afterwards is a separate launch, and the tests expect it to
// reach the login dialog.
const QStringList WebLaunch = {"--user_name", "demo", "--user_token", DemoToken, "--course_id", "101",
                               "--class_id", "201", "--plan_id", "501"};

// The two times decide how a dialog ends. With 300 and 60000 the box is closed long before the
// countdown has moved, so the dialog counts as closed or declined; with 60000 and 100 the
// countdown runs out first and accepts the upgrade. A test that changes one value has to keep the
// other on the right side of it.
QProcessEnvironment clientEnv(const TempProfile &profile, int closeBoxesMs, int tickMs)
{
    QProcessEnvironment env = profile.environment();
    env.insert("VOREN_TEST_CLOSE_BOXES_MS", QString::number(closeBoxesMs));
    env.insert("VOREN_TEST_UPGRADE_TICK_MS", QString::number(tickMs));
    env.insert("VOREN_TEST_COMMAND_PORT", QString::number(freeLoopbackPort()));
    // Temporary folders then land inside the profile, so a test can list this one folder after the
    // run and expect it empty. It is created here because a temporary folder is not made below a
    // parent that does not exist.
    env.insert("TMPDIR", profile.root() + "/tmp");
    QDir().mkpath(profile.root() + "/tmp");
    return env;
}

// A program that writes the arguments it was started with, one a line.
QString writeRecorder(const TempProfile &profile)
{
    const QString path = profile.root() + "/recorder.sh";
    writeTreeFile(path, QString("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1/handover.txt'\npwd >> '%1/handover.txt'\n")
                            .arg(profile.root())
                            .toUtf8());
    // Without the execute bit the client could not start the script as a program.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// Registers a program as the installation's upgrade program. The settings object writes the file
// when it goes out of scope, so the entry is on disk before the caller starts a client. An entry
// that exists already has these two values replaced and keeps its others.
void setEntry(const TempProfile &profile, const QString &program, const QString &location)
{
    QDir().mkpath(profile.appConfigPath(""));
    QSettings entry(profile.appConfigPath("uninstall.ini"), QSettings::IniFormat);
    entry.setValue("VorenTeacherClient/UninstallString", program);
    entry.setValue("VorenTeacherClient/InstallLocation", location);
}

// Picks out the lines the programs print for each modal box they show. Callers count them to learn
// how many boxes came up and search them for the box's title and text.
QStringList modalLines(const QByteArray &err)
{
    return QString::fromUtf8(err).split('\n').filter(QRegularExpression("^test: modal "));
}


// Every file of a list has its listed size and digest below root.
QStringList mismatches(const QString &root, const QString &list)
{
    // The list is read as an ini file: the key is the path below root and the value "size,sha1" is
    // split at its comma into two strings. The names of the files that differ are returned, so a
    // failed comparison prints them. A list without entries gives an empty result too.
    QStringList wrong;
    const QSettings entries(list, QSettings::IniFormat);
    for (const QString &key : entries.allKeys()) {
        const QStringList value = entries.value(key).toStringList();
        const QByteArray data = readFile(root + "/" + key);
        // Existence is tested apart from the content, so that a missing file is reported even
        // where the list gives size 0 and the digest of no data.
        if (!QFile::exists(root + "/" + key) || QByteArray::number(data.size()) != value.value(0).toLatin1() ||
            QCryptographicHash::hash(data, QCryptographicHash::Sha1).toHex() != value.value(1).toLatin1())
            wrong << key;
    }
    return wrong;
}

// One request for the manifest stands for one update check, so the size of this list tells how
// often a client checked.
QStringList versionInfoRequests(const QStringList &paths) { return paths.filter("files/pc/version_info.json"); }

} // namespace

// Most tests start the real programs as child processes on a profile of their own and judge them
// from outside: by exit code, the modal lines on stderr, the paths the server was asked for, and
// the files, entry and logs left behind. Server and entry have to be in place before the client
// starts. What happens after the client has ended, such as the upgrade program's work, is waited
// for, since those processes are not children of the test.
class TestUpgradeClient : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Sets the version of the test process alone, not of the programs it starts. It matters where
    // upgradeOfTheInstalledTree calls ShowUpgradeInfoOnce in this process and expects the notes of
    // 1.9.0.
    void initTestCase() { QCoreApplication::setApplicationVersion("1.9.0"); }

    // Variants that end the client before the lesson, with the box or dialog they show.
    void decisionEndsTheClient_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QString>("modalText");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("screenshot");
        QTest::newRow("reinstall prompt closed") << "reinstall" << "2.0.0" << -1 << "client_upgrade_reinstall_prompt";
        QTest::newRow("forced dialog closed") << "forced" << QString::fromUtf8("升级版本：V1.9.1") << -1 << "";
        QTest::newRow("white list gets its own record") << "whitelist" << QString::fromUtf8("升级版本：V1.9.1") << -1 << "";
        QTest::newRow("manifest missing on the server") << "nosuch" << QString::fromUtf8("网络出错, 版本信息获取失败。") << -1 << "";
    }
    void decisionEndsTheClient()
    {
        QFETCH(QString, variant);
        QFETCH(QString, modalText);
        QFETCH(int, exitCode);
        QFETCH(QString, screenshot);
        TempProfile profile;
        UpdateServer server(profile, {"--upgrade-variant", variant});
        QVERIFY(server.start());
        QProcess client;
        // A box that is to be photographed stays open for 2500 ms instead of 300, to leave time
        // for the picture. The tick of a minute keeps the countdown from accepting the upgrade
        // before the box is closed.
        client.setProcessEnvironment(clientEnv(profile, screenshot.isEmpty() ? 300 : 2500, 60000));
        client.setWorkingDirectory(buildDir() + "/bin");
        client.start(binPath("voren"), WebLaunch);
        QByteArray err;
        // Each read empties the pipe, so the pieces are collected in err and the whole text is
        // searched again; a line may arrive in two parts.
        QVERIFY(waitFor([&] { err += client.readAllStandardError(); return !modalLines(err).isEmpty(); }, 30000));
        if (!screenshot.isEmpty())
            QVERIFY(!takeScreenshot(screenshot).isEmpty());
        QVERIFY(client.waitForFinished(30000));
        err += client.readAllStandardError();
        // A process hands back just the low 8 bits of its exit status on Unix, so -1 arrives as
        // 255. The expected value therefore goes through exitCodeOf first.
        QCOMPARE(client.exitCode(), exitCodeOf(exitCode));
        const QStringList lines = modalLines(err);
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.at(0).contains(modalText), qPrintable(lines.at(0)));
        const QStringList paths = server.paths();
        // One check and no request for the course: the client stopped at the first decision and
        // never went on to the second check or the lesson.
        QCOMPARE(versionInfoRequests(paths).size(), 1);
        QVERIFY(paths.filter("course/student").isEmpty());
        // the check's folder with the manifest (it lists teachers' numbers) is gone
        QVERIFY(QDir(profile.root() + "/tmp").entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    }

    // Variants after which the client goes on into the lesson; a web launch checks twice.
    void decisionLetsTheClientGoOn_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<int>("dialogs");
        QTest::addColumn<QString>("screenshot");
        QTest::newRow("current") << "" << 0 << "";
        QTest::newRow("black list gets its own record") << "blacklist" << 0 << "";
        // A web launch checks twice and declining is not remembered between the checks, hence two
        // dialogs for one start.
        QTest::newRow("optional declined") << "optional" << 2 << "client_upgrade_optional";
    }
    void decisionLetsTheClientGoOn()
    {
        QFETCH(QString, variant);
        QFETCH(int, dialogs);
        QFETCH(QString, screenshot);
        TempProfile profile;
        UpdateServer server(profile, {"--upgrade-variant", variant});
        QVERIFY(server.start());
        QProcess client;
        client.setProcessEnvironment(clientEnv(profile, 1500, 60000));
        client.setWorkingDirectory(buildDir() + "/bin");
        // Both output channels go to a file and not to a pipe, because this client keeps running
        // while the test looks: the file can be read from its start as often as needed, and its
        // whole text serves as the message of a failed check.
        const QString output = profile.root() + "/client-output.txt";
        client.setStandardOutputFile(output);
        client.setStandardErrorFile(output);
        client.start(binPath("voren"), WebLaunch);
        if (!screenshot.isEmpty()) {
            QVERIFY(waitFor([&] { return !modalLines(readFile(output)).isEmpty(); }, 30000));
            // The modal line can appear before the dialog is fully drawn; the pause gives it time
            // before the picture is taken.
            QTest::qWait(300);
            QVERIFY(!takeScreenshot(screenshot).isEmpty());
        }
        // The course request is the sign that the client has reached the lesson. The dialogs and
        // manifest requests are counted after it, when both checks are behind the client.
        QVERIFY2(waitFor([&] { return !server.paths().filter("course/student").isEmpty(); }, 60000),
                 readFile(output).constData());
        QVERIFY2(modalLines(readFile(output)).size() == dialogs, readFile(output).constData());
        const QStringList paths = server.paths();
        QCOMPARE(versionInfoRequests(paths).size(), 2);
        // This client would run on in the lesson, so it is asked to end and has to do so by itself
        // within 20 seconds.
        client.terminate();
        QVERIFY(client.waitForFinished(20000));
    }

    void countdownHandsOverToTheUpgradeProgram()
    {
        TempProfile profile;
        UpdateServer server(profile, {"--upgrade-variant", "forced"});
        QVERIFY(server.start());
        // The recorder takes the place of the upgrade program, so the test sees the exact
        // hand-over and nothing is installed.
        setEntry(profile, writeRecorder(profile), profile.root());
        const RunResult run = runProgram(binPath("voren"), WebLaunch, clientEnv(profile, 60000, 100), buildDir() + "/bin", 60000);
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 0);
        // The client's end does not mean that the script has run already, so its file is waited
        // for.
        QVERIFY(waitFor([&] { return QFile::exists(profile.root() + "/handover.txt"); }, 10000));
        // The lines are read through value(), which gives an empty string for a line that is not
        // there; a short hand-over then fails a comparison and does not read past the list.
        const QStringList args = QString::fromUtf8(readFile(profile.root() + "/handover.txt")).split('\n');
        QCOMPARE(args.value(0), QString("--upgrade"));
        QCOMPARE(args.value(1), QString("1.9.1"));
        const QString folder = args.value(2);
        // The upgrade program runs in the installation's folder and not in the client's, so a
        // relative path would point somewhere else there.
        QVERIFY(QDir::isAbsolutePath(folder));
        QCOMPARE(readFile(folder + "/data/readme.txt"), QByteArray("voren 1.9.1 readme\n"));   // left for the program
        // the release is the installed tree with its changes and its own client program
        QStringList added = args.value(3).split('$');
        // Names are joined by '$'. They are sorted because the order in which the client lists
        // them is not what is tested.
        added.sort();
        QCOMPARE(added, (QStringList{"plugins/settings.ini", "readme.txt", "voren"}));
        // These are the files to be moved out of the old tree. A replaced file stands in both
        // lists, as voren does here; readme.txt and plugins/settings.ini are new and stand in the
        // first list alone.
        QCOMPARE(args.value(4), QString("voren"));
        QCOMPARE(args.value(5), profile.root());   // working folder: InstallLocation
        // The recorder, unlike the upgrade program, does not clear the download away, so the test
        // does.
        QDir(folder).removeRecursively();
    }

    // The second check of a web launch runs with the engine started: the client ends through its
    // normal quit path, and the upgrade program starts only after the engine has shut down.
    void handOverAfterTheEngineShutDown()
    {
        TempProfile profile;
        // The first check lets the client through and the second one answers "forced", which puts
        // the hand-over at a point where the engine is already running.
        UpdateServer server(profile, {"--upgrade-variant-later", "forced"});
        QVERIFY(server.start());
        setEntry(profile, writeRecorder(profile), profile.root());
        const RunResult run = runProgram(binPath("voren"), WebLaunch, clientEnv(profile, 60000, 100), buildDir() + "/bin", 120000);
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(versionInfoRequests(server.paths()).size(), 2);
        QVERIFY(waitFor([&] { return QFile::exists(profile.root() + "/handover.txt"); }, 30000));
        const QStringList args = QString::fromUtf8(readFile(profile.root() + "/handover.txt")).split('\n');
        QCOMPARE(args.value(0), QString("--upgrade"));
        QCOMPARE(args.value(1), QString("1.9.1"));
        QCOMPARE(readFile(args.value(2) + "/data/readme.txt"), QByteArray("voren 1.9.1 readme\n"));   // left for the program
        const QString log = QString::fromUtf8(readFile(newestFile(profile.appConfigPath("logs"), {"20*.txt"})));
        // libobs ran (the line is written only when it was running), was shut down, then the hand-over
        const int shutDown = log.indexOf("The engine is shut down");
        const int handedOver = log.indexOf("Handed over to the upgrade program after the shut-down");
        // indexOf gives -1 for text that is not found. Since shutDown has to be 0 or more and
        // handedOver larger still, the one condition demands both lines as well as their order:
        // 500 and -1 fails, 500 and 620 passes.
        QVERIFY2(shutDown >= 0 && handedOver > shutDown, qPrintable(log.right(3000)));
        QDir(args.value(2)).removeRecursively();
    }

    // The demo: the stand-in's optional release, accepted by the countdown, from a copy of the
    // installed tree, ends with the release's client running.
    void optionalUpgradeStartsTheNewClient()
    {
        TempProfile profile;
        Installation install(profile);
        QVERIFY(install.isValid());
        UpdateServer server(profile, {"--upgrade-variant", "optional"});
        QVERIFY(server.start());
        const QString release = buildDir() + "/standin-releases";
        // The client is started from the copied tree, so the upgrade replaces the copy's files and
        // leaves the build folder alone.
        const RunResult run = runProgram(install.dir() + "/voren", WebLaunch, clientEnv(profile, 30000, 100), install.dir(), 120000);
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(modalLines(run.err).filter(QString::fromUtf8("升级版本：V1.9.1")).size() >= 1, run.err.constData());
        // The client has ended by now, and the upgrade program works on alone. It records
        // "upgraded" after it has installed the files, so the tree is compared once this value is
        // there and not before.
        QVERIFY2(waitFor([&] { return InstallEntryValue(profile, "upgraded") == "true"; }, 60000), run.err.constData());
        QCOMPARE(mismatches(install.dir(), release + "/hash/1_9_1.sha1"), QStringList());
        QCOMPARE(readFile(install.dir() + "/hash.sha1"), readFile(release + "/hash/1_9_1.sha1"));
        QCOMPARE(readFile(install.dir() + "/readme.txt"), QByteArray("voren 1.9.1 readme\n"));
        // the client that runs now is the release's
        const auto newClientLog = [&] {
            // The old client logs into the same folder, so the logs are searched for the line with
            // the new version; a log that merely exists would prove nothing.
            for (const QFileInfo &log : QDir(profile.appConfigPath("logs")).entryInfoList({"20*.txt"}, QDir::Files))
                if (QString::fromUtf8(readFile(log.filePath())).contains("Client version 1.9.1"))
                    return true;
            return false;
        };
        QVERIFY2(waitFor(newClientLog, 60000), readFile(newestFile(profile.appConfigPath("logs"), {"20*.txt"})).constData());
        QVERIFY(QDir(profile.root() + "/tmp").entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
        // The new client was started by the upgrade program, so no QProcess here owns it. It has
        // to be ended before the profile with its programs and logs is removed.
        endProgramsRunFrom(install.dir() + "/voren");
    }

    void endsWithoutTheUpgradeProgram_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("missing") << "/no/such/voren-upgrade";
        // The named program exists, yet the value as a whole, with its quotes and argument, is not
        // the path of a file. The client is expected to treat it like the missing one.
        QTest::newRow("quoted with arguments") << "\"" + binPath("voren-upgrade") + "\" --upgrade";
    }
    void endsWithoutTheUpgradeProgram()
    {
        QFETCH(QString, program);
        TempProfile profile;
        UpdateServer server(profile, {"--upgrade-variant", "forced"});
        QVERIFY(server.start());
        setEntry(profile, program, profile.root());
        const RunResult run = runProgram(binPath("voren"), WebLaunch, clientEnv(profile, 3000, 100), buildDir() + "/bin", 60000);
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, exitCodeOf(-1));
        // The forced dialog prints a modal line too; the filter keeps the error box alone, so
        // exactly one is expected.
        const QStringList lines = modalLines(run.err).filter(QString::fromUtf8("错误"));
        QVERIFY2(lines.size() == 1 && lines.at(0).contains(QString::fromUtf8("自动升级模块丢失，请从官方网站下载完整安装包安装。")),
                 qPrintable(lines.join("\n")));
        // No file list was requested: the client notices the missing upgrade program before it
        // starts to download anything.
        QVERIFY(server.paths().filter("files/pc/hash/").isEmpty());
    }

    void unreadableManifestEndsWithZero_data()
    {
        QTest::addColumn<QByteArray>("manifest");
        QTest::addColumn<QString>("reason");
        QTest::newRow("not JSON") << QByteArray("{\"version\": \"1.9.0\",") << "";
        // "1.9" is valid JSON text but has two parts where a version needs three, so the row gets
        // past the JSON parser and fails on the value. The box has to quote it.
        QTest::newRow("version without three parts")
            << QByteArray("{\"version\": \"1.9\", \"min_version\": \"1.0.0\", \"install\": {\"min_version\": \"1.0.0\"}}")
            << "version \"1.9\"";
        QTest::newRow("no reinstall minimum") << QByteArray("{\"version\": \"1.9.0\", \"min_version\": \"1.0.0\"}")
                                              << "install/min_version";
    }
    void unreadableManifestEndsWithZero()
    {
        QFETCH(QByteArray, manifest);
        QFETCH(QString, reason);
        TempProfile profile;
        QTemporaryDir tree;
        writeTreeFile(tree.filePath("version_info.json"), manifest);
        UpdateServer server(profile, {"--upgrade-dir", tree.path()});
        QVERIFY(server.start());
        const RunResult run = runProgram(binPath("voren"), WebLaunch, clientEnv(profile, 300, 100), buildDir() + "/bin", 60000);
        QVERIFY(run.finished);
        // An unreadable manifest ends the client with 0, not with the -1 of a failed fetch, and
        // still keeps it out of the lesson.
        QCOMPARE(run.exitCode, 0);
        const QStringList lines = modalLines(run.err);
        QVERIFY2(lines.size() == 1 && lines.at(0).contains(QString::fromUtf8("版本信息解析失败")) && lines.at(0).contains(reason),
                 qPrintable(lines.join("\n")));
        QVERIFY(server.paths().filter("course/student").isEmpty());
        QVERIFY(QDir(profile.root() + "/tmp").entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    }

    // A copy of the installed tree, upgraded for real.
    void upgradeOfTheInstalledTree()
    {
        TempProfile profile;
        Installation install(profile);
        QVERIFY(install.isValid());
        QTemporaryDir tree;
        // The new locale.ini is the installed one plus a comment line. Its size and digest change,
        // so it has to be downloaded, while its settings stay the same for the client that starts
        // afterwards.
        install.publish(tree.path(), readFile(install.dir() + "/data/ze-vovizi/locale.ini") + "; 1.9.1\n");
        UpdateServer server(profile, {"--upgrade-dir", tree.path()});
        QVERIFY(server.start());
        const int logsBefore = logCount(profile);

        const RunResult run = runProgram(install.dir() + "/voren", WebLaunch, clientEnv(profile, 5000, 100), install.dir(), 60000);
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 0);
        // only the changed and new files travelled
        QStringList fetched = server.paths().filter("files/pc/data/");
        // The order of the downloads is left open, so the paths are sorted before they are
        // compared with the expected pair.
        fetched.sort();
        QCOMPARE(fetched, (QStringList{"files/pc/data/1_9_1/data/ze-vovizi/locale.ini",
                                       "files/pc/data/1_9_1/data/ze-vovizi/notes/new notes.txt"}));

        // the upgrade program installs, records the upgrade and starts the client again
        QVERIFY2(waitFor([&] { return InstallEntryValue(profile, "upgraded") == "true"; }, 60000),
                 qPrintable(QString::fromUtf8(run.err)));
        QCOMPARE(mismatches(install.dir(), tree.filePath("hash/1_9_1.sha1")), QStringList());
        // publish() leaves voren-info out of the new list, which makes it obsolete; the upgrade
        // has to delete it.
        QVERIFY(!QFile::exists(install.dir() + "/voren-info"));
        // The release's list becomes the installed one. The next upgrade compares against it, so
        // it has to match byte for byte.
        QCOMPARE(readFile(install.dir() + "/hash.sha1"), readFile(tree.filePath("hash/1_9_1.sha1")));
        QVERIFY(waitFor([&] { return logCount(profile) > logsBefore; }, 30000));
        // The first client was started with WebLaunch and went to the upgrade; a newest log that
        // mentions the login dialog belongs to the client started after it.
        QVERIFY(waitFor([&] { return QString::fromUtf8(readFile(newestFile(profile.appConfigPath("logs"), {"20*.txt"})))
                                         .contains("login dialog"); }, 30000));
        QVERIFY(QDir(profile.root() + "/tmp").entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());

        // what the course list does at that start: the notes once, then "upgraded" is false
        profile.applyToThisProcess();
        // From here the code under test runs in this process, on the profile the upgrade has just
        // written. The release notes come from the same server, so its address has to be set
        // before the dialog opens.
        TempGlobalIni ini;
        ini.set("HttpUrl", "VersionInfoHostUrl", server.base());
        QString notes;
        // ShowUpgradeInfoOnce does not return while its modal dialog is open, so the watcher has
        // to exist before the call. Its callback runs during the call, copies the text and closes
        // the dialog.
        ModalWatcher watcher(
            [&notes](QWidget *modal) {
                auto *view = modal->findChild<QTextBrowser *>("textBrowser");
                // The dialog can be up before its notes have come from the server, so the text is
                // waited for.
                waitFor([view] { return view->toPlainText().contains("1.9.0"); }, 10000);
                notes = view->toPlainText();
                takeScreenshot("client_upgrade_release_notes");
                modal->close();
            },
            "FinishDialog");
        QVERIFY(ShowUpgradeInfoOnce(nullptr, {}));
        // toPlainText() would drop the <i> tags if the notes had been shown as HTML. Finding them
        // in the text shows that they were displayed as written.
        QCOMPARE(notes, QString::fromUtf8("Release notes of 1.9.0\n<i>kept as text</i>"));
        QVERIFY(!InstallEntry::Upgraded());
        // The first call has reset "upgraded", so the second one returns false, and the watcher's
        // count of 1 confirms that no other dialog came up.
        QVERIFY(!ShowUpgradeInfoOnce(nullptr, {}));
        QCOMPARE(watcher.seen.size(), 1);
    }

    void tamperedDownloadLeavesTheTree()
    {
        TempProfile profile;
        Installation install(profile);
        QVERIFY(install.isValid());
        QTemporaryDir tree;
        install.publish(tree.path(), "changed locale\n");
        // Written after publish(), over the right file. "changed lokale" has the same 15 bytes
        // with its line end as the listed "changed locale", so the size agrees and the digest
        // alone gives the change away.
        writeTreeFile(tree.filePath("data/1_9_1/data/ze-vovizi/locale.ini"), "changed lokale\n");   // not what the list says
        UpdateServer server(profile, {"--upgrade-dir", tree.path()});
        QVERIFY(server.start());
        const RunResult run = runProgram(install.dir() + "/voren", WebLaunch, clientEnv(profile, 3000, 100), install.dir(), 60000);
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, exitCodeOf(-1));
        const QStringList lines = modalLines(run.err);
        QVERIFY2(lines.filter("Cryptographic hashes do not match.").size() == 1, qPrintable(lines.join("\n")));
        // The tree is compared with its own old list: a refused download may not have changed one
        // installed file.
        QCOMPARE(mismatches(install.dir(), install.dir() + "/hash.sha1"), QStringList());
        QVERIFY(QFile::exists(install.dir() + "/voren-info"));
        QVERIFY(InstallEntryValue(profile, "upgraded") != "true");
        QVERIFY(QDir(profile.root() + "/tmp").entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    }

    void registrationWritesAMissingEntry()
    {
        TempProfile profile;
        // The profile is new and has no entry, so the program fills it in from its own folder:
        // voren-upgrade beside it, and that folder as the location.
        const RunResult first = runProgram(binPath("voren-register"), {"register"}, profile.environment(), buildDir() + "/bin");
        QCOMPARE(first.exitCode, 0);
        QCOMPARE(InstallEntryValue(profile, "UninstallString"), binPath("voren-upgrade"));
        QCOMPARE(InstallEntryValue(profile, "InstallLocation"), buildDir() + "/bin");
        // The second run finds an entry that points elsewhere and has to leave it alone, so that
        // registering from another folder does not redirect an installation.
        setEntry(profile, "/opt/voren/voren-upgrade", "/opt/voren");
        const RunResult again = runProgram(binPath("voren-register"), {"register"}, profile.environment(), buildDir() + "/bin");
        QCOMPARE(again.exitCode, 0);
        QCOMPARE(InstallEntryValue(profile, "UninstallString"), QString("/opt/voren/voren-upgrade"));
        QCOMPARE(InstallEntryValue(profile, "InstallLocation"), QString("/opt/voren"));
    }

    // The upgrade program on its own: it checks again and reads the whole list first; a refusal or
    // a failed copy leaves the tree as it was, removes the downloads and starts the client again.
    void upgradeProgramRefusesAndRollsBack_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("boxText");
        QTest::newRow("file changed after the download") << "tampered" << "Cryptographic hashes do not match.";
        QTest::newRow("name outside the folder") << "outside" << "outside the installation";
        QTest::newRow("copy fails") << "copy" << "could not be installed";
        // The comma belongs to the expected text: it separates a message about voren from one
        // about voren-upgrade, which begins with the same letters.
        QTest::newRow("list cut after its first line") << "cut" << "does not name voren,";
        QTest::newRow("error page as the list") << "html" << "Line 1 of the file list";
        QTest::newRow("comment lines before the entries") << "comments" << "Line 1 of the file list";
        QTest::newRow("huge list") << "huge" << "is larger than";
        QTest::newRow("list without the upgrade program") << "noupgrader" << "does not name voren-upgrade,";
        QTest::newRow("entry without its digest") << "nodigest" << "Line 3 of the file list";
        QTest::newRow("name listed twice") << "twice" << "names voren-info twice";
        // The list still names the file, but the upgrade would remove it without putting a new one
        // there, so the tree would no longer match its list.
        QTest::newRow("listed file removed without its new version") << "dropped" << "without installing its new version";
    }
    void upgradeProgramRefusesAndRollsBack()
    {
        QFETCH(QString, fault);
        QFETCH(QString, boxText);
        TempProfile profile;
        Installation install(profile);
        QVERIFY(install.isValid());
        const int logsBefore = logCount(profile);
        QTemporaryDir download;
        const QByteArray locale = "new locale\n", extra = "extra\n";
        // Both texts have 11 bytes, so in the tampered row the size still fits and the digest has
        // to catch the change.
        writeTreeFile(download.filePath("data/data/ze-vovizi/locale.ini"), fault == "tampered" ? "new lokale\n" : locale);
        writeTreeFile(download.filePath("data/voren-info"), extra);
        const QByteArray localeLine = listLine("data/ze-vovizi/locale.ini", locale);
        // The base list is valid: both new files and the two programs that a list has to name.
        // Each fault below then spoils one thing, so the box can be traced to it.
        QByteArray list = localeLine + listLine("voren-info", extra) + install.programLines();
        // voren-info is installed and not moved out: its copy fails, after locale.ini went in
        QString add = "data/ze-vovizi/locale.ini$voren-info", remove = "data/ze-vovizi/locale.ini";
        // The path leads one folder above the installation. The row expects a refusal for the name
        // itself, before any file is copied.
        if (fault == "outside")
            add += "$../x";
        else if (fault != "copy")
            remove += "$voren-info";
        if (fault == "cut") {
            // what a client makes of a list cut after its first line: every other file is obsolete
            list = localeLine;
            add = "data/ze-vovizi/locale.ini";
            remove = "data/ze-vovizi/locale.ini$voren-info$voren-launch$voren-deamon";
        } else if (fault == "html") {
            list = "<html><body><h1>502 Bad Gateway</h1></body></html>\n";
        } else if (fault == "comments") {
            list.prepend(QByteArray("; generated\n").repeated(1000));
        } else if (fault == "huge") {
            // The padding adds 160000 lines of 58 bytes, about 9 MB. It comes after valid entries
            // and still has to be refused for its size, not for a line.
            list.append(QByteArray("; padding padding padding padding padding padding padding\n").repeated(160000));
        } else if (fault == "noupgrader") {
            list = localeLine + listLine("voren-info", extra) + listLine("voren", readFile(install.dir() + "/voren"));
        } else if (fault == "nodigest") {
            list = localeLine + listLine("voren-info", extra) + "voren-launch=12\n" + install.programLines();
        } else if (fault == "twice") {
            list += listLine("voren-info", extra);
        } else if (fault == "dropped") {
            remove += "$voren-launch";
            // The entry carries the installed size and digest, so nothing is wrong with the line
            // itself; the fault lies in the list of removals.
            list += "voren-launch=" + install.listValue("voren-launch") + "\n";
        }
        writeTreeFile(download.filePath("1_9_1.sha1"), list);
        // The arguments have the order that countdownHandsOverToTheUpgradeProgram records: option,
        // version, download folder, files to install, files to move out. The program expects the
        // list in that folder under the version with underscores, and the new files below data.
        const RunResult run = runProgram(install.dir() + "/voren-upgrade", {"--upgrade", "1.9.1", download.path(), add, remove},
                                         clientEnv(profile, 300, 100), install.dir(), 60000);
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 1);
        const QStringList lines = modalLines(run.err).filter(QString::fromUtf8("\"错误\""));
        QVERIFY2(lines.size() == 1 && lines.at(0).contains(boxText), qPrintable(QString::fromUtf8(run.err)));
        // For most rows this shows that nothing was touched. In the copy row locale.ini had been
        // replaced already, so there it shows that the rollback put the old file back.
        QCOMPARE(mismatches(install.dir(), install.dir() + "/hash.sha1"), QStringList());
        QVERIFY(InstallEntryValue(profile, "upgraded") != "true");
        // the downloads are gone and the old client runs again
        QVERIFY(!QFile::exists(download.path()));
        // The count was taken before the program ran, so a higher one means that a client has
        // started and opened a log of its own.
        QVERIFY2(waitFor([&] { return logCount(profile) > logsBefore; }, 60000), run.err.constData());
        QVERIFY(waitFor([&] { return QString::fromUtf8(readFile(newestFile(profile.appConfigPath("logs"), {"20*.txt"})))
                                         .contains("login dialog"); }, 30000));
    }

    // A rollback that cannot put an original back keeps the download folder with its backups and
    // tells the teacher where they are.
    void failedRollbackKeepsTheOriginals()
    {
        TempProfile profile;
        Installation install(profile);
        QVERIFY(install.isValid());
        const QByteArray original = readFile(install.dir() + "/data/ze-vovizi/locale.ini");
        // Without this check the comparison with the backup at the end could hold between two
        // empty reads.
        QVERIFY(!original.isEmpty());
        QTemporaryDir download;
        const QByteArray inside = "inside\n", extra = "extra\n";
        // locale.ini becomes a folder: once its file went in, the original has no way back
        writeTreeFile(download.filePath("data/data/ze-vovizi/locale.ini/inside.txt"), inside);
        // This file brings on the rollback. The installed voren-info is not in the list of files
        // to move out, so its copy fails after inside.txt has been installed.
        writeTreeFile(download.filePath("data/voren-info"), extra);
        writeTreeFile(download.filePath("1_9_1.sha1"), listLine("data/ze-vovizi/locale.ini/inside.txt", inside) +
                                                           listLine("voren-info", extra) + install.programLines());
        // The original locale.ini is moved to the backups, and a folder of that name takes its
        // place to hold inside.txt. When the rollback wants to move the file back, the folder
        // stands in its way.
        const RunResult run = runProgram(install.dir() + "/voren-upgrade",
                                         {"--upgrade", "1.9.1", download.path(), "data/ze-vovizi/locale.ini/inside.txt$voren-info",
                                          "data/ze-vovizi/locale.ini"},
                                         clientEnv(profile, 300, 100), install.dir(), 60000);
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 1);
        const QStringList lines = modalLines(run.err).filter(QString::fromUtf8("回滚失败"));
        QVERIFY2(lines.size() == 1 && lines.at(0).contains(download.path() + "/backups"), qPrintable(QString::fromUtf8(run.err)));
        // The backup is the last copy of the teacher's file, so the download folder has to survive
        // this failure, while after a complete rollback it is deleted.
        QCOMPARE(readFile(download.filePath("backups/data/ze-vovizi/locale.ini")), original);
        QVERIFY(InstallEntryValue(profile, "upgraded") != "true");
    }

private:
    // A copy of the installed programs and data with their list, registered as the installation.
    class Installation {
    public:
        // Copies the programs, the data and the list from the build folder and registers the copy.
        // The entry names the copy's own voren-upgrade, so a client started from here hands over
        // to that one.
        explicit Installation(const TempProfile &profile) : m_dir(profile.root() + "/install")
        {
            QDir().mkpath(m_dir);
            // The copy stands before "&& m_valid" so that it runs even after an earlier one has
            // failed, and a failure once noted is kept.
            for (const char *program : {"voren", "voren-upgrade", "voren-register", "voren-deamon", "voren-launch", "voren-info"})
                m_valid = QFile::copy(binPath(program), m_dir + "/" + program) && m_valid;
            m_valid = copyTree(buildDir() + "/bin/data", m_dir + "/data") && m_valid;
            m_valid = QFile::copy(buildDir() + "/bin/hash.sha1", m_dir + "/hash.sha1") && m_valid;
            setEntry(profile, m_dir + "/voren-upgrade", m_dir);
        }
        // Reads and hashes the whole tree at each call. Tests ask before they start a program, so
        // that later differences can be put down to the upgrade.
        bool isValid() const { return m_valid && mismatches(m_dir, m_dir + "/hash.sha1").isEmpty(); }
        QString dir() const { return m_dir; }
        // The installed list's "size,sha1" of a file.
        QByteArray listValue(const QString &name) const
        {
            // QSettings has split the value at its comma, and join puts it together again. A name
            // that is not in the list gives an empty text.
            return QSettings(m_dir + "/hash.sha1", QSettings::IniFormat).value(name).toStringList().join(',').toUtf8();
        }
        // The list lines of the client and upgrade programs as installed.
        QByteArray programLines() const
        {
            return "voren=" + listValue("voren") + "\nvoren-upgrade=" + listValue("voren-upgrade") + "\n";
        }
        // Version 1.9.1 on the server (forced): locale.ini changed, a new notes file, voren-info gone.
        void publish(const QString &tree, const QByteArray &locale) const
        {
            const QByteArray notes = "notes of 1.9.1\n";
            QByteArray list;
            const QSettings installed(m_dir + "/hash.sha1", QSettings::IniFormat);
            for (const QString &key : installed.allKeys()) {
                // Leaving the name out of the new list is what makes the file obsolete for the
                // client.
                if (key == "voren-info")
                    continue;
                if (key == "data/ze-vovizi/locale.ini")
                    list += listLine(key, locale);
                else
                    list += key.toUtf8() + '=' + installed.value(key).toStringList().join(',').toUtf8() + '\n';
            }
            list += listLine("data/ze-vovizi/notes/new notes.txt", notes);
            writeTreeFile(tree + "/hash/1_9_1.sha1", list);
            writeTreeFile(tree + "/data/1_9_1/data/ze-vovizi/locale.ini", locale);
            writeTreeFile(tree + "/data/1_9_1/data/ze-vovizi/notes/new notes.txt", notes);
            // The minimum of 1.9.1 lies above the running 1.9.0, which forces the upgrade. The
            // install minimum of 1.0.0 lies below it, so the client can upgrade itself and does
            // not ask for a reinstall.
            writeTreeFile(tree + "/version_info.json",
                          "{\"version\": \"1.9.1\", \"min_version\": \"1.9.1\", \"description\": \"<p>1.9.1</p>\","
                          " \"install\": {\"min_version\": \"1.0.0\", \"version\": [], \"data\": {}}}");
            // The notes are filed under 1.9.0, the version set in initTestCase, and not under
            // 1.9.1: the programs in this release are unchanged.
            writeTreeFile(tree + "/logs/1.9.0.txt", "Release notes of 1.9.0\n<i>kept as text</i>\n");
        }

    private:
        // Copies a folder with its subfolders and goes on after a failed file, returning false at
        // the end if one failed. An empty folder counts as copied. Hidden entries are not listed
        // and so not copied.
        static bool copyTree(const QString &from, const QString &to)
        {
            QDir().mkpath(to);
            bool ok = true;
            for (const QFileInfo &info : QDir(from).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot))
                ok = (info.isDir() ? copyTree(info.filePath(), to + "/" + info.fileName())
                                   : QFile::copy(info.filePath(), to + "/" + info.fileName())) && ok;
            return ok;
        }
        QString m_dir;
        bool m_valid = true;
    };

    // Opens the entry anew at each call, so a waitFor that polls it sees what another process has
    // written meanwhile. A missing file or key gives an empty string, and a flag comes back as the
    // text "true" or "false".
    static QString InstallEntryValue(const TempProfile &profile, const char *key)
    {
        return QSettings(profile.appConfigPath("uninstall.ini"), QSettings::IniFormat)
            .value(QString("VorenTeacherClient/") + key)
            .toString();
    }
    // Ends the processes of a program this test installed (the upgrade program started them).
    static void endProgramsRunFrom(const QString &program)
    {
        // The exe links below /proc show the resolved path, so the program's path is resolved as
        // well before the two are compared.
        const QString target = QFileInfo(program).canonicalFilePath();
        QList<qint64> pids;
        for (const QString &entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            bool numeric = false;
            // /proc also holds folders that are no processes; a name that is not a number is
            // passed over.
            const qint64 pid = entry.toLongLong(&numeric);
            if (numeric && QFileInfo("/proc/" + entry + "/exe").symLinkTarget() == target)
                pids << pid;
        }
        for (const qint64 pid : pids)
            ::kill(pid_t(pid), SIGTERM);
        // SIGTERM is a request, so the processes are given 30 seconds to go. The link's target is
        // compared again because a number that has become free can be given to another program,
        // which must not be waited for.
        QVERIFY(waitFor([&] {
            for (const qint64 pid : pids)
                if (QFileInfo::exists(QString("/proc/%1/exe").arg(pid)) &&
                    QFileInfo(QString("/proc/%1/exe").arg(pid)).symLinkTarget() == target)
                    return false;
            return true;
        }, 30000));
    }
    static int logCount(const TempProfile &profile)
    {
        // A profile whose log folder does not exist yet counts as 0, so the number can be taken
        // before the first client has run.
        return QDir(profile.appConfigPath("logs")).entryList({"20*.txt"}, QDir::Files).size();
    }
};

// The test opens FinishDialog in its own process, so it needs an application object with widgets,
// which the guiless variant does not provide.
QTEST_MAIN(TestUpgradeClient)
#include "tst_upgrade_client.moc"
