// The lecture window's microphone and speaker against a private PulseAudio daemon (null sinks
// "spk" and "mic", the monitor of "mic" the default source): the status bar's buttons and arrows,
// the notices of devices that come and go, the fall-back of a device that cannot open, the volume
// pop-up with its live level, and a stream to nginx that carries the microphone's tone unless the
// microphone is muted from its pop-up. Then the lesson's flowers and the speaking student, whose
// stream ffmpeg publishes to nginx and the window pulls into the corner of the class picture.
#include <mediatest.h>
#include <windowwait.h>
#include <pulsetest.h>

#include "lecturetest.h"

#include <lecture/tqlectureview.h>
#include <engine/audioitemwrap.h>
#include <lecture/tqmiccontrolbtn.h>
#include <lecture/tqvolumeslider.h>

#include <api/sharedholders.h>
#include <api/tqhttpfnc.h>
#include <classroom/sqlutil.h>
#include <engine/obsbasic.h>
#include <engine/videochatitemwrap.h>
#include <engine/volumelevels.h>
#include <scenes/scenebase.h>
#include <scenes/sceneitem.h>
#include <scenes/scenemanage.h>
#include <shell/obsapp.h>
#include <widgets/tqbubbletip.h>
#include <widgets/tqpopupmenubutton.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QScreen>
#include <QTabBar>
#include <QTimer>
#include <QTranslator>

#include <atomic>



namespace {

using lecturetest::BubbleTexts;

// ffmpeg's volumedetect over a recorded stream's sound: the mean volume in dB, or 1 on failure.
double MeanVolume(const QString &path) { return mediatest::MeanVolume({"-i", path}); }

QString ServiceJson(const QString &server, const QString &key)
{
    return QString("{\"type\":\"rtmp_custom\",\"settings\":{\"server\":\"%1\",\"key\":\"%2\"}}").arg(server, key);
}

// Runs `step` as soon as the volume pop-up of `button` shows, then closes the pop-up.
void WhenPopupShows(TQMicControlBtn *button, std::function<void(TQVolumeSlider *)> step)
{
    auto *poll = new QTimer(button);
    QObject::connect(poll, &QTimer::timeout, button, [poll, button, step] {
        TQVolumeSlider *slider = button->findChild<TQVolumeSlider *>();
        if (!slider || !slider->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        step(slider);
        if (auto *menu = qobject_cast<QMenu *>(slider->parentWidget()))
            menu->close();
    });
    poll->start(20);
}

// An audio source whose "device_id" list has as many entries as its setting "devices" says.
struct ListedDevices {
    static void Register()
    {
        obs_source_info info = {};
        info.id = "test_listed_devices";
        info.type = OBS_SOURCE_TYPE_INPUT;
        info.output_flags = OBS_SOURCE_AUDIO;
        info.get_name = [](void *) { return "listed devices"; };
        info.create = [](obs_data_t *, obs_source_t *source) -> void * { return source; };
        info.destroy = [](void *) {};
        info.get_properties = [](void *data) {
            obs_properties_t *props = obs_properties_create();
            obs_property_t *list = obs_properties_add_list(props, "device_id", "Device", OBS_COMBO_TYPE_LIST,
                                                           OBS_COMBO_FORMAT_STRING);
            OBSDataAutoRelease settings = obs_source_get_settings(static_cast<obs_source_t *>(data));
            for (long long i = 0; i < obs_data_get_int(settings, "devices"); ++i) {
                const std::string id = "dev" + std::to_string(i);
                obs_property_list_add_string(list, ("Device " + std::to_string(i)).c_str(), id.c_str());
            }
            return props;
        };
        obs_register_source(&info);
    }
};

} // namespace

class TestAudioDevices : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void buttonsShowTheirDevices();
    void refreshFollowsTheDeviceCount_data();
    void refreshFollowsTheDeviceCount();
    void streamCarriesTheMicrophone();
    void popupDrivesFaderAndMute();
    void devicesComingAndGoingAreAnnounced();
    void aDeviceThatCannotOpenFallsBackToDefault();
    void survivesAnAudioServerRestart();
    void cameraStateFollowsTheCheckBox();
    void flowersAddUp();
    void speakingStudentShowsInTheCorner();
    void noDeviceLeavesTheButtonUnavailable();

private:
    TQMicControlBtn *mic() const { return m_view->findChild<TQMicControlBtn *>("pushButton_input_voice_ctrl"); }
    TQMicControlBtn *speaker() const { return m_view->findChild<TQMicControlBtn *>("pushButton_system_voice_ctrl"); }
    QWidget *micArrow() const { return m_view->findChild<QWidget *>("pushButton_input_voice_select"); }
    QWidget *speakerArrow() const { return m_view->findChild<QWidget *>("pushButton_system_voice_select"); }
    QString recordStream(const QString &key, int ms);
    bool playBeepsUntilHeard(obs_source_t *microphone);

