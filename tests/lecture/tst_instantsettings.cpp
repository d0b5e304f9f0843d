// The instant settings dialog and its pages in the lecture window: the filters made with the
// captures, the tabs, the gate, suppression and encoding pages over the real filters and basic.ini,
// the frame rate reset, and screenshots of the four tabs.
#include "instantsettingstest.h"

#include <screencheck.h>
#include <windowwait.h>

#include <QScopeGuard>
#include <QScreen>

#include <cmath>

// The tests share the fixture's window, engine, sound server and configuration, and run in the
// order declared. A page reads the configuration and its filters while it is built, so each test
// sets what it depends on before opening the dialog or page, and many put changed values back for
// the tests that follow.
class TestInstantSettings : public InstantSettingsFixture {
    Q_OBJECT
private Q_SLOTS:
    void filtersAreMadeWithTheCaptures();
    void pluginPropertiesReachTheFilters_data();
    void pluginPropertiesReachTheFilters();
    void settingsButtonOpensOneDialogAtATime();
    void gatePageShowsAndWritesTheGate_data();
    void gatePageShowsAndWritesTheGate();
    void gateFollowsTheMicrophoneVolume();
    void gateControlsWriteTheirValues();
    void gateSwitchAndAutoLockTheControls();
    void voltmeterFollowsTheMicrophone();
    void suppressionPageDrivesItsFilter();
    void speakerSuppressPageDrivesBothLevels();
    void pagesWithoutFiltersStayInert();
    void encodingMessagesAndUndo_data();
    void encodingMessagesAndUndo();
    void encodingApplyStopsAtTheFirstFailure();
    void encodingRestoreAndApplyOnClosing();
    void encodingKeepsAnUnlistedAudioBitrate();
    void newFrameRateResetsTheVideo();
    void screenshotsOfTheFourTabs();
    void everyTabReadsWhole_data();
    void everyTabReadsWhole();
    void closeCrossStandsOutOfItsBar();
    void placedTextsKeepClearOfTheirBoxes_data();
    void placedTextsKeepClearOfTheirBoxes();
};

// Noise suppression, the gate and the listen filter on the microphone, in that order; the
// speaker's suppression filter made switched off.
void TestInstantSettings::filtersAreMadeWithTheCaptures()
{
    QStringList micFilters;
    // The callback goes through a C interface, so the lambda can't capture; the list travels
    // through the param pointer instead. Comparing the whole list afterwards also catches a
    // missing, additional or reordered filter.
    obs_source_enum_filters(
        microphone(),
        [](obs_source_t *, obs_source_t *filter, void *param) {
            static_cast<QStringList *>(param)->append(QString("%1 %2").arg(obs_source_get_id(filter), obs_source_get_name(filter)));
        },
        &micFilters);
    QCOMPARE(micFilters, QStringList({QString("%1 %2").arg(NOISE_SUPPRESS_FILTER_ID, NOISE_SUPPRESS_FILTER_NAME),
                                      "noise_gate_filter NoiseGate",
                                      QString("%1 %2").arg(LISTEN_TO_SOURCE_ID, LISTEN_TO_SOURCE_NAME)}));
    for (const OBSSource &filter : {Filter(microphone(), NOISE_SUPPRESS_FILTER_NAME), Filter(microphone(), "NoiseGate")})
        QVERIFY(obs_source_enabled(filter));
    const OBSSource speakerFilter = Filter(speaker(), NOISE_SUPPRESS_FILTER_NAME);
    QVERIFY(speakerFilter);
    QCOMPARE(QString(obs_source_get_id(speakerFilter)), QString(NOISE_SUPPRESS_FILTER_ID));
    // The speaker's filter has to exist but start disabled: speakerSuppressPageDrivesBothLevels
    // relies on finding its box unchecked.
    QVERIFY(!obs_source_enabled(speakerFilter));
    // The level acts only in the stock filter's Speex method.
    for (const OBSSource &filter : {Filter(microphone(), NOISE_SUPPRESS_FILTER_NAME), speakerFilter}) {
        // obs_source_get_settings returns a new reference, which the auto-release wrapper gives
        // back at the end of each round.
        OBSDataAutoRelease settings = obs_source_get_settings(filter);
        QCOMPARE(QString(obs_data_get_string(settings, "method")), QString("speex"));
    }
}

void TestInstantSettings::pluginPropertiesReachTheFilters_data()
{
    QTest::addColumn<QString>("filterName");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("setting");   // the filter setting that must show it; empty: enabled state
    QTest::addColumn<bool>("isLevel");
    QTest::newRow("level") << QString(NOISE_SUPPRESS_FILTER_NAME) << QString(SUPPRESS_LEVEL_PEOPERTY) << "suppress_level" << true;
    // Left, right and plain level keys all end in the single "suppress_level" setting, so
    // whichever was written last is the value that all three read.
    QTest::newRow("left level: the one level") << QString(NOISE_SUPPRESS_FILTER_NAME) << QString(SUPPRESS_LEFT_LEVEL_PEOPERTY)
                                               << "suppress_level" << true;
    QTest::newRow("right level: the one level") << QString(NOISE_SUPPRESS_FILTER_NAME) << QString(SUPPRESS_RIGHT_LEVEL_PEOPERTY)
                                                << "suppress_level" << true;
    // This key has no setting of its own. The empty name makes the test compare with
    // obs_source_enabled instead.
    QTest::newRow("active: enabled state") << QString(NOISE_SUPPRESS_FILTER_NAME) << QString(SUPPRESS_ACTIVE_PEOPERTY) << QString()
                                           << false;
    QTest::newRow("listen") << QString(LISTEN_TO_SOURCE_NAME) << QString(LISTEN_TO_SOURCE_PEOPERTY) << "listen" << false;
    QTest::newRow("recording") << QString(LISTEN_TO_SOURCE_NAME) << QString(RECORDING_PEOPERTY) << "recording" << false;
}

