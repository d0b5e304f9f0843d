// The source and scene-item helpers on real libobs sources: our camera source on test-pattern
// devices (device list, switch, open and close, sizes), the screen source's monitor choice, and
// the item helpers on colour sources in the current scene.
#include "mediatest.h"

#include <lecturetest.h>

#include <extras/sources/itemhelpers.h>

#include <obs-ext/obs-ext.h>
#include <platform/capture/capturetypes.h>
#include <platform/capture/videobackend.h>
#include <scenes/scenebase.h>
#include <scenes/scenemanage.h>

#include <QtTest>

#include <cmath>

using namespace DirectShow;

namespace {

// Reads the source's runtime property "Opened". The caller of obs_source_get_property has to
// destroy the property, so the value is taken out first and outlives it.
bool Opened(obs_source_t *source)
{
    obs_runtime_property_t *opened = obs_source_get_property(source, "Opened");
    const bool value = property_bool_get(opened);
    property_destroy(opened);
    return value;
}

// Gives the source's "Resolution" property as text of the form "640x480". The string is copied
// into a QString before the property it came from is destroyed.
QString ResolutionOf(obs_source_t *source)
{
    obs_runtime_property_t *resolution = obs_source_get_property(source, "Resolution");
    const QString value = QString::fromStdString(property_str_get(resolution));
    property_destroy(resolution);
    return value;
}

// Makes a tq_dshow source that asks for 640x480 on the given device. With the default argument the
// stored device id is an empty string, which the tests use for a camera that has no device chosen
// yet.
OBSSource Camera(const QString &deviceId = QString())
{
    OBSDataAutoRelease settings = obs_data_create();
    obs_data_set_string(settings, "video_device_id", deviceId.toUtf8().constData());
    obs_data_set_int(settings, "cx", 640);
    obs_data_set_int(settings, "cy", 480);
    obs_data_set_int(settings, "frameInterval", 333333);
    OBSSourceAutoRelease created = obs_source_create("tq_dshow", "helper camera", settings, nullptr);
    // The returned OBSSource takes a reference of its own before the auto-release wrapper drops
    // the one from creation, so the caller ends up holding exactly one.
    return OBSSource(created.Get());
}

// Builds the id from name and path with the same encoder the tests expect the source to use in its
// device list, so both can be compared as plain strings.
QString DeviceId(const TestPatternSpec &spec, const std::string &path)
{
    return QString::fromStdString(EncodeDeviceId(spec.name, path));
}

// Collects the top-level keys only; nested objects such as "pos" count as one key. The order is
// whatever libobs gives, so callers sort before they compare.
QStringList KeysOf(obs_data_t *data)
{
    QStringList keys;
    // obs_data_item_next releases the current item and puts the next one in its place. Running to
    // the end therefore leaves no reference behind, but leaving the loop early would need an
    // obs_data_item_release.
    for (obs_data_item_t *item = obs_data_first(data); item; obs_data_item_next(&item))
        keys << obs_data_item_get_name(item);
    return keys;
}

// Reads the position straight from libobs as floats, so a test can check a setter without relying
// on GetItemPos, which cuts off the fraction.
QPointF PosOf(obs_sceneitem_t *item)
{
    vec2 pos;
    obs_sceneitem_get_pos(item, &pos);
    return QPointF(pos.x, pos.y);
}

} // namespace

// Qt Test runs initTestCase once, then init and cleanup around each test function, and around each
// data row of the functions that have a _data partner. Every row so starts with a fresh empty
// scene and no plugged devices.
class TestItemHelpers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void nullSourcesGiveTheirDefaults();
    void cameraDevicesAndSwitching();
    void cameraOpenAndClose();
    void activateWithoutDevices();
    void deviceSelectKeepsAListedDevice_data();
    void deviceSelectKeepsAListedDevice();
    void monitorSelectWithOneScreen();

    void positionsAndBounds();
    void orderAndNext();
    void rotation_data();
    void rotation();
    void fitCentreReset();
    void boundingBox();
    void saving();

