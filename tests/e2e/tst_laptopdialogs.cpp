// The client's own top-level dialogs on a laptop's screen (the size own-display.sh gives this run)
// under a window manager, in the language this run starts in (VOREN_CHECK_LANGUAGE, "en" or
// "zh_CN"): the sign-in dialog, the lecture mode choice, the upgrade dialogs and the message boxes
// with a long text read whole and fit the screen. The pictures are kept as artefacts.
#include "apitestconfig.h"
#include "signintest.h"

#include <frame/signin/rememberedlogins.h>
#include <frame/signin/tqglobalconfig.h>
#include <frame/signin/tqlogin.h>
#include <platform/fonts.h>
#include <scenes/modes/modeselectdialog.h>
#include <upgrader/downloaddialog.h>
#include <upgrader/finishdialog.h>
#include <upgrader/progressbar.h>
#include <upgrader/tqversioninfo.h>
#include <upgrader/upgradedialog.h>
#include <upgrader/upgradeinfodialog.h>
#include <upgrader/upgradepromptdialog.h>
#include <upgrader/upgradeselectdialog.h>
#include <vorenresources.h>
#include <widgets/tqmessagebox.h>

#include <screencheck.h>
#include <windowwait.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTextBrowser>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

#include <xinput.h>   // after Qt: X11's macros clash with Qt's names

namespace {

QString checkLanguage() { return qEnvironmentVariable("VOREN_CHECK_LANGUAGE", QStringLiteral("en")); }

bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

} // namespace

class TestLaptopDialogs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void signIn();
    void focusFollowsTheName_data();
    void focusFollowsTheName();
    void modeChoice();
    void upgradeDialogs();
    void messageBoxes_data();
    void messageBoxes();

private:
    QStringList keep(QWidget *window, const QString &state);
    QString name() const;

    testsupport::TempProfile m_profile;
    std::unique_ptr<testsupport::Daemon> m_openbox;
    std::unique_ptr<screencheck::Language> m_language;
    std::unique_ptr<screencheck::PictureWarnings> m_warnings;
    signintest::ServerAndIni m_env;
};

QString TestLaptopDialogs::name() const
{
    const QSize screen = QGuiApplication::primaryScreen()->size();
    return QStringLiteral("laptop-%1x%2-%3").arg(screen.width()).arg(screen.height()).arg(checkLanguage());
}

// The window's findings, each on the log as it is found (a failure's own message is cut short).
QStringList TestLaptopDialogs::keep(QWidget *window, const QString &state)
{
    QStringList found;
    for (const QString &finding : screencheck::checkAndKeep(window, name() + QLatin1Char('-') + state, *m_warnings)) {
        found << state + QStringLiteral(": ") + finding;
        qWarning().noquote() << "finding:" << found.last();
    }
    // The screen as the teacher sees it, with the window manager's frame.
    testsupport::takeScreenshot(name() + QLatin1Char('-') + state + QStringLiteral("-screen"));
    return found;
}

void TestLaptopDialogs::initTestCase()
{
    QVERIFY(m_profile.isValid());
    m_profile.applyToThisProcess();
    m_language = std::make_unique<screencheck::Language>(checkLanguage());
    QVERIFY(m_language->loaded());
    m_warnings = std::make_unique<screencheck::PictureWarnings>();
    m_openbox = std::make_unique<testsupport::Daemon>("openbox", QStringList{"--sm-disable"});
    QVERIFY(m_openbox->start());
    QTRY_VERIFY_WITH_TIMEOUT(testsupport::WindowManagerRunning(), 10000);
    QVERIFY(m_env.start());
    m_env.ini->set("HttpUrl", "VersionInfoHostUrl", m_env.server->baseUrl() + "/files/pc");
    TQGlobalConfig::Instance()->SetPasswordStore(std::make_unique<signintest::FakePasswordStore>());
    TQLogin::ResetFailedLoginCount();
}

void TestLaptopDialogs::cleanupTestCase() { m_openbox.reset(); }

