// The upgrade dialogs on the X display: the countdowns, the prompt's links and button, the text
// views that fetch nothing, the finished dialog's notes from the stand-in, the download dialog
// fetching only changed files and refusing bad ones, and the in-place installation with rollback.
#include "testservers.h"
#include "upgradertest.h"

#include <upgrader/downloaddialog.h>
#include <upgrader/finishdialog.h>
#include <upgrader/installentry.h>
#include <upgrader/localtextbrowser.h>
#include <upgrader/progressbar.h>
#include <upgrader/upgradedialog.h>
#include <upgrader/upgradeinfodialog.h>
#include <upgrader/upgradepromptdialog.h>
#include <upgrader/upgradeselectdialog.h>

#include <apitestconfig.h>
#include <api/tqhttpfnc.h>
#include <shell/installation.h>
#include <recorder.h>
#include <standinserver.h>
#include <screencheck.h>
#include <testsupport.h>
#include <windowwait.h>
#include <vorenresources.h>

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTextBrowser>
#include <QTranslator>
#include <QtTest>

using namespace testsupport;

namespace {

// Returns null when the dialog has no push button of that object name. Callers use the result
// unchecked, so the names here must match those in the dialogs.
QPushButton *button(QWidget *dialog, const char *name) { return dialog->findChild<QPushButton *>(name); }

// Runs the dialog inside an outer loop and tells whether a quit request ended that loop too.
struct DialogRun {
    // Starts at a value that is neither Rejected (0) nor Accepted (1), so a dialog whose exec()
    // never returned cannot pass for a real result.
    int result = -1;
    bool quitRequested = false;
};
// Imitates a dialog opened from a running application. The dialog's exec() is nested in the outer
// loop, and whileShown fires 300 ms later inside the dialog's own loop. Once the dialog is over,
// the outer loop has one second to end by itself. If it does, something asked the application to
// quit; if the safety timer has to end it, nothing did.
DialogRun runInOuterLoop(QDialog &dialog, const std::function<void()> &whileShown)
{
    DialogRun run;
    QEventLoop outer;
    bool safetyFired = false;
    // The dialog has to start from a timer so that its loop nests inside the outer one. The outer
    // loop is also the context object of the timers, so a safety timer still pending when this
    // function returns dies with it and never touches the captured locals.
    QTimer::singleShot(0, &outer, [&] {
        QTimer::singleShot(300, &dialog, whileShown);
        run.result = dialog.exec();
        // a quit request has already told the outer loop to end; otherwise the safety timer does
        QTimer::singleShot(1000, &outer, [&] { safetyFired = true; outer.quit(); });
    });
    outer.exec();
    run.quitRequested = !safetyFired;
    return run;
}

} // namespace