private:
    // Borrowed from SceneManage, which creates and clears it; valid only between init and cleanup.
    SceneBase *m_scene = nullptr;
    // Records in "seen" the message boxes that come up during a test. It is made anew in init, so
    // counts start at zero each time.
    std::unique_ptr<lecturetest::BoxAnswerer> m_boxes;
};

// The order matters: libobs must run before modules load, and the two source types are checked
// last, once everything that could register them has run. A failure here makes Qt Test skip the
// test functions.
void TestItemHelpers::initTestCase()
{
    QString error;
    QVERIFY2(mediatest::Start(640, 360, 30, &error), qPrintable(error));
    mediatest::LoadStagedModules();
    obs_ext_register_types();
    QVERIFY(obs_source_type_exists("tq_dshow"));
    QVERIFY(obs_source_type_exists("monitor_capture"));
}

// Scenes are cleared before libobs stops, because their items hold references to sources.
void TestItemHelpers::cleanupTestCase()
{
    SceneManage::Instance()->Clear();
    UnplugAllTestPatterns();
    mediatest::Stop();
}

void TestItemHelpers::init()
{
    m_boxes = std::make_unique<lecturetest::BoxAnswerer>();
    m_scene = SceneManage::Instance()->CreateScene("helpers", "helpers");
    SceneManage::Instance()->SetCurrentScene(m_scene);
}

// Also runs after a failed check. QVERIFY and QCOMPARE return from the test at once, so the
// unplugging has to happen here and cannot be left to the end of a test.
void TestItemHelpers::cleanup()
{
    UnplugAllTestPatterns();
    SceneManage::Instance()->Clear();
    // The scene was just cleared from the manager, so the pointer must not survive into the next
    // test.
    m_scene = nullptr;
    m_boxes.reset();
}

// Each helper must accept a null source or item. The device count is -1 here, which sets "no
// source" apart from the 0 that a real camera without devices gives in activateWithoutDevices. The
// last two calls return nothing, so the check is merely that they come back.
void TestItemHelpers::nullSourcesGiveTheirDefaults()
{
    QCOMPARE(TQDShowInputProcess::GetVideoDeviceCount(nullptr), -1);
    QCOMPARE(TQDShowInputProcess::GetVideoDeviceList(nullptr), QStringList());
    QVERIFY(!TQDShowInputProcess::SetVideoDevice(nullptr, "x"));
    QVERIFY(!TQDShowInputProcess::IsVideoActive(nullptr));
    QCOMPARE(TQDShowInputProcess::GetResolutionWidth(nullptr), 0);
    QCOMPARE(TQDShowInputProcess::GetResolutionHeight(nullptr), 0);
    QVERIFY(!DShowDeviceSelect(nullptr).IsOk());
    QVERIFY(!MonitorCaptureSelect(nullptr, 0).IsOk());
    QCOMPARE(GetItemPos(nullptr), QPoint());
    QCOMPARE(GetItemBounds(nullptr), QSize());
    QVERIFY(!NextItem(nullptr));
    MoveItemToTop(nullptr);
    SetItemPos(nullptr, QPoint(1, 1));
}

