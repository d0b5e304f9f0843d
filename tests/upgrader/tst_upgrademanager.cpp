// The decision of one upgrade check in this process, against the stand-in's manifests: which
// dialog or box each manifest gives for a version and an account, the result and the latest
// version, and that the start page goes on every way out that returns.
#include "testservers.h"
#include "upgradertest.h"

#include <upgrader/handover.h>
#include <upgrader/installentry.h>
#include <upgrader/upgrademanager.h>

#include <apitestconfig.h>
#include <recorder.h>
#include <shell/installation.h>
#include <shell/startpage.h>
#include <standinserver.h>
#include <testsupport.h>
#include <vorenresources.h>

#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QtTest>

using namespace testsupport;

// Runs CheckUpgrade() for real against a local HTTP server, while a ModalWatcher presses buttons
// in the modal dialogs that open inside the call and notes their class names in order. The server,
// profile, ini file and temporary tree of extra manifests are set up once in initTestCase() and
// shared by all tests. A test first chooses what is served, by root and variant or by a server of
// its own, and only then builds the manager. The application version, install entry and host
// address are put back after a change, because other rows depend on them.
class TestUpgradeManager : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        InitVorenResources();
        QCoreApplication::setApplicationVersion("1.9.0");   // the installed client, below every release here
        qputenv("VOREN_TEST_UPGRADE_TICK_MS", "60000");
        m_profile.applyToThisProcess();   // no install entry: a hand-over finds no upgrade program
        m_standin = std::make_unique<standin::StandinServer>(standin::StandinOptions());
        QString error;
        QVERIFY2(m_standin->start(&error), qPrintable(error));
        m_ini = std::make_unique<TempGlobalIni>();
        // The client asks for version_info.json directly under this address. The server answers
        // with the manifest of the chosen variant, so variant "huge" stands for
        // version_info-huge.json in the tree.
        m_ini->set("HttpUrl", "VersionInfoHostUrl", m_standin->baseUrl() + "/files/pc");
        // a reinstall record that may be ignored: its own minimum is below this client
        writeTreeFile(m_tree.filePath("version_info-reinstall-allowed.json"),
                      "{\"version\": \"1.9.0\", \"min_version\": \"1.0.0\", \"install\": {\"min_version\": \"1.9.1\","
                      " \"version\": [], \"data\": {\"windows\": {\"version\": [\"1\",\"9\",\"1\"], \"min_version\":"
                      " [\"1\",\"0\",\"0\"]}}}}");
        // releases whose list names a file the server does not have
        writeTreeFile(m_tree.filePath("version_info-optional-nofile.json"),
                      "{\"version\": \"1.9.1\", \"min_version\": \"1.0.0\", \"install\": {\"min_version\": \"1.0.0\", \"version\": []}}");
        // Differs from the optional manifest only in min_version: 1.9.1 is above the running
        // 1.9.0, which forces the upgrade, while 1.0.0 leaves it to the user.
        writeTreeFile(m_tree.filePath("version_info-forced-nofile.json"),
                      "{\"version\": \"1.9.1\", \"min_version\": \"1.9.1\", \"install\": {\"min_version\": \"1.0.0\", \"version\": []}}");
        // The list for release 1.9.1 is named with underscores. It lists missing.bin, but no
        // data/1_9_1/missing.bin is written to the tree, so the download has to fail.
        writeTreeFile(m_tree.filePath("hash/1_9_1.sha1"), listLine("missing.bin", "not on the server") + programLines());
        // a manifest the client would take for "current", but past the size cap
        writeTreeFile(m_tree.filePath("version_info-huge.json"), currentManifest(5 * 1024 * 1024));
    }

    void decision_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QString>("appVersion");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("dialog");   // class of the dialog shown first, or "" for none
        QTest::addColumn<QString>("answer");   // button pressed, or "close"
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("latest");
        QTest::addColumn<QString>("box");      // text of the box that follows, if any
        QTest::newRow("current") << "" << "1.9.0" << "demo" << "" << "" << true << "1.9.0" << "";
        // Any difference from the record prompts, not just an older client: 1.9.2 against 1.9.0
        // still opens the select dialog, and the latest version reported is the lower 1.9.0.
        QTest::newRow("running above the record: optional, lower version")
            << "" << "1.9.2" << "demo" << "UpgradeSelectDialog" << "pushButton_ignore" << true << "1.9.0" << "";
        QTest::newRow("optional declined") << "optional" << "1.9.0" << "demo" << "UpgradeSelectDialog"
                                           << "pushButton_ignore" << true << "1.9.1" << "";
        QTest::newRow("optional closed ends the client") << "optional" << "1.9.0" << "demo" << "UpgradeSelectDialog"
                                                         << "pushButton_close" << false << "1.9.1" << "";
        // Accepting needs the upgrade program. With no install entry a message box follows the
        // dialog and the check returns false.
        QTest::newRow("optional accepted, no upgrade program")
            << "optional" << "1.9.0" << "demo" << "UpgradeSelectDialog" << "pushButton_upgrade" << false << "1.9.1"
            << QString::fromUtf8("自动升级模块丢失");
        QTest::newRow("forced rejected") << "forced" << "1.9.0" << "demo" << "UpgradeInfoDialog" << "pushButton_close"
                                         << false << "1.9.1" << "";
        QTest::newRow("white list wins over black list") << "whitelist" << "1.9.0" << "demo" << "UpgradeInfoDialog"
                                                         << "pushButton_close" << false << "1.9.1" << "";
        // The same manifest as the row above, with another account: demo is told of 1.9.1, while
        // this account gets the top-level 1.9.0 and no dialog.
        QTest::newRow("on neither list: top level") << "whitelist" << "1.9.0" << "13900000000" << "" << "" << true
                                                    << "1.9.0" << "";
        QTest::newRow("black list, names match case") << "blacklist" << "1.9.0" << "demo" << "" << "" << true << "1.9.0" << "";
        QTest::newRow("reinstall listed even when current") << "reinstall" << "1.9.0" << "demo" << "UpgradePromptDialog"
                                                            << "btnMenu_Close" << false << "" << "";
        // The install minimum 1.9.1 is above the running 1.9.0, so the reinstall dialog is due.
        // The record's own minimum 1.0.0 is not, so OK lets the client go on. The latest version
        // stays empty, as in the row above.
        QTest::newRow("reinstall accepted") << "reinstall-allowed" << "1.9.0" << "demo" << "UpgradePromptDialog"
                                            << "pushButton_OK" << true << "" << "";
        // Without a manifest the check fails instead of letting the client pass: no upgrade
        // dialog, only the error box, and an empty latest version.
        QTest::newRow("manifest missing") << "nosuch" << "1.9.0" << "demo" << "" << "" << false << ""
                                          << QString::fromUtf8("网络出错, 版本信息获取失败。");
    }
    void decision()
    {
        QFETCH(QString, variant);
        QFETCH(QString, appVersion);
        QFETCH(QString, account);
        QFETCH(QString, dialog);
        QFETCH(QString, answer);
        QFETCH(bool, result);
        QFETCH(QString, latest);
        QFETCH(QString, box);
        // The hyphen matters: "reinstall-allowed" is served from the temporary tree, plain
        // "reinstall" from the fixtures.
        const bool ownTree = variant.startsWith("reinstall-");
        m_standin->upgrade().setRoot(ownTree ? m_tree.path() : standin::StandinServer::defaultFixturesDir() + "/upgrade");
        m_standin->upgrade().setVariant(variant);
        QCoreApplication::setApplicationVersion(appVersion);

        QStringList dialogs;
        // Has to exist before CheckUpgrade() runs, since the dialogs open and close within that
        // call. A modal without the named button is closed, so an unexpected dialog shows up in
        // the list rather than blocking the test.
        ModalWatcher dialogWatcher(
            [&dialogs, answer](QWidget *modal) {
                dialogs << modal->metaObject()->className();
                if (auto *button = modal->findChild<QPushButton *>(answer))
                    QTest::mouseClick(button, Qt::LeftButton);
                else
                    modal->close();   // the box that follows
            },
            "QDialog");
        bool result_;
        QString latest_;
        {
            UpgradeManager manager(account);
            result_ = manager.CheckUpgrade();
            latest_ = manager.GetLatestVersion();
        }
        // Restored before the first comparison, because a failing QCOMPARE returns from the
        // function at once and would leave the row's version to later tests.
        QCoreApplication::setApplicationVersion("1.9.0");
        // Closing the select dialog asks the application to quit. This short event loop uses that
        // request up, so it cannot end the loops of later rows. The timer is queued first so that
        // exec() returns in any case.
        if (answer == "pushButton_close" && dialog == "UpgradeSelectDialog") {
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });   // clears the quit request
            QCoreApplication::exec();
        }
        QCOMPARE(result_, result);
        QCOMPARE(latest_, latest);
        // Builds the full sequence: "optional accepted" expects UpgradeSelectDialog then
        // QMessageBox, "manifest missing" only the box, and "current" nothing.
        QStringList expected;
        if (!dialog.isEmpty())
            expected << dialog;
        if (!box.isEmpty())
            expected << "QMessageBox";
        QCOMPARE(dialogs, expected);
        if (!box.isEmpty())
            QVERIFY2(dialogWatcher.seen.last().texts.contains(box), qPrintable(dialogWatcher.seen.last().texts));
        // the splash goes on every way out
        QTRY_VERIFY(findStartPages().isEmpty());
    }

    // A failed download of an optional upgrade goes back to the installed client; a forced one
    // cannot.
    void failedDownloadReturnsToTheClient_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<bool>("result");
        QTest::newRow("optional") << "optional-nofile" << "UpgradeSelectDialog" << true;
        QTest::newRow("forced") << "forced-nofile" << "UpgradeInfoDialog" << false;
    }
    void failedDownloadReturnsToTheClient()
    {
        QFETCH(QString, variant);
        QFETCH(QString, dialog);
        QFETCH(bool, result);
        const QString program = m_tree.filePath("voren-upgrade");
        writeTreeFile(program, "never run");
        {
            // With this entry the check gets past the missing-program box that decision() meets
            // and reaches the download. The block destroys the QSettings object, which writes the
            // file before the manager reads it.
            QSettings entry(InstallEntry::FilePath(), QSettings::IniFormat);
            entry.setValue(UninstallEntryName() + "/UninstallString", program);
            entry.setValue(UninstallEntryName() + "/InstallLocation", m_tree.path());
        }
        // Runs on a failed check too, so later tests start without an install entry again.
        const auto noEntry = qScopeGuard([] { QFile::remove(InstallEntry::FilePath()); });
        m_standin->upgrade().setRoot(m_tree.path());
        m_standin->upgrade().setVariant(variant);
        // Empties the record so that the request count below covers this row alone.
        m_standin->recorder().clear();
        QStringList dialogs;
        // Accepts the upgrade and leaves DownloadDialog open, because closing it here would end
        // the download before the server's 404 could be reported. Whatever opens after that is
        // closed.
        ModalWatcher watcher(
            [&dialogs](QWidget *modal) {
                dialogs << modal->metaObject()->className();
                if (auto *button = modal->findChild<QPushButton *>("pushButton_upgrade"))
                    QTest::mouseClick(button, Qt::LeftButton);
                else if (!modal->inherits("DownloadDialog"))
                    modal->close();   // the failure box
            },
            "QDialog");
        bool result_;
        {
            UpgradeManager manager("demo");
            result_ = manager.CheckUpgrade();
        }
        QCOMPARE(dialogs, (QStringList{dialog, "DownloadDialog", "QMessageBox"}));
        QVERIFY2(watcher.seen.last().texts.contains("Not Found"), qPrintable(watcher.seen.last().texts));
        // Exactly one request: a file the server lacks is not asked for again.
        QCOMPARE(m_standin->recorder().requestsTo("files/pc/data/1_9_1/missing.bin").size(), 1);
        QCOMPARE(result_, result);
        // No hand-over may be left waiting after a failed download, whether the upgrade was
        // optional or forced.
        QVERIFY(!UpgradePending());
    }

    // The manifest is capped, and a compressed one is refused, before anything is decided on it.
    void manifestPastTheCapIsRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("larger than the cap") << "huge";
        QTest::newRow("unpacks into a huge one") << "deflate";
    }
    void manifestPastTheCapIsRefused()
    {
        QFETCH(QString, kind);
        BodyServer server;
        if (kind == "deflate") {
            BodyServer::Body body;
            // 64 MiB that is nearly all spaces packs into a small body, so the number of bytes
            // sent would not give away its real size.
            body.data = deflated(currentManifest(64 * 1024 * 1024));
            body.headers = "Content-Encoding: deflate\r\n";
            server.serve("/files/pc/version_info.json", body);
            m_ini->set("HttpUrl", "VersionInfoHostUrl", server.base() + "/files/pc");
        } else {
            m_standin->upgrade().setRoot(m_tree.path());
            m_standin->upgrade().setVariant(kind);
        }
        // Declared after the server and therefore run before the server is destroyed, so the ini
        // file does not keep an address that no longer answers.
        const auto restore = qScopeGuard([this] { m_ini->set("HttpUrl", "VersionInfoHostUrl", m_standin->baseUrl() + "/files/pc"); });
        ModalWatcher watcher({}, "QDialog");
        bool result_;
        {
            UpgradeManager manager("demo");
            result_ = manager.CheckUpgrade();
        }
        // Both manifests are valid JSON and call this client current. Had they been read, the
        // result would be true with no dialog, so false and one error box show the refusal.
        QVERIFY(!result_);
        QCOMPARE(watcher.seen.size(), 1);
        QVERIFY2(watcher.seen.at(0).texts.contains(QString::fromUtf8("网络出错, 版本信息获取失败。")),
                 qPrintable(watcher.seen.at(0).texts));
        if (kind == "deflate")
            QCOMPARE(server.requested, QStringList{"/files/pc/version_info.json"});
    }

