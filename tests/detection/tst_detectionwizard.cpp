// The detection assistant from the lecture window, end to end under Xvfb: a private PulseAudio
// (null sink as default output, a sine source as the microphone), two test-pattern cameras, and
// the stand-in's HTTPS speed-test server, all started here. Single checks from the page buttons,
// the one-key run to the report, the camera card and the picture-quality dialog, and what closing
// gives back. Screenshots of every page land in the test artefacts.
#include "lecturetest.h"

#include <lecture/tqlectureview.h>

#include <detection/detectioncomponent.h>
#include <detection/detectionreport.h>
#include <detection/widgeteverydetection.h>
#include <detection/dialogdetectionassistant.h>
#include <detection/dialogpicturequality.h>
#include <detection/widgetcameradetection.h>
#include <detection/widgetmicdetection.h>
#include <detection/widgetnetdetection.h>
#include <detection/widgetspeakerdetection.h>
#include <detection/widgetsystemdetection.h>

#include <api/sharedholders.h>
#include <engine/camera/cameramanage.h>
#include <engine/qtdisplay.h>
#include <guiwork.h>
#include <platform/capture/capturedevice.h>
#include <pulsetest.h>
#include <queuedspy.h>
#include <screencheck.h>
#include <speedtestserver.h>

#include <QButtonGroup>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QScreen>
#include <QSlider>
#include <QSslConfiguration>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QTranslator>
#include <QtTest>

#include <xinput.h>   // after Qt: Xlib defines names Qt uses
#include <windowwait.h>

namespace {

// How long a step may take: in the sanitizer build, sharing the machine with a full test run, steps
// that take well under a second alone have taken many seconds (see the camera waits below).
constexpr int Patience = 30000;

// A screenshot once the widget shows and the condition holds; saved under `name`.
// A libobs display may take a while to present its first frames on a loaded machine.
QImage Shot(const QString &name, const std::function<bool(const QImage &)> &ready, int timeoutMs = 60000)
{
    return testsupport::screenshotWhen(name, ready, timeoutMs);
}

// A screenshot once the screen shows what the widget paints now (most of a grid of points agree).
QImage ShotOf(const QString &name, QWidget *widget)
{
    return testsupport::screenshotWhen(name, [widget](const QImage &image) {
        const QImage painted = widget->grab().toImage();
        const QPoint origin = widget->mapToGlobal(QPoint(0, 0));
        int same = 0, total = 0;
        for (int y = 4; y < painted.height(); y += 23)
            for (int x = 4; x < painted.width(); x += 31) {
                const QColor a = painted.pixelColor(x * painted.width() / widget->width(), y * painted.height() / widget->height());
                const QColor b = image.pixelColor(origin + QPoint(x, y));
                ++total;
                same += qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue()) < 30;
            }
        return total > 0 && same * 100 >= total * 97;
    });
}

bool IsCard(const QColor &c) { return qAbs(c.red() - 0xE9) <= 2 && qAbs(c.green() - 0xE9) <= 2 && qAbs(c.blue() - 0xE9) <= 2; }

} // namespace