// The two patterns list their sizes in opposite directions, A with the smaller first and B with
// the larger first. Expecting 320 for A and 1280 for B shows that the reported resolution is the
// first listed size, not the largest or the smallest. Both also offer 640x480, the size Camera
// asks for.
void TestItemHelpers::cameraDevicesAndSwitching()
{
    TestPatternSpec a;
    a.name = "Pattern A";
    a.sizes = {{320, 240}, {640, 480}};
    TestPatternSpec b;
    b.name = "Pattern B";
    b.sizes = {{1280, 720}, {640, 480}};
    const std::string pathA = PlugTestPattern(a), pathB = PlugTestPattern(b);
    OBSSource camera = Camera();

    QCOMPARE(TQDShowInputProcess::GetVideoDeviceCount(camera), 2);
    QStringList listed = TQDShowInputProcess::GetVideoDeviceList(camera);
    // The order of the device list is not part of what is checked, so both sides are sorted.
    listed.sort();
    QStringList expected{DeviceId(a, pathA), DeviceId(b, pathB)};
    expected.sort();
    QCOMPARE(listed, expected);

    // Switching opens the camera on the new device, and its sizes are that device's.
    QVERIFY(TQDShowInputProcess::SetVideoDevice(camera, DeviceId(b, pathB)));
    QVERIFY(TQDShowInputProcess::IsVideoActive(camera));
    QVERIFY(Opened(camera));
    // The source's own width is the requested 640, while the helper below reports the device's
    // 1280. The width may take a while to appear after opening, hence the polling for up to ten
    // seconds.
    QTRY_COMPARE_WITH_TIMEOUT(obs_source_get_width(camera), 640u, 10000);
    QCOMPARE(TQDShowInputProcess::GetResolutionWidth(camera), 1280);
    QCOMPARE(TQDShowInputProcess::GetResolutionHeight(camera), 720);
    QVERIFY(TQDShowInputProcess::SetVideoDevice(camera, DeviceId(a, pathA)));   // active: applied, stays on
    QVERIFY(TQDShowInputProcess::IsVideoActive(camera));
    QCOMPARE(TQDShowInputProcess::GetResolutionWidth(camera), 320);
    // A device that is not listed: no change reported, nothing applied.
    QVERIFY(!TQDShowInputProcess::SetVideoDevice(camera, "Nobody:/dev/null"));
    // After the refused id the reported width is 0, not the 320 of device A that was in use
    // before.
    QCOMPARE(TQDShowInputProcess::GetResolutionWidth(camera), 0);
    TQDShowInputProcess::CloseVideo(camera);
    QVERIFY(!Opened(camera));
}

// Walks the camera through closed, open, open again, closed, reopened and closed, checking after
// the steps that both the active state and the "Opened" property agree.
void TestItemHelpers::cameraOpenAndClose()
{
    TestPatternSpec spec;
    const std::string path = PlugTestPattern(spec);
    OBSSource camera = Camera(DeviceId(spec, path));

    // Closing an inactive camera still applies its settings.
    OBSDataAutoRelease settings = obs_source_get_settings(camera);
    // obs_source_get_settings hands out the source's live settings object, so these writes change
    // the stored values without an update of the source. That is why the resolution still reads
    // 640x480 until CloseVideo applies them.
    obs_data_set_int(settings, "cx", 320);
    obs_data_set_int(settings, "cy", 240);
    QCOMPARE(ResolutionOf(camera), QStringLiteral("640x480"));
    TQDShowInputProcess::CloseVideo(camera);
    QTRY_COMPARE(ResolutionOf(camera), QStringLiteral("320x240"));   // libobs applies it at the next tick
    TQDShowInputProcess::DeActivateVideoclose(camera);   // inactive: nothing
    QVERIFY(!TQDShowInputProcess::IsVideoActive(camera));

    QVERIFY(TQDShowInputProcess::OpenVideo(camera));
    QVERIFY(TQDShowInputProcess::IsVideoActive(camera));
    QVERIFY(Opened(camera));
    QVERIFY(TQDShowInputProcess::OpenVideo(camera));   // already on: stays on
    QVERIFY(Opened(camera));
    QVERIFY(TQDShowInputProcess::ActivateVideo(camera));   // active: no click (a click would close it)
    QVERIFY(Opened(camera));
    // Unlike the call above on the inactive camera, this one has work to do: it ends the active
    // state and closes the device as well.
    TQDShowInputProcess::DeActivateVideoclose(camera);
    QVERIFY(!TQDShowInputProcess::IsVideoActive(camera));
    QVERIFY(!Opened(camera));
    QVERIFY(TQDShowInputProcess::ActivateVideo(camera));
    QVERIFY(Opened(camera));
    TQDShowInputProcess::CloseVideo(camera);
    QVERIFY(!Opened(camera));
    // None of these steps may bring up a message box.
    QCOMPARE(m_boxes->seen.size(), 0);
}