private:
    // A manifest that says this client (1.9.0) is current, padded with spaces to at least size bytes.
    static QByteArray currentManifest(int size)
    {
        // The closing brace is held back so that the padding sits inside the object, where JSON
        // allows blanks. If the text had 90 bytes, size 100 would add 9 spaces and the brace. A
        // size below the text's length adds no padding.
        QByteArray json = "{\"version\": \"1.9.0\", \"min_version\": \"1.0.0\", \"install\": {\"min_version\": \"1.0.0\","
                          " \"version\": []}";
        json += QByteArray(std::max(0, size - int(json.size()) - 1), ' ');
        return json + '}';
    }

    // Hidden pages do not count, so a page that is hidden but not yet deleted passes as gone.
    static QList<QWidget *> findStartPages()
    {
        QList<QWidget *> pages;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (qobject_cast<TQ::StartPage *>(widget) && widget->isVisible())
                pages << widget;
        return pages;
    }

    // Members are destroyed in reverse order, so the ini file and the server go before the tree
    // that is served and the profile.
    TempProfile m_profile;
    QTemporaryDir m_tree;
    std::unique_ptr<standin::StandinServer> m_standin;
    std::unique_ptr<TempGlobalIni> m_ini;
};

// Creates a full QApplication, which the dialogs need.
QTEST_MAIN(TestUpgradeManager)
#include "tst_upgrademanager.moc"