void TestInstantSettings::pluginPropertiesReachTheFilters()
{
    QFETCH(QString, filterName);
    QFETCH(QString, key);
    QFETCH(QString, setting);
    QFETCH(bool, isLevel);
    // A filter of its own, on no source: the window's microphone keeps its state.
    OBSSourceAutoRelease filter = obs_source_create_private(
        filterName == LISTEN_TO_SOURCE_NAME ? LISTEN_TO_SOURCE_ID : NOISE_SUPPRESS_FILTER_ID, filterName.toUtf8(), nullptr);
    PluginPropertyControl control{OBSSource(filter.Get())};
    const QByteArray keyBytes = key.toUtf8();
    OBSDataAutoRelease defaults = obs_get_source_defaults(obs_source_get_id(filter));
    if (isLevel) {
        // Level keys go through the overload with an int and a slider kind, switch keys through
        // the one with a bool. Each key accepts just its own kind, as the refusals further down
        // show.
        QVERIFY(control.setValue(keyBytes, -41, slider_value));
        OBSDataAutoRelease settings = obs_source_get_settings(filter);
        // The LL suffix matches the long long that obs_data_get_int returns; QCOMPARE wants both
        // sides of one type.
        QCOMPARE(obs_data_get_int(settings, setting.toUtf8()), -41LL);
        QCOMPARE(control.GetValue(keyBytes, slider_value), -41);
        // The expected default is asked from the filter itself, so the test keeps working if the
        // installed filter has another one.
        QCOMPARE(control.GetValue(keyBytes, slider_default), int(obs_data_get_int(defaults, "suppress_level")));
        QVERIFY(!control.setValue(keyBytes, -10, slider_default));   // a default is not written
        QVERIFY(!control.setValue(keyBytes, true));                   // nor is a level a switch
    } else {
        // On, off and on again passes through a change in both directions whatever state the
        // filter started in.
        for (bool value : {true, false, true}) {
            QVERIFY(control.setValue(keyBytes, value));
            QCOMPARE(control.GetValue(keyBytes), value);
            OBSDataAutoRelease settings = obs_source_get_settings(filter);
            QCOMPARE(setting.isEmpty() ? obs_source_enabled(filter) : obs_data_get_bool(settings, setting.toUtf8()), value);
        }
        QCOMPARE(control.GetValue(keyBytes, slider_value), 0);   // nor a switch a level
    }
    // A control without a source refuses the write and reads a level as 0.
    PluginPropertyControl none{OBSSource()};
    QVERIFY(!none.setValue(keyBytes, true));
    QCOMPARE(none.GetValue(keyBytes, slider_value), 0);
    QVERIFY(!control.GetValue("no such key"));
}

void TestInstantSettings::settingsButtonOpensOneDialogAtATime()
{
    SetConfigBool("NoiseGate", "ListenSign", false);
    // QPointer turns null once the dialog is deleted, and that is what the wait after the close
    // button looks for.
    QPointer<SettingsDialog> dialog = openDialog();
    QVERIFY(dialog);
    // The disabled button is what keeps a second dialog from opening while this one exists.
    QVERIFY(!settingsButton()->isEnabled());
    QCOMPARE(dialog->windowTitle(), QString::fromUtf8("设置"));
    QCOMPARE(dialog->findChild<QLabel *>("label_Title")->text(), QString::fromUtf8("上课设置"));
    QStringList titles;
    QPushButton *checked = nullptr;
    for (QPushButton *tab : dialog->Panel()->findChildren<QPushButton *>()) {
        // The TABSTYLE property marks the tab buttons; other push buttons found on the pages are
        // skipped.
        if (tab->property("TABSTYLE").toString() != "TABSTYLE")
            continue;
        titles << tab->text();
        if (tab->isChecked())
            checked = tab;
        QVERIFY(tab->minimumHeight() >= 40);
    }
    // findChildren follows the order of the child objects, so this compares the order in which the
    // tabs were added, not their position on screen.
    QCOMPARE(titles, QStringList({"声音", "噪声抑制", "编码", "监控"}));
    QVERIFY(checked);
    QCOMPARE(checked->text(), QString("声音"));
    auto *stack = dialog->Panel()->findChild<QStackedWidget *>("stackedWidget");
    // The cast gives QCOMPARE two pointers of the same type.
    QCOMPARE(stack->currentWidget(), static_cast<QWidget *>(dialog->NoiseGatePage()));
    // The render rate timer should run just while the monitor page is the current one: it is
    // checked here before the first visit, then on the page, then after leaving it.
    QVERIFY(!dialog->MonitorPage()->IsRenderRateTimerActive());

    chooseTab(dialog, "监控");
    QCOMPARE(stack->currentWidget(), static_cast<QWidget *>(dialog->MonitorPage()));
    QVERIFY(dialog->MonitorPage()->IsRenderRateTimerActive());
    chooseTab(dialog, "编码");
    QCOMPARE(stack->currentWidget(), static_cast<QWidget *>(dialog->EncodingPage()));
    QVERIFY(!dialog->MonitorPage()->IsRenderRateTimerActive());

    // The close button deletes the dialog with its pages; the button opens a fresh one.
    dialog->findChild<QPushButton *>("btnMenu_Close")->click();
    // The deletion may happen in a later turn of the event loop, so it is waited for. The button
    // is enabled again by then.
    QTRY_VERIFY(!dialog);
    QVERIFY(settingsButton()->isEnabled());
    QPointer<SettingsDialog> second = openDialog();
    QVERIFY(second);
    // Exactly one dialog under the window shows that the first one left nothing behind.
    QCOMPARE(m_view->findChildren<SettingsDialog *>().size(), 1);
    QVERIFY(!settingsButton()->isEnabled());
}

void TestInstantSettings::gatePageShowsAndWritesTheGate_data()
{
    QTest::addColumn<bool>("autoOn");
    QTest::addColumn<double>("open");       // the gate before the page opens
    QTest::addColumn<double>("close");
    QTest::addColumn<double>("levelDb");    // NaN: no level reported
    QTest::addColumn<double>("openAfter");  // the gate after opening (and the level)
    QTest::addColumn<double>("closeAfter");
    // The expected values are worked out from the filter's own defaults at run time, so no default
    // is written into the table.
    OBSDataAutoRelease defaults = obs_get_source_defaults("noise_gate_filter");
    const double open = obs_data_get_double(defaults, "open_threshold");
    const double close = obs_data_get_double(defaults, "close_threshold");
    // Truncation goes toward zero, so -26.5 becomes -26 rather than -27.
    QTest::newRow("manual: whole decibels toward zero") << false << -26.5 << -40.0 << qQNaN() << -26.0 << -40.0;
    QTest::newRow("manual: 0 stays") << false << 0.0 << -12.5 << qQNaN() << 0.0 << -12.0;
    QTest::newRow("auto, no level: the defaults") << true << -50.0 << -60.0 << qQNaN() << std::trunc(open) << std::trunc(close);
    QTest::newRow("auto, 28 dB: the defaults") << true << -50.0 << -60.0 << 28.0 << std::trunc(open) << std::trunc(close);
    // 28 dB is the reference level, so 31.5 dB adds 31.5 - 28 = 3.5 to both thresholds, and then
    // the fraction is cut. An open default of -26, for example, would give -22.5 and then -22.
    QTest::newRow("auto, 31.5 dB: defaults + 3.5, then whole") << true << -50.0 << -60.0 << 31.5 << std::trunc(open + 3.5)
                                                              << std::trunc(close + 3.5);
    // With Auto off, the reported level must leave both thresholds as they were.
    QTest::newRow("manual: a level only stored") << false << -30.0 << -40.0 << 31.5 << -30.0 << -40.0;
}