    mediatest::PulseServer m_pulse;
    mediatest::RtmpServer m_rtmp;
    QTranslator m_translator;
    std::unique_ptr<standin::StandinServer> m_server;
    std::unique_ptr<lecturetest::BoxAnswerer> m_boxes;
    TQLectureView *m_view = nullptr;
};

void TestAudioDevices::initTestCase()
{
    QString error;
    QVERIFY2(m_pulse.start(&error), qPrintable(error));
    QVERIFY2(m_rtmp.start(&error), qPrintable(error));
    // The window begins the class on the server when the stream starts.
    QVERIFY2(lecturetest::StartStandin(m_server, m_rtmp.url(), &error), qPrintable(error));
    SetCurrentCourseId(lecturetest::CourseId);
    SetCurrentClassId(lecturetest::ClassId);
    SetCurrentPlanId(lecturetest::PlanId);
    m_boxes = std::make_unique<lecturetest::BoxAnswerer>();
    qRegisterMetaType<DeviceStatus>("DeviceStatus");
    QVERIFY(m_translator.load(":/translate/translate/TQTranslate_zh_CN.qm"));
    qApp->installTranslator(&m_translator);
    SetConfigString("Preview", "CurrentMode", "WINDOW_MODE");
    m_view = lecturetest::MakeLectureView(GetApp()->GetBasic());
    m_view->setGeometry(40, 40, 1246, 640);
    m_view->show();
    QVERIFY(testsupport::WaitForExposed(m_view));
    QSignalSpy micStates(m_view, &TQLectureView::MicStatusUpdate);
    m_view->AsynInitDevice();
    QTRY_VERIFY(micStates.count() > 0);
}

void TestAudioDevices::cleanupTestCase()
{
    delete m_view;
    m_view = nullptr;
    m_boxes.reset();
    TQHttpFnc::Release();
}

// A test that failed half-way leaves no tone and no muted microphone behind.
void TestAudioDevices::cleanup()
{
    m_pulse.stopTone();
    if (mic()->Source() && obs_source_muted(mic()->Source()))
        mic()->on_MuteButtonToggled(false);
}

QString TestAudioDevices::recordStream(const QString &key, int ms)
{
    OBSBasic *engine = GetApp()->GetBasic();
    // The output of the last stream clears its active flag a moment after its stop report.
    if (!testsupport::waitFor([engine] { return !engine->StreamingActive(); }, 20000) ||
        !mediatest::WriteServiceJson(ServiceJson(m_rtmp.url(), key).toUtf8()) ||
        !testsupport::waitFor([engine] { return engine->InitService(); }, 20000))
        return QString();
    QSignalSpy started(engine, &OBSBasic::StreamingStarted);
    QSignalSpy stopped(engine, &OBSBasic::StreamingStoped);
    engine->StartStreaming();
    if (!started.wait(20000))
        return QString();
    QTest::qWait(ms);   // this much stream
    engine->StopStreaming();
    if (!stopped.wait(20000))
        return QString();
    const QString path = m_rtmp.folder() + "/record/" + key + ".flv";
    testsupport::waitFor([&] { return QFileInfo(path).size() > 10000; }, 10000);
    return path;
}

