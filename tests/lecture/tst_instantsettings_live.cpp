// The instant settings where sound and the stream show them: listening heard on the monitoring
// device, the gate and the suppression on a real tone, and the monitor and encoding pages during a
// class streamed to nginx.
#include "instantsettingstest.h"

class TestInstantSettingsLive : public InstantSettingsFixture {
    Q_OBJECT
private Q_SLOTS:
    void listeningPlaysTheMicrophoneOnTheMonitoringDevice();
    void closedGateSilencesTheStream();
    void suppressionQuietsASteadyTone();
    void monitorAndEncodingDuringALiveClass();
};

void TestInstantSettingsLive::listeningPlaysTheMicrophoneOnTheMonitoringDevice()
{
    SetConfigBool("NoiseGate", "ListenSign", false);
    SetConfigBool("NoiseGate", "AutoChangeByVolumLevel", false);
    SetGate(Filter(microphone(), "NoiseGate"), -80, -90);   // the tone passes the gate
    obs_source_set_enabled(Filter(microphone(), NOISE_SUPPRESS_FILTER_NAME), false);   // and is no noise to remove
    QVERIFY(m_pulse.playTone("mic"));
    QVERIFY(MeanVolumeOnDevice(m_pulse, "spk.monitor") < -80);   // nothing plays there yet

    QPointer<SettingsDialog> dialog = openDialog();
    QVERIFY(dialog);
    auto *listen = dialog->findChild<QCheckBox *>("listen");
    QVERIFY(!listen->isChecked());
    listen->click();
    QVERIFY(GetConfigBool("NoiseGate", "ListenSign", false));
    QCOMPARE(obs_source_get_monitoring_type(microphone()), OBS_MONITORING_TYPE_MONITOR_AND_OUTPUT);
    QVERIFY(testsupport::waitFor([this] { return MeanVolumeOnDevice(m_pulse, "spk.monitor") > -40; }, 30000));

    // Closing stops listening and keeps the sign; the next dialog listens again.
    dialog->findChild<QPushButton *>("btnMenu_Close")->click();
    QTRY_VERIFY(!dialog);
    QCOMPARE(obs_source_get_monitoring_type(microphone()), OBS_MONITORING_TYPE_NONE);
    QVERIFY(GetConfigBool("NoiseGate", "ListenSign", false));
    QVERIFY(testsupport::waitFor([this] { return MeanVolumeOnDevice(m_pulse, "spk.monitor") < -80; }, 30000));
    dialog = openDialog();
    QVERIFY(dialog);
    QVERIFY(dialog->findChild<QCheckBox *>("listen")->isChecked());
    QTRY_COMPARE(obs_source_get_monitoring_type(microphone()), OBS_MONITORING_TYPE_MONITOR_AND_OUTPUT);
    QVERIFY(testsupport::waitFor([this] { return MeanVolumeOnDevice(m_pulse, "spk.monitor") > -40; }, 30000));
    dialog->findChild<QCheckBox *>("listen")->click();
    QCOMPARE(obs_source_get_monitoring_type(microphone()), OBS_MONITORING_TYPE_NONE);
    QVERIFY(!GetConfigBool("NoiseGate", "ListenSign", true));
}

// The tone through the real microphone and gate into the stream: a gate whose threshold lies above
// the tone closes and the stream carries silence; below it the tone comes through.
void TestInstantSettingsLive::closedGateSilencesTheStream()
{
    SetConfigBool("NoiseGate", "AutoChangeByVolumLevel", false);
    SetConfigBool("NoiseGate", "ListenSign", false);
    obs_source_set_enabled(Filter(microphone(), NOISE_SUPPRESS_FILTER_NAME), false);   // the tone is no noise here
    QVERIFY(m_pulse.playTone("mic"));
    QPointer<SettingsDialog> dialog = openDialog();
    QVERIFY(dialog);
    auto *open = dialog->findChild<QDoubleSpinBox *>("spinBoxOpenThreshold");
    auto *close = dialog->findChild<QDoubleSpinBox *>("spinBoxCloseThreshold");
    QVERIFY(open->isEnabled());
    const QString folder = m_rtmp.folder() + "/record/" + lecturetest::StreamKey;
    QStringList levels;
    for (double threshold : {-1.0, -70.0}) {
        open->setValue(threshold);
        close->setValue(threshold - 1);
        QFile::remove(folder + ".flv");
        QVERIFY(startClass());
        QTest::qWait(4000);   // this much class
        QVERIFY(endClass());
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(folder + ".flv").size() > 10000, 10000);
        levels << QString::number(mediatest::MeanVolume({"-i", folder + ".flv"}));
    }
    QVERIFY2(levels.at(0).toDouble() < -70, qPrintable(levels.join(", ")));   // gate closed: silence
    QVERIFY2(levels.at(1).toDouble() > -40 && levels.at(1).toDouble() < 0, qPrintable(levels.join(", ")));
}