// With no device to open, activating must fail, leave the camera inactive and tell the user with
// exactly one box.
void TestItemHelpers::activateWithoutDevices()
{
    OBSSource camera = Camera();
    QCOMPARE(TQDShowInputProcess::GetVideoDeviceCount(camera), 0);
    QVERIFY(!TQDShowInputProcess::ActivateVideo(camera));
    QCOMPARE(m_boxes->seen.size(), 1);
    QVERIFY2(m_boxes->seen.at(0).title.contains(QString::fromUtf8("提示！")), qPrintable(m_boxes->seen.at(0).title));
    QVERIFY(m_boxes->seen.at(0).text.contains(QString::fromUtf8("没有找到摄像头")));
    QVERIFY(!TQDShowInputProcess::IsVideoActive(camera));
    m_boxes->seen.clear();
}

// Runs before any device is plugged, so the real ids are not known yet. "SECOND" is a placeholder
// that the test swaps for the second listed id.
void TestItemHelpers::deviceSelectKeepsAListedDevice_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("expectedDevice");   // index into the plugged devices
    QTest::newRow("a listed device stays") << "SECOND" << 1;
    QTest::newRow("a gone device: the first") << "Gone:/dev/none" << 0;
    QTest::newRow("nothing stored: the first") << "" << 0;
}

// Constructing DShowDeviceSelect may rewrite the camera's stored device id: a listed id is kept,
// while an unknown or empty one becomes the first in the list.
void TestItemHelpers::deviceSelectKeepsAListedDevice()
{
    QFETCH(QString, stored);
    QFETCH(int, expectedDevice);
    TestPatternSpec a;
    a.name = "Select A";
    a.sizes = {{320, 240}};
    TestPatternSpec b;
    b.name = "Select B";
    b.sizes = {{640, 480}};
    PlugTestPattern(a);
    PlugTestPattern(b);
    OBSSource probe = Camera();
    // The expected index refers to this list. Its order need not be the plugging order, so the
    // expected size is picked further down by the name inside the id: "Select A" means 320x240,
    // otherwise 640x480.
    const QStringList listed = TQDShowInputProcess::GetVideoDeviceList(probe);
    QCOMPARE(listed.size(), 2);
    if (stored == QLatin1String("SECOND"))
        stored = listed.at(1);
    OBSSource camera = Camera(stored);
    DShowDeviceSelect select(camera);
    QVERIFY(select.IsOk());
    OBSDataAutoRelease settings = obs_source_get_settings(camera);
    QCOMPARE(QString(obs_data_get_string(settings, "video_device_id")), listed.at(expectedDevice));
    const bool isA = listed.at(expectedDevice).contains("Select A");
    QCOMPARE(select.GetWidth(), isA ? 320 : 640);
    QCOMPARE(select.GetHeight(), isA ? 240 : 480);

    // With nothing left to choose from, the selection must report failure.
    UnplugAllTestPatterns();
    OBSSource none = Camera();
    QVERIFY(!DShowDeviceSelect(none).IsOk());
}

// With a single monitor there is no choice to offer, so the selection is not OK, yet it must stay
// silent and show no box.
void TestItemHelpers::monitorSelectWithOneScreen()
{
    OBSSourceAutoRelease screen = obs_source_create("monitor_capture", "helper screen", nullptr, nullptr);
    obs_properties_t *props = obs_source_properties(screen);
    const size_t monitors = obs_property_list_item_count(obs_properties_get(props, "monitor"));
    // The count is taken before this, because the "monitor" property belongs to the properties
    // object freed here.
    obs_properties_destroy(props);
    QCOMPARE(monitors, size_t(1));   // the test display has one screen
    MonitorCaptureSelect select(screen, 0);
    QVERIFY(!select.IsOk());
    QCOMPARE(m_boxes->seen.size(), 0);
}