// Plays beeps into the microphone's sink and waits until the microphone's source hears them: the
// tone program and the capture (after an audio server's return too) start at the machine's pace,
// and a stream recorded before would begin silent. Beeps, not a steady tone: the microphone's
// noise suppression fades a steady tone as noise, and its gate then closes on what is left.
bool TestAudioDevices::playBeepsUntilHeard(obs_source_t *microphone)
{
    std::atomic<float> loudest{0};
    VolumeLevels levels(
        OBSSource(microphone),
        [](void *data, const VolumeLevels::Report &report) {
            auto *loudest = static_cast<std::atomic<float> *>(data);
            if (report.level > *loudest)
                *loudest = report.level;
        },
        &loudest);
    return m_pulse.playBeeps("mic") &&
           testsupport::waitFor([&loudest] { return loudest > VolumeLevels::Position(-30); }, 30000);
}

// Both sources list "default" and the daemon's devices: on, with their arrows.
void TestAudioDevices::buttonsShowTheirDevices()
{
    QCOMPARE(mic()->Status(), 2);
    QCOMPARE(speaker()->Status(), 2);
    QVERIFY(micArrow()->isVisible());
    QVERIFY(speakerArrow()->isVisible());
    QCOMPARE(mic()->toolTip(), QString("default"));
    OBSSourceAutoRelease onMicChannel = obs_get_output_source(3);
    OBSSourceAutoRelease onSpeakerChannel = obs_get_output_source(1);
    QCOMPARE(onMicChannel.Get(), mic()->Source().Get());
    QCOMPARE(onSpeakerChannel.Get(), speaker()->Source().Get());
    QCOMPARE(QString(obs_source_get_id(onMicChannel)), QString("wasapi_input_capture"));
    QCOMPARE(QString(obs_source_get_id(onSpeakerChannel)), QString("wasapi_output_capture"));

    // Hovering shows the hovered image of the state; in the "on" state the microphone_hover one.
    const QImage hovered = QPixmap(":/lecture-view/images/new_ui/lecture-view/microphone_hover.png").toImage();
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(mic(), &enter);
    QCOMPARE(mic()->icon().pixmap(20, 20).toImage().convertToFormat(QImage::Format_ARGB32),
             hovered.convertToFormat(QImage::Format_ARGB32));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(mic(), &leave);
}

void TestAudioDevices::refreshFollowsTheDeviceCount_data()
{
    QTest::addColumn<int>("devices");
    QTest::addColumn<bool>("muted");
    QTest::addColumn<bool>("arrow");
    QTest::addColumn<int>("status");
    QTest::newRow("none: unavailable") << 0 << false << false << 1;
    QTest::newRow("one: state kept, no arrow") << 1 << true << false << 2;
    QTest::newRow("two, on") << 2 << false << true << 2;
    QTest::newRow("two, muted: off") << 2 << true << true << 3;
}
void TestAudioDevices::refreshFollowsTheDeviceCount()
{
    QFETCH(int, devices);
    QFETCH(bool, muted);
    QFETCH(bool, arrow);
    QFETCH(int, status);
    static bool registered = false;
    if (!registered)
        ListedDevices::Register();
    registered = true;
    OBSDataAutoRelease settings = obs_data_create();
    obs_data_set_int(settings, "devices", devices);
    obs_data_set_string(settings, "device_id", "dev0");
    OBSSourceAutoRelease source = obs_source_create("test_listed_devices", "listed", settings, nullptr);
    obs_source_set_muted(source, muted);
    AudioItemWrap audio(OBSSource(source.Get()));
    QWidget arrowWidget;
    arrowWidget.show();
    TQMicControlBtn button;
    button.SetStatus(2);
    UpdateAudioDeviceUi(&audio, &arrowWidget, &button);
    QCOMPARE(arrowWidget.isVisible(), arrow);
    QCOMPARE(button.Status(), status);
    QCOMPARE(button.toolTip(), devices > 0 ? QString("Device 0") : QString());

    AudioItemWrap nothing(nullptr);   // without a source nothing changes
    button.SetStatus(2);
    UpdateAudioDeviceUi(&nothing, &arrowWidget, &button);
    QCOMPARE(button.Status(), 2);
}