void TestInstantSettings::gatePageShowsAndWritesTheGate()
{
    QFETCH(bool, autoOn);
    QFETCH(double, open);
    QFETCH(double, close);
    QFETCH(double, levelDb);
    QFETCH(double, openAfter);
    QFETCH(double, closeAfter);
    const OBSSource gate = Filter(microphone(), "NoiseGate");
    // The switch and the gate's values have to be in place before the page is built, because
    // opening it already writes the rounded or automatic thresholds back to the filter.
    SetConfigBool("NoiseGate", "AutoChangeByVolumLevel", autoOn);
    SetConfigBool("NoiseGate", "ListenSign", false);
    SetGate(gate, open, close);
    OBSSource mic = microphone();
    NoiseGateSettingPage page(mic, nullptr);
    QVERIFY(page.IsBound());
    // NaN compares unequal even to itself, so the "no level" rows need isnan. The level is handed
    // directly to the page, without a device.
    if (!std::isnan(levelDb))
        page.OnAudioDeviceVolumeLevelChanged(float(levelDb));
    // The filter and the spin box are both checked, so a page that shows a value without writing
    // it, or the reverse, fails.
    QCOMPARE(GateSetting(gate, "open_threshold"), openAfter);
    QCOMPARE(GateSetting(gate, "close_threshold"), closeAfter);
    QCOMPARE(page.findChild<QDoubleSpinBox *>("spinBoxOpenThreshold")->value(), openAfter);
    QCOMPARE(page.findChild<QCheckBox *>("CheckBoxAutoChange")->isChecked(), autoOn);
    if (autoOn) {
        OBSDataAutoRelease defaults = obs_get_source_defaults("noise_gate_filter");
        OBSDataAutoRelease settings = obs_source_get_settings(gate);
        // With Auto on, the page also puts the three times back to the filter's defaults, not just
        // the thresholds.
        for (const char *key : {"attack_time", "hold_time", "release_time"})
            QCOMPARE(obs_data_get_int(settings, key), obs_data_get_int(defaults, key));
    }
}

// Through the window: the microphone's device volume (100 % reads 28 dB) reaches the open dialog
// and, with "Auto" on, moves the gate's thresholds.
void TestInstantSettings::gateFollowsTheMicrophoneVolume()
{
    const OBSSource gate = Filter(microphone(), "NoiseGate");
    SetConfigBool("NoiseGate", "AutoChangeByVolumLevel", true);
    SetConfigBool("NoiseGate", "ListenSign", false);
    // Starts from a known volume, 0 dB or 100 %, which is reported as the 28 dB reference. A null
    // answer from pactl means that the command failed.
    QVERIFY(!m_pulse.pactl({"set-source-volume", "mic.monitor", "0dB"}).isNull());
    // Thresholds far from the stock defaults, so the first wait succeeds once the dialog has
    // really written the automatic values.
    SetGate(gate, -50, -60);
    OBSDataAutoRelease defaults = obs_get_source_defaults("noise_gate_filter");
    const double open = obs_data_get_double(defaults, "open_threshold");
    QPointer<SettingsDialog> dialog = openDialog();
    QVERIFY(dialog);
    QTRY_COMPARE(GateSetting(gate, "open_threshold"), std::trunc(open));
    // Raising the source by 3.5 dB makes the reported level 31.5, so the thresholds move by 3.5
    // before the page cuts the fraction. The longer time limit leaves room for the change to
    // travel from the sound server to the dialog.
    QVERIFY(!m_pulse.pactl({"set-source-volume", "mic.monitor", "3.5dB"}).isNull());
    QTRY_COMPARE_WITH_TIMEOUT(GateSetting(gate, "open_threshold"), std::trunc(open + 3.5), 10000);
    QCOMPARE(dialog->findChild<QDoubleSpinBox *>("spinBoxOpenThreshold")->value(), std::trunc(open + 3.5));
    // Going back checks the way down as well and leaves the microphone at 100 % for the tests that
    // follow.
    QVERIFY(!m_pulse.pactl({"set-source-volume", "mic.monitor", "0dB"}).isNull());
    QTRY_COMPARE_WITH_TIMEOUT(GateSetting(gate, "open_threshold"), std::trunc(open), 10000);
}

// The filter wrap alone writes the automatic thresholds unrounded; the page's controls then move.
void TestInstantSettings::gateControlsWriteTheirValues()
{
    const OBSSource gate = Filter(microphone(), "NoiseGate");
    // This wrap and the page below work on the same gate, which lets the test use the wrap later
    // to read what the page wrote.
    NoiseGateFilterWrap wrap(gate, nullptr);
    wrap.SetVolumeLevel(31.5);
    wrap.ApplyVolumeLevel();
    OBSDataAutoRelease defaults = obs_get_source_defaults("noise_gate_filter");
    QCOMPARE(GateSetting(gate, "open_threshold"), obs_data_get_double(defaults, "open_threshold") + 3.5);
    // The getter returns a float, so the expected sum is narrowed to float before the comparison.
    QCOMPARE(wrap.GetAutoOpenThreshold(), float(obs_data_get_double(defaults, "open_threshold") + 3.5));

    // Auto has to be off before the page is built, otherwise the page would take the automatic
    // thresholds and lock its value controls.
    SetConfigBool("NoiseGate", "AutoChangeByVolumLevel", false);
    OBSSource mic = microphone();
    NoiseGateSettingPage page(mic, nullptr);
    auto *slider = page.findChild<QSlider *>("openThreshold");
    auto *spin = page.findChild<QDoubleSpinBox *>("spinBoxOpenThreshold");
    // The slider counts tenths of a decibel: -455 stands for -45.5, which is cut to the whole
    // decibel -45 before it reaches the gate and the spin box.
    slider->setValue(-455);
    QCOMPARE(GateSetting(gate, "open_threshold"), -45.0);
    QCOMPARE(spin->value(), -45.0);
    // The spin box keeps its fraction: -45.5 goes to the gate unchanged and moves the slider to
    // -455.
    spin->setValue(-45.5);
    QCOMPARE(GateSetting(gate, "open_threshold"), -45.5);
    QCOMPARE(slider->value(), -455);
    page.findChild<QSpinBox *>("SpinBoxHoldTime")->setValue(321);
    // Read through the separate wrap, so the value must have reached the filter and not just the
    // page.
    QCOMPARE(wrap.GetHoldTime(), 321);
    // Had the slider's move been handled like a user's, its truncation would have turned -45.5
    // back into -45.
    QCOMPARE(GateSetting(gate, "open_threshold"), -45.5);   // the spin box moved the slider quietly
}

