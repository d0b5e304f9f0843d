#include "frame/startup.h"

#include "frame/commandserver.h"
#include "frame/signin/tqlogin.h"
#include "frame/signin/tqloginfnc.h"
#include "frame/tokenhandover.h"
#include "frame/tqbasicframe.h"

#include <api/tqhttpfnc.h>
#include <platform/helperprocess.h>
#include <platform/messagehandler.h>
#include <platform/quitsignals.h>
#include <platform/testhooks.h>
#include <shell/boxcloser.h>
#include <shell/daemon.h>
#include <shell/environmentcheck.h>
#include <shell/errorbox.h>
#include <shell/libutil/processmutex.h>
#include <shell/logfiles.h>
#include <shell/obsapp.h>
#include <shell/startpage.h>
#include <upgrader/handover.h>
#include <upgrader/upgrademanager.h>
#include <widgets/tqmessagebox.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLocale>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>
#include <QTranslator>

#include <util/base.h>
#include <util/platform.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

bool MatchesSwitch(const char *arg, const char *longName, const char *shortName)
{
    return (longName && strcmp(arg, longName) == 0) || (shortName && strcmp(arg, shortName) == 0);
}

void EnableDebugPrivilege() {}

bool DetectPortableMode(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i)
        if (MatchesSwitch(argv[i], "--portable", "-p"))
            return true;
    for (const char *marker : {"../../portable_mode", "../../obs_portable_mode", "../../portable_mode.txt",
                               "../../obs_portable_mode.txt"})
        if (os_file_exists(marker))
            return true;
    return false;
}

// The registration step takes well under a second; one still running after this long is stuck
// (on a file whose open() never returns, say) and the start goes on without it.
constexpr int RegistrationWaitMs = 10000;
// Its output, as much of it as the log takes.
constexpr qint64 RegistrationOutputBytes = 4096;

struct RegistrationOutcome {
    bool done = false;   // ended by itself with 0
    std::string text;    // for the log, which opens later
};

// Starts the helper programs and waits for the registration step, at most its bound, with the event
// loop running: a termination signal ends the wait (a blocking wait would keep its notifier from
// running). A step that is still running then is killed and reaped, so it never outlives the client.
static RegistrationOutcome StartHelperPrograms()
{
    const QString appDir = QCoreApplication::applicationDirPath();
    for (const char *helper : {"voren-deamon", "voren-launch"})
        QProcess::startDetached(QString("%1/%2").arg(appDir, helper), {}, appDir);

    platform::HelperProcess registration;
    registration.setWorkingDirectory(appDir);
    registration.setProcessChannelMode(QProcess::MergedChannels);
    QEventLoop loop;
    QObject::connect(&registration, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), &loop,
                     &QEventLoop::quit);
    QObject::connect(&registration, &QProcess::errorOccurred, &loop, [&loop](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            loop.quit();
    });
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    const int waitMs = testhooks::RegistrationWaitMs(RegistrationWaitMs);
    QElapsedTimer clock;
    clock.start();
    registration.start(QString("%1/%2").arg(appDir, "voren-register"), {"register"}, QIODevice::ReadOnly);
    if (registration.state() != QProcess::NotRunning && !ClientEndRequested()) {
        bound.start(waitMs);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }

    RegistrationOutcome outcome;
    if (registration.state() != QProcess::NotRunning) {
        outcome.text = ClientEndRequested() ? "ended unfinished, as the client ends"
                                            : "still running after " + std::to_string(waitMs) + " ms; ended";
        registration.kill();
        registration.waitForFinished(5000);
    } else if (registration.error() == QProcess::FailedToStart) {
        outcome.text = "could not be started: " + registration.errorString().toStdString();
    } else if (registration.exitStatus() != QProcess::NormalExit) {
        outcome.text = "crashed";
    } else {
        outcome.done = registration.exitCode() == 0;
        outcome.text = "ended with " + std::to_string(registration.exitCode()) + " after " +
                       std::to_string(clock.elapsed()) + " ms";
    }
    const QByteArray output = registration.read(RegistrationOutputBytes).trimmed();
    if (!output.isEmpty())
        outcome.text += ": " + output.toStdString();
    return outcome;
}