// The microphone's tone reaches nginx; muted from its pop-up, the stream is silent.
void TestAudioDevices::streamCarriesTheMicrophone()
{
    QVERIFY(playBeepsUntilHeard(mic()->Source()));
    const QString loud = recordStream("tone", 4000);
    QVERIFY(!loud.isEmpty());
    const double loudDb = MeanVolume(loud);
    QVERIFY2(loudDb > -40 && loudDb < 0, qPrintable(QString::number(loudDb)));

    WhenPopupShows(mic(), [](TQVolumeSlider *slider) { QTest::mouseClick(slider->findChild<QPushButton *>(), Qt::LeftButton); });
    mic()->PopupWidget();
    QCOMPARE(mic()->Status(), 3);
    QVERIFY(obs_source_muted(mic()->Source()));
    const QString quiet = recordStream("muted", 4000);
    QVERIFY(!quiet.isEmpty());
    const double quietDb = MeanVolume(quiet);
    QVERIFY2(quietDb < -80, qPrintable(QString::number(quietDb)));

    mic()->on_MuteButtonToggled(false);
    QCOMPARE(mic()->Status(), 2);
}

// The pop-up opens with the source's state, changes nothing by opening, and then drives the
// fader; its level column moves with the microphone's beeps (a steady tone the noise suppression
// fades within seconds, sooner than a busy machine may show the pop-up).
void TestAudioDevices::popupDrivesFaderAndMute()
{
    QVERIFY(m_pulse.playBeeps("mic"));
    QSignalSpy states(mic(), &TQMicControlBtn::DeviceStatusUpdate);
    bool muteChecked = true;
    int initialValue = -1;
    QColor columnColour;
    float levelSeen = 0;
    WhenPopupShows(mic(), [&](TQVolumeSlider *slider) {
        muteChecked = slider->MuteChecked();
        initialValue = slider->value();
        QTRY_VERIFY_WITH_TIMEOUT(slider->Peak() > 0.3f, 10000);
        levelSeen = slider->Peak();
        const QRect column = TQVolumeSlider::LevelColumn(slider->GrooveRect());
        const QImage grab = slider->grab().toImage();
        columnColour = grab.pixelColor(column.center().x(), column.bottom() - 2);
        slider->setValue(50);
    });
    mic()->PopupWidget();
    QVERIFY(!muteChecked);
    QCOMPARE(initialValue, 100);
    QVERIFY2(levelSeen > 0.3f, qPrintable(QString::number(levelSeen)));
    QVERIFY2(std::abs(columnColour.green() - 0xb3) < 30 && columnColour.red() < 0x60,
             qPrintable(columnColour.name()));
    QCOMPARE(mic()->Deflection(), 0.5f);
    QCOMPARE(states.count(), 0);   // opening and the slider changed no state
    mic()->SliderChanged(100);
    m_pulse.stopTone();

    // From the tray tool bar's rectangle in the lower half of the screen: above it, centred.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect geo(400, screen.height() - 100, 40, 30);
    QPoint shownAt;
    WhenPopupShows(mic(), [&](TQVolumeSlider *slider) { shownAt = slider->parentWidget()->pos(); });
    m_view->ShowMicCtrl(geo);
    QCOMPARE(shownAt, QPoint(400 - (65 - 40) / 2, screen.height() - 100 - 220));
}