// The sign-in dialog as it first shows, and with the verification code and an error text after
// four wrong passwords.
void TestLaptopDialogs::signIn()
{
    TQLogin dialog{QString()};
    auto *name = dialog.findChild<QComboBox *>("comboBox_name");
    auto *password = dialog.findChild<QLineEdit *>("lineEditPass");
    auto *login = dialog.findChild<QPushButton *>("pushButtonLogin");
    auto *codeButton = dialog.findChild<QPushButton *>("pushButton_verify_code");
    QVERIFY(name && password && login && codeButton);
    dialog.show();
    QVERIFY(testsupport::WaitForExposed(&dialog));
    QStringList findings = keep(&dialog, "signin");
    QTest::keyClicks(name->lineEdit(), signintest::DemoName);
    for (int attempt = 1; attempt <= 4; ++attempt) {
        password->clear();
        QTest::keyClicks(password, "wrong");
        QTest::mouseClick(login, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(login->isEnabled(), 20000);
    }
    QTRY_VERIFY(codeButton->isVisible());
    findings << keep(&dialog, "signin-code");
    QVERIFY2(findings.isEmpty(), qPrintable(QStringLiteral("%1 finding(s) on the log").arg(findings.size())));
}

// The name typed on the keyboard as the sign-in dialog opens: into the name field when it is
// empty, into the password field when a remembered or given name is there already (typed again
// it made "demodemo").
void TestLaptopDialogs::focusFollowsTheName_data()
{
    QTest::addColumn<bool>("remembered");
    QTest::addColumn<QString>("given");
    QTest::addColumn<bool>("intoPassword");
    QTest::newRow("nothing remembered") << false << QString() << false;
    QTest::newRow("name remembered") << true << QString() << true;
    QTest::newRow("name given by the launch") << false << signintest::DemoName << true;
}
void TestLaptopDialogs::focusFollowsTheName()
{
    QFETCH(bool, remembered);
    QFETCH(QString, given);
    QFETCH(bool, intoPassword);
    TQGlobalConfig *config = TQGlobalConfig::Instance();
    const auto forget = qScopeGuard([config] { WriteLoginInfos(config, {}); });
    WriteLoginInfos(config, remembered ? QList<LoginInfo>{LoginInfo{QString(), signintest::DemoName, QString()}}
                                       : QList<LoginInfo>{});
    TQLogin dialog{given};
    auto *name = dialog.findChild<QComboBox *>("comboBox_name");
    auto *password = dialog.findChild<QLineEdit *>("lineEditPass");
    QVERIFY(name && password);
    QCOMPARE(name->currentText(), intoPassword ? signintest::DemoName : QString());
    QVERIFY(password->text().isEmpty());
    dialog.show();
    QVERIFY(testsupport::WaitForExposed(&dialog));
    QTRY_VERIFY_WITH_TIMEOUT(dialog.isActiveWindow(), 10000);
    // On the server, as the teacher types: the keys go wherever the focus is.
    for (KeySym key : {XK_d, XK_e, XK_m, XK_o})
        testsupport::TypeOnServer({key});
    QLineEdit *typedInto = intoPassword ? password : name->lineEdit();
    QTRY_COMPARE_WITH_TIMEOUT(typedInto->text(), signintest::DemoName, 10000);
    QCOMPARE(name->currentText(), signintest::DemoName);
    QCOMPARE(password->text(), intoPassword ? signintest::DemoName : QString());
    QStringList findings = keep(&dialog, QStringLiteral("signin-focus-%1").arg(QTest::currentDataTag()).replace(' ', '-'));
    QVERIFY2(findings.isEmpty(), qPrintable(QStringLiteral("%1 finding(s) on the log").arg(findings.size())));
}

// The choice of a lecture mode, as the lecture window asks it when none is stored.
void TestLaptopDialogs::modeChoice()
{
    QStringList findings;
    bool seen = false;
    testsupport::WhenModalShows(this, [&](QWidget *dialog) {
        seen = true;
        if (!testsupport::WaitForExposed(dialog))
            findings << QStringLiteral("modechoice: the dialog was never drawn");
        findings << keep(dialog, "modechoice");
        dialog->findChild<QPushButton *>("pushButton_close")->click();
    });
    ModeSelectDialog dialog;
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QVERIFY(seen);
    QVERIFY2(findings.isEmpty(), qPrintable(QStringLiteral("%1 finding(s) on the log").arg(findings.size())));
}

// The forced and the optional upgrade, the prompt of a newer version, the download, the installation
// while it runs, and the notes after one.
void TestLaptopDialogs::upgradeDialogs()
{
    QCoreApplication::setApplicationVersion("1.9.0");
    qputenv("VOREN_TEST_UPGRADE_TICK_MS", "3600000");   // the countdowns stand still meanwhile
    QStringList findings;
    auto show = [&](QDialog &dialog, const QString &state) {
        dialog.show();
        QVERIFY(testsupport::WaitForExposed(&dialog));
        QCoreApplication::processEvents();
        findings << keep(&dialog, state);
        dialog.reject();
    };
    {
        UpgradeInfoDialog forced;
        forced.SetVersion("1.9.1");
        forced.SetDescription(QString::fromUtf8("<p>新增功能：</p><p>1. 课堂录制更稳定</p><p>2. 屏幕共享更清晰</p>"));
        show(forced, "upgrade-forced");
    }
    {
        UpgradeSelectDialog optional;
        optional.SetVersion("1.9.1");
        show(optional, "upgrade-optional");
    }
    {
        const QByteArray json = "{\"windows\": {\"version\": [\"2\",\"0\",\"0\"], \"min_version\": [\"2\",\"0\",\"0\"],"
                                " \"download\": [\"https://www.example.com/voren-2.0.0.tar.gz\"],"
                                " \"description\": \"<p>2.0.0</p>\"}}";
        UpgradePromptDialog prompt(ParseVersionInfo(QJsonDocument::fromJson(json)));
        show(prompt, "upgrade-prompt");
    }
    {
        // As it first shows, before its list has come: nothing is fetched until it is asked to.
        QTemporaryDir app;
        DownloadDialog download("1.9.1");
        download.SetApplicationDir(app.path());
        show(download, "upgrade-download");
    }
    {
        // Installed into the test's own folders only, never into the program's.
        QTemporaryDir app, update;
        QVERIFY(app.isValid() && update.isValid());
        const QStringList names{"voren.bin", "plugins/capture.so"};
        for (const QString &file : names) {
            QVERIFY(writeFile(app.filePath(file), "old"));
            QVERIFY(writeFile(update.filePath("data/" + file), "new"));
        }
        UpgradeDialog installing("1.9.1", QDir(update.path()), names, names);
        installing.SetApplicationDir(app.path());
        bool kept = false;
        // Kept at its first step, while the files are being replaced.
        connect(installing.findChild<ProgressBar *>("progressBar"), &QProgressBar::valueChanged, &installing, [&](int value) {
            if (kept || value >= 100)
                return;
            kept = true;
            if (!testsupport::WaitForExposed(&installing))
                findings << QStringLiteral("upgrade-installing: the dialog was never drawn");
            findings << keep(&installing, "upgrade-installing");
        });
        QCOMPARE(installing.exec(), int(QDialog::Accepted));
        QVERIFY(kept);
        QFile installed(app.filePath(names.first()));
        QVERIFY(installed.open(QIODevice::ReadOnly));
        QCOMPARE(installed.readAll(), QByteArray("new"));
    }
    {
        FinishDialog finished;
        auto *notes = finished.findChild<QTextBrowser *>("textBrowser");
        QVERIFY(notes);
        QTRY_VERIFY_WITH_TIMEOUT(notes->toPlainText().contains("1.9.0"), 20000);
        show(finished, "upgrade-finished");
    }
    qunsetenv("VOREN_TEST_UPGRADE_TICK_MS");
    QVERIFY2(findings.isEmpty(), qPrintable(QStringLiteral("%1 finding(s) on the log").arg(findings.size())));
}

// Each kind of box with a text of several lines' length, as the client shows for failures.
void TestLaptopDialogs::messageBoxes_data()
{
    QTest::addColumn<QString>("kind");
    for (const char *kind : {"information", "question", "warning", "critical"})
        QTest::newRow(kind) << QString::fromLatin1(kind);
}
void TestLaptopDialogs::messageBoxes()
{
    QFETCH(QString, kind);
    const QString text = checkLanguage() == QLatin1String("zh_CN")
        ? QString::fromUtf8("无法连接到课堂服务器，本节课的直播和聊天暂时不可用。请检查网络连接、防火墙和代理设置，"
                            "确认电脑可以访问互联网后重新进入课堂；如果问题仍然存在，请在登录界面提交日志并联系技术支持，"
                            "我们会尽快为您处理。")
        : QStringLiteral("The classroom server cannot be reached, so this lesson's stream and chat are not available "
                         "for now. Please check the network connection, the firewall and the proxy settings, make "
                         "sure this computer can reach the internet and enter the classroom again; if the problem "
                         "stays, send the log from the sign-in window and contact the technical support.");
    QStringList findings;
    bool seen = false;
    testsupport::WhenModalShows(this, [&](QWidget *box) {
        seen = true;
        if (!testsupport::WaitForExposed(box))
            findings << QStringLiteral("the box was never drawn");
        findings << keep(box, "messagebox-" + kind);
        box->findChild<QPushButton *>("pushButton_OK")->click();
    });
    const QString title = QCoreApplication::translate("QObject", "Tips");
    const auto buttons = TQMessageBox::Ok | TQMessageBox::Cancel;
    if (kind == "information")
        TQMessageBox::information(nullptr, title, text, buttons, TQMessageBox::Ok);
    else if (kind == "question")
        TQMessageBox::question(nullptr, title, text, buttons, TQMessageBox::Ok);
    else if (kind == "warning")
        TQMessageBox::warning(nullptr, title, text, buttons, TQMessageBox::Ok);
    else
        TQMessageBox::critical(nullptr, title, text, buttons, TQMessageBox::Ok);
    QVERIFY(seen);
    QVERIFY2(findings.isEmpty(), qPrintable(QStringLiteral("%1 finding(s) on the log").arg(findings.size())));
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    InitVorenResources();
    InstallFontSubstitutions();
    TestLaptopDialogs test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_laptopdialogs.moc"