static void InstallTranslation(OBSApp &program, QTranslator &translator)
{
    const QLocale locale;
    const char *configured = config_get_string(program.GetGlobalConfig(), "TQGeneral", "Language");
    const QString language = QString::fromUtf8(configured ? configured : "");
    if (!language.startsWith("en")) {
        const QString pattern = QStringLiteral(":/translate/translate/TQTranslate_%1.qm");
        if (!translator.load(pattern.arg(language)) && locale.language() >= 0 && locale.language() <= 311)
            translator.load(pattern.arg(locale.name()));
    }
    program.installTranslator(&translator);
}

// A termination signal ends the client normally (exit code 0) whatever box is open: each box's own
// loop is left, and the start-up goes no further (ClientEndRequested).
static void EndForTermination(QApplication &program)
{
    RequestClientEnd();
    CloseBoxesFromNowOn(&program);
}

// One complete version check against the update server's manifest, with a new manager each time.
static bool CheckUpgrade(const QString &userName, QString &latestVersion)
{
    UpgradeManager manager(userName, nullptr);
    if (!manager.CheckUpgrade())
        return false;
    latestVersion = manager.GetLatestVersion();
    return true;
}

// Qt ends every loop at a quit, but forgets the quit when its main loop starts: a start-up step
// that was running then (a box, a dialog, a request) returns and the client would go on into the
// lesson. Each step is taken only while no end was asked for.
static bool GoesOn()
{
    if (!ClientEndRequested())
        return true;
    blog(LOG_INFO, "The start-up stops: the client was asked to end");
    return false;
}

static int RunMainLoop(OBSApp &program) { return GoesOn() ? program.exec() : 0; }

// Signs the teacher in (by the portal's token, or through the login dialog), starts the engine
// with the main frame and runs the event loop. Throws the engine's texts.
static int SignInAndRun(OBSApp &program, const QString &userName, const QString &userToken, bool webLaunch,
                        int courseId, int classId, int planId)
{
    QString latestVersion;
    if (webLaunch) {
        TQLoginFnc login(nullptr);
        QString error;
        if (login.LoginByToken(userName, userToken, error) && GoesOn()) {
            if (!CheckUpgrade(userName, latestVersion) || !GoesOn())
                return -1;
            program.StartEngine(userName, latestVersion);
            if (!CheckUpgrade(userName, latestVersion) || !GoesOn())
                return -1;
            TQBasicFrame::Instance()->GoToCourseList(courseId, classId, planId);
            return RunMainLoop(program);
        }
        if (!GoesOn())
            return -1;
        blog(LOG_WARNING, "Sign-in by the portal's token failed: %s", error.toUtf8().constData());
        // Data the client could not keep is not mended by a retry from the portal: say what is wrong.
        TQMessageBox::critical(nullptr, QString::fromUtf8("错误"),
                               login.StoreFailed() ? error
                                                   : QString::fromUtf8("通过网页登陆客户端失败，请手动登录或重试"));
    }

    auto *dialog = new TQLogin(userName);   // left to the end of the process when rejected
    if (dialog->exec() != QDialog::Accepted || !GoesOn())
        return -1;
    const QString signedIn = dialog->GetUserName();
    if (!CheckUpgrade(signedIn, latestVersion) || !GoesOn())
        return -1;
    program.StartEngine(signedIn, latestVersion);
    delete dialog;
    return RunMainLoop(program);
}