void TestItemHelpers::positionsAndBounds()
{
    OBSSource colour = mediatest::ColorSource("pos", 0xffff0000, 100, 50);
    obs_sceneitem_t *item = obs_scene_add(m_scene->GetOBSScene(), colour);
    vec2 pos;
    // Reading back drops the fraction towards zero: 10.9 gives 10 and -3.7 gives -3, where
    // rounding or flooring would give -4.
    vec2_set(&pos, 10.9f, -3.7f);
    obs_sceneitem_set_pos(item, &pos);
    QCOMPARE(GetItemPos(item), QPoint(10, -3));
    SetItemPos(item, QPoint(40, 30));
    QCOMPARE(PosOf(item), QPointF(40, 30));
    UpdateItemPos(item, QPoint(-5, 7));
    QCOMPARE(PosOf(item), QPointF(-5, 7));

    SetItemBounds(item, 200, 120);
    QCOMPARE(GetItemBounds(item), QSize(200, 120));
    obs_sceneitem_set_visible(item, false);
    SetItemBounds(item, 300, 300);   // hidden: no change
    QCOMPARE(GetItemBounds(item), QSize(200, 120));
    vec2 bounds;
    vec2_set(&bounds, 99.9f, 10.2f);
    // Set through libobs directly while the item is still hidden, and it takes effect. The refusal
    // above thus comes from SetItemBounds, not from libobs.
    obs_sceneitem_set_bounds(item, &bounds);
    QCOMPARE(GetItemBounds(item), QSize(99, 10));
}

// Items are stacked in the order they are added, and NextItem gives the one directly above, or
// null for the top one. Moving a to the top turns a, b, c into b, c, a, so c is now followed by a.
void TestItemHelpers::orderAndNext()
{
    OBSScene scene = m_scene->GetOBSScene();
    OBSSource a = mediatest::ColorSource("a", 0xffff0000, 10, 10), b = mediatest::ColorSource("b", 0xff00ff00, 10, 10),
              c = mediatest::ColorSource("c", 0xff0000ff, 10, 10);
    obs_sceneitem_t *itemA = obs_scene_add(scene, a);
    obs_sceneitem_t *itemB = obs_scene_add(scene, b);
    obs_sceneitem_t *itemC = obs_scene_add(scene, c);
    QCOMPARE(NextItem(itemA).Get(), itemB);
    QCOMPARE(NextItem(itemB).Get(), itemC);
    QVERIFY(!NextItem(itemC));
    MoveItemToTop(itemA);
    QCOMPARE(NextItem(itemC).Get(), itemA);
    QVERIFY(!NextItem(itemA));
}

// The angle wraps by a full turn and keeps its sign: 350 + 20 = 370 becomes 10, and -350 - 20 =
// -370 becomes -10. A sum inside the range stays as it is, so 300 does not become -60.
void TestItemHelpers::rotation_data()
{
    QTest::addColumn<float>("start");
    QTest::addColumn<float>("by");
    QTest::addColumn<float>("result");
    QTest::newRow("past 360") << 350.0f << 20.0f << 10.0f;
    QTest::newRow("past -360") << -350.0f << -20.0f << -10.0f;
    QTest::newRow("within") << 200.0f << 100.0f << 300.0f;
}

