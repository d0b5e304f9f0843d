// Source controls on libobs with a private PulseAudio daemon: the volume strip on a real
// "pulse_input_capture" source hearing a tone, the advanced audio row, the visibility rows, the
// source label and the focus list.
#include "mediatest.h"
#include "pulsetest.h"

#include <extras/audio/advaudiocontrol.h>
#include <extras/audio/volcontrol.h>
#include <extras/sources/visibilityitemwidget.h>

#include <vorenresources.h>

#include <windowwait.h>

#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QStyleFactory>
#include <QtTest>

#include <atomic>
#include <cmath>
#include <thread>

namespace {

// Counts how often a libobs signal fires. The count is atomic because signals may come from other
// threads. The callback gets this object's address, so it must stay where it is while connected.
// The holder is declared after the count and so destroyed before it, which disconnects the
// callback while the count still exists.
struct SignalCount {
    std::atomic<int> count{0};
    OBSSignal holder;
    void Connect(obs_source_t *source, const char *signal)
    {
        holder.Connect(obs_source_get_signal_handler(source), signal,
                       [](void *data, calldata_t *) { ++static_cast<SignalCount *>(data)->count; }, this);
    }
};

// Counts a fader's own change reports. Unlike SignalCount it does not disconnect itself: whoever
// adds the callback must remove it with the same function and data pointer before this object
// goes.
struct FaderCount {
    std::atomic<int> count{0};
    static void Changed(void *data, float) { ++static_cast<FaderCount *>(data)->count; }
};

// Counts the paint events a widget gets.
struct PaintCount : QObject {
    explicit PaintCount(QWidget *widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The comparison adds one for a paint event and zero for others. Returning false lets the
        // event go on to the widget, so counting does not alter its behaviour.
        count += event->type() == QEvent::Paint;
        return false;
    }
    int count = 0;
};

// Delivers what is posted, including what that posts in turn (layouts, update requests).
void FlushEvents()
{
    // Handling one event may post another, such as a layout change that asks for a repaint, so a
    // single pass could leave work behind. Five rounds are a fixed bound, not a wait for an empty
    // queue.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

OBSSource AudioSource(const char *name)
{
    // A source with audio that stays silent: its volume, flags, sync offset and mixers are what
    // the row edits.
    OBSDataAutoRelease settings = obs_data_create();
    obs_data_set_string(settings, "device_id", "spk.monitor");
    OBSSourceAutoRelease source = obs_source_create("pulse_input_capture", name, settings, nullptr);
    // The returned OBSSource takes a reference of its own before the local one is released, so the
    // source outlives this function and ends with the caller's last reference.
    return OBSSource(source.Get());
}

} // namespace

// Runs the source widgets against a live libobs, changing a value once through the widget and once
// through libobs. The first must reach the source; the second must reach the widget without being
// written back, which the tests show by counting signals. libobs reports may have to cross to the
// GUI thread, so widget state is mostly awaited with QTRY checks, while the source is read
// directly after a widget change. The daemon and libobs are started once and shared by the slots.
class TestSourceControls : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void volumeControlHearsToneAndMutes();
    void sliderAndFaderWithoutEcho_data();
    void sliderAndFaderWithoutEcho();
    void configButton();
    void meterPaintsAndResets();
    void absoluteSetStyle();

    void advancedRowVolume();
    void advancedRowSyncMixersMono();
    void advancedRowsAndTheirEnd();

    void sourceRow();
    void sceneItemRows();
    void rowsLetGoOfTheScene_data();
    void rowsLetGoOfTheScene();
    void rowColors();
    void sourceLabel();
    void focusList();

private:
    // A member, so the daemon lives until the test object is destroyed, after cleanupTestCase has
    // stopped libobs.
    mediatest::PulseServer m_pulse;
    // Set only once libobs has started. Qt Test calls cleanupTestCase even after a failed
    // initTestCase, and there must be no stop without a start.
    bool m_started = false;
};

void TestSourceControls::initTestCase()
{
    QString error;
    // The daemon comes first, so that it is already there when libobs and its audio sources need
    // it.
    QVERIFY2(m_pulse.start(&error), qPrintable(error));
    QVERIFY2(mediatest::Start(640, 360, 30, &error), qPrintable(error));
    m_started = true;
    // The source types used below come from modules, so no slot can create its sources before
    // this.
    mediatest::LoadStagedModules();
    InitVorenResources();
}