void TestInstantSettings::gateSwitchAndAutoLockTheControls()
{
    const OBSSource gate = Filter(microphone(), "NoiseGate");
    SetConfigBool("NoiseGate", "AutoChangeByVolumLevel", true);
    OBSSource mic = microphone();
    NoiseGateSettingPage page(mic, nullptr);
    // isVisible is false for every child of a hidden page, so the check that "recording" is hidden
    // says something only once the page is shown.
    page.show();
    auto *open = page.findChild<QCheckBox *>("CheckBoxOpen");
    auto *pan = page.findChild<QWidget *>("pan");
    auto *autoBox = page.findChild<QCheckBox *>("CheckBoxAutoChange");
    // These seven are locked by Auto as well as by the gate's switch. VolumeMeter is added just
    // for the check with the gate switched off.
    const QStringList valueControls{"openThreshold", "spinBoxOpenThreshold", "closeThreshold", "spinBoxCloseThreshold",
                                    "SpinBoxAttackTime", "SpinBoxHoldTime", "SpinBoxReleaseTime"};
    QVERIFY(open->isChecked());
    QVERIFY(pan->isEnabled());
    QVERIFY(!page.findChild<QWidget *>("recording")->isVisible());
    open->click();
    QVERIFY(!obs_source_enabled(gate));
    QVERIFY(!pan->isEnabled());
    for (const QString &name : valueControls + QStringList{"VolumeMeter"})
        QVERIFY2(!page.findChild<QWidget *>(name)->isEnabled(), qPrintable(name));
    // Two separate locks: switching the gate on again enables the panel, but must not release the
    // controls that Auto still holds.
    open->click();
    QVERIFY(obs_source_enabled(gate));
    QVERIFY(pan->isEnabled());
    for (const QString &name : valueControls)
        QVERIFY2(!page.findChild<QWidget *>(name)->isEnabled(), qPrintable(name));   // Auto still locks them
    autoBox->click();
    // The fallback is true, so a missing key fails here; the page must have stored false.
    QVERIFY(!GetConfigBool("NoiseGate", "AutoChangeByVolumLevel", true));
    for (const QString &name : valueControls)
        QVERIFY2(page.findChild<QWidget *>(name)->isEnabled(), qPrintable(name));
}

// Beeps: the microphone's noise suppression fades a steady tone within seconds.
void TestInstantSettings::voltmeterFollowsTheMicrophone()
{
    QVERIFY(m_pulse.playBeeps("mic"));
    OBSSource mic = microphone();
    NoiseGateSettingPage page(mic, nullptr);
    // The spy is connected before the event loop runs again, so no report is missed.
    QSignalSpy levels(page.findChild<AudioVoltmeter *>(), &AudioVoltmeter::volumeLevel);
    QTRY_VERIFY_WITH_TIMEOUT(!levels.isEmpty() && levels.last().at(0).toFloat() > 0.3f, 20000);
    // Copies one report, so the checks below look at the same one even if others arrive. The third
    // value may fall below the second by at most 0.05, for example 0.65 against 0.70.
    const QList<QVariant> report = levels.last();
    QVERIFY(report.at(1).toFloat() <= 1.0f);
    QVERIFY(report.at(2).toFloat() >= report.at(1).toFloat() - 0.05f);
    QVERIFY(!report.at(3).toBool());
}

void TestInstantSettings::suppressionPageDrivesItsFilter()
{
    const OBSSource filter = Filter(microphone(), NOISE_SUPPRESS_FILTER_NAME);
    // Written before the dialog opens: the slider must pick up -35 from the filter, and the read
    // further down shows that opening left the level alone.
    PluginPropertyControl(filter).setValue(SUPPRESS_LEVEL_PEOPERTY, -35, slider_value);
    QPointer<SettingsDialog> dialog = openDialog();
    QVERIFY(dialog);
    chooseTab(dialog, "噪声抑制");
    auto *slider = dialog->findChild<QSlider *>("horizontalSlider");
    auto *value = dialog->findChild<QLabel *>("label_value");
    auto *active = dialog->findChild<QCheckBox *>("checkBox_opend");
    QCOMPARE(slider->value(), -35);
    QCOMPARE(value->text(), QString("-35"));
    QCOMPARE(PluginPropertyControl(filter).GetValue(SUPPRESS_LEVEL_PEOPERTY, slider_value), -35);
    QVERIFY(active->isChecked());

    slider->setValue(-60);
    QCOMPARE(PluginPropertyControl(filter).GetValue(SUPPRESS_LEVEL_PEOPERTY, slider_value), -60);
    // A QSlider limits values to its range, so -70 stops at the lower end, -60.
    slider->setValue(-70);
    QCOMPARE(slider->value(), -60);
    // Revert puts the filter's default level in the slider and in the filter. The switch is a
    // separate state and isn't part of it.
    dialog->findChild<QPushButton *>("pushButton_revert")->click();
    OBSDataAutoRelease defaults = obs_get_source_defaults(NOISE_SUPPRESS_FILTER_ID);
    QCOMPARE(slider->value(), int(obs_data_get_int(defaults, "suppress_level")));
    QCOMPARE(PluginPropertyControl(filter).GetValue(SUPPRESS_LEVEL_PEOPERTY, slider_value), slider->value());
    QVERIFY(active->isChecked());   // "还原默认" leaves the switch

    // The switch is stored as the filter's enabled state, not in the page, which is why the
    // reopened dialog finds it off.
    active->click();
    QVERIFY(!obs_source_enabled(filter));
    dialog->findChild<QPushButton *>("btnMenu_Close")->click();
    // The old dialog must be gone first, because the settings button stays disabled for as long as
    // it exists.
    QTRY_VERIFY(!dialog);
    dialog = openDialog();
    QVERIFY(dialog);
    QVERIFY(!dialog->findChild<QCheckBox *>("checkBox_opend")->isChecked());
    // Switches the microphone's suppression on again, as the test found it.
    dialog->findChild<QCheckBox *>("checkBox_opend")->click();
    QVERIFY(obs_source_enabled(filter));
}