class TestDetectionWizard : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_pulse.start(&error), qPrintable(error));
        QVERIFY(!m_pulse.pactl({"load-module", "module-sine-source", "source_name=sine", "rate=48000", "frequency=440",
                                "source_properties=device.description=SineMic"})
                     .isNull());
        QVERIFY2(lecturetest::StartStandin(m_server, "rtmp://127.0.0.1:1/live", &error), qPrintable(error));
        // The speed-test server runs on a thread of its own, with its picture made beforehand: on the
        // test's main thread it would move bytes only as often as a busy GUI and libobs's displays let
        // it, and the network check would read a slow line.
        m_speed = new standin::SpeedTestServer;
        m_speed->picture();
        m_speed->setRate(16 * 1048576 / 8);   // whole seconds pass in each phase
        m_speed->moveToThread(&m_speedThread);
        m_speedThread.start();
        bool listening = false;
        QMetaObject::invokeMethod(
            m_speed,
            [this, &listening, &error] {
                listening = m_speed->start(standin::SpeedTestServer::defaultCertificateFile(),
                                           standin::SpeedTestServer::defaultKeyFile(), 0, &error);
            },
            Qt::BlockingQueuedConnection);
        QVERIFY2(listening, qPrintable(error));
        config_set_string(TQGlobalValue::GetGlobalConfig(), "SpeedTest", "Host", m_speed->host().toUtf8().constData());
        QFile cert(standin::SpeedTestServer::defaultCertificateFile());
        QVERIFY(cert.open(QIODevice::ReadOnly));
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificates(QSslCertificate::fromData(cert.readAll(), QSsl::Pem));
        QSslConfiguration::setDefaultConfiguration(ssl);

        config_set_int(GetApp()->GetGlobalConfig(), "Video", "TestPatternCameras", 2);
        SetConfigString("Preview", "CurrentMode", "WINDOW_MODE");
        CameraManage *cameras = CameraManage::instance();
        testsupport::QueuedSpy opened(cameras, &CameraManage::cameraOpened);   // emitted on the camera thread
        m_view = lecturetest::MakeLectureView(GetApp()->GetBasic());
        m_view->setGeometry(40, 40, 1246, 640);
        m_view->show();
        QVERIFY(testsupport::WaitForExposed(m_view));
        m_view->AsynInitDevice();
        QTRY_VERIFY_WITH_TIMEOUT(opened.count() >= 1, 20000);
        m_active = cameras->defaultCameraId();
        QCOMPARE(cameras->activateState(m_active), 1);
    }
    void cleanupTestCase()
    {
        delete m_view;
        m_view = nullptr;
        if (m_speed) {
            QMetaObject::invokeMethod(m_speed, [this] { delete m_speed; }, Qt::BlockingQueuedConnection);
            m_speed = nullptr;
        }
        m_speedThread.quit();
        m_speedThread.wait();
    }
    // Each case finds what the program's start left: no assistant open, the lecture's camera running.
    void cleanup()
    {
        if (m_frame)
            m_frame->findChild<QPushButton *>("btnMenu_Close")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!m_view->findChild<DialogDetectionAssistantFromTQDialog *>(), Patience);
        QTRY_VERIFY_WITH_TIMEOUT(CameraManage::instance()->isOpened(m_active), 90000);
    }

    void buttonOpensOneWizard()
    {
        auto *button = m_view->findChild<QPushButton *>("pushButtonDetection");
        QVERIFY(button);
        button->click();
        QTRY_VERIFY_WITH_TIMEOUT(m_view->findChild<DialogDetectionAssistantFromTQDialog *>(), Patience);
        auto *frame = m_view->findChild<DialogDetectionAssistantFromTQDialog *>();
        QVERIFY(testsupport::WaitForExposed(frame));
        const QPoint origin = m_view->mapToGlobal(QPoint(0, 0));
        QCOMPARE(frame->geometry().topLeft(), QPoint(origin.x() + m_view->width() / 5, origin.y() + m_view->height() / 6));
        // A second press raises the open one.
        QMetaObject::invokeMethod(button, "click");
        QCoreApplication::processEvents();
        QCOMPARE(m_view->findChildren<DialogDetectionAssistantFromTQDialog *>().size(), 1);
        m_frame = frame;
        QVERIFY(wizard()->stackedWidget->currentIndex() == 0);
        QVERIFY(wizard()->widgetButtonContainer->isVisible());
        QVERIFY(!wizard()->pushButtonFirstPage->isVisible());
        QVERIFY(!wizard()->pushButtonBackReDectect->isVisible());
        QVERIFY(!wizard()->pushButtonSendReport->isVisible());
        QCOMPARE(wizard()->size(), QSize(646, 455));
        ShotOf("detection-start", m_frame);
    }

    void singleSystemCheck()
    {
        QVERIFY(openWizard());
        pageButton(1)->click();
        auto *page = static_cast<WidgetSystemDetection *>(wizard()->Page(1));
        QTRY_COMPARE_WITH_TIMEOUT(page->currentIndex(), 1, 20000);
        QVERIFY(wizard()->pushButtonFirstPage->isVisible());
        QVERIFY(wizard()->widgetButtonContainer->isVisible());
        // Its button again: nothing is stopped or started, the result stays.
        pageButton(1)->click();
        QCOMPARE(page->currentIndex(), 1);
        QVERIFY(page->report->textBrowserDetectionInfo->text().contains("G</span>"));
        ShotOf("detection-system", m_frame);
    }

    void singleNetworkCheck()
    {
        QVERIFY(openWizard());
        pageButton(2)->click();
        auto *page = static_cast<WidgetNetDetection *>(wizard()->Page(2));
        QTRY_VERIFY_WITH_TIMEOUT(page->Gauge()->Value() > 0 || page->currentIndex() == 1, 30000);
        if (page->currentIndex() == 0)
            ShotOf("detection-network-running", m_frame);
        QTRY_COMPARE_WITH_TIMEOUT(page->currentIndex(), 1, 60000);
        QVERIFY(!page->Upload().failed && !page->Download().failed);
        // One row per phase. The line gives 16 Mbit/s; a machine too busy to move the bytes in time
        // measures less, and only rates clearly above the verdicts' limits (2 and 1) must read normal.
        const QString report = page->report->textBrowserDetectionInfo->text();
        const int normal = report.count("color:#888888");
        QCOMPARE(normal + report.count("color:#b40d0d"), 2);
        const double upMbit = page->Upload().bytesPerSecond * 8 / 1048576, downMbit = page->Download().bytesPerSecond * 8 / 1048576;
        QVERIFY2(upMbit > 0 && downMbit > 0, qPrintable(report));
        if (upMbit >= 2.1 && downMbit >= 1.1)
            QCOMPARE(normal, 2);
        ShotOf("detection-network", m_frame);
    }

    void singleMicrophoneCheck()
    {
        QVERIFY(openWizard());
        pageButton(3)->click();
        auto *page = static_cast<WidgetMicDetection *>(wizard()->Page(3));
        auto *hear = page->findChild<DetectionLabel *>("labelHear");
        QTRY_COMPARE_WITH_TIMEOUT(hear->text(), QString("mic is normal"), Patience);
        QVERIFY(!page->pushButtonNext->isVisible());
        QCOMPARE(page->comboBoxMicList->currentText(), QString("SineMic"));
        ShotOf("detection-microphone", m_frame);
    }

    void singleCameraCheck()
    {
        QVERIFY(openWizard());
        CameraManage *cameras = CameraManage::instance();
        pageButton(4)->click();
        auto *page = static_cast<WidgetCameraDetection *>(wizard()->Page(4));
        QVERIFY(!page->pushButtonVisibleYes->isVisible());
        QCOMPARE(page->comboBoxCameraList->count(), 2);
        QVERIFY(page->comboBoxCameraList->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(page->Source() && cameras->isOpened(cameras->cameraIdOfSource(page->Source())), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(page->labelVisible->text(), QString("Available"), Patience);
        // The display shows the pattern's bars, not the card: yellow and cyan where the pattern has them.
        OBSQTDisplay *display = page->Display();
        auto showsBars = [display](const QImage &image) {
            const int y = display->height() / 4;
            const QColor yellow = image.pixelColor(display->mapToGlobal(QPoint(display->width() * 3 / 16, y)));
            const QColor cyan = image.pixelColor(display->mapToGlobal(QPoint(display->width() * 5 / 16, y)));
            return yellow.red() > 180 && yellow.green() > 180 && yellow.blue() < 90 && cyan.red() < 90 && cyan.green() > 180 &&
                   cyan.blue() > 180;
        };
        QVERIFY(showsBars(Shot("detection-camera", showsBars)));
    }

    void pictureQualityDialog()
    {
        QVERIFY(openWizard());
        QVERIFY(showCameraPage());
        auto *page = static_cast<WidgetCameraDetection *>(wizard()->Page(4));
        const OBSSource source = page->Source();
        QVERIFY(source);
        {
            // Beside an assistant at the screen's right edge there is no room: the dialog stays on
            // the screen all the same.
            const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
            const QPoint before = m_frame->pos();
            const auto back = qScopeGuard([this, before] { m_frame->move(before); });
            m_frame->move(free.right() + 1 - m_frame->frameGeometry().width(), before.y());
            page->pushButtonPictureAdjust->click();
            QTRY_VERIFY_WITH_TIMEOUT(page->Dialog(), Patience);
            QVERIFY(testsupport::WaitForExposed(page->Dialog()));
            const QRect placed = page->Dialog()->frameGeometry();
            QVERIFY2(free.contains(placed), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(placed.x()).arg(placed.y())
                                                       .arg(placed.width()).arg(placed.height())));
            page->Dialog()->Cancel();
            QTRY_VERIFY_WITH_TIMEOUT(!page->Dialog(), Patience);
        }
        page->pushButtonPictureAdjust->click();
        QTRY_VERIFY_WITH_TIMEOUT(page->Dialog(), Patience);
        QVERIFY(testsupport::WaitForExposed(page->Dialog()));
        QCOMPARE(DialogPictureQualityFromTQDialog::s_isOpen, 1);
        page->pushButtonPictureAdjust->click();   // no second dialog
        QCOMPARE(page->findChildren<DialogPictureQualityFromTQDialog *>().size(), 1);
        int filters = 0;
        obs_source_enum_filters(
            source, [](obs_source_t *, obs_source_t *filter, void *count) {
                if (QString(obs_source_get_id(filter)) == "color_filter")
                    ++*static_cast<int *>(count);
            },
            &filters);
        QCOMPARE(filters, 1);
        ShotOf("detection-picture-quality", page->Dialog());
        // Values with more precision than the sliders hold come back exactly after Cancel.
        OBSSource filter = page->Dialog()->Inner()->Filter();
        page->Dialog()->Cancel();
        QTRY_VERIFY_WITH_TIMEOUT(!page->Dialog(), Patience);
        OBSData settings(obs_source_get_settings(filter));
        obs_data_release(settings);
        // The camera's picture goes back to the values it had, for the cases after.
        const double contrast = obs_data_get_double(settings, "contrast"), brightness = obs_data_get_double(settings, "brightness"),
                     saturation = obs_data_get_double(settings, "saturation");
        const auto giveBack = qScopeGuard([=] {
            OBSData values(obs_data_create());
            obs_data_release(values);
            obs_data_set_double(values, "contrast", contrast);
            obs_data_set_double(values, "brightness", brightness);
            obs_data_set_double(values, "saturation", saturation);
            obs_source_update(filter, values);
        });
        obs_data_set_double(settings, "contrast", 0.123456);
        obs_data_set_double(settings, "brightness", -0.0789);
        obs_data_set_double(settings, "saturation", 0.5555);
        obs_source_update(filter, settings);
        page->pushButtonPictureAdjust->click();
        QTRY_VERIFY_WITH_TIMEOUT(page->Dialog(), Patience);
        QCOMPARE(page->Dialog()->Inner()->horizontalSliderContrast->value(), 12);
        // Moving one slider writes all three, live.
        page->Dialog()->Inner()->horizontalSliderBright->setValue(30);
        OBSData live(obs_source_get_settings(filter));
        obs_data_release(live);
        QCOMPARE(obs_data_get_double(live, "brightness"), double(30.0f / 100.0f));
        QCOMPARE(obs_data_get_double(live, "contrast"), double(12.0f / 100.0f));
        QCOMPARE(obs_data_get_double(live, "saturation"), double(55.0f / 100.0f));
        page->Dialog()->Cancel();
        QTRY_VERIFY_WITH_TIMEOUT(!page->Dialog(), Patience);
        OBSData restored(obs_source_get_settings(filter));
        obs_data_release(restored);
        QCOMPARE(obs_data_get_double(restored, "contrast"), 0.123456);
        QCOMPARE(obs_data_get_double(restored, "brightness"), -0.0789);
        QCOMPARE(obs_data_get_double(restored, "saturation"), 0.5555);
        QCOMPARE(DialogPictureQualityFromTQDialog::s_isOpen, 0);

        // Esc, on a slider inside or on the frame, is Cancel: the values go back, the dialog goes,
        // and the button opens a new one.
        for (const bool onFrame : {false, true}) {
            page->pushButtonPictureAdjust->click();
            QTRY_VERIFY_WITH_TIMEOUT(page->Dialog(), Patience);
            QVERIFY(testsupport::WaitForExposed(page->Dialog()));
            QSlider *slider = page->Dialog()->Inner()->horizontalSliderBright;
            slider->setValue(slider->value() == 40 ? 20 : 40);
            if (onFrame) {
                QTest::keyClick(page->Dialog(), Qt::Key_Escape);
            } else {
                slider->setFocus();
                QTest::keyClick(slider, Qt::Key_Escape);
            }
            QTRY_VERIFY_WITH_TIMEOUT(!page->Dialog(), Patience);
            QCOMPARE(DialogPictureQualityFromTQDialog::s_isOpen, 0);
            OBSData back(obs_source_get_settings(filter));
            obs_data_release(back);
            QCOMPARE(obs_data_get_double(back, "brightness"), -0.0789);
        }
        page->pushButtonPictureAdjust->click();
        QTRY_VERIFY_WITH_TIMEOUT(page->Dialog(), Patience);
        page->Dialog()->Cancel();
        QTRY_VERIFY_WITH_TIMEOUT(!page->Dialog(), Patience);
    }

    // The label follows the picture: a camera that stops reads "unAvailable", and so does one
    // switched to that never opens (its device busy elsewhere), although switching rewrote the label.
    void cameraThatNeverOpensReadsUnavailable()
    {
        QVERIFY(openWizard());
        QVERIFY(showCameraPage());
        CameraManage *cameras = CameraManage::instance();
        auto *page = static_cast<WidgetCameraDetection *>(wizard()->Page(4));
        QComboBox *list = page->comboBoxCameraList;
        QCOMPARE(list->count(), 2);
        const int shown = list->currentIndex();
        const QString shownId = list->itemData(shown).toString();
        const QString busyId = list->itemData(1 - shown).toString();
        QTRY_COMPARE_WITH_TIMEOUT(page->labelVisible->text(), QString("Available"), 30000);

        cameras->closeCamera(shownId);
        QTRY_COMPARE_WITH_TIMEOUT(page->labelVisible->text(), QString("unAvailable"), 30000);

        QString name, path;
        QVERIFY(CameraManage::decodeDeviceId(busyId, name, path));
        DirectShow::CaptureDevice other;
        DirectShow::VideoCaptureSettings config;
        config.name = name.toStdString();
        config.path = path.toStdString();
        config.cx = 320;
        config.cy = 240;
        config.frameInterval = 333333;
        QVERIFY(other.SetVideoConfig(&config));
        QVERIFY(other.ConnectFilters());
        QCOMPARE(other.Start(), 0);
        list->setCurrentIndex(1 - shown);
        QCOMPARE(page->Source(), cameras->cameraSource(busyId));
        QTRY_COMPARE_WITH_TIMEOUT(page->labelVisible->text(), QString("unAvailable"), 30000);
        QVERIFY(!cameras->isOpened(busyId));
        other.Stop();

        list->setCurrentIndex(shown);
        QTRY_VERIFY_WITH_TIMEOUT(cameras->isOpened(shownId), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(page->labelVisible->text(), QString("Available"), 30000);
    }

    void singleSpeakerCheck()
    {
        QVERIFY(openWizard());
        pageButton(5)->click();
        auto *page = static_cast<WidgetSpeakerDetection *>(wizard()->Page(5));
        QVERIFY(!page->pushButtonYes->isVisible());
        page->pushButtonSpeaker->click();
        QTRY_VERIFY_WITH_TIMEOUT(page->progressBarSpeak->value() > 0, Patience);
        QTRY_VERIFY_WITH_TIMEOUT(page->progressBarSpeak->value() > 20, Patience);
        ShotOf("detection-speaker", m_frame);
        // The button, reading "Detecting..." now, and the bar beside it keep a clear gap.
        const QRect button = page->pushButtonSpeaker->geometry();
        const QRect bar = page->progressBarSpeak->geometry();
        QVERIFY2(button.right() + 12 <= bar.left(),
                 qPrintable(QString("button ends at %1, bar starts at %2").arg(button.right()).arg(bar.left())));
        QVERIFY(page->pushButtonSpeaker->width() >=
                page->pushButtonSpeaker->fontMetrics().horizontalAdvance(page->pushButtonSpeaker->text()));
        page->pushButtonSpeaker->click();
        QTRY_COMPARE_WITH_TIMEOUT(page->progressBarSpeak->value(), 0, Patience);
    }

    void oneKeyRunToTheReport()
    {
        QVERIFY(openWizard());
        wizard()->pushButtonFirstPage->click();
        QCOMPARE(wizard()->stackedWidget->currentIndex(), 0);
        QVERIFY(wizard()->widgetButtonContainer->isVisible());
        wizard()->startPage->findChild<QPushButton *>("pushButtonEveryDetection")->click();
        QVERIFY(!wizard()->widgetButtonContainer->isVisible());
        // System and network hand over by themselves.
        QTRY_COMPARE_WITH_TIMEOUT(wizard()->stackedWidget->currentIndex(), 3, 60000);
        auto *mic = static_cast<WidgetMicDetection *>(wizard()->Page(3));
        QTRY_VERIFY_WITH_TIMEOUT(mic->pushButtonNext->isVisible(), Patience);
        QTRY_COMPARE_WITH_TIMEOUT(mic->findChild<DetectionLabel *>("labelHear")->text(), QString("mic is normal"), Patience);
        ShotOf("detection-onekey-microphone", m_frame);
        mic->pushButtonNext->click();
        QCOMPARE(wizard()->stackedWidget->currentIndex(), 4);
        auto *camera = static_cast<WidgetCameraDetection *>(wizard()->Page(4));
        QVERIFY(camera->pushButtonVisibleYes->isVisible());
        OBSQTDisplay *display = camera->Display();
        QWidget *yes = camera->pushButtonVisibleYes;
        Shot("detection-onekey-camera", [display, yes](const QImage &image) {
            const QColor button = image.pixelColor(yes->mapToGlobal(QPoint(4, yes->height() / 2)));
            return image.pixelColor(display->mapToGlobal(QPoint(display->width() * 3 / 16, display->height() / 4))).blue() < 90 &&
                   button.red() < 60 && button.blue() > 180;
        });
        camera->pushButtonVisibleYes->click();
        QCOMPARE(wizard()->stackedWidget->currentIndex(), 5);
        auto *speaker = static_cast<WidgetSpeakerDetection *>(wizard()->Page(5));
        QVERIFY(speaker->pushButtonYes->isVisible());
        speaker->pushButtonSpeaker->click();
        QTRY_VERIFY_WITH_TIMEOUT(speaker->progressBarSpeak->value() > 0, Patience);
        speaker->pushButtonYes->click();
        QCOMPARE(wizard()->stackedWidget->currentIndex(), 6);
        QVERIFY(wizard()->pushButtonFirstPage->isVisible());
        // The device box: speaker, camera, microphone, in that order.
        const QString device = wizard()->textBrowserDevice->toPlainText();
        const int s = device.indexOf("Speaker:"), c = device.indexOf("Camera:"), m = device.indexOf("Mic:");
        QVERIFY2(s >= 0 && s < c && c < m, qPrintable(device));
        QVERIFY2(device.count("normal") == 3, qPrintable(device));
        QVERIFY(wizard()->textBrowserNetSpeed->toPlainText().contains("uploadSpeed:"));
        QVERIFY(wizard()->textBrowserSystem->toPlainText().contains("Memory:"));
        ShotOf("detection-report", m_frame);
    }

    // The sound server stops (SIGSTOP) while the test sound has played and the microphone check
    // runs: closing the assistant is over at once, and the GUI thread never stops longer than 200 ms
    // of its own time (twice that in the sanitizer build), whatever else the machine runs. The daemon is let go after 8 s whatever happens, so a
    // close that waits on it ends and the row fails on its time.
    void closeWithTheSoundServerStopped()
    {
        QVERIFY(openWizard());
        pageButton(5)->click();
        auto *speaker = static_cast<WidgetSpeakerDetection *>(wizard()->Page(5));
        speaker->pushButtonSpeaker->click();
        QTRY_VERIFY_WITH_TIMEOUT(speaker->progressBarSpeak->value() > 0, Patience);
        pageButton(3)->click();
        auto *mic = static_cast<WidgetMicDetection *>(wizard()->Page(3));
        QTRY_COMPARE_WITH_TIMEOUT(mic->findChild<DetectionLabel *>("labelHear")->text(), QString("mic is normal"), Patience);
        QVERIFY(m_pulse.stop(8000));
        const auto resume = qScopeGuard([this] { m_pulse.resume(); });
        testsupport::GuiWorkMeter meter;
        meter.start();
        QPointer<DialogDetectionAssistantFromTQDialog> frame(m_frame);
        QElapsedTimer clock;
        clock.start();
        m_frame->findChild<QPushButton *>("btnMenu_Close")->click();
        QTRY_VERIFY_WITH_TIMEOUT(frame.isNull(), Patience);
        const qint64 goneMs = clock.elapsed();
        meter.stop();
        qInfo("the assistant was gone %lld ms after the click; the GUI thread stopped at most %lld ms of its own time "
              "(%lld ms of wall time)", goneMs, meter.longestOwnMs(), meter.longestWallMs());
        const qint64 boundMs = testsupport::UnderAddressSanitizer ? 400 : 200;
        QVERIFY2(meter.longestOwnMs() <= boundMs, qPrintable(QString::number(meter.longestOwnMs())));
    }

    void backToTheStartPageStopsTheCheck()
    {
        QVERIFY(openWizard());
        CameraManage *cameras = CameraManage::instance();
        pageButton(4)->click();
        auto *camera = static_cast<WidgetCameraDetection *>(wizard()->Page(4));
        QTRY_VERIFY_WITH_TIMEOUT(camera->Source() && cameras->isOpened(cameras->cameraIdOfSource(camera->Source())), 20000);
        // Going back to the start page leaves no camera running behind it.
        wizard()->pushButtonFirstPage->click();
        QCOMPARE(wizard()->stackedWidget->currentIndex(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!cameras->isOpened(cameras->cameraIdOfSource(camera->Source())), Patience);
        // A single system check picked afterwards reports its result again.
        pageButton(1)->click();
        auto *system = static_cast<WidgetSystemDetection *>(wizard()->Page(1));
        QVERIFY(!system->ignoreCompletion);
        QTRY_COMPARE_WITH_TIMEOUT(system->currentIndex(), 1, 20000);
        system->report->pushButtonReDetect->click();
        QCOMPARE(system->currentIndex(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(system->currentIndex(), 1, 20000);
    }

    void noCameraCard()
    {
        // A camera page whose camera is not open shows the card.
        WidgetCameraDetection page;
        page.move(900, 60);
        page.resize(600, 340);
        page.show();
        QVERIFY(testsupport::WaitForExposed(&page));
        OBSQTDisplay *display = page.Display();
        const QImage shot = Shot("detection-camera-card", [display](const QImage &image) {
            return IsCard(image.pixelColor(display->mapToGlobal(QPoint(4, 4))));
        });
        QVERIFY(IsCard(shot.pixelColor(display->mapToGlobal(QPoint(4, 4)))));
        // The picture sits in the middle of the card.
        QVERIFY(!IsCard(shot.pixelColor(display->mapToGlobal(QPoint(display->width() / 2, display->height() / 2)))));
    }

    void escapeGivesTheCamerasBack()
    {
        CameraManage *cameras = CameraManage::instance();
        // Opens as the GUI thread hears of them (the camera thread emits them).
        QObject listener;
        QStringList opened;
        connect(cameras, &CameraManage::cameraOpened, &listener, [&opened](const QString &id) { opened << id; },
                Qt::QueuedConnection);
        QVERIFY(openWizard());
        pageButton(4)->click();   // the camera check closes every camera
        auto *page = static_cast<WidgetCameraDetection *>(wizard()->Page(4));
        QTRY_VERIFY_WITH_TIMEOUT(page->Source(), Patience);
        const QString other = cameras->cameraIdList().value(1);
        QVERIFY(!other.isEmpty() && other != m_active);
        QCOMPARE(wizard()->CameraStates().size(), 2);
        pageButton(5)->click();   // leaving it closes them all
        // The camera thread opens the page's camera first (a device start), then closes them all:
        // in the sanitizer build on a busy two-core machine the pair has been seen to take 30 to
        // 60 seconds. Closed before that open is not closed for good.
        QTRY_VERIFY_WITH_TIMEOUT(opened.contains(m_active), 90000);
        QTRY_VERIFY_WITH_TIMEOUT(!cameras->isOpened(m_active), 90000);
        QPointer<DialogDetectionAssistantFromTQDialog> frame(m_frame);
        m_frame->activateWindow();
        // Esc where the focus is, on a control inside the wizard: the whole frame goes.
        QWidget *inside = pageButton(5);
        inside->setFocus();
        QTest::keyClick(inside, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(frame.isNull(), Patience);
        QTRY_VERIFY_WITH_TIMEOUT(cameras->isOpened(m_active), 30000);
        QVERIFY(!cameras->isOpened(other));
        // A new press builds a new assistant; Esc on the frame itself and its close button close it too.
        for (const bool escape : {true, false}) {
            m_view->findChild<QPushButton *>("pushButtonDetection")->click();
            QTRY_VERIFY_WITH_TIMEOUT(m_view->findChild<DialogDetectionAssistantFromTQDialog *>(), Patience);
            auto *again = m_view->findChild<DialogDetectionAssistantFromTQDialog *>();
            if (escape)
                QTest::keyClick(again, Qt::Key_Escape);
            else
                again->findChild<QPushButton *>("btnMenu_Close")->click();
            QTRY_VERIFY_WITH_TIMEOUT(!m_view->findChild<DialogDetectionAssistantFromTQDialog *>(), Patience);
        }
    }

    // The start page and each check's page with its result, in English and in Chinese: each text
    // has its room and every picture loads.
    void everyPageReadsWhole_data()
    {
        screencheck::addLanguageRows();
    }
    void everyPageReadsWhole()
    {
        QFETCH(QString, language);
        const screencheck::Language translation(language);
        QVERIFY(translation.loaded());
        screencheck::PictureWarnings warnings;
        QTRY_VERIFY_WITH_TIMEOUT(!m_view->findChild<DialogDetectionAssistantFromTQDialog *>(), Patience);   // the last one is gone
        m_view->findChild<QPushButton *>("pushButtonDetection")->click();
        QTRY_VERIFY_WITH_TIMEOUT(m_view->findChild<DialogDetectionAssistantFromTQDialog *>(), Patience);
        m_frame = m_view->findChild<DialogDetectionAssistantFromTQDialog *>();
        const auto close = qScopeGuard([this] {
            if (m_frame)
                m_frame->findChild<QPushButton *>("btnMenu_Close")->click();
        });
        QVERIFY(testsupport::WaitForExposed(m_frame));
        QStringList findings;
        auto keep = [&](const QString &page) {
            const QString name = QStringLiteral("detection-%1-%2").arg(language, page);
            for (const QString &finding : screencheck::checkAndKeep(m_frame, name, warnings))
                findings << page + ": " + finding;
        };
        keep("start");
        pageButton(1)->click();
        QTRY_COMPARE_WITH_TIMEOUT(static_cast<WidgetSystemDetection *>(wizard()->Page(1))->currentIndex(), 1, 20000);
        keep("system");
        pageButton(2)->click();
        QTRY_COMPARE_WITH_TIMEOUT(static_cast<WidgetNetDetection *>(wizard()->Page(2))->currentIndex(), 1, 60000);
        keep("network");
        pageButton(3)->click();
        auto *hear = wizard()->Page(3)->findChild<DetectionLabel *>("labelHear");
        QTRY_VERIFY_WITH_TIMEOUT(!hear->text().isEmpty(), Patience);
        keep("microphone");
        pageButton(4)->click();
        auto *camera = static_cast<WidgetCameraDetection *>(wizard()->Page(4));
        QTRY_VERIFY_WITH_TIMEOUT(!camera->labelVisible->text().isEmpty(), 20000);
        keep("camera");
        pageButton(5)->click();
        auto *speaker = static_cast<WidgetSpeakerDetection *>(wizard()->Page(5));
        speaker->pushButtonSpeaker->click();
        QTRY_VERIFY_WITH_TIMEOUT(speaker->progressBarSpeak->value() > 0, Patience);
        keep("speaker");
        speaker->pushButtonSpeaker->click();
        QVERIFY2(findings.isEmpty(), qPrintable(findings.join('\n')));
    }

private:
    // A new assistant from the lecture's button, on the screen; false when none comes.
    bool openWizard()
    {
        if (!testsupport::waitFor([this] { return !m_view->findChild<DialogDetectionAssistantFromTQDialog *>(); }, Patience))
            return false;
        m_view->findChild<QPushButton *>("pushButtonDetection")->click();
        if (!testsupport::waitFor([this] { return m_view->findChild<DialogDetectionAssistantFromTQDialog *>() != nullptr; }, Patience))
            return false;
        m_frame = m_view->findChild<DialogDetectionAssistantFromTQDialog *>();
        return testsupport::WaitForExposed(m_frame);
    }
    // The camera check's page, its camera showing a picture; false when it does not come.
    bool showCameraPage()
    {
        CameraManage *cameras = CameraManage::instance();
        pageButton(4)->click();
        auto *page = static_cast<WidgetCameraDetection *>(wizard()->Page(4));
        return testsupport::waitFor([&] { return page->Source() && cameras->isOpened(cameras->cameraIdOfSource(page->Source())); }, 20000) &&
               testsupport::waitFor([&] { return page->labelVisible->text() == QString("Available"); }, Patience);
    }
    DialogDetectionAssistant *wizard() const { return m_frame->Wizard(); }
    QAbstractButton *pageButton(int index) const { return wizard()->buttonGroup->button(index); }

    mediatest::PulseServer m_pulse;
    std::unique_ptr<standin::StandinServer> m_server;
    QThread m_speedThread;
    standin::SpeedTestServer *m_speed = nullptr;
    TQLectureView *m_view = nullptr;
    QPointer<DialogDetectionAssistantFromTQDialog> m_frame;
    QString m_active;
};

VOREN_LECTURE_TEST_MAIN(TestDetectionWizard, [](const QString &, const QString &) { return new lecturetest::EngineHost; })
#include "tst_detectionwizard.moc"