void TestSourceControls::cleanupTestCase()
{
    if (m_started)
        mediatest::Stop();
}

void TestSourceControls::volumeControlHearsToneAndMutes()
{
    OBSDataAutoRelease settings = obs_data_create();
    obs_data_set_string(settings, "device_id", "mic.monitor");
    OBSSourceAutoRelease created = obs_source_create("pulse_input_capture", "tone in", settings, nullptr);
    OBSSource mic = created.Get();
    QVERIFY(mic);
    // Held by pointer so that the control, with its libobs callbacks, can be destroyed at a chosen
    // moment while the source is still alive.
    auto control = std::make_unique<VolControl>(mic);
    QCOMPARE(control->DisplayName(), QStringLiteral("tone in"));
    control->SetDisplayName("Microphone");
    QCOMPARE(control->DisplayName(), QStringLiteral("Microphone"));
    // The display name belongs to the strip alone: setting it does not rename the source.
    QCOMPARE(QString(obs_source_get_name(mic)), QStringLiteral("tone in"));
    control->resize(300, 70);
    control->show();
    QVERIFY(testsupport::WaitForExposed(control.get()));
    // The tone is played into "mic", whose monitor the source records, so sound travels through
    // the real capture path.
    QVERIFY(m_pulse.playTone("mic"));

    // Levels move: the meter and its held peak rise. (libobs measures a report's peak and its
    // magnitude apart: a first loud report has been seen with its peak below its magnitude, on a
    // loaded machine; the reports after it hold the tone's.)
    QTRY_VERIFY_WITH_TIMEOUT(control->Meter()->Magnitude() > 0.3f, 15000);
    QTRY_VERIFY2_WITH_TIMEOUT(control->Meter()->PeakHold() > 0.3f,
                              qPrintable(QString("held peak %1 beside magnitude %2 and peak %3")
                                             .arg(control->Meter()->PeakHold())
                                             .arg(control->Meter()->Magnitude())
                                             .arg(control->Meter()->Peak())),
                              15000);
    const QImage shot = control->grab().toImage();
    QVERIFY(!shot.isNull());
    QVERIFY(shot.save(testsupport::artifactsDir() + "/components_volcontrol.png"));

    // The box mutes the source; the meter then stays empty while muted reports keep coming.
    auto *box = control->findChild<MuteCheckBox *>();
    QVERIFY(box);
    // A real mouse press and release on the middle of the box, so its hit area is tested along
    // with its toggling.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() / 2, box->height() / 2));
    QVERIFY(obs_source_muted(mic));
    QTRY_COMPARE_WITH_TIMEOUT(control->Meter()->Magnitude(), 0.0f, 5000);
    QTest::qWait(300);   // levels go on arriving while muted; none may draw
    QCOMPARE(control->Meter()->Magnitude(), 0.0f);
    QCOMPARE(control->Meter()->PeakHold(), 0.0f);

    // Unmuted elsewhere: the box follows without clicking (no second write).
    QSignalSpy clicked(box, &QCheckBox::clicked);
    SignalCount mutes;
    mutes.Connect(mic, "mute");
    obs_source_set_muted(mic, false);
    QTRY_VERIFY(!box->isChecked());
    QCOMPARE(clicked.count(), 0);
    // The single signal is the one from the call above; a box that wrote the state back would have
    // added another.
    QCOMPARE(mutes.count.load(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(control->Meter()->Magnitude() > 0.3f, 15000);
    m_pulse.stopTone();
    control.reset();   // callbacks gone before the source
}

void TestSourceControls::sliderAndFaderWithoutEcho_data()
{
    QTest::addColumn<int>("sliderValue");
    QTest::addColumn<float>("faderVolume");
    QTest::newRow("top") << 100 << 0.5f;
    QTest::newRow("middle") << 40 << 0.25f;
    QTest::newRow("bottom") << 0 << 0.9f;
}

void TestSourceControls::sliderAndFaderWithoutEcho()
{
    QFETCH(int, sliderValue);
    QFETCH(float, faderVolume);
    OBSSource source = AudioSource("slider source");
    VolControl control(source);
    auto *slider = control.findChild<QSlider *>();
    QVERIFY(slider);
    QCOMPARE(slider->minimum(), 0);
    QCOMPARE(slider->maximum(), 100);
    // The dB text is found by position, as the second label in child order. Adding a label ahead
    // of it in the control shifts this index.
    auto *value = control.findChildren<QLabel *>().at(1);

    FaderCount faderChanges;
    obs_fader_add_callback(control.Fader(), FaderCount::Changed, &faderChanges);
    // Setting a slider to the value it already has emits nothing, so it is moved one step away
    // first. With the slider at 100, the row for 100 goes to 99 and back to 100, so the fader is
    // written in that case too.
    slider->setValue(sliderValue == slider->value() ? sliderValue - 1 : sliderValue);
    slider->setValue(sliderValue);
    // One slider step is a hundredth of the fader's deflection: 40 stands for 0.40. The tolerance
    // absorbs the conversion through dB and back.
    QVERIFY(std::fabs(obs_fader_get_deflection(control.Fader()) - sliderValue * 0.01f) < 0.002f);
    QCOMPARE(value->text(), QString::asprintf("%.1f dB", double(obs_fader_get_db(control.Fader()))));
    if (sliderValue == 100)
        QCOMPARE(value->text(), QStringLiteral("0.0 dB"));

    QCOMPARE(faderChanges.count.load(), 0);   // the fader does not report its own moves

    // The volume changed elsewhere: the fader reports, the slider follows, nothing comes back.
    QSignalSpy sliderMoves(slider, &QSlider::valueChanged);
    SignalCount volumes;
    volumes.Connect(source, "volume");
    obs_source_set_volume(source, faderVolume);
    // Read without waiting, because the fader's callback runs inside the obs_source_set_volume
    // call. The slider follows later, hence the QTRY on the next check.
    QCOMPARE(faderChanges.count.load(), 1);
    // The slider takes the deflection cut down to a whole step, not rounded: 0.707 would show as
    // 70.
    QTRY_COMPARE(slider->value(), int(obs_fader_get_deflection(control.Fader()) * 100.0f));
    // The slider has moved without emitting valueChanged. That silence breaks the loop: a signal
    // here would write the rounded-down position over the exact volume.
    QCOMPARE(sliderMoves.count(), 0);
    QCOMPARE(volumes.count.load(), 1);
    QCOMPARE(obs_source_get_volume(source), faderVolume);
    QCOMPARE(value->text(), QString::asprintf("%.1f dB", double(obs_fader_get_db(control.Fader()))));
    // The count was declared after the control and is destroyed before it, so the callback has to
    // be taken off here or the fader would keep a dangling pointer.
    obs_fader_remove_callback(control.Fader(), FaderCount::Changed, &faderChanges);
}

void TestSourceControls::configButton()
{
    OBSSource source = AudioSource("config source");
    VolControl plain(source);
    // Without the second argument the strip has no push button at all, so the findChild below can
    // only find the config button.
    QCOMPARE(plain.findChildren<QPushButton *>().size(), 0);
    VolControl withConfig(source, true);
    auto *button = withConfig.findChild<QPushButton *>();
    QVERIFY(button);
    QCOMPARE(button->property("themeID").toString(), QStringLiteral("configIconSmall"));
    QSignalSpy config(&withConfig, &VolControl::ConfigClicked);
    button->click();
    QCOMPARE(config.count(), 1);
}

void TestSourceControls::meterPaintsAndResets()
{
    VolumeMeter meter;
    meter.resize(200, 10);
    meter.setLevels(0.25f, 0.5f, 1.0f);
    const QImage image = meter.grab().toImage();
    // On 200 pixels a magnitude of 0.25 reaches x 50, so x 10 lies inside its bar, while x 150
    // lies beyond the peak's end at 100 and shows background.
    QCOMPARE(image.pixelColor(10, 5), meter.getMagColor());
    QCOMPARE(image.pixelColor(150, 5), meter.getBkColor());
    // A hold of 1.0 falls at x 200, one past the last column, so the mark has to be pulled back to
    // 199 to be seen.
    QCOMPARE(image.pixelColor(199, 5), meter.getPeakHoldColor());   // a full hold stays inside
    meter.setLevels(0.25f, 0.5f, 0.75f);
    // A hold of 0.75 is drawn at 0.75 * 200 = 150, the column that was background before.
    QCOMPARE(meter.grab().toImage().pixelColor(150, 5), meter.getPeakHoldColor());
    // Without new levels it empties after the reset time.
    QTRY_COMPARE_WITH_TIMEOUT(meter.Magnitude(), 0.0f, 10000);
    QCOMPARE(meter.PeakHold(), 0.0f);
}

void TestSourceControls::absoluteSetStyle()
{
    SliderAbsoluteSetStyle style(QStyleFactory::create("fusion"));
    // The hint is a mask of mouse buttons: left is 1 and middle is 4, which together make 5.
    QCOMPARE(style.styleHint(QStyle::SH_Slider_AbsoluteSetButtons), 5);
    QCOMPARE(int(QStyle::SH_Slider_AbsoluteSetButtons), 64);
    std::unique_ptr<QStyle> base(QStyleFactory::create("fusion"));
    // Other hints must come from the base style unchanged, so one is compared with a separate
    // fusion instance.
    QCOMPARE(style.styleHint(QStyle::SH_Slider_PageSetButtons), base->styleHint(QStyle::SH_Slider_PageSetButtons));
    // A left click on the groove sets the value there.
    QSlider slider(Qt::Horizontal);
    slider.setStyle(&style);
    slider.setRange(0, 100);
    slider.resize(200, 20);
    slider.show();
    QVERIFY(testsupport::WaitForExposed(&slider));
    QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(150, 10));
    // The click lies at three quarters of the width. The limit of 60 leaves room for the handle's
    // size and the margins, yet a single page step from 0 would not reach it.
    QVERIFY2(slider.value() > 60, qPrintable(QString::number(slider.value())));
    // A widget does not own the style set on it, so the slider lets go of the local one before it
    // is destroyed.
    slider.setStyle(nullptr);
}

void TestSourceControls::advancedRowVolume()
{
    OBSSource source = AudioSource("volume row");
    obs_source_set_volume(source, 1.0f);
    QWidget owner;
    auto *grid = new QGridLayout(&owner);
    {
        // The inner block ends this row before another is built on the same source, so the second
        // part tests construction alone.
        OBSAdvAudioCtrl row(grid, source);
        QCOMPARE(row.VolumeBox()->value(), 100);
        row.VolumeBox()->setValue(250);
        QCOMPARE(obs_source_get_volume(source), 2.5f);
        obs_source_set_volume(source, 0.296f);   // from libobs: rounded
        // 0.296 is 29.6 percent. A change reported by libobs is rounded to 30, whereas the row
        // built below on the same volume truncates it to 29.
        QTRY_COMPARE(row.VolumeBox()->value(), 30);
        // Had the box written its rounded value back, the source would now hold 0.30.
        QCOMPARE(obs_source_get_volume(source), 0.296f);   // not written back
        QCOMPARE(row.NameLabel()->text(), QStringLiteral("volume row"));
        QCOMPARE(row.PanningSlider()->value(), 50);
        QVERIFY(!row.PanningSlider()->isEnabled());
    }
    OBSAdvAudioCtrl row(grid, source);   // at construction: truncated
    QCOMPARE(row.VolumeBox()->value(), 29);
}

void TestSourceControls::advancedRowSyncMixersMono()
{
    OBSSource source = AudioSource("sync row");
    obs_source_set_sync_offset(source, 0);
    obs_source_set_audio_mixers(source, 1);
    obs_source_set_flags(source, 0);
    QWidget owner;
    auto *grid = new QGridLayout(&owner);
    OBSAdvAudioCtrl row(grid, source);
    SignalCount syncs, mixers;
    syncs.Connect(source, "audio_sync");
    mixers.Connect(source, "audio_mixers");

    obs_source_set_sync_offset(source, -1500000);
    // The offset is in nanoseconds and the box in milliseconds: -1500000 is -1.5 ms, cut towards
    // zero to -1.
    QTRY_COMPARE(row.SyncBox()->value(), -1);
    QCOMPARE(obs_source_get_sync_offset(source), -1500000);   // nothing written back
    QCOMPARE(syncs.count.load(), 1);
    // The slot is called directly because setting the box to the value it shows would emit
    // nothing. The source already rounds to -1 ms, so its finer offset is kept instead of becoming
    // -1000000.
    row.syncOffsetChanged(-1);   // the same millisecond: nothing written
    QCOMPARE(obs_source_get_sync_offset(source), -1500000);
    row.SyncBox()->setValue(0);
    QCOMPARE(obs_source_get_sync_offset(source), 0);
    row.SyncBox()->setValue(250);
    QCOMPARE(obs_source_get_sync_offset(source), 250000000);

    row.MixerBox(2)->click();
    // Each box stands for the bit of its index: box 2 adds 4 to the mask of 1, making 5, and a
    // second click takes it off without touching bit 0.
    QCOMPARE(obs_source_get_audio_mixers(source), 5u);
    row.MixerBox(2)->click();
    QCOMPARE(obs_source_get_audio_mixers(source), 1u);
    // The clicks above were counted too; from here only the change made through libobs should
    // show.
    mixers.count = 0;
    // 6 is 2 + 4, so boxes 1 and 2 become checked and box 0 is cleared. Several boxes change at
    // once, and a write-back from one of them would show up in the mask or the signal count.
    obs_source_set_audio_mixers(source, 6);
    QTRY_VERIFY(row.MixerBox(1)->isChecked() && row.MixerBox(2)->isChecked());
    QVERIFY(!row.MixerBox(0)->isChecked() && !row.MixerBox(3)->isChecked());
    QCOMPARE(obs_source_get_audio_mixers(source), 6u);
    QCOMPARE(mixers.count.load(), 1);

    row.MonoBox()->click();
    QVERIFY(obs_source_get_flags(source) & OBS_SOURCE_FLAG_FORCE_MONO);
    QCOMPARE(int(OBS_SOURCE_FLAG_FORCE_MONO), 2);
    obs_source_set_flags(source, 0);
    QTRY_VERIFY(!row.MonoBox()->isChecked());
}

void TestSourceControls::advancedRowsAndTheirEnd()
{
    OBSSource source = AudioSource("grid rows");
    auto owner = std::make_unique<QWidget>();
    auto *grid = new QGridLayout(owner.get());
    grid->addWidget(new QLabel("header"), 0, 0);
    auto first = std::make_unique<OBSAdvAudioCtrl>(grid, source);
    auto second = std::make_unique<OBSAdvAudioCtrl>(grid, source);
    int row1 = -1, row2 = -1, column, span;
    // Only the row is wanted, so both spans go into one throwaway variable.
    grid->getItemPosition(grid->indexOf(first->VolumeBox()), &row1, &column, &span, &span);
    grid->getItemPosition(grid->indexOf(second->VolumeBox()), &row2, &column, &span, &span);
    // The header fills row 0 and each control takes the next row after what the grid holds.
    QCOMPARE(row1, 1);
    QCOMPARE(row2, 2);

    // The row's own end deletes its widgets later.
    QPointer<QSpinBox> box = first->VolumeBox();
    first.reset();
    // The widgets are removed by deferred deletion, which needs the event loop, so the pointer is
    // awaited instead of checked at once.
    QTRY_VERIFY(!box);
    // The grid's owner went first: the row's end touches nothing (the sanitizer run checks).
    owner.reset();
    second.reset();
    obs_source_set_volume(source, 0.5f);   // nobody listens any more
    QCoreApplication::processEvents();
}

void TestSourceControls::sourceRow()
{
    OBSSource colour = mediatest::ColorSource("row colour", 0xff336699, 64, 64);
    obs_source_set_enabled(colour, true);
    QListWidget list;
    auto *item = new QListWidgetItem(&list);
    AttachVisibilityRow(&list, item, colour);
    auto *row = qobject_cast<VisibilityItemWidget *>(list.itemWidget(item));
    QVERIFY(row);
    // A list does not size an item from its widget, so the row's size hint has to be copied to the
    // item.
    QCOMPARE(item->sizeHint(), row->sizeHint());
    QVERIFY(row->CheckBox()->isChecked());
    QCOMPARE(row->Label()->text(), QStringLiteral("row colour"));

    // The click goes from the box to the source, and the call below goes the other way, where the
    // box must follow without a click or a second enable signal.
    row->CheckBox()->click();
    QVERIFY(!obs_source_enabled(colour));
    QSignalSpy clicked(row->CheckBox(), &QCheckBox::clicked);
    SignalCount enables;
    enables.Connect(colour, "enable");
    obs_source_set_enabled(colour, true);
    QTRY_VERIFY(row->CheckBox()->isChecked());
    QCOMPARE(clicked.count(), 0);
    QCOMPARE(enables.count.load(), 1);
}

void TestSourceControls::sceneItemRows()
{
    OBSSceneAutoRelease scene = obs_scene_create_private("rows scene");
    OBSSource a = mediatest::ColorSource("item a", 0xffff0000, 32, 32);
    OBSSource b = mediatest::ColorSource("item b", 0xff00ff00, 32, 32);
    // The scene owns its items and these pointers are borrowed, so they are valid only while the
    // item stays in the scene.
    obs_sceneitem_t *itemA = obs_scene_add(scene, a);
    obs_sceneitem_t *itemB = obs_scene_add(scene, b);
    QListWidget list;
    list.setItemDelegate(new VisibilityItemDelegate(&list));
    auto *rowItem = new QListWidgetItem(&list);
    AttachVisibilityRow(&list, rowItem, itemA);
    auto *row = qobject_cast<VisibilityItemWidget *>(list.itemWidget(rowItem));
    QVERIFY(row && row->CheckBox()->isChecked());
    OBSSourceLabel label(a);
    QCOMPARE(label.text(), QStringLiteral("item a"));
    list.resize(240, 120);
    list.show();
    QVERIFY(testsupport::WaitForExposed(&list));

    obs_sceneitem_set_visible(itemB, false);   // another item: ignored
    QCoreApplication::processEvents();
    QVERIFY(row->CheckBox()->isChecked());
    obs_sceneitem_set_visible(itemA, false);
    QTRY_VERIFY(!row->CheckBox()->isChecked());
    row->CheckBox()->click();
    // Clicking the row sets only its own item: item b, hidden earlier, stays hidden.
    QVERIFY(obs_sceneitem_visible(itemA));
    QVERIFY(!obs_sceneitem_visible(itemB));

    // A rename from a libobs thread reaches the widgets on the GUI thread.
    QSignalSpy renamed(&label, &OBSSourceLabel::Renamed);
    // The thread carries its own reference to the source. Joining it guarantees that the rename
    // has happened, but the widgets' update may still be queued, so their texts are awaited.
    std::thread renamer([source = OBSSource(a)] { obs_source_set_name(source, "renamed a"); });
    renamer.join();
    QTRY_COMPARE(row->Label()->text(), QStringLiteral("renamed a"));
    QTRY_COMPARE(label.text(), QStringLiteral("renamed a"));
    QCOMPARE(renamed.count(), 1);
    // A rename to the text the label shows already leaves the label alone, not even repainted;
    // another rename repaints it (which shows that the count sees repaints).
    PaintCount paints(row->Label());
    std::thread second([source = OBSSource(a)] { obs_source_set_name(source, "renamed b"); });
    second.join();
    QTRY_COMPARE(row->Label()->text(), QStringLiteral("renamed b"));
    QTRY_VERIFY(paints.count > 0);
    // Repaints still pending from the real rename are flushed before the count is zeroed, or they
    // would be blamed on the call below.
    FlushEvents();
    paints.count = 0;
    row->SourceRenamed("renamed b");
    FlushEvents();
    QCOMPARE(row->Label()->text(), QStringLiteral("renamed b"));
    QCOMPARE(paints.count, 0);
    list.grab().save(testsupport::artifactsDir() + "/components_visibilitylist.png");
    obs_sceneitem_remove(itemA);
    obs_sceneitem_remove(itemB);
}

void TestSourceControls::rowsLetGoOfTheScene_data()
{
    QTest::addColumn<bool>("removeScene");
    QTest::newRow("item removed") << false;
    QTest::newRow("scene removed") << true;
}

void TestSourceControls::rowsLetGoOfTheScene()
{
    QFETCH(bool, removeScene);
    OBSSceneAutoRelease scene = obs_scene_create_private("leaving scene");
    OBSSource a = mediatest::ColorSource("leaving", 0xff0000ff, 32, 32);
    obs_sceneitem_t *item = obs_scene_add(scene, a);
    QListWidget list;
    auto *rowItem = new QListWidgetItem(&list);
    AttachVisibilityRow(&list, rowItem, item);
    auto *row = qobject_cast<VisibilityItemWidget *>(list.itemWidget(rowItem));
    QVERIFY(!row->SceneSignalsDropped());
    // Removal is signalled from a thread other than the GUI's, as libobs may do. Capturing by
    // reference holds because the thread is joined before the locals go out of scope.
    std::thread remover([&] {
        if (removeScene)
            obs_source_remove(obs_scene_get_source(scene));
        else
            obs_sceneitem_remove(item);
    });
    remover.join();
    QTRY_VERIFY(row->SceneSignalsDropped());
    // Removing a scene does not free it while a reference is held, so the scene can still take a
    // new item here.
    obs_scene_t *raw = scene.Get();
    // The row no longer listens: later scene notices do not reach it.
    obs_sceneitem_t *other = obs_scene_add(raw, a);
    // The new item shows the same source. A row still connected would have to sort out this
    // notice; the checked box shows that it had no effect.
    obs_sceneitem_set_visible(other, false);
    QCoreApplication::processEvents();
    QVERIFY(row->CheckBox()->isChecked());
    // Deleting the list item takes the row with it, after it has already dropped its scene
    // signals.
    delete rowItem;   // the row goes; it does not drop twice
    obs_sceneitem_remove(other);
}

void TestSourceControls::rowColors()
{
    OBSSource colour = mediatest::ColorSource("coloured row", 0xff000000, 8, 8);
    VisibilityItemWidget row(colour.Get());
    row.show();   // as in a list: shown (and styled) before the delegate colours it
    QVERIFY(testsupport::WaitForExposed(&row));
    // The two flags are compared with the stored pair, which starts as false and false, so this
    // colour is not applied.
    row.ApplyRowColors(QColor(10, 20, 30), false, false);   // the stored state: nothing changes
    QCOMPARE(row.Label()->styleSheet(), QString());
    row.ApplyRowColors(QColor(10, 20, 30), true, false);
    // The colour becomes hex digits: 10, 20 and 30 are 0a, 14 and 1e.
    QCOMPARE(row.Label()->styleSheet(), QStringLiteral("color: #0a141e;"));
    QCOMPARE(row.CheckBox()->palette().color(QPalette::WindowText), QColor(10, 20, 30));
    row.ApplyRowColors(QColor(200, 0, 0), true, false);   // same state: kept
    QCOMPARE(row.Label()->styleSheet(), QStringLiteral("color: #0a141e;"));
    // Changing either flag is enough to apply the new colour: only the second one differs here,
    // and red 200 becomes c8.
    row.ApplyRowColors(QColor(200, 0, 0), true, true);
    QCOMPARE(row.Label()->styleSheet(), QStringLiteral("color: #c80000;"));

    // The box draws its mask in its text colour and nothing else.
    const QImage image = row.CheckBox()->grab().toImage();
    int coloured = 0;
    // Looks at the top left 16 by 16 pixels for the exact text colour; a mask drawn in another
    // colour would leave the count near zero.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            coloured += image.pixelColor(x, y).rgb() == QColor(200, 0, 0).rgb();
    QVERIFY2(coloured > 10, qPrintable(QString::number(coloured)));
}

void TestSourceControls::sourceLabel()
{
    OBSSourceAutoRelease created = obs_source_create("color_source_v3", "label source", nullptr, nullptr);
    obs_source_t *raw = created.Get();
    // The label must not keep the source alive: the reference in created has to be the last one
    // for the Destroyed check to work.
    OBSSourceLabel label(raw);
    QSignalSpy removed(&label, &OBSSourceLabel::Removed);
    QSignalSpy destroyed(&label, &OBSSourceLabel::Destroyed);
    // Removal only announces that the source should go. It stays valid through the reference in
    // created, so Removed and Destroyed can be told apart.
    obs_source_remove(raw);
    QTRY_COMPARE(removed.count(), 1);
    created = nullptr;   // the last reference: the source ends
    QTRY_COMPARE(destroyed.count(), 1);
}

void TestSourceControls::focusList()
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *other = new QLineEdit(&window);
    auto *list = new FocusList(&window);
    layout->addWidget(other);
    layout->addWidget(list);
    window.show();
    QVERIFY(testsupport::WaitForExposed(&window));
    // Focus events reach widgets only in the active window, so it is activated explicitly and not
    // left to the window manager.
    QApplication::setActiveWindow(&window);
    QSignalSpy focus(list, &FocusList::GotFocus);
    other->setFocus();
    list->setFocus();
    QTRY_COMPARE(focus.count(), 1);
    // Setting focus on a widget that has it already sends no event, so the focus moves away before
    // the second arrival is counted.
    other->setFocus();
    list->setFocus();
    QTRY_COMPARE(focus.count(), 2);
}

QTEST_MAIN(TestSourceControls)
#include "tst_sourcecontrols.moc"