int run_program(std::fstream &logFile, int argc, char *argv[])
{
    int result = -1;
    qDebug("%s", argv[0]);

    OBSApp program(argc, argv);
    // Listens from the start: a command that arrives before the main frame relaunches the client.
    CommandServer commandServer(nullptr, testhooks::CommandPort(CommandServer::DefaultPort));
    platform::QuitOnTerminateSignals(&program, [&program] { EndForTermination(program); });
    InstallTestBoxCloser(&program);

    QString checkError;
    if (!EnvironmentCheck::Check(checkError)) {
        QMessageBox::critical(nullptr, QString::fromUtf8("错误"), checkError, QMessageBox::Ok, QMessageBox::NoButton);
        return 0;
    }

    QCommandLineParser parser;
    const QCommandLineOption userNameOption("user_name", "", "username", "");
    const QCommandLineOption userTokenOption("user_token", "", "token", "");
    const QCommandLineOption planIdOption("plan_id", "", "planId", "");
    const QCommandLineOption classIdOption("class_id", "", "classId", "");
    const QCommandLineOption courseIdOption("course_id", "", "courseId", "");
    // A relaunched client gets its token through an owner-only file instead of the command line.
    const QCommandLineOption tokenFileOption("user_token_file", "", "path", "");
    parser.addOption(userNameOption);
    parser.addOption(userTokenOption);
    parser.addOption(planIdOption);
    parser.addOption(classIdOption);
    parser.addOption(courseIdOption);
    parser.addOption(tokenFileOption);
    parser.addOption(QCommandLineOption(QStringList{"p", "portable"}));
    parser.process(program);

    const QString userName = parser.value(userNameOption);
    QString userToken = parser.value(userTokenOption);
    if (parser.isSet(tokenFileOption) && !ReadTokenHandover(parser.value(tokenFileOption), userToken))
        blog(LOG_WARNING, "The token file given on the command line was not accepted");
    const int planId = parser.value(planIdOption).toInt();
    const int classId = parser.value(classIdOption).toInt();
    const int courseId = parser.value(courseIdOption).toInt();
    const bool webLaunch = courseId >= 1 && classId >= 1 && planId >= 1;

    try {
        auto *startPage = new TQ::StartPage(nullptr);
        startPage->ShowCentred();
        program.processEvents();

        program.InitEnvironment();

        const RegistrationOutcome registration = StartHelperPrograms();
        if (!GoesOn()) {
            delete startPage;
            return result;
        }

        SetLogFileLimit(unsigned(config_get_uint(program.GetGlobalConfig(), "General", "MaxLogs")));
        StartLogFile(logFile, "ze-vovizi/logs/");
        qInstallMessageHandler(customMessageHandler);
        blog(registration.done ? LOG_INFO : LOG_WARNING, "Registration step %s", registration.text.c_str());

        QTranslator translator;
        InstallTranslation(program, translator);

        if (!WaitForSingleInstance()) {
            startPage->deleteLater();
            TQMessageBox::information(nullptr, QObject::tr("Tips"), QObject::tr("tq100 client is running"),
                                      TQMessageBox::Ok);
            program.GetDaemon()->Stop();
            exit(0);
        }
        startPage->hide();
        startPage->deleteLater();
        // Which program wrote the log: after an upgrade the version is the first thing to know.
        blog(LOG_INFO, "Client version %s", qUtf8Printable(QCoreApplication::applicationVersion()));
        blog(LOG_INFO, "Launch: course %d, class %d, plan %d: %s", courseId, classId, planId,
             webLaunch ? "web launch" : "login dialog");

        // The test suite may stand in for what follows the single-instance step.
        if (testhooks::RunStage(program, program.GetHeartbeat(), result))
            return result;

        program.SetMainWindowFactory([](const QString &name, const QString &latestVersion) {
            return new TQBasicFrame(name, latestVersion);
        });
        result = SignInAndRun(program, userName, userToken, webLaunch, courseId, classId, planId);
    } catch (const char *text) {
        blog(LOG_ERROR, "%s", text);
        TQHttpFnc::Release();
        ErrorBox(nullptr, "%s", text);
    }
    return result;
}