class TestUpgradeDialogs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the tests. The server has to be up before its base address can go into the
    // ini, and a failed start leaves the function at the QVERIFY2, before the ini is made.
    void initTestCase()
    {
        InitVorenResources();
        // The baseline version for the whole class: the notes path logs/1.9.0.txt, the
        // current-version label and the minimum-version rows all count on it.
        QCoreApplication::setApplicationVersion("1.9.0");
        // Shortens the countdown step to 60 ms, so the eight steps take about 480 ms.
        qputenv("VOREN_TEST_UPGRADE_TICK_MS", "60");
        m_standin = std::make_unique<standin::StandinServer>(standin::StandinOptions());
        QString error;
        QVERIFY2(m_standin->start(&error), qPrintable(error));
        m_ini = std::make_unique<TempGlobalIni>();
        m_ini->set("HttpUrl", "VersionInfoHostUrl", m_standin->baseUrl() + "/files/pc");
    }
    // Runs before each test and each data row. The download tests point the server at temporary
    // folders that vanish when they end, so the root must go back to the fixtures. Clearing the
    // recorder lets the request counts start from zero.
    void init()
    {
        m_standin->upgrade().setRoot(standin::StandinServer::defaultFixturesDir() + "/upgrade");
        m_standin->recorder().clear();
    }

    void countdownChoosesTheUpgrade_data()
    {
        QTest::addColumn<bool>("forced");
        QTest::newRow("forced") << true;
        QTest::newRow("optional") << false;
    }
    // Left alone, both dialogs must count down to zero and then accept by themselves, as if the
    // upgrade button had been clicked.
    void countdownChoosesTheUpgrade()
    {
        QFETCH(bool, forced);
        std::unique_ptr<QDialog> dialog;
        if (forced)
            dialog = std::make_unique<UpgradeInfoDialog>();
        else
            dialog = std::make_unique<UpgradeSelectDialog>();
        QPushButton *upgrade = button(dialog.get(), "pushButton_upgrade");
        // The label before the first tick is worded slightly differently from the labels the ticks
        // set further down. The comparisons are exact, so both wordings matter.
        QCOMPARE(upgrade->text(), QString::fromUtf8("立即升级(8s)"));
        QStringList texts;
        QTimer sampler;
        connect(&sampler, &QTimer::timeout, this, [&] {
            // On an empty list value(-1) gives an empty string instead of failing, so the first
            // sample is added. After that only a changed label is added.
            if (texts.value(texts.size() - 1) != upgrade->text())
                texts << upgrade->text();
        });
        // Sampling every 5 ms against a 60 ms step gives about twelve looks at each label, so a
        // step is unlikely to be missed.
        sampler.start(5);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(dialog->exec(), int(QDialog::Accepted));
        // Eight steps of 60 ms make 480 ms. The 20 ms of slack allows for timer inaccuracy and for
        // the clock starting only after the dialog was made.
        QVERIFY(clock.elapsed() >= 8 * 60 - 20);
        QCOMPARE(upgrade->text(), QString::fromUtf8("立刻升级(0s)"));
        // 7 is the first label set by a tick and 1 the last before zero, so seeing both shows that
        // the count really ran down instead of jumping to its end.
        QVERIFY2(texts.contains(QString::fromUtf8("立刻升级(7s)")) && texts.contains(QString::fromUtf8("立刻升级(1s)")),
                 qPrintable(texts.join(",")));
    }

    // The result column holds the exec() value, 1 for accepted and 0 for rejected. Closing the
    // optional dialog and choosing next time both reject; only the quit column tells them apart.
    void buttons_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("buttonName");
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("quit");
        QTest::newRow("forced upgrade") << "forced" << "pushButton_upgrade" << 1 << false;
        QTest::newRow("forced close") << "forced" << "pushButton_close" << 0 << false;
        QTest::newRow("optional upgrade") << "optional" << "pushButton_upgrade" << 1 << false;
        QTest::newRow("optional next time") << "optional" << "pushButton_ignore" << 0 << false;
        QTest::newRow("optional close asks to quit") << "optional" << "pushButton_close" << 0 << true;
    }
    void buttons()
    {
        QFETCH(QString, kind);
        QFETCH(QString, buttonName);
        QFETCH(int, result);
        QFETCH(bool, quit);
        // The long step is in force only while the dialog is constructed, and the short one is
        // back before exec(). The test therefore relies on the dialog picking up the step in its
        // constructor. With 60 seconds per step, the click after 300 ms comes well before the
        // first tick.
        qputenv("VOREN_TEST_UPGRADE_TICK_MS", "60000");   // no countdown here
        std::unique_ptr<QDialog> dialog;
        if (kind == "forced")
            dialog = std::make_unique<UpgradeInfoDialog>();
        else
            dialog = std::make_unique<UpgradeSelectDialog>();
        qputenv("VOREN_TEST_UPGRADE_TICK_MS", "60");
        // The lambda goes into a std::function, which needs a copyable callable, so it captures a
        // plain pointer and not the unique_ptr. The dialog outlives the run, so the pointer stays
        // valid.
        QDialog *raw = dialog.get();
        const DialogRun run = runInOuterLoop(*dialog, [raw, buttonName] {
            QTest::mouseClick(raw->findChild<QPushButton *>(buttonName), Qt::LeftButton);
        });
        QCOMPARE(run.result, result);
        QCOMPARE(run.quitRequested, quit);
        // Only the optional dialog offers QuitRequested(). Its own answer must agree with what the
        // outer loop saw.
        if (auto *optional = qobject_cast<UpgradeSelectDialog *>(raw))
            QCOMPARE(optional->QuitRequested(), quit);
        if (quit) {
            // Without a main loop Qt keeps the quit request; a main loop's end clears it.
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
            // The zero timer queued above ends this main loop as soon as it starts. The loop is
            // run only for the clearing that comes with its end.
            QCoreApplication::exec();
            // Proves that the quit request is gone before the next row runs. A loop started under
            // a standing request would return at once, without reaching the timer that exits with
            // 7.
            QEventLoop probe;
            QTimer::singleShot(0, &probe, [&probe] { probe.exit(7); });
            QCOMPARE(probe.exec(), 7);
        }
    }

    void versionLabels()
    {
        UpgradeInfoDialog forced;
        forced.SetVersion("2.0.1");
        QCOMPARE(forced.findChild<QLabel *>("label_version")->text(), QString::fromUtf8("升级版本：V2.0.1"));
        UpgradeSelectDialog optional;
        // An empty version still leaves the brackets in the optional dialog's label.
        optional.SetVersion("");
        QCOMPARE(optional.findChild<QLabel *>("label_version")->text(), QString::fromUtf8("[] 新版本上线"));
    }

    void screenshotsOfTheChoiceDialogs()
    {
        // With 400 ms per step the picture of the forced dialog, taken after 1000 ms, falls after
        // two ticks and shows a running count. The whole countdown would take 3200 ms, so the
        // dialog is still open then.
        qputenv("VOREN_TEST_UPGRADE_TICK_MS", "400");
        UpgradeInfoDialog forced;
        forced.SetVersion("1.9.1");
        forced.SetDescription(QString::fromUtf8("<p style='font-size:16px'>新增功能：</p><p>1. 课堂录制更稳定</p>"));
        QTimer::singleShot(1000, &forced, [&] {
            // A failed QVERIFY returns from the lambda only and skips the reject() below. The
            // dialog then ends through its own countdown, and the test is still marked as failed.
            QVERIFY(!takeScreenshot("upgrade_forced_counting_down").isEmpty());
            forced.reject();
        });
        forced.exec();
        UpgradeSelectDialog optional;
        optional.SetVersion("1.9.1");
        QTimer::singleShot(500, &optional, [&] {
            QVERIFY(!takeScreenshot("upgrade_optional").isEmpty());
            optional.reject();
        });
        optional.exec();
        qputenv("VOREN_TEST_UPGRADE_TICK_MS", "60");
    }

    // The expected markup is exact, including the break that stands between links and not after
    // the last one.
    void promptLinks_data()
    {
        QTest::addColumn<QStringList>("urls");
        QTest::addColumn<QString>("html");
        QTest::newRow("two links, numbered") << QStringList{"https://a.example/x.tar.gz", "http://b.example/y"}
                                             << "<a href='https://a.example/x.tar.gz'>Download1</a><br/>"
                                                "<a href='http://b.example/y'>Download2</a>";
        // The number counts the links that are shown, not the position in the input: the third
        // address becomes Download1 because the two before it are dropped.
        QTest::newRow("other schemes left out") << QStringList{"file:///etc/passwd", "javascript:alert(1)", "https://c.example/"}
                                                << "<a href='https://c.example/'>Download1</a>";
        // The attribute is delimited by single quotes, so a raw quote in the address would end it
        // and let the rest become markup. The expected text has the quote as %27, the angle
        // brackets as %3E and %3C, and the space as %20.
        QTest::newRow("quotes cannot leave the attribute")
            << QStringList{"https://d.example/a'><img src=x>"}
            << "<a href='https://d.example/a%27%3E%3Cimg%20src=x%3E'>Download1</a>";
        QTest::newRow("none") << QStringList() << "";
    }
    void promptLinks()
    {
        QFETCH(QStringList, urls);
        QFETCH(QString, html);
        QList<QUrl> list;
        for (const QString &url : urls)
            list << QUrl(url);
        QCOMPARE(UpgradePromptDialog::LinksHtml(list), html);
    }

    // The minimum is compared with the running version 1.9.0: a minimum of 1.9.1 is above it and
    // disables the button, while 1.9.0 itself still allows the upgrade. Each value is a ready-made
    // list of JSON strings, spliced into the document below.
    void promptButton_data()
    {
        QTest::addColumn<QString>("minimum");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("below the minimum") << "\"1\",\"9\",\"1\"" << false;
        QTest::newRow("at the minimum") << "\"1\",\"9\",\"0\"" << true;
    }
    void promptButton()
    {
        QFETCH(QString, minimum);
        QFETCH(bool, enabled);
        // The download address has a blank on either side, and the link expected further down has
        // none, so the blanks must be trimmed on the way.
        const QByteArray json = "{\"windows\": {\"version\": [\"2\",\"0\",\"0\"], \"min_version\": [" + minimum.toUtf8() +
                                "], \"download\": [\" https://a.example/v.tar.gz \"], \"description\": \"<b>new</b>\"}}";
        UpgradePromptDialog dialog(ParseVersionInfo(QJsonDocument::fromJson(json)));
        QCOMPARE(button(&dialog, "pushButton_OK")->isEnabled(), enabled);
        QCOMPARE(dialog.findChild<QLabel *>("label_current_version")->text(), QString("1.9.0"));
        QCOMPARE(dialog.findChild<QLabel *>("label_latease_version")->text(), QString("2.0.0"));
        QCOMPARE(dialog.findChild<QLabel *>("label_links")->text(),
                 QString("<a href='https://a.example/v.tar.gz'>Download1</a>"));
        // A disabled button ignores clicks, so the row below the minimum has to leave through the
        // title bar's close button, or the dialog would never end.
        const DialogRun run = runInOuterLoop(dialog, [&dialog, enabled] {
            if (enabled)
                QTest::mouseClick(dialog.findChild<QPushButton *>("pushButton_OK"), Qt::LeftButton);
            else
                QTest::mouseClick(dialog.findChild<QPushButton *>("btnMenu_Close"), Qt::LeftButton);
        });
        QCOMPARE(run.result, enabled ? 1 : 0);
    }

    void promptScreenshot()
    {
        // The minimum 2.0.0 lies above the running 1.9.0, so the picture shows the case in which
        // the program cannot upgrade itself.
        const QByteArray json = "{\"windows\": {\"version\": [\"2\",\"0\",\"0\"], \"min_version\": [\"2\",\"0\",\"0\"],"
                                " \"download\": [\"https://www.example.com/voren-2.0.0.tar.gz\", \"https://mirror.example.com/v.tar.gz\"],"
                                " \"description\": \"<p>2.0.0 needs a new installation.</p>\"}}";
        UpgradePromptDialog dialog(ParseVersionInfo(QJsonDocument::fromJson(json)));
        QTimer::singleShot(400, &dialog, [&] {
            QVERIFY(!takeScreenshot("upgrade_reinstall_prompt").isEmpty());
            dialog.reject();
        });
        QCOMPARE(dialog.exec(), 0);
    }

    // The four outcomes of the check. Only the newest version gives true, and it is also the only
    // row in which no dialog may appear.
    void checkVersionAsksTheServer_data()
    {
        QTest::addColumn<QString>("appVersion");
        QTest::addColumn<bool>("serverThere");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("dialogText");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("newest: nothing shown") << "1.9.0" << true << true << "" << "";
        QTest::newRow("older: the prompt, closed") << "1.8.0" << true << false << "1.8.0" << "";
        QTest::newRow("no server: the warning") << "1.9.0" << false << false << "" << "";
        // The ampersand and the apostrophe would show if the message were escaped or its ampersand
        // taken for a shortcut mark on the way to the screen.
        QTest::newRow("refusal shown as written") << "1.9.0" << true << false << "Tom & Jerry's version is closed"
                                                  << "Tom & Jerry's version is closed";
    }
    void checkVersionAsksTheServer()
    {
        QFETCH(QString, appVersion);
        QFETCH(bool, serverThere);
        QFETCH(bool, result);
        QFETCH(QString, dialogText);
        QFETCH(QString, refusal);
        // Prepares one failure for the next version request, so it must be in place before
        // CheckVersion runs.
        if (!refusal.isEmpty())
            m_standin->routes().failNext("version/pc", 1, refusal);
        m_ini->pointAt(serverThere ? m_standin->hostUrl() : QString("127.0.0.1:%1").arg(freeLoopbackPort()),
                       m_standin->wsPort(), QString::fromLatin1(m_standin->options().salt));
        QCoreApplication::setApplicationVersion(appVersion);
        // Has to exist before CheckVersion, which does not return while its modal dialog is open.
        // The class name limits the watcher to dialogs of that kind.
        ModalWatcher watcher({}, "TQDialog");
        // Made on the heap and not deleted here, because CheckVersion is expected to get rid of
        // it. The QPointer turns null when that happens, and the check below retries because the
        // deletion may need a turn of the event loop.
        auto *waiting = new QObject;
        QPointer<QObject> guard(waiting);
        const bool checked = CheckVersion(waiting);
        // Put back before the first comparison, since a failing QCOMPARE leaves the function and
        // would pass the row's version on to later tests.
        QCoreApplication::setApplicationVersion("1.9.0");
        QCOMPARE(checked, result);
        QTRY_VERIFY(guard.isNull());
        QCOMPARE(m_standin->recorder().requestsTo("version/pc").size(), serverThere ? 1 : 0);
        if (result) {
            QVERIFY(watcher.seen.isEmpty());
        } else {
            QCOMPARE(watcher.seen.size(), 1);
            if (!serverThere)
                QVERIFY2(watcher.seen.at(0).texts.contains(QString::fromUtf8("版本信息获取失败!")), qPrintable(watcher.seen.at(0).texts));
            else
                QVERIFY2(watcher.seen.at(0).texts.contains(dialogText), qPrintable(watcher.seen.at(0).texts));
        }
    }

    // The text view must give nothing for a local file or a web address, yet still load pictures
    // compiled into the program. An invalid QVariant means that nothing was loaded.
    void textViewsFetchNothing()
    {
        QTemporaryDir dir;
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        // The file must really exist and be a readable image, or the refusal below would prove
        // nothing.
        QVERIFY(image.save(dir.filePath("local.png")));
        LocalTextBrowser browser;
        QVERIFY(!browser.loadResource(QTextDocument::ImageResource, QUrl::fromLocalFile(dir.filePath("local.png"))).isValid());
        QVERIFY(!browser.loadResource(QTextDocument::ImageResource, QUrl("http://127.0.0.1:9/x.png")).isValid());
        QVERIFY(browser.loadResource(QTextDocument::ImageResource, QUrl("qrc:/upgrade/images/upgrader/close.png")).isValid());
        // The plain QTextBrowser would have read the file: the check above is what differs.
        QTextBrowser plain;
        QVERIFY(plain.loadResource(QTextDocument::ImageResource, QUrl::fromLocalFile(dir.filePath("local.png"))).isValid());
    }

    void releaseNotesMarkup_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("html");
        // A carriage return with its line feed counts as one break, not two.
        QTest::newRow("lines") << QByteArray("1.9.1\r\n- a\n- b") << "1.9.1<br/>- a<br/>- b";
        QTest::newRow("line-break tags") << QByteArray("1.9.1<br/>- a<BR>- b<br />- c")
                                         << "1.9.1<br/>- a<br/>- b<br/>- c";
        // Everything but the line-break tag is escaped, so bold and image tags in the notes appear
        // as characters and have no effect.
        QTest::newRow("other tags stay text") << QByteArray("<b>x</b> <img src=y> <br/>")
                                              << "&lt;b&gt;x&lt;/b&gt; &lt;img src=y&gt; <br/>";
        // Guards against matching on the first letters alone: the name must end after br, or the
        // tag is ordinary text.
        QTest::newRow("a tag that only starts like one") << QByteArray("<brx>") << "&lt;brx&gt;";
    }
    void releaseNotesMarkup()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, html);
        QCOMPARE(ReleaseNotesHtml(body), html);
    }

    // The upgrade dialogs with their texts, in English and in Chinese: each text has its room and
    // every picture loads.
    void readsWhole_data()
    {
        screencheck::addLanguageRows();
    }
    void readsWhole()
    {
        QFETCH(QString, language);
        // Made before the dialogs and kept until the end of the test, so that they are built and
        // checked under the row's language.
        const screencheck::Language translation(language);
        QVERIFY(translation.loaded());
        // Stands before the first dialog so that it is there when their pictures load.
        screencheck::PictureWarnings warnings;
        QStringList findings;
        // Shows one dialog, checks it and adds what is wrong to the shared list. A failed QVERIFY
        // leaves only this lambda, so the remaining dialogs are still checked, and the findings
        // are reported together at the end.
        auto keep = [&](QDialog &dialog, const QString &name) {
            dialog.show();
            QVERIFY(testsupport::WaitForExposed(&dialog));
            QCoreApplication::processEvents();
            findings << screencheck::checkAndKeep(&dialog, QStringLiteral("upgrade-%1-%2").arg(language, name), warnings);
            dialog.reject();
        };
        qputenv("VOREN_TEST_UPGRADE_TICK_MS", "3600000");   // the countdown stands still meanwhile
        {
            UpgradeInfoDialog forced;
            forced.SetVersion("1.9.1");
            forced.SetDescription(QString::fromUtf8("<p>新增功能：</p><p>1. 课堂录制更稳定</p>"));
            keep(forced, "forced");
        }
        {
            UpgradeSelectDialog optional;
            optional.SetVersion("1.9.1");
            keep(optional, "optional");
        }
        {
            const QByteArray json = "{\"windows\": {\"version\": [\"2\",\"0\",\"0\"], \"min_version\": [\"2\",\"0\",\"0\"],"
                                    " \"download\": [\"https://www.example.com/voren-2.0.0.tar.gz\"],"
                                    " \"description\": \"<p>2.0.0</p>\"}}";
            UpgradePromptDialog prompt(ParseVersionInfo(QJsonDocument::fromJson(json)));
            keep(prompt, "prompt");
        }
        {
            FinishDialog finished;
            auto *view = finished.findChild<QTextBrowser *>("textBrowser");
            // The notes arrive from the server after the dialog is made. Checking earlier would
            // measure a view without its text.
            QTRY_VERIFY_WITH_TIMEOUT(view->toPlainText().contains("1.9.0"), 10000);
            keep(finished, "finished");
        }
        // Restored before the final check, which would leave the function on a finding and carry
        // the one-hour step into the following tests.
        qputenv("VOREN_TEST_UPGRADE_TICK_MS", "60");
        QVERIFY2(findings.isEmpty(), qPrintable(findings.join('\n')));
    }

    void finishedDialogShowsTheNotes()
    {
        FinishDialog dialog;
        auto *view = dialog.findChild<QTextBrowser *>("textBrowser");
        QTRY_VERIFY_WITH_TIMEOUT(view->toPlainText().contains(QString::fromUtf8("1.9.0 版本更新说明")), 10000);
        // markup in the notes is shown as text, line breaks kept
        QVERIFY(view->toPlainText().contains(QString::fromUtf8("<b>不是粗体</b>")));
        QVERIFY(view->toPlainText().contains(QString::fromUtf8("版本说明 <b>不是粗体</b>")));
        // The line breaks of the notes must survive as separate lines; joined into one paragraph,
        // they would count as a single line.
        QCOMPARE(view->toPlainText().split('\n', Qt::SkipEmptyParts).size(), 3);
        // The file name comes from the running version, and the notes are fetched once.
        QCOMPARE(m_standin->recorder().requestsTo("files/pc/logs/1.9.0.txt").size(), 1);
        QSignalSpy shown(&dialog, &FinishDialog::ShowVersionInfo);
        bool visibleWhenAsked = false;
        // The slot runs while the signal is being emitted, so it records whether the dialog was
        // still on screen at that moment. A signal sent only after the dialog had closed would
        // leave the flag false.
        connect(&dialog, &FinishDialog::ShowVersionInfo, this, [&] { visibleWhenAsked = dialog.isVisible(); });
        QTimer::singleShot(300, &dialog, [&] {
            QVERIFY(!takeScreenshot("upgrade_finished").isEmpty());
            QTest::mouseClick(button(&dialog, "pushButton_detail"), Qt::LeftButton);
        });
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QCOMPARE(shown.count(), 1);
        QVERIFY(visibleWhenAsked);
    }

    // Notes past the cap, announced or not, and compressed notes are refused as they arrive.
    void finishedDialogRefusesHugeOrCompressedNotes_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("shown");
        // The cap is 262144 bytes, which is 256 KiB. This row has no announced length, so only
        // counting the bytes as they arrive can find the excess.
        QTest::newRow("endless, no length") << "endless" << "longer than 262144 bytes";
        QTest::newRow("announced 200 MB") << "announced" << "longer than 262144 bytes";
        QTest::newRow("deflate") << "deflate" << "sent compressed (deflate)";
    }
    void finishedDialogRefusesHugeOrCompressedNotes()
    {
        QFETCH(QString, kind);
        QFETCH(QString, shown);
        BodyServer server;
        BodyServer::Body body;
        if (kind == "deflate") {
            // 64 MiB of one repeated letter shrinks to a tiny fraction on the wire, so a limit on
            // received bytes alone would let the body through and the expansion would come later.
            // The expected refusal names the encoding, not the size.
            body.data = deflated(QByteArray(64 * 1024 * 1024, 'n'));
            body.headers = "Content-Encoding: deflate\r\n";
        } else {
            // Four blocks of 65536 bytes make exactly 262144, so a repeated block passes the cap
            // with the fifth.
            body.data = QByteArray(65536, 'n');
            body.endless = true;
            // -1 stands for a reply without a length; otherwise 209715200 bytes are announced, far
            // above the cap.
            body.announced = kind == "endless" ? -1 : 200 * 1024 * 1024;
        }
        server.serve("/files/pc/logs/1.9.0.txt", body);
        m_ini->set("HttpUrl", "VersionInfoHostUrl", server.base() + "/files/pc");
        // The ini is shared by the whole class, and a failing check returns early. The guard puts
        // the address back on every way out.
        const auto restore = qScopeGuard([this] { m_ini->set("HttpUrl", "VersionInfoHostUrl", m_standin->baseUrl() + "/files/pc"); });
        FinishDialog dialog;
        auto *view = dialog.findChild<QTextBrowser *>("textBrowser");
        QTRY_VERIFY2_WITH_TIMEOUT(view->toPlainText().contains(shown), qPrintable(view->toPlainText().left(200)), 30000);
        // None of the refused body may remain in the view, not even the part that had already
        // arrived.
        QVERIFY(!view->toPlainText().contains("nnnn"));
    }

    // A file that trickles within its listed size ends the download after one window of the
    // minimum rate, with a box, instead of holding the dialog until the file's deadline.
    void tricklingFileEndsTheDownload()
    {
        QTemporaryDir app;
        // The installed list already has the program lines that the new list repeats, so big.bin
        // is the only file left to fetch.
        writeTreeFile(app.filePath("hash.sha1"), programLines());
        const QByteArray file(1024 * 1024, 'f');
        BodyServer server;
        BodyServer::Body list;
        list.data = listLine("big.bin", file) + programLines();
        server.serve("/files/pc/hash/2_0_10.sha1", list);
        BodyServer::Body slow;
        slow.data = file;
        // 16 bytes every 50 ms is 320 bytes a second. At that pace the 1048576 bytes would take
        // about 55 minutes, although data never stops arriving.
        slow.chunkBytes = 16;
        slow.intervalMs = 50;
        server.serve("/files/pc/data/2_0_10/big.bin", slow);
        m_ini->set("HttpUrl", "VersionInfoHostUrl", server.base() + "/files/pc");
        const auto restore = qScopeGuard([this] { m_ini->set("HttpUrl", "VersionInfoHostUrl", m_standin->baseUrl() + "/files/pc"); });
        ModalWatcher watcher;
        DownloadDialog dialog("2.0.10");
        dialog.SetApplicationDir(app.path());
        // A minimum of 4096 bytes a second over a window of 1500 ms asks for 6144 bytes, the 6.00
        // KB in the expected message, where the 1.5 seconds appear rounded to 2. The server
        // delivers only about 30 pieces of 16 bytes, or 480 bytes, in that time.
        dialog.SetTransferLimits(4096, 1500, 32768);
        QTimer::singleShot(90000, &dialog, &QDialog::reject);   // only if the minimum rate fails
        dialog.GetSha1File();
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        QCOMPARE(watcher.seen.size(), 1);
        QVERIFY2(watcher.seen.at(0).texts.contains("less than 6.00 KB arrived in 2 seconds."),
                 qPrintable(watcher.seen.at(0).texts));
        // The list comes first and the file once: the slow file is not requested again after the
        // download has given up.
        QCOMPARE(server.requested, (QStringList{"/files/pc/hash/2_0_10.sha1", "/files/pc/data/2_0_10/big.bin"}));
    }

    void finishedDialogKeepsTheError()
    {
        // Needed only while the dialog is constructed, as that is when it picks the notes to ask
        // for. The baseline version returns right afterwards.
        QCoreApplication::setApplicationVersion("9.9.9");   // the server has no notes for it
        FinishDialog dialog;
        QCoreApplication::setApplicationVersion("1.9.0");
        auto *view = dialog.findChild<QTextBrowser *>("textBrowser");
        QTRY_VERIFY_WITH_TIMEOUT(view->toPlainText().contains("Not Found"), 10000);
        QTest::qWait(200);   // the finished handler has run by now and left the error
        QVERIFY(view->toPlainText().contains("Not Found"));
        // The view must show the error itself and not the source of an HTML error page.
        QVERIFY(!view->toPlainText().contains("<html>"));
        QSignalSpy shown(&dialog, &FinishDialog::ShowVersionInfo);
        QTimer::singleShot(100, &dialog, [&] { QTest::mouseClick(button(&dialog, "pushButton_close"), Qt::LeftButton); });
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        // Closing the dialog rejects it and must not lead to the version page; only the detail
        // button does that.
        QCOMPARE(shown.count(), 0);
    }

    void upgradedShowsTheNotesOnce()
    {
        TempProfile profile;
        // Must come before the first use of InstallEntry, so that the entry is written under the
        // temporary profile and not the user's own.
        profile.applyToThisProcess();
        QVERIFY(!ShowUpgradeInfoOnce(nullptr, {}));   // no entry yet
        InstallEntry::SetUpgraded(true);
        QVERIFY(InstallEntry::Upgraded());
        int versionTab = 0;
        // The call below blocks in the modal dialog, so the click on its detail button has to come
        // from the watcher. The null check skips a modal widget that has no such button.
        ModalWatcher watcher(
            [](QWidget *modal) {
                if (auto *detail = modal->findChild<QPushButton *>("pushButton_detail"))
                    QTest::mouseClick(detail, Qt::LeftButton);
            },
            "FinishDialog");
        QVERIFY(ShowUpgradeInfoOnce(nullptr, [&] { ++versionTab; }));
        QCOMPARE(versionTab, 1);
        QCOMPARE(watcher.seen.size(), 1);
        QCOMPARE(watcher.seen.at(0).className, QString("FinishDialog"));
        // Showing the dialog uses up the mark, which is why the second call further down shows
        // nothing and returns false.
        QVERIFY(!InstallEntry::Upgraded());
        // The key stays in the file with the text false; it is not removed.
        QCOMPARE(QSettings(InstallEntry::FilePath(), QSettings::IniFormat).value(UninstallEntryName() + "/upgraded").toString(),
                 QString("false"));
        QVERIFY(!ShowUpgradeInfoOnce(nullptr, [&] { ++versionTab; }));
        QCOMPARE(watcher.seen.size(), 1);
    }

    // The download dialog against an update tree made here.
    void downloadFetchesOnlyChangedFiles()
    {
        QTemporaryDir app, server;
        // One file for each case: a.txt changes in content and size, b.txt is missing from the new
        // list, keep.txt is the same in both, and the plugin is new and lies in a subfolder that
        // has to be created.
        const QByteArray oldA = "old a", newA = "new a, longer", b = "b", keep = "keep me", plugin(200000, 'p');
        writeTreeFile(app.filePath("a.txt"), oldA);
        writeTreeFile(app.filePath("b.txt"), b);
        writeTreeFile(app.filePath("keep.txt"), keep);
        writeTreeFile(app.filePath("hash.sha1"),
                      listLine("a.txt", oldA) + listLine("b.txt", b) + listLine("keep.txt", keep) + programLines());
        writeTreeFile(server.filePath("hash/2_0_10.sha1"),
                      listLine("a.txt", newA) + listLine("keep.txt", keep) + listLine("plugins/new.dll", plugin) + programLines());
        writeTreeFile(server.filePath("data/2_0_10/a.txt"), newA);
        // Served although it must not be fetched: a needless request would then succeed and stand
        // out in the recorded paths, not end in a missing-file error.
        writeTreeFile(server.filePath("data/2_0_10/keep.txt"), keep);
        writeTreeFile(server.filePath("data/2_0_10/plugins/new.dll"), plugin);
        m_standin->upgrade().setRoot(server.path());

        DownloadDialog dialog("2.0.10");
        // Has to come before GetSha1File(), because the fetched list is compared with the
        // hash.sha1 in this folder.
        dialog.SetApplicationDir(app.path());
        QCOMPARE(dialog.findChild<QLabel *>("label_version")->text(), QString::fromUtf8("升级版本：V2.0.10"));
        QList<int> values;
        connect(dialog.findChild<ProgressBar *>("progressBar"), &QProgressBar::valueChanged, this, [&](int v) { values << v; });
        dialog.show();
        QVERIFY(testsupport::WaitForExposed(&dialog));
        QVERIFY(!takeScreenshot("upgrade_download").isEmpty());
        dialog.GetSha1File();
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        // The files to fetch are those that are new or whose entry changed.
        QCOMPARE(dialog.GetUpdateFiles(), (QStringList{"a.txt", "plugins/new.dll"}));
        // The files to move out of the installation: a.txt because a new copy replaces it, b.txt
        // because the new version no longer has it. The new plugin has nothing to move out.
        QCOMPARE(dialog.GetObsoleteFiles(), (QStringList{"a.txt", "b.txt"}));
        const QString folder = dialog.GetDownloadDir().absolutePath();
        QCOMPARE(readFile(folder + "/data/a.txt"), newA);
        QCOMPARE(readFile(folder + "/data/plugins/new.dll"), plugin);
        QVERIFY(QFile::exists(folder + "/2_0_10.sha1"));
        QStringList fetched;
        for (const QJsonValue &record : m_standin->recorder().requests())
            fetched << record.toObject().value("path").toString();
        // Dots in the version become underscores in the paths. The order is fixed: the list first,
        // then the files in the order of the list.
        QCOMPARE(fetched, (QStringList{"files/pc/hash/2_0_10.sha1", "files/pc/data/2_0_10/a.txt",
                                       "files/pc/data/2_0_10/plugins/new.dll"}));
        QVERIFY(!values.isEmpty());
        QCOMPARE(values.last(), 100);
        QVERIFY(*std::max_element(values.begin(), values.end()) <= 100);
        // Progress may stand still but never go back, even from one file to the next. Together
        // with the last value of 100 this covers the whole run.
        QVERIFY(std::is_sorted(values.begin(), values.end()));
        QCOMPARE(dialog.findChild<QLabel *>("label_progress")->text(), QString("100"));
    }

    // The last column counts the file requests made after the list. Rows with 0 are refused on the
    // list alone, before any file is asked for; in the others the list is accepted and the file
    // itself fails.
    void downloadRefusesBadLists_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QByteArray>("served");   // content of data/2_0_10/a.txt
        QTest::addColumn<QString>("boxText");
        QTest::addColumn<int>("fetchedFiles");
        const QByteArray good = "new a";
        // Both contents are five bytes long, so the size agrees and only the digest can reveal the
        // difference.
        QTest::newRow("digest differs") << listLine("a.txt", good) << QByteArray("new b") << "Cryptographic hashes do not match." << 1;
        // The digest is right for the served content, but the list says 6 bytes and 5 arrive.
        QTest::newRow("size differs") << QByteArray("a.txt=6," + QCryptographicHash::hash(good, QCryptographicHash::Sha1).toHex() + "\n")
                                      << good << "Cryptographic hashes do not match." << 1;
        QTest::newRow("entry without a digest") << QByteArray("a.txt=5\n") + programLines() << good
                                                << "Line 1 of the file list" << 0;
        QTest::newRow("parent folder in a name") << listLine("../evil.txt", good) + programLines() << good
                                                 << "Line 1 of the file list" << 0;
        QTest::newRow("list separator in a name") << programLines() + listLine("a$b.txt", good) << good
                                                  << "Line 3 of the file list" << 0;
        // Only a.txt exists on the server, so the request for b.txt is made and fails.
        QTest::newRow("file missing on the server") << listLine("b.txt", good) << good << "Not Found" << 1;
        // The number is the largest signed 64-bit value, so it parses as an integer; the line has
        // to be refused for its size.
        QTest::newRow("size beyond any file")
            << QByteArray("a.txt=9223372036854775807," + QCryptographicHash::hash(good, QCryptographicHash::Sha1).toHex() + "\n")
            << good << "Line 1 of the file list" << 0;
        QTest::newRow("error page as the list") << QByteArray("<html><body><h1>Service Unavailable</h1></body></html>\n")
                                                << good << "Line 1 of the file list" << 0;
        QTest::newRow("list cut after its first line") << listLine("a.txt", good) << good << "does not name voren," << 0;
        // A list must name both programs. This one has the first, so the message moves on to the
        // second.
        QTest::newRow("list without the upgrade program")
            << listLine("a.txt", good) + listLine("voren", "client") << good << "does not name voren-upgrade," << 0;
        QTest::newRow("comment lines") << QByteArray("; made by hand\n") + listLine("a.txt", good) + programLines() << good
                                       << "Line 1 of the file list" << 0;
    }
    void downloadRefusesBadLists()
    {
        QFETCH(QByteArray, list);
        QFETCH(QByteArray, served);
        QFETCH(QString, boxText);
        QFETCH(int, fetchedFiles);
        QTemporaryDir app, server;
        writeTreeFile(app.filePath("hash.sha1"), programLines());
        // Rows that should reach a file need the program lines to be accepted; they are added here
        // and not in the row. Rows refused on the list are served exactly as written.
        writeTreeFile(server.filePath("hash/2_0_10.sha1"), fetchedFiles > 0 ? list + programLines() : list);
        writeTreeFile(server.filePath("data/2_0_10/a.txt"), served);
        m_standin->upgrade().setRoot(server.path());
        ModalWatcher watcher;
        // Declared outside the block below, because the folder is looked for again after the
        // dialog has been destroyed.
        QString folder;
        {
            DownloadDialog dialog("2.0.10");
            dialog.SetApplicationDir(app.path());
            dialog.GetSha1File();
            QCOMPARE(dialog.exec(), int(QDialog::Rejected));
            folder = dialog.GetDownloadDir().absolutePath();
        }
        QCOMPARE(watcher.seen.size(), 1);
        QCOMPARE(watcher.seen.at(0).title, QString::fromUtf8("错误"));
        QVERIFY2(watcher.seen.at(0).texts.contains(boxText), qPrintable(watcher.seen.at(0).texts));
        // One request for the list plus those the row expects.
        QCOMPARE(m_standin->recorder().requests().size(), 1 + fetchedFiles);
        QVERIFY(!QFile::exists(folder));   // the dialog's folder goes with it
        QVERIFY(!QFile::exists(QDir(app.path()).absoluteFilePath("../evil.txt")));
    }

    void closeButtonRejects()
    {
        QTemporaryDir app;
        DownloadDialog dialog("1.9.1");
        dialog.SetApplicationDir(app.path());
        dialog.GetSha1File();
        // The zero timer fires once exec() runs its loop, so the click closes the dialog early,
        // after the list has been asked for.
        QTimer::singleShot(0, &dialog, [&] { QTest::mouseClick(button(&dialog, "pushButton_close"), Qt::LeftButton); });
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    }

    // In-place installation in temporary folders.
    void installReplacesWithBackups()
    {
        QTemporaryDir app, update;
        writeTreeFile(app.filePath("a.dll"), "old a");
        writeTreeFile(app.filePath("plugins/x.dll"), "old x");
        writeTreeFile(update.filePath("data/a.dll"), "new a");
        writeTreeFile(update.filePath("data/plugins/x.dll"), "new x");
        // Used for both lists: each file is moved out to the backups and then replaced by its new
        // version.
        const QStringList names{"a.dll", "plugins/x.dll"};
        UpgradeDialog dialog("2.0.0", QDir(update.path()), names, names);
        // Set before exec(), since the installation begins shortly after the loop starts and needs
        // its target folder by then.
        dialog.SetApplicationDir(app.path());
        QList<int> values;
        connect(dialog.findChild<ProgressBar *>("progressBar"), &QProgressBar::valueChanged, this, [&](int v) { values << v; });
        QCOMPARE(dialog.findChild<QLabel *>("label_version")->text(), QString::fromUtf8("升级版本：V2.0.0"));
        QVERIFY(!button(&dialog, "pushButton_close")->isVisible());
        // Its installation starts shortly after it is made and ends the dialog: showing it and
        // waiting for it before its run could let the installation end first and leave the run
        // waiting. The picture is taken at the first step, the installation held meanwhile.
        bool exposed = false;
        QString shot;
        connect(dialog.findChild<ProgressBar *>("progressBar"), &QProgressBar::valueChanged, this, [&](int value) {
            // 20 is the first of the five values. The slot runs inside the installation's own
            // progress update, so waiting here holds back the next step.
            if (value != 20)
                return;
            exposed = testsupport::WaitForExposed(&dialog);
            shot = takeScreenshot("upgrade_in_place");
        });
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QVERIFY(exposed);
        QVERIFY(!shot.isEmpty());
        QCOMPARE(values, (QList<int>{20, 40, 60, 80, 100}));
        QVERIFY(dialog.GetOutcome() == UpgradeDialog::Outcome::Done);
        QCOMPARE(readFile(app.filePath("a.dll")), QByteArray("new a"));
        QCOMPARE(readFile(app.filePath("plugins/x.dll")), QByteArray("new x"));
        // After a success the old files stay in the backups, with their subfolders, and are not
        // cleaned up by the dialog.
        QCOMPARE(readFile(update.filePath("backups/a.dll")), QByteArray("old a"));
        QCOMPARE(readFile(update.filePath("backups/plugins/x.dll")), QByteArray("old x"));
    }

    void failedCopyRollsBackAndTellsTheUser()
    {
        QTemporaryDir app, update;
        writeTreeFile(app.filePath("a.dll"), "old a");
        writeTreeFile(app.filePath("b.dll"), "old b");   // installed, but not moved out: its copy fails
        writeTreeFile(update.filePath("data/a.dll"), "new a");
        writeTreeFile(update.filePath("data/new.dll"), "new");
        writeTreeFile(update.filePath("data/b.dll"), "new b");
        ModalWatcher watcher;
        // The order matters: a.dll and new.dll are copied before b.dll fails, so the rollback has
        // both a replaced file to restore and an added file to remove.
        UpgradeDialog dialog("2.0.0", QDir(update.path()), {"a.dll", "new.dll", "b.dll"}, {"a.dll"});
        dialog.SetApplicationDir(app.path());
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        QVERIFY(dialog.GetOutcome() == UpgradeDialog::Outcome::RolledBack);
        QCOMPARE(readFile(app.filePath("a.dll")), QByteArray("old a"));
        QCOMPARE(readFile(app.filePath("b.dll")), QByteArray("old b"));
        QVERIFY(!QFile::exists(app.filePath("new.dll")));
        // The backup is moved back, not copied, so none is left after the rollback.
        QVERIFY(!QFile::exists(update.filePath("backups/a.dll")));
        QCOMPARE(watcher.seen.size(), 1);
        QVERIFY(watcher.seen.at(0).texts.contains("could not be installed"));
    }

    void nameOutsideTheFolderIsNotInstalled()
    {
        QTemporaryDir root;
        // The folders are siblings under one root. Seen from update/data the bad name leads to
        // update/evil.dll, which exists, and seen from app it leads to evil.dll in the root. The
        // source is there to be copied, so only refusing the name keeps it out.
        const QString app = root.filePath("app"), update = root.filePath("update");
        writeTreeFile(app + "/a.dll", "old a");
        writeTreeFile(update + "/data/a.dll", "new a");
        writeTreeFile(update + "/evil.dll", "evil");
        ModalWatcher watcher;
        UpgradeDialog dialog("2.0.0", QDir(update), {"a.dll", "../evil.dll"}, {"a.dll"});
        dialog.SetApplicationDir(app);
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        QVERIFY(dialog.GetOutcome() == UpgradeDialog::Outcome::RolledBack);
        QVERIFY(!QFile::exists(root.filePath("evil.dll")));
        QCOMPARE(readFile(app + "/a.dll"), QByteArray("old a"));
    }

    void failedRollbackAsksForAReinstall()
    {
        QTemporaryDir app, update;
        writeTreeFile(app.filePath("a.dll"), "old a");
        // b.dll is installed but not on the list of files to move out, so copying the new one
        // fails and starts the rollback.
        writeTreeFile(app.filePath("b.dll"), "old b");
        writeTreeFile(update.filePath("data/b.dll"), "new b");
        // Something takes the backup away while the installation runs.
        QTimer thief;
        connect(&thief, &QTimer::timeout, this, [&] {
            if (QFile::exists(update.filePath("backups/a.dll")))
                QFile::remove(update.filePath("backups/a.dll"));
        });
        // An interval of zero fires on each turn of the event loop. The backup can disappear in
        // time because the installation returns to the loop between its steps.
        thief.start(0);
        ModalWatcher watcher;
        UpgradeDialog dialog("2.0.0", QDir(update.path()), {"b.dll"}, {"a.dll"});
        dialog.SetApplicationDir(app.path());
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        QVERIFY(dialog.GetOutcome() == UpgradeDialog::Outcome::RollbackFailed);
        // The failed rollback gives one box, not a second one on top of a message about the failed
        // installation.
        QCOMPARE(watcher.seen.size(), 1);
        QCOMPARE(watcher.seen.at(0).title, QString::fromUtf8("错误"));
        QVERIFY(watcher.seen.at(0).texts.contains(QString::fromUtf8("回滚失败。如果程序无法启动，请到官方网站下载完成安装包重新安装")));
    }

    // With nothing to move or copy, the dialog must still end by itself as accepted, with the bar
    // full; a share computed per file must cope with a count of zero.
    void emptyListsFinishAtOnce()
    {
        QTemporaryDir update;
        UpgradeDialog dialog("2.0.0", QDir(update.path()), {}, {});
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QCOMPARE(dialog.findChild<ProgressBar *>("progressBar")->value(), 100);
    }

private:
    // Created in initTestCase() and used by the tests through init(). Members are destroyed in
    // reverse order, so the ini pointing at the server goes first.
    std::unique_ptr<standin::StandinServer> m_standin;
    std::unique_ptr<TempGlobalIni> m_ini;
};

QTEST_MAIN(TestUpgradeDialogs)
#include "tst_upgradedialogs.moc"