// The speaker's and the microphone's notices come together here, and their buttons sit side by
// side: they take turns instead of covering each other.
void TestAudioDevices::devicesComingAndGoingAreAnnounced()
{
    QStringList covered;
    QTimer watch;
    connect(&watch, &QTimer::timeout, [&] {
        QList<TQBubbleTip *> shown;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *tip = qobject_cast<TQBubbleTip *>(widget); tip && tip->isVisible())
                shown << tip;
        for (int i = 0; i < shown.size(); ++i)
            for (int j = i + 1; j < shown.size(); ++j)
                if (shown.at(i)->frameGeometry().intersects(shown.at(j)->frameGeometry()))
                    covered << shown.at(i)->text() + " / " + shown.at(j)->text();
    });
    watch.start(5);
    const int module = m_pulse.loadNullSink("usb", "USB-Headset");
    QVERIFY(module >= 0);
    QTRY_VERIFY_WITH_TIMEOUT(lecturetest::BubbleTexts().contains(QString::fromUtf8("USB-Headset可用")), 15000);
    // The microphone hears the new sink's monitor too.
    QTRY_VERIFY_WITH_TIMEOUT(lecturetest::BubbleTexts().contains(QString::fromUtf8("Monitor of USB-Headset可用")), 15000);
    QVERIFY(m_pulse.unloadModule(module));
    QTRY_VERIFY_WITH_TIMEOUT(lecturetest::BubbleTexts().contains(QString::fromUtf8("USB-Headset不可用")), 15000);
    QVERIFY2(covered.isEmpty(), qPrintable(covered.join("; ")));
    QVERIFY(speakerArrow()->isVisible());
    QCOMPARE(speaker()->Status(), 2);
}

void TestAudioDevices::aDeviceThatCannotOpenFallsBackToDefault()
{
    const int module = m_pulse.loadNullSink("usb2", "USB-Speaker");
    QVERIFY(module >= 0);
    QTRY_VERIFY_WITH_TIMEOUT(lecturetest::BubbleTexts().contains(QString::fromUtf8("USB-Speaker可用")), 15000);
    m_view->OutputDeviceSelected("USB-Speaker");
    OBSSource source = speaker()->Source();
    auto storedId = [&] {
        OBSDataAutoRelease settings = obs_source_get_settings(source);
        return QString(obs_data_get_string(settings, "device_id"));
    };
    QCOMPARE(storedId(), QString("usb2"));
    QVERIFY(m_pulse.unloadModule(module));
    QTRY_VERIFY_WITH_TIMEOUT(lecturetest::BubbleTexts().contains(QString::fromUtf8("USB-Speaker不可用")), 15000);
    // Re-applied, the gone device cannot open: the window falls back to "default".
    OBSDataAutoRelease settings = obs_source_get_settings(source);
    obs_source_update(source, settings);
    QTRY_COMPARE(storedId(), QString("default"));
}

// The audio server killed and started again: the status bar says it is gone, and once it is back
// the chosen microphone opens again on the new server and its tone reaches the stream; the device
// list the microphone menu shows is the new server's.
void TestAudioDevices::survivesAnAudioServerRestart()
{
    OBSSource source = mic()->Source();
    AudioItemWrap wrap(source);
    const QString chosen = wrap.GetDevices().value("mic.monitor");
    QVERIFY(!chosen.isEmpty());
    m_view->InputDeviceSelected(chosen);
    auto storedId = [&] {
        OBSDataAutoRelease settings = obs_source_get_settings(source);
        return QString(obs_data_get_string(settings, "device_id"));
    };
    QCOMPARE(storedId(), QString("mic.monitor"));
    auto *status = m_view->findChild<QLabel *>("label_status");
    QVERIFY(status);
    QVERIFY(!status->isVisible());

    m_pulse.kill();
    QTRY_VERIFY_WITH_TIMEOUT(status->isVisible(), 30000);
    QCOMPARE(status->text(), QString::fromUtf8("音频服务已断开：麦克风无声"));
    QString error;
    QVERIFY2(m_pulse.start(&error), qPrintable(error));
    QTRY_VERIFY_WITH_TIMEOUT(!status->isVisible(), 30000);
    QCOMPARE(status->text(), QString::fromUtf8("音频服务已恢复"));
    QTRY_VERIFY_WITH_TIMEOUT(wrap.GetDevices().contains("spk.monitor") && wrap.GetDevices().contains("mic.monitor"), 30000);
    QCOMPARE(storedId(), QString("mic.monitor"));   // kept, not given up for "default"

    QVERIFY(playBeepsUntilHeard(source));
    const QString heard = recordStream("restarted", 4000);
    QVERIFY(!heard.isEmpty());
    const double heardDb = MeanVolume(heard);
    QVERIFY2(heardDb > -40 && heardDb < 0, qPrintable(QString::number(heardDb)));
    wrap.SetDefaultDevice();
}