void TestItemHelpers::rotation()
{
    QFETCH(float, start);
    QFETCH(float, by);
    QFETCH(float, result);
    OBSScene scene = m_scene->GetOBSScene();
    OBSSource colour = mediatest::ColorSource("rot", 0xffff0000, 100, 50);
    obs_sceneitem_t *selected = obs_scene_add(scene, colour);
    obs_sceneitem_t *other = obs_scene_add(scene, colour);
    obs_sceneitem_set_rot(selected, start);
    obs_sceneitem_set_rot(other, start);
    obs_sceneitem_select(selected, true);
    // The reference shows the same source at the same default position, already turned to the
    // final angle. Its corner is thus the place where the rotated item is expected, and no
    // trigonometry is needed in the test.
    obs_sceneitem_t *reference = obs_scene_add(scene, colour);
    obs_sceneitem_set_rot(reference, result);
    const vec3 rotatedTopLeft = GetItemTopLeft(reference);   // where the box's corner went
    // The enumeration passes the address of the angle through to the callback as its untyped
    // parameter, so it must point to a float.
    obs_scene_enum_items(scene, RotateSelectedItem, &by);
    QCOMPARE(obs_sceneitem_get_rot(selected), result);
    QCOMPARE(obs_sceneitem_get_rot(other), start);
    QCOMPARE(obs_sceneitem_get_rot(reference), result);   // not selected either
    // Then the item moves to where its rotated box's top-left was.
    const QPointF pos = PosOf(selected);
    // The corner comes out of float matrix work, so a hundredth of a pixel is allowed.
    QVERIFY2(std::fabs(pos.x() - rotatedTopLeft.x) < 0.01 && std::fabs(pos.y() - rotatedTopLeft.y) < 0.01,
             qPrintable(QString("%1,%2 vs %3,%4").arg(pos.x()).arg(pos.y()).arg(rotatedTopLeft.x).arg(rotatedTopLeft.y)));
}

// Two items share one source and only the first is selected; the second sits at 7,9 and shows that
// unselected items stay put. The canvas is the 640x360 given to mediatest::Start, which makes the
// fitted bounds 640x360 and the centre 320,180.
void TestItemHelpers::fitCentreReset()
{
    OBSScene scene = m_scene->GetOBSScene();
    OBSSource colour = mediatest::ColorSource("fit", 0xffff0000, 100, 50);
    obs_sceneitem_t *item = obs_scene_add(scene, colour);
    obs_sceneitem_t *other = obs_scene_add(scene, colour);
    obs_sceneitem_select(item, true);
    SetItemPos(other, QPoint(7, 9));

    obs_bounds_type fit = OBS_BOUNDS_SCALE_INNER;
    obs_scene_enum_items(scene, FitSelectedItem, &fit);
    obs_transform_info info;
    obs_sceneitem_get_info(item, &info);
    QCOMPARE(int(info.bounds_type), int(OBS_BOUNDS_SCALE_INNER));
    QCOMPARE(QSizeF(info.bounds.x, info.bounds.y), QSizeF(640, 360));
    QCOMPARE(info.alignment, uint32_t(OBS_ALIGN_LEFT | OBS_ALIGN_TOP));
    QCOMPARE(info.bounds_alignment, uint32_t(OBS_ALIGN_CENTER));
    QCOMPARE(PosOf(item), QPointF(0, 0));

    // Centring puts the box's centre on the canvas centre, whatever its rotation.
    ResetSelectedItems(nullptr);
    // At 90 degrees the 100x50 item covers a box 50 wide and 100 high. Centring by the unrotated
    // size would miss the canvas centre.
    obs_sceneitem_set_rot(item, 90.0f);
    SetItemPos(item, QPoint(13, 17));
    CenterSelectedItems(nullptr);
    vec3 tl, br;
    GetItemBoundingBox(item, tl, br);
    QVERIFY2(std::fabs((tl.x + br.x) / 2 - 320) < 0.01 && std::fabs((tl.y + br.y) / 2 - 180) < 0.01,
             qPrintable(QString("%1,%2 %3,%4").arg(tl.x).arg(tl.y).arg(br.x).arg(br.y)));
    QCOMPARE(PosOf(other), QPointF(7, 9));   // not selected

    ResetSelectedItems(nullptr);
    obs_sceneitem_get_info(item, &info);
    QCOMPARE(PosOf(item), QPointF(0, 0));
    QCOMPARE(info.rot, 0.0f);
    QCOMPARE(QPointF(info.scale.x, info.scale.y), QPointF(1, 1));
    QCOMPARE(int(info.bounds_type), int(OBS_BOUNDS_NONE));
    QCOMPARE(PosOf(other), QPointF(7, 9));

    // Without a current scene nothing happens.
    SceneManage::Instance()->CreateScene("gone", "gone");
    SceneManage::Instance()->SetCurrentScene("gone");
    SceneManage::Instance()->RemoveScene("gone");
    QVERIFY(!SceneManage::Instance()->CurrentScene());
    SetItemPos(item, QPoint(5, 5));
    CenterSelectedItems(nullptr);
    QCOMPARE(PosOf(item), QPointF(5, 5));
}