// Nothing in the window opens it: built directly on the speaker, whose filter starts switched off.
void TestInstantSettings::speakerSuppressPageDrivesBothLevels()
{
    const OBSSource filter = Filter(speaker(), NOISE_SUPPRESS_FILTER_NAME);
    PluginPropertyControl(filter).setValue(SUPPRESS_LEVEL_PEOPERTY, -20, slider_value);
    OBSSource source = speaker();
    SpeakerSuppressPage page(source, nullptr);
    auto *left = page.findChild<QSlider *>("horizontalSlider_left");
    auto *right = page.findChild<QSlider *>("horizontalSlider_right");
    QVERIFY(!page.findChild<QCheckBox *>("checkBox")->isChecked());
    left->setValue(-44);
    QCOMPARE(page.findChild<QLabel *>("label_value_left")->text(), QString("-44"));
    QCOMPARE(PluginPropertyControl(filter).GetValue(SUPPRESS_LEVEL_PEOPERTY, slider_value), -44);
    // Both sliders write the one level the filter has, so the right slider's -12 replaces the left
    // one's -44.
    right->setValue(-12);
    QCOMPARE(PluginPropertyControl(filter).GetValue(SUPPRESS_LEVEL_PEOPERTY, slider_value), -12);
    // Revert moves both sliders to the same default, whichever was moved last.
    page.findChild<QPushButton *>("pushButton_revert")->click();
    OBSDataAutoRelease defaults = obs_get_source_defaults(NOISE_SUPPRESS_FILTER_ID);
    QCOMPARE(left->value(), int(obs_data_get_int(defaults, "suppress_level")));
    QCOMPARE(right->value(), left->value());
    page.findChild<QCheckBox *>("checkBox")->click();
    QVERIFY(obs_source_enabled(filter));
    // Leaves the speaker's filter switched off, the state it was made in.
    page.findChild<QCheckBox *>("checkBox")->click();
    QVERIFY(!obs_source_enabled(filter));
}

void TestInstantSettings::pagesWithoutFiltersStayInert()
{
    // A source without filters: the suppression slider only shows its value.
    OBSSource plain = mediatest::ColorSource("no filters", 0xff336699, 64, 64);
    NoiseSuppressSettingPage suppress(plain, nullptr);
    auto *slider = suppress.findChild<QSlider *>("horizontalSlider");
    slider->setValue(-50);
    QCOMPARE(suppress.findChild<QLabel *>("label_value")->text(), QString("-50"));
    // The default comes from the filter, so without one revert has nothing to apply and the slider
    // stays at -50.
    suppress.findChild<QPushButton *>("pushButton_revert")->click();
    QCOMPARE(slider->value(), -50);

    // The speaker has no gate and no listen filter: the gate page stays unbound, its meter follows.
    SetConfigBool("NoiseGate", "ListenSign", true);
    OBSSource source = speaker();
    NoiseGateSettingPage gate(source, nullptr);
    QVERIFY(!gate.IsBound());
    // ListenSign is true in the configuration, yet an unbound page leaves the box unchecked.
    QVERIFY(!gate.findChild<QCheckBox *>("listen")->isChecked());
    // Clicking without a listen filter must neither start monitoring on the speaker nor write the
    // sign.
    gate.findChild<QCheckBox *>("listen")->click();
    QCOMPARE(obs_source_get_monitoring_type(source), OBS_MONITORING_TYPE_NONE);
    QVERIFY(GetConfigBool("NoiseGate", "ListenSign", false));   // unbound: the sign is not touched
    // The meter reads the source itself rather than the gate, so it has to react to the tone even
    // on an unbound page.
    QSignalSpy levels(gate.findChild<AudioVoltmeter *>(), &AudioVoltmeter::volumeLevel);
    QVERIFY(m_pulse.playTone("spk"));
    QTRY_VERIFY_WITH_TIMEOUT(!levels.isEmpty() && levels.last().at(0).toFloat() > 0.3f, 20000);
    // Clears the sign set above, so the pages that later tests build start with listening off.
    SetConfigBool("NoiseGate", "ListenSign", false);
}

void TestInstantSettings::encodingMessagesAndUndo_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("typed");
    // The texts are compared letter for letter. The rows for 0 and for an empty frame rate have
    // two spaces before the "!", unlike the row for 31, so spacing must be kept when copying them.
    QTest::addColumn<QString>("message");   // the last bubble
    QTest::addColumn<QString>("textAfter");
    QTest::addColumn<bool>("pending");
    QTest::addColumn<bool>("leave");   // Return after typing: the box's editing is finished
    // 3000 is above 2500, so the box falls back to 300, the last text it accepted. 300 is in range
    // and remains waiting to be applied.
    QTest::newRow("bitrate too high: undone") << "comboBox_VBitRate_lineEdit" << "3000" << "Video bitrat 50Kpbs ~ 2500Kpbs !"
                                              << "300" << true << false;
    // 30 is below 50 but may still grow into 300, so the text stays, with the message shown and
    // nothing waiting.
    QTest::newRow("bitrate below the bottom: waits") << "comboBox_VBitRate_lineEdit" << "30" << "Video bitrat 50Kpbs ~ 2500Kpbs !"
                                                     << "30" << false << false;
    QTest::newRow("frame rate 31: undone") << "comboBox_FPS_lineEdit" << "31" << "Video FPS 0 ~ 30 !" << "3" << true << false;
    QTest::newRow("frame rate 0: not applied") << "comboBox_FPS_lineEdit" << "0" << "Video FPS 0 ~ 30  !" << "0" << false << false;
    // An empty text is tolerated while typing. Finishing the edit restores the configured 25,
    // which then waits to be applied.
    QTest::newRow("frame rate left empty: undone") << "comboBox_FPS_lineEdit" << "" << "Video FPS 0 ~ 30  !" << "25" << true
                                                   << true;
    QTest::newRow("key frames 12: undone") << "comboBox_Keyint_lineEdit" << "12" << "Video Keyint Sec 0 ~ 9 !" << "1" << true
                                           << false;
    // No valid digit came before the letter, so the box ends up empty and nothing is waiting.
    QTest::newRow("letters: undone") << "comboBox_Keyint_lineEdit" << "x" << "Video Keyint Sec 0 ~ 9 !" << "" << false << false;
}