// A steady tone is what the suppression takes for noise: heard on the monitoring device, it is
// much quieter with the filter on at its strongest level than with the filter off.
void TestInstantSettingsLive::suppressionQuietsASteadyTone()
{
    const OBSSource filter = Filter(microphone(), NOISE_SUPPRESS_FILTER_NAME);
    SetGate(Filter(microphone(), "NoiseGate"), -80, -90);
    QVERIFY(m_pulse.playTone("mic"));
    ListenToSourceFilterWrap listen(Filter(microphone(), LISTEN_TO_SOURCE_NAME), nullptr);
    listen.OpenListen();
    NoiseSuppressFilterWrap suppress(filter, nullptr);
    suppress.SetActive(false);
    double off = 1;
    QVERIFY(testsupport::waitFor([&] { return (off = MeanVolumeOnDevice(m_pulse, "spk.monitor")) > -40; }, 30000));
    suppress.SetLevel(-60);
    suppress.SetActive(true);
    double on = 1;
    QVERIFY2(testsupport::waitFor([&] { return (on = MeanVolumeOnDevice(m_pulse, "spk.monitor")) < off - 20; }, 30000),
             qPrintable(QString("off %1 dB, on %2 dB").arg(off).arg(on)));
    listen.CloseListen();
    suppress.SetLevel(int(obs_data_get_int(OBSDataAutoRelease(obs_get_source_defaults(NOISE_SUPPRESS_FILTER_ID)), "suppress_level")));
}