// Every change of the camera box's checked or enabled state is published and shown.
void TestAudioDevices::cameraStateFollowsTheCheckBox()
{
    auto *box = m_view->findChild<CheckBoxCamera *>("checkBox_close_camera");
    QVERIFY(box);
    QSignalSpy states(m_view, &TQLectureView::CameraStatusUpdate);
    box->setEnabled(true);
    box->setChecked(true);
    QCOMPARE(states.last().at(0).toInt(), 2);
    QVERIFY(box->styleSheet().contains("camera_normal.png"));
    box->setChecked(false);
    QCOMPARE(states.last().at(0).toInt(), 3);
    QVERIFY(box->styleSheet().contains("camera_close_normal.png"));
    box->setEnabled(false);   // no camera left
    m_view->OnCameraCheckStateChanged();
    QCOMPARE(states.last().at(0).toInt(), 1);
    QVERIFY(box->styleSheet().contains("camera_invalid_normal.png"));
}

// The server's total (a text) at the lesson set-up, then each batch adds up and shows its last
// count for a second.
void TestAudioDevices::flowersAddUp()
{
    m_view->InitClassSession();
    QTRY_COMPARE(m_view->FlowerCount(), 12);   // the demo lesson's "giftSum"
    QLabel *effect = m_view->findChild<QLabel *>("label_flower_effect");
    m_view->receivedFlower({});
    QCOMPARE(m_view->FlowerCount(), 12);
    QVERIFY(effect->text().isEmpty());   // no effect for an empty batch
    m_view->receivedFlower({{"A", 1}, {"B", 3}});
    QCOMPARE(m_view->FlowerCount(), 16);
    QVERIFY(effect->isVisible());
    QVERIFY2(effect->text().endsWith("<font color='#fd5451'>+3</font>"), qPrintable(effect->text()));
    QTRY_VERIFY_WITH_TIMEOUT(!effect->isVisible(), 3000);
}