void TestInstantSettings::encodingMessagesAndUndo()
{
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(QString, textAfter);
    QFETCH(bool, pending);
    QFETCH(bool, leave);
    EncodingSettingPage page(nullptr);
    page.show();
    auto *edit = page.findChild<QLineEdit *>(box);
    QVERIFY(edit);
    Type(edit, typed);
    if (leave) {
        // Removes the bubbles raised by the typing, so the message looked for below must come from
        // finishing the edit.
        CloseBubbles();
        QTest::keyClick(edit, Qt::Key_Return);
    }
    QTRY_COMPARE(edit->text(), textAfter);
    QVERIFY(lecturetest::BubbleTexts().contains(message));
    QCOMPARE(page.findChild<QTimer *>("timerEncodeChange")->isActive(), pending);
    CloseBubbles();
    // A page that is destroyed with a change still waiting applies it, so the timer has to stop
    // before the page leaves scope.
    page.findChild<QTimer *>("timerEncodeChange")->stop();   // nothing of this row is applied
}

// Apply order: the rate mode and the video bitrate are written before the key frame check fails;
// the audio bitrate and the encoders are not reached.
void TestInstantSettings::encodingApplyStopsAtTheFirstFailure()
{
    // Known starting values, so that each later read shows whether its setting was reached by the
    // apply.
    config_t *config = m_engine->Config();
    config_set_bool(config, "SimpleOutput", "UseCBR", false);
    config_set_int(config, "SimpleOutput", "VBitrate", 500);
    config_set_int(config, "SimpleOutput", "ABitrate", 64);
    EncodingSettingPage page(nullptr);
    page.show();
    auto *timer = page.findChild<QTimer *>("timerEncodeChange");
    QTRY_VERIFY(!timer->isActive());   // the audio bitrate's index set on opening applied the unchanged values
    Type(page.findChild<QLineEdit *>("comboBox_VBitRate_lineEdit"), "800");
    QVERIFY(timer->isActive());
    // The empty key frame text is what makes the next apply fail part of the way through.
    Type(page.findChild<QLineEdit *>("comboBox_Keyint_lineEdit"), "");
    QVERIFY(!timer->isActive());   // an incomplete text stops the pending apply
    page.findChild<QComboBox *>("comboBox_ABitRate")->setCurrentText("96");
    // The box means variable rate, the reverse of UseCBR. Clicking it starts the timer again
    // although the key frame text is still incomplete.
    page.findChild<QCheckBox *>("checkBox_VRate")->click();   // constant rate
    QVERIFY(timer->isActive());
    QTRY_VERIFY(!timer->isActive());
    // The constant rate and 800 were written before the failing check; the audio bitrate chosen as
    // 96 comes after it and still reads 64.
    QVERIFY(config_get_bool(config, "SimpleOutput", "UseCBR"));
    QCOMPARE(config_get_uint(config, "SimpleOutput", "VBitrate"), 800u);
    QCOMPARE(config_get_uint(config, "SimpleOutput", "ABitrate"), 64u);
    QVERIFY(lecturetest::BubbleTexts().contains("Video Keyint Sec 0 ~ 9 !"));
    CloseBubbles();
    // With a valid key frame interval the apply runs to its end, and the 96 held back before is
    // written too.
    Type(page.findChild<QLineEdit *>("comboBox_Keyint_lineEdit"), "3");
    QTRY_VERIFY(!timer->isActive());
    QCOMPARE(config_get_uint(config, "SimpleOutput", "KeyInt_Sec"), 3u);
    QCOMPARE(config_get_uint(config, "SimpleOutput", "ABitrate"), 96u);
    // Puts back the interval and rate mode that later tests expect.
    config_set_int(config, "SimpleOutput", "KeyInt_Sec", 1);
    config_set_bool(config, "SimpleOutput", "UseCBR", false);
}

void TestInstantSettings::encodingRestoreAndApplyOnClosing()
{
    config_t *config = m_engine->Config();
    config_set_bool(config, "SimpleOutput", "UseCBR", true);
    config_set_int(config, "SimpleOutput", "VBitrate", 1500);
    config_set_int(config, "SimpleOutput", "ABitrate", 128);
    config_set_int(config, "SimpleOutput", "KeyInt_Sec", 3);
    {
        // The inner block ends the page's life while its timer is still running, which is the
        // closing case checked after it.
        EncodingSettingPage page(nullptr);
        // UseCBR is true, so the variable rate box has to be off.
        QVERIFY(!page.findChild<QCheckBox *>("checkBox_VRate")->isChecked());
        page.findChild<QPushButton *>("pushButton_Restore")->click();
        QVERIFY(page.findChild<QCheckBox *>("checkBox_VRate")->isChecked());
        QCOMPARE(page.findChild<QComboBox *>("comboBox_VBitRate")->currentText(), QString("500"));
        QCOMPARE(page.findChild<QComboBox *>("comboBox_ABitRate")->currentText(), QString("64"));
        // Restore first changes the controls; the configuration follows when the timer fires. The
        // reads after this need no wait, because a single apply writes all of these settings.
        QTRY_COMPARE(config_get_uint(config, "SimpleOutput", "VBitrate"), 500u);
        QVERIFY(!config_get_bool(config, "SimpleOutput", "UseCBR"));
        QCOMPARE(config_get_uint(config, "SimpleOutput", "ABitrate"), 64u);
        QCOMPARE(config_get_uint(config, "SimpleOutput", "KeyInt_Sec"), 3u);   // not restored
        page.show();
        // 700 is left waiting on purpose, so it can reach the configuration only through the
        // page's destruction.
        Type(page.findChild<QLineEdit *>("comboBox_VBitRate_lineEdit"), "700");
        QVERIFY(page.findChild<QTimer *>("timerEncodeChange")->isActive());
    }
    QCOMPARE(config_get_uint(config, "SimpleOutput", "VBitrate"), 700u);   // applied as the page went
    config_set_int(config, "SimpleOutput", "VBitrate", 500);
    config_set_int(config, "SimpleOutput", "KeyInt_Sec", 1);
}

