#pragma once
// Shared by the instant settings tests: libobs with the lecture window's microphone and speaker on a
// private PulseAudio daemon (a 440 Hz tone played into the "mic" sink is what the microphone hears,
// the "spk" sink is the monitoring device), the stock noise gate and suppression filters with our
// listen filter, the engine's basic.ini, nginx's RTMP ingest and the stand-in server.

#include <mediatest.h>
#include <windowwait.h>
#include <pulsetest.h>

#include "livelessontest.h"

#include <api/sharedholders.h>
#include <api/tqhttpfnc.h>
#include <engine/audiovoltmeter.h>
#include <engine/basicoutputhandler.h>
#include <engine/obsbasic.h>
#include <engine/simpleoutput.h>
#include <lecture/settings/encodingsettingpage.h>
#include <lecture/settings/listentosourcefilterwrap.h>
#include <lecture/settings/monitorsettingpage.h>
#include <lecture/settings/noisegatefilterwrap.h>
#include <lecture/settings/noisegatesettingpage.h>
#include <lecture/settings/noisesuppressfilterwrap.h>
#include <lecture/settings/noisesuppresssettingpage.h>
#include <lecture/settings/settingpanel.h>
#include <lecture/settings/settingsdialog.h>
#include <lecture/settings/speakersuppresspage.h>
#include <lecture/classsession.h>
#include <lecture/tqlectureview.h>
#include <obs-ext/obs-ext.h>
#include <platform/plugininterface.h>
#include <shell/obsapp.h>
#include <widgets/tqbubbletip.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimer>
#include <QScopeGuard>
#include <QTranslator>

#include <cmath>

namespace {

// How long the encoding page waits before it applies an edit (2 s after typing in the client).
constexpr int ApplyDelayMs = 200;

// What PulseAudio plays on a device's monitor for two seconds.
inline double MeanVolumeOnDevice(const mediatest::PulseServer &pulse, const QString &source)
{
    return mediatest::MeanVolume({"-f", "pulse", "-i", source, "-t", "2"}, pulse.environment());
}

inline void CloseBubbles()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (qobject_cast<TQBubbleTip *>(widget))
            widget->close();
}

inline OBSSource Filter(obs_source_t *source, const char *name)
{
    OBSSourceAutoRelease filter = obs_source_get_filter_by_name(source, name);
    return OBSSource(filter.Get());
}

inline double GateSetting(obs_source_t *gate, const char *key)
{
    OBSDataAutoRelease settings = obs_source_get_settings(gate);
    return obs_data_get_double(settings, key);
}

inline void SetGate(obs_source_t *gate, double open, double close)
{
    OBSDataAutoRelease settings = obs_data_create();
    obs_data_set_double(settings, "open_threshold", open);
    obs_data_set_double(settings, "close_threshold", close);
    obs_source_update(gate, settings);
}

inline long long EncoderSetting(obs_encoder_t *encoder, const char *key)
{
    OBSDataAutoRelease settings = obs_encoder_get_settings(encoder);
    return obs_data_get_int(settings, key);
}

// Replaces the line edit's text by typing it key by key, as the teacher would.
inline void Type(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

} // namespace

class InstantSettingsFixture : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

protected:
    OBSSource microphone() const;
    OBSSource speaker() const;
    QPushButton *settingsButton() const { return m_view->findChild<QPushButton *>("pushButton_settings"); }
    SettingsDialog *openDialog();
    void chooseTab(SettingsDialog *dialog, const QString &title);
    bool startClass();
    bool endClass();
    // For a row of screencheck::addLanguageRows: "en" takes the fixture's translation away until
    // the returned guard goes.
    auto useLanguage(const QString &language)
    {
        const bool english = language == QLatin1String("en");
        if (english)
            qApp->removeTranslator(&m_translator);
        return qScopeGuard([this, english] {
            if (english)
                qApp->installTranslator(&m_translator);
        });
    }

    mediatest::PulseServer m_pulse;
    mediatest::RtmpServer m_rtmp;
    std::unique_ptr<standin::StandinServer> m_server;
    std::unique_ptr<lecturetest::BoxAnswerer> m_boxes;
    QTranslator m_translator;
    TQLectureView *m_view = nullptr;
    OBSBasic *m_engine = nullptr;
};