// Two students speak in turn: the first mutes the speaker capture and pulls the stream into the
// lower right corner, the video shows once opened, and the last stop unmutes and disconnects.
void TestAudioDevices::speakingStudentShowsInTheCorner()
{
    VideoChatItemWrap *chat = m_view->VideoChat();
    QVERIFY(chat->HasSource());
    // No mode was current when the source was made; the document mode's scene would hold the
    // item. The window mode's scene stands in for it here.
    SceneItem *item = SceneManage::Instance()->CurrentScene()->AddItem(VideoChatItemWrap::ItemName,
                                                                        VideoChatItemWrap::ItemDisplayName);
    QVERIFY(item);
    item->SetFlag8(true);
    item->BindSource(chat->GetSource());

    const QString url = m_rtmp.url() + "/student-live";
    const auto publisher = mediatest::PublishPattern(url, "color=c=red:size=640x360:rate=30");
    QVERIFY(publisher);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(m_rtmp.folder() + "/record/student-live.flv").size() > 20000, 15000);
    chat->SetRtmpUrl(url);   // as the class start stores it
    QCOMPARE(speaker()->Status(), 2);

    emit SqlUtil::Instance()->openSpeaking(30001);
    QCOMPARE(m_view->SpeakingCount(), 1);
    QCOMPARE(speaker()->Status(), 3);
    QVERIFY(obs_source_muted(speaker()->Source()));
    OBSDataAutoRelease settings = obs_source_get_settings(chat->GetSource());
    QVERIFY(obs_data_get_bool(settings, "enable_conneted"));
    QVERIFY(!obs_data_get_bool(settings, "vedio_opened"));
    emit SqlUtil::Instance()->openSpeaking(30002);   // a second speaker changes nothing more
    QCOMPARE(m_view->SpeakingCount(), 2);

    emit SqlUtil::Instance()->openVedio();
    obs_video_info ovi;
    QVERIFY(obs_get_video_info(&ovi));
    vec2 pos;
    obs_sceneitem_get_pos(item->GetOBSSceneItem(), &pos);
    QCOMPARE(pos.x, float(ovi.base_width - 320));
    QCOMPARE(pos.y, float(ovi.base_height - 214));
    mediatest::Rgb rgb;
    const auto red = [](const mediatest::Rgb &seen) { return mediatest::Near(seen, 0xff, 0, 0, 60); };
    QVERIFY(mediatest::WaitForOutputPixelMatching(int(ovi.base_width) - 160, int(ovi.base_height) - 107, red, rgb));
    testsupport::takeScreenshot("lecture-speaking-student");

    emit SqlUtil::Instance()->stopSpeaking();
    QCOMPARE(m_view->SpeakingCount(), 1);
    QCOMPARE(speaker()->Status(), 3);   // one still speaks
    emit SqlUtil::Instance()->stopSpeaking();
    QCOMPARE(m_view->SpeakingCount(), 0);
    QCOMPARE(speaker()->Status(), 2);
    QVERIFY(!obs_source_muted(speaker()->Source()));
    OBSDataAutoRelease after = obs_source_get_settings(chat->GetSource());
    QVERIFY(!obs_data_get_bool(after, "enable_conneted"));
    emit SqlUtil::Instance()->stopSpeaking();   // a stray stop keeps the count at 0
    QCOMPARE(m_view->SpeakingCount(), 0);

    // The speaker was off before the first student: it stays off after the last one.
    speaker()->on_MuteButtonToggled(true);
    emit SqlUtil::Instance()->openSpeaking(30001);
    emit SqlUtil::Instance()->stopSpeaking();
    QCOMPARE(speaker()->Status(), 3);
    speaker()->on_MuteButtonToggled(false);
}

// Without any device the button shows "unavailable" and the arrow goes.
void TestAudioDevices::noDeviceLeavesTheButtonUnavailable()
{
    const QStringList modules = m_pulse.pactl({"list", "short", "modules"}).split('\n');
    QList<int> sinks;
    for (const QString &line : modules)
        if (line.contains("module-null-sink"))
            sinks << line.section('\t', 0, 0).toInt();
    QVERIFY(!sinks.isEmpty());
    QSignalSpy micStates(m_view, &TQLectureView::MicStatusUpdate);
    for (int module : sinks)
        QVERIFY(m_pulse.unloadModule(module));
    QTRY_COMPARE(mic()->Status(), 1);
    QCOMPARE(micStates.last().at(0).toInt(), 1);
    QVERIFY(!micArrow()->isVisible());
    QTRY_COMPARE(speaker()->Status(), 1);
    QVERIFY(!speakerArrow()->isVisible());
    // Clicking the button without an arrow opens nothing.
    QTest::mouseClick(mic(), Qt::LeftButton);
    QVERIFY(!mic()->findChild<TQVolumeSlider *>());
}

VOREN_LECTURE_TEST_MAIN(TestAudioDevices, [](const QString &, const QString &) { return new lecturetest::EngineHost; })
#include "tst_audiodevices.moc"