void TestInstantSettings::encodingKeepsAnUnlistedAudioBitrate()
{
    config_t *config = m_engine->Config();
    config_set_int(config, "SimpleOutput", "ABitrate", 160);
    {
        EncodingSettingPage page(nullptr);
        // 160 is not one of the bitrates offered, but the box must still show it; an empty or
        // substituted entry would be written back by the next apply.
        QCOMPARE(page.findChild<QComboBox *>("comboBox_ABitRate")->currentText(), QString("160"));
        // Any change applies all settings together, so this click also writes the audio bitrate
        // and shows that 160 survives.
        page.findChild<QCheckBox *>("checkBox_VRate")->click();
        QTRY_VERIFY(!page.findChild<QTimer *>("timerEncodeChange")->isActive());
        QCOMPARE(config_get_uint(config, "SimpleOutput", "ABitrate"), 160u);
    }
    // Undoes both changes made here: the unlisted bitrate, and the constant rate that the click
    // turned on.
    config_set_int(config, "SimpleOutput", "ABitrate", 64);
    config_set_bool(config, "SimpleOutput", "UseCBR", false);
}

// With no stream, a new frame rate is written, resets the video and shows on the monitor page.
void TestInstantSettings::newFrameRateResetsTheVideo()
{
    // The frame rate reset is tested for the idle case, so a stream left running by an earlier
    // test must fail here at once.
    QVERIFY(!m_engine->StreamingActive());
    config_t *config = m_engine->Config();
    // The test needs to start at 25, since the change to 20 has to be a real one to reset the
    // video.
    QCOMPARE(config_get_uint(config, "Video", "FPSInt"), 25u);
    QPointer<SettingsDialog> dialog = openDialog();
    QVERIFY(dialog);
    // Read while the sound tab is still open: the monitor page exists from the start and follows
    // the rate without being shown.
    QCOMPARE(dialog->findChild<QLabel *>("label_target_render_rate")->text(), QString("25/s"));
    chooseTab(dialog, "编码");
    QSignalSpy rates(dialog->EncodingPage(), &EncodingSettingPage::RenderRateChanged);
    Type(dialog->findChild<QLineEdit *>("comboBox_FPS_lineEdit"), "20");
    // Runs the event loop until the page reports the new rate, which covers both the delayed apply
    // and the video reset.
    QVERIFY(rates.wait(10000));
    QCOMPARE(rates.at(0).at(0).toString(), QString("20/s"));
    QCOMPARE(config_get_uint(config, "Video", "FPSInt"), 20u);
    obs_video_info video = {};
    // Asks libobs for the settings it is running with, so a rate that was just written to the
    // configuration isn't enough.
    QVERIFY(obs_get_video_info(&video));
    QCOMPARE(video.fps_num, 20u);
    QCOMPARE(dialog->findChild<QLabel *>("label_target_render_rate")->text(), QString("20/s"));
    chooseTab(dialog, "监控");
    // The measured rate is refreshed by the timer that runs while the monitor tab is open, so that
    // tab is chosen first.
    QTRY_VERIFY_WITH_TIMEOUT(dialog->findChild<QLabel *>("label_real_render_rate")->text() != "0/s", 10000);

    // The same rate again resets nothing.
    dialog->EncodingPage()->TimerEncodeChange_timeout();
    // The apply was called directly, without the timer. Since 20 is already in force, no second
    // signal may appear.
    QCOMPARE(rates.size(), 1);
    // Restores 25 for the tests that follow, and checks a second reset in the same dialog.
    Type(dialog->findChild<QLineEdit *>("comboBox_FPS_lineEdit"), "25");
    QVERIFY(rates.wait(10000));
    QVERIFY(obs_get_video_info(&video));
    QCOMPARE(video.fps_num, 25u);
}

void TestInstantSettings::screenshotsOfTheFourTabs()
{
    SetConfigBool("NoiseGate", "ListenSign", false);
    QVERIFY(m_pulse.playTone("mic"));
    QPointer<SettingsDialog> dialog = openDialog();
    QVERIFY(dialog);
    // The failure text gives the dialog's position and size and the screen's size, enough to tell
    // a dialog that was not shown from one placed off the screen.
    QVERIFY2(testsupport::WaitForExposed(dialog),
             qPrintable(QString("not drawn: visible %1, at %2,%3 %4x%5 on a %6x%7 screen")
                            .arg(dialog->isVisible()).arg(dialog->x()).arg(dialog->y()).arg(dialog->width())
                            .arg(dialog->height()).arg(dialog->screen()->geometry().width())
                            .arg(dialog->screen()->geometry().height())));
    // The picture is taken from the screen, so the dialog must lie above other windows.
    dialog->raise();
    dialog->activateWindow();
    const QStringList tabs{"声音", "噪声抑制", "编码", "监控"};
    const QStringList names{"settings-sound", "settings-suppression", "settings-encoding", "settings-monitor"};
    // The dialog's area in global coordinates, used to cut it out of each shot. It is worked out
    // once, so the dialog has to stay in place through the loop.
    const QRect frame(dialog->mapToGlobal(QPoint(0, 0)), dialog->size());
    // Starts as a null image, so the first tab's picture counts as different from it.
    QImage previous;
    for (int i = 0; i < tabs.size(); ++i) {
        chooseTab(dialog, tabs.at(i));
        // Each tab's page differs from the last one's; the shot waits until it is drawn.
        const QImage shot = testsupport::screenshotWhen(names.at(i), [&](const QImage &image) {
            return image.copy(frame) != previous;
        });
        QVERIFY2(!shot.isNull(), qPrintable(names.at(i)));
        // Checked again on the returned shot, so a tab that looks the same as the one before it
        // can't pass.
        QVERIFY2(shot.copy(frame) != previous, qPrintable(names.at(i)));
        previous = shot.copy(frame);
    }
}