// At scale 2 the 100x50 source covers 200x100, so from 10,20 the box reaches 210,120.
void TestItemHelpers::boundingBox()
{
    OBSSource colour = mediatest::ColorSource("box", 0xffff0000, 100, 50);
    obs_sceneitem_t *item = obs_scene_add(m_scene->GetOBSScene(), colour);
    SetItemPos(item, QPoint(10, 20));
    vec2 scale;
    vec2_set(&scale, 2.0f, 2.0f);
    obs_sceneitem_set_scale(item, &scale);
    vec3 tl, br;
    GetItemBoundingBox(item, tl, br);
    QCOMPARE(QPointF(tl.x, tl.y), QPointF(10, 20));
    QCOMPARE(QPointF(br.x, br.y), QPointF(210, 120));
    // The position 10,20 now means the item's centre, so the same 200x100 box starts at 10 - 100 =
    // -90 and 20 - 50 = -30.
    obs_sceneitem_set_alignment(item, OBS_ALIGN_CENTER);
    MoveItemToTopLeft(item);   // position becomes the box's top-left
    QCOMPARE(PosOf(item), QPointF(-90, -30));
}

// Checks what is written for a scene item and for a source. Both helpers append one object to the
// array they are given.
void TestItemHelpers::saving()
{
    OBSSource colour = mediatest::ColorSource("saved", 0xff336699, 100, 50);
    obs_sceneitem_t *item = obs_scene_add(m_scene->GetOBSScene(), colour);
    obs_sceneitem_select(item, true);
    obs_sceneitem_set_rot(item, 45.0f);
    OBSDataArrayAutoRelease items = obs_data_array_create();
    SaveSceneItem(item, items.Get());
    QCOMPARE(obs_data_array_count(items), size_t(1));
    // obs_data_array_item returns a new reference, which the wrapper releases.
    OBSDataAutoRelease saved = obs_data_array_item(items, 0);
    // libobs keeps no order of its own among a settings object's keys: the set is what can be checked.
    QStringList keys = KeysOf(saved);
    keys.sort();
    QStringList expected{"name", "visible", "selected", "rot", "pos", "scale", "align", "bounds_type", "bounds_align", "bounds"};
    expected.sort();
    QCOMPARE(keys, expected);
    QCOMPARE(QString(obs_data_get_string(saved, "name")), QStringLiteral("saved"));
    QVERIFY(obs_data_get_bool(saved, "selected"));
    QCOMPARE(obs_data_get_double(saved, "rot"), 45.0);

    OBSDataArrayAutoRelease sources = obs_data_array_create();
    SaveSource(colour, sources.Get());
    OBSDataAutoRelease source = obs_data_array_item(sources, 0);
    keys = KeysOf(source);
    keys.sort();
    QCOMPARE(keys, (QStringList{"id", "name", "settings"}));
    QCOMPARE(QString(obs_data_get_string(source, "id")), QStringLiteral("color_source_v3"));
    OBSDataAutoRelease settings = obs_data_get_obj(source, "settings");
    QCOMPARE(obs_data_get_int(settings, "width"), 100ll);
    // A copy: changing it leaves the source alone.
    obs_data_set_int(settings, "width", 5);
    OBSDataAutoRelease live = obs_source_get_settings(colour);
    QCOMPARE(obs_data_get_int(live, "width"), 100ll);
}

// Supplies main with an application object and runs the private slots in the order they are
// declared.
QTEST_MAIN(TestItemHelpers)
#include "tst_itemhelpers.moc"