inline void InstantSettingsFixture::initTestCase()
{
    qputenv("VOREN_TEST_SETTINGS_APPLY_MS", QByteArray::number(ApplyDelayMs));
    QString error;
    QVERIFY2(m_pulse.start(&error), qPrintable(error));
    m_engine = GetApp()->GetBasic();
    QVERIFY2(lecturetest::StartLiveServices(m_rtmp, m_server, m_engine, &error), qPrintable(error));
    SetCurrentCourseId(lecturetest::CourseId);
    SetCurrentClassId(lecturetest::ClassId);
    SetCurrentPlanId(lecturetest::PlanId);
    m_boxes = std::make_unique<lecturetest::BoxAnswerer>();
    QVERIFY(m_translator.load(":/translate/translate/TQTranslate_zh_CN.qm"));
    qApp->installTranslator(&m_translator);
    SetConfigString("Preview", "CurrentMode", "WINDOW_MODE");
    m_view = lecturetest::MakeLectureView(m_engine);
    m_view->setGeometry(40, 40, 1246, 640);
    m_view->show();
    QVERIFY(testsupport::WaitForExposed(m_view));
    m_view->AsynInitDevice();
    QTRY_VERIFY_WITH_TIMEOUT(microphone() && speaker(), 20000);
}

inline void InstantSettingsFixture::cleanupTestCase()
{
    delete m_view;
    m_view = nullptr;
    m_boxes.reset();
    TQHttpFnc::Release();
}

inline void InstantSettingsFixture::cleanup()
{
    m_pulse.stopTone();
    qDeleteAll(m_view->findChildren<SettingsDialog *>());
    CloseBubbles();
    if (m_engine->StreamingActive())
        endClass();
    if (const OBSSource mic = microphone()) {
        obs_source_set_monitoring_type(mic, OBS_MONITORING_TYPE_NONE);
        obs_source_set_enabled(Filter(mic, NOISE_SUPPRESS_FILTER_NAME), true);
    }
}

inline OBSSource InstantSettingsFixture::microphone() const
{
    OBSSourceAutoRelease source = obs_get_output_source(3);
    return OBSSource(source.Get());
}

inline OBSSource InstantSettingsFixture::speaker() const
{
    OBSSourceAutoRelease source = obs_get_output_source(1);
    return OBSSource(source.Get());
}

inline SettingsDialog *InstantSettingsFixture::openDialog()
{
    if (!settingsButton()->isEnabled()) {
        qWarning("the settings button is off");
        return nullptr;
    }
    settingsButton()->click();
    auto *dialog = m_view->findChild<SettingsDialog *>();
    if (!dialog || !dialog->isVisible()) {
        qWarning("the settings button shows no dialog");
        return nullptr;
    }
    // The pages work whether or not the X server has drawn the window yet; on a loaded machine it
    // can take a while, and only the screenshots need it.
    if (!testsupport::WaitForExposed(dialog))
        qWarning("the settings dialog is not drawn yet");
    return dialog;
}

inline void InstantSettingsFixture::chooseTab(SettingsDialog *dialog, const QString &title)
{
    for (QPushButton *tab : dialog->Panel()->findChildren<QPushButton *>())
        if (tab->text() == title && tab->property("TABSTYLE").toString() == "TABSTYLE")
            tab->click();
}

// The class as the window starts it: the stream to nginx and the status timer.
inline bool InstantSettingsFixture::startClass()
{
    if (!testsupport::waitFor([this] { return !m_engine->StreamingActive(); }, 20000))
        return false;
    QSignalSpy started(m_engine, &OBSBasic::StreamingStarted);
    lecturetest::SessionOf(m_view)->StartStreaming();
    return started.wait(20000);
}

inline bool InstantSettingsFixture::endClass()
{
    QSignalSpy stopped(m_engine, &OBSBasic::StreamingStoped);
    lecturetest::SessionOf(m_view)->StopStreaming();
    return stopped.wait(20000) && testsupport::waitFor([this] { return !m_engine->StreamingActive(); }, 20000);
}