// Each of the four tabs in English and in Chinese: each text has its room and every picture loads.
void TestInstantSettings::everyTabReadsWhole_data() { screencheck::addLanguageRows(); }
void TestInstantSettings::everyTabReadsWhole()
{
    QFETCH(QString, language);
    // The returned object must stay alive to the end of the test, because the language is put back
    // when it is destroyed. The dialog opens after the switch so that its texts are built in the
    // new language.
    const auto restore = useLanguage(language);
    // Created before the dialog, so that warnings about pictures are collected while the pages are
    // being built.
    screencheck::PictureWarnings warnings;
    QPointer<SettingsDialog> dialog = openDialog();
    QVERIFY(dialog);
    QList<QPushButton *> tabs;
    // The tabs are found by their property and not by title, since the titles change with the
    // language.
    for (QPushButton *tab : dialog->Panel()->findChildren<QPushButton *>())
        if (tab->property("TABSTYLE").toString() == "TABSTYLE")
            tabs << tab;
    QCOMPARE(tabs.size(), 4);
    QStringList findings;
    for (int i = 0; i < tabs.size(); ++i) {
        tabs.at(i)->click();
        // The picture's name uses the tab's number for the same reason, giving for example one
        // name ending in 0 for the first tab in each language.
        const QString name = QStringLiteral("instantsettings-%1-%2").arg(language).arg(i);
        // Findings are gathered from all four tabs before the test fails, so one run reports
        // everything.
        for (const QString &finding : screencheck::checkAndKeep(dialog, name, warnings))
            findings << tabs.at(i)->text() + ": " + finding;
    }
    for (const QString &finding : findings)
        qWarning().noquote() << finding;   // each whole; the failure message is cut short
    QVERIFY2(findings.isEmpty(), qPrintable(findings.join('\n')));
}

namespace {
// WCAG's relative luminance and contrast ratio of two colours.
double Luminance(const QColor &c)
{
    // Turns an sRGB channel from 0 to 1 into linear light: a straight line for very dark values, a
    // power curve above.
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    // The three weights add up to 1, so white has luminance 1 and black 0.
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
double Contrast(const QColor &a, const QColor &b)
{
    // The lighter colour goes on top, so the order of the arguments doesn't matter. Black and
    // white give 1.05 / 0.05 = 21, two equal colours 1.
    const double x = Luminance(a), y = Luminance(b);
    return (qMax(x, y) + 0.05) / (qMin(x, y) + 0.05);
}
} // namespace

// The close button's cross, as drawn on the title bar at rest, is seen: a good share of its pixels
// stand out of the bar's colour by at least 3:1.
void TestInstantSettings::closeCrossStandsOutOfItsBar()
{
    QPointer<SettingsDialog> dialog = openDialog();
    QVERIFY(dialog);
    QVERIFY(testsupport::WaitForExposed(dialog));
    auto *close = dialog->findChild<QPushButton *>("btnMenu_Close");
    QVERIFY(close);
    const QImage shot = close->grab().toImage();
    // This grey has a luminance of about 0.78. A ratio of 3 therefore needs a pixel of about 0.23
    // or darker, since 0.83 / 3 - 0.05 = 0.23. Lighter pixels can't count: even white reaches just
    // 1.05 / 0.83, about 1.3.
    const QColor bar("#e5e5e5");
    int seen = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (Contrast(shot.pixelColor(x, y), bar) >= 3.0)
                ++seen;
    QVERIFY2(seen >= 20, qPrintable(QString("%1 pixels of the cross stand out").arg(seen)));
    dialog->close();
}

// Every text placed at a fixed spot of a page is whole and keeps a gap to the box placed beside it.
void TestInstantSettings::placedTextsKeepClearOfTheirBoxes_data() { screencheck::addLanguageRows(); }
void TestInstantSettings::placedTextsKeepClearOfTheirBoxes()
{
    QFETCH(QString, language);
    const auto restore = useLanguage(language);
    QPointer<SettingsDialog> dialog = openDialog();
    QVERIFY(dialog);
    QStringList findings;
    int pairs = 0;
    // findChildren searches all levels, so labels on the pages that aren't current are checked as
    // well, without switching tabs.
    for (QLabel *label : dialog->Panel()->findChildren<QLabel *>()) {
        // Labels with wrapping or inside the page's layout are skipped, because their room is
        // managed elsewhere; those placed at fixed coordinates remain.
        QWidget *page = label->parentWidget();
        if (label->text().isEmpty() || label->wordWrap() || (page->layout() && page->layout()->indexOf(label) >= 0))
            continue;
        // The width the text needs in the label's own font, which differs between the two
        // languages while the placed geometry does not.
        const int text = label->fontMetrics().horizontalAdvance(label->text());
        if (label->contentsRect().width() < text)
            findings << QString("%1: %2 px for a %3 px text").arg(label->text()).arg(label->contentsRect().width()).arg(text);
        const QRect place = label->geometry();
        // Direct children of the same page share the label's coordinate system, so their
        // geometries can be compared without mapping.
        for (QWidget *box : page->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            const QRect other = box->geometry();
            // Keeps the widgets that start to the right of the label and overlap it in height.
            // isHidden is used rather than isVisible, because boxes on a tab that isn't open are
            // not visible but were not hidden themselves.
            if (box == label || box->isHidden() || qobject_cast<QLabel *>(box) || other.left() <= place.left() ||
                other.top() > place.bottom() || other.bottom() < place.top())
                continue;
            ++pairs;
            // Measures from the end of the text, not the label's right edge, and asks for 4 pixels
            // between: a text from 10 that is 60 wide needs a box starting at 74 or later.
            if (place.left() + text + 4 > other.left())
                findings << QString("%1 ends at %2, %3 starts at %4").arg(label->text()).arg(place.left() + text)
                                .arg(box->objectName()).arg(other.left());
        }
    }
    // Without this the test would pass when the filters above skip everything and nothing has been
    // compared.
    QVERIFY(pairs >= 4);   // the encoding page's captions and their boxes at least
    QVERIFY2(findings.isEmpty(), qPrintable(findings.join('\n')));
    dialog->close();
}

// The factory returns the engine host that the fixture's tests run on; its two string arguments
// are unnamed because this host uses neither.
VOREN_LECTURE_TEST_MAIN(TestInstantSettings, [](const QString &, const QString &) { return new lecturetest::EngineHost; })
#include "tst_instantsettings.moc"