// During a class: the monitor page's figures move, a new video bitrate reaches the running
// encoder, and a frame rate the video cannot take now is refused and reported.
void TestInstantSettingsLive::monitorAndEncodingDuringALiveClass()
{
    QVERIFY(m_pulse.playTone("mic"));
    QPointer<SettingsDialog> dialog = openDialog();
    QVERIFY(dialog);
    MonitorSettingPage *monitor = dialog->MonitorPage();
    auto *rate = monitor->findChild<QLabel *>("label_kbps");
    auto *dropped = monitor->findChild<QLabel *>("label_drop_frames");
    auto *defer = monitor->findChild<QLabel *>("label_defer");
    auto *realRate = monitor->findChild<QLabel *>("label_real_render_rate");
    dialog->UpdateStatus();
    QCOMPARE(rate->text(), QString("0KB/s"));
    QCOMPARE(defer->text(), QString("0.00 "));
    QCOMPARE(dropped->text(), QString::fromUtf8("(总丢帧：0)(百分比:0.0%) "));
    emit m_engine->CPUUsage(12.5);
    QCOMPARE(monitor->findChild<QLabel *>("label_cpu_usage")->text(), QString("12.5% "));

    QVERIFY(startClass());
    obs_output_t *output = m_engine->Outputs()->StreamOutput();
    QTRY_VERIFY_WITH_TIMEOUT(obs_output_get_total_bytes(output) > 20000, 20000);
    // A page fed by the test alone: its first tick during the stream only takes a baseline, then
    // a figure comes every second tick.
    {
        MonitorSettingPage page(nullptr);
        auto *pageRate = page.findChild<QLabel *>("label_kbps");
        QStringList figures;
        for (int tick = 0; tick < 5; ++tick) {
            const uint64_t bytes = obs_output_get_total_bytes(output);
            QTRY_VERIFY_WITH_TIMEOUT(obs_output_get_total_bytes(output) > bytes + 5000, 10000);
            page.UpdateStatus();
            figures << pageRate->text();
        }
        QCOMPARE(figures.at(0), QString("0KB/s"));
        QCOMPARE(figures.at(1), QString("0KB/s"));
        QVERIFY2(QRegularExpression("^[1-9][0-9]*KB/s$").match(figures.at(2)).hasMatch(), qPrintable(figures.join(", ")));
        QVERIFY2(figures.at(2).chopped(4).toInt() < 2000, qPrintable(figures.join(", ")));   // not the total over the clock's life
        QCOMPARE(figures.at(3), figures.at(2));
        QVERIFY2(QRegularExpression("^[1-9][0-9]*KB/s$").match(figures.at(4)).hasMatch(), qPrintable(figures.join(", ")));
    }
    const QString firstFigure = rate->text();
    QVERIFY(QRegularExpression(QString::fromUtf8("^\\(总丢帧：\\d+\\)\\(百分比:\\d+\\.\\d%\\) $")).match(dropped->text()).hasMatch());
    QVERIFY(QRegularExpression("^\\d+\\.\\d\\d $").match(defer->text()).hasMatch());
    // The window's own status tick drives the dialog.
    QTRY_VERIFY_WITH_TIMEOUT(rate->text() != firstFigure && rate->text() != "0KB/s", 10000);
    QCOMPARE(realRate->text(), QString("0/s"));   // only while "监控" is shown
    chooseTab(dialog, "监控");
    QTRY_VERIFY_WITH_TIMEOUT(QRegularExpression("^[1-9][0-9]*/s$").match(realRate->text()).hasMatch(), 10000);

    // Encoding: rate mode and frame rate were unlocked when the dialog opened before the class.
    chooseTab(dialog, "编码");
    auto *h264 = static_cast<SimpleOutput *>(m_engine->Outputs())->VideoEncoder();
    QCOMPARE(EncoderSetting(h264, "bitrate"), 500LL);
    Type(dialog->findChild<QLineEdit *>("comboBox_VBitRate_lineEdit"), "1200");
    QTRY_COMPARE_WITH_TIMEOUT(EncoderSetting(h264, "bitrate"), 1200LL, 10000);
    QSignalSpy rates(dialog->EncodingPage(), &EncodingSettingPage::RenderRateChanged);
    Type(dialog->findChild<QLineEdit *>("comboBox_FPS_lineEdit"), "15");
    QTRY_VERIFY_WITH_TIMEOUT(lecturetest::BubbleTexts().contains(QString::fromUtf8("帧率未能更改。请在未上课、未录制时重试。")), 10000);
    QVERIFY(rates.isEmpty());
    QCOMPARE(config_get_uint(m_engine->Config(), "Video", "FPSInt"), 25u);
    QCOMPARE(dialog->findChild<QLineEdit *>("comboBox_FPS_lineEdit")->text(), QString("25"));
    const quint64 bytes = obs_output_get_total_bytes(m_engine->Outputs()->StreamOutput());
    QTRY_VERIFY_WITH_TIMEOUT(obs_output_get_total_bytes(m_engine->Outputs()->StreamOutput()) > bytes + 20000, 20000);
    QVERIFY(m_engine->StreamingActive());

    // A dialog opened during the class locks the two.
    dialog->findChild<QPushButton *>("btnMenu_Close")->click();
    QTRY_VERIFY(!dialog);
    dialog = openDialog();
    QVERIFY(dialog);
    QVERIFY(!dialog->findChild<QCheckBox *>("checkBox_VRate")->isEnabled());
    QVERIFY(!dialog->findChild<QComboBox *>("comboBox_FPS")->isEnabled());
    QVERIFY(dialog->findChild<QComboBox *>("comboBox_VBitRate")->isEnabled());
    QVERIFY(endClass());
    config_set_int(m_engine->Config(), "SimpleOutput", "VBitrate", 500);
}

VOREN_LECTURE_TEST_MAIN(TestInstantSettingsLive, [](const QString &, const QString &) { return new lecturetest::EngineHost; })
#include "tst_instantsettings_live.moc"
