// The libobs extensions with libobs running: source-less items, binding, flags, moves between
// scenes, the re-entrant scene lock and run-time properties across threads.
#include <mediatest.h>

#include <obs-ext/obs-ext.h>

#include <QApplication>
#include <QtTest>

#include <atomic>
#include <thread>

namespace {

// A test source that declares run-time properties: an int "Activate" (reads back what was
// written), a string "Resolution", a bool "Opened", and a function "ProcessEvent" that counts.
struct PropertySource {
    // The threading test writes from one thread while it reads from another, so the plain values
    // are atomics and need no lock.
    std::atomic<long long> activate{0};
    std::atomic<bool> opened{false};
    std::atomic<int> processed{0};
    // Guards resolution, which cannot be an atomic; the "Resolution" callback takes it for reading
    // and writing alike.
    std::mutex mutex;
    std::string resolution = "320x240";
};

// The one PropertySource serves as the source's data pointer and as the argument of the four
// callbacks. It is therefore what obs_obj_get_data returns in the tests, and the destroy callback
// deletes it together with the source.
void *PropCreate(obs_data_t *, obs_source_t *source)
{
    auto *data = new PropertySource;
    // One callback handles both directions: a true "set" in the calldata means a write that takes
    // "value" as input, otherwise "value" is filled in as the result.
    obs_source_declare_property(source, "Activate", RuntimePropertyType::Int,
                                [](void *d, calldata_t *cd) {
                                    auto *s = static_cast<PropertySource *>(d);
                                    if (calldata_bool(cd, "set")) {
                                        s->activate = calldata_int(cd, "value");
                                        // "Opened" follows from "Activate": writing 1 makes it
                                        // true, writing 0 makes it false. The two stores are
                                        // separate, so a concurrent reader may meet the new number
                                        // with the old flag; the test reads "Opened" only after
                                        // its writer has been joined.
                                        s->opened = s->activate != 0;
                                    } else {
                                        calldata_set_int(cd, "value", s->activate);
                                    }
                                },
                                data);
    // Does not look at "set", so this property can only be read; its value changes through
    // "Activate".
    obs_source_declare_property(source, "Opened", RuntimePropertyType::Bool,
                                [](void *d, calldata_t *cd) {
                                    calldata_set_bool(cd, "value", static_cast<PropertySource *>(d)->opened);
                                },
                                data);
    obs_source_declare_property(source, "Resolution", RuntimePropertyType::String,
                                [](void *d, calldata_t *cd) {
                                    auto *s = static_cast<PropertySource *>(d);
                                    // Held until calldata_set_string has copied the text, since a
                                    // write in between could reallocate the buffer behind c_str().
                                    std::lock_guard<std::mutex> lock(s->mutex);
                                    if (calldata_bool(cd, "set"))
                                        s->resolution = calldata_string(cd, "value");
                                    else
                                        calldata_set_string(cd, "value", s->resolution.c_str());
                                },
                                data);
    // Takes and returns no values; the count lets the test prove that no call was lost.
    obs_source_declare_property(source, "ProcessEvent", RuntimePropertyType::Function,
                                [](void *d, calldata_t *) { static_cast<PropertySource *>(d)->processed++; }, data);
    return data;
}

// Must run after libobs has started. The struct is zeroed first so that callbacks not set here are
// null, and libobs copies it, so a local is enough.
void RegisterPropertySource()
{
    obs_source_info info = {};
    info.id = "test_property_source";
    info.type = OBS_SOURCE_TYPE_INPUT;
    info.output_flags = OBS_SOURCE_VIDEO;
    info.get_name = [](void *) { return "Property test"; };
    info.create = PropCreate;
    info.destroy = [](void *data) { delete static_cast<PropertySource *>(data); };
    // libobs requires a width and a height callback from a synchronous video input, hence a fixed
    // 16x16 although nothing is drawn.
    info.get_width = [](void *) { return 16u; };
    info.get_height = [](void *) { return 16u; };
    obs_register_source(&info);
}

// Returns a scene whose only reference is held by the wrapper, so it goes away when the calling
// test's variable does, unless something such as an output channel still holds it.
OBSScene NewScene(const char *name)
{
    obs_scene_t *scene = obs_scene_create(name);
    // The wrapper must take its own reference before the creating one is released, or the scene
    // would be destroyed here.
    OBSScene ref = scene;
    obs_scene_release(scene);
    return ref;
}

} // namespace

// Qt Test runs initTestCase first and cleanupTestCase last, so the tests between them share one
// running libobs. Each builds its own scenes and sources, and whatever it changes globally, such
// as output channel 0, has to be put back for the next.
class TestObsExt : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        // Later tests rely on these numbers: 640x360 is the size the bound item is stretched to,
        // with 320,180 as its centre, and 30 is the frame rate that sourceHelpers checks against.
        QVERIFY2(mediatest::Start(640, 360, 30, &error), qPrintable(error));
        mediatest::LoadStagedModules();
        obs_ext_register_types();
        RegisterPropertySource();
    }
    void cleanupTestCase() { mediatest::Stop(); }

    void sourcelessItemKeepsItsState()
    {
        OBSScene scene = NewScene("keeps state");
        obs_sceneitem_t *item = obs_scene_add_without_source(scene);
        QVERIFY(item);
        QVERIFY(item_is_sourceless(item));
        // The getter's result is treated as carrying a reference: the wrapper adds its own and the
        // extra one is released at once. With nothing bound the pointer is null, which
        // obs_source_release accepts.
        OBSSource nothing = item_get_bound_source(item);
        obs_source_release(nothing);
        QVERIFY(!nothing);

        vec2 pos, bounds;
        vec2_set(&pos, 100, 50);
        vec2_set(&bounds, 320, 180);
        obs_sceneitem_set_pos(item, &pos);
        obs_sceneitem_set_bounds_type(item, OBS_BOUNDS_STRETCH);
        obs_sceneitem_set_bounds(item, &bounds);
        // Items start out visible and unselected, so both of these calls set the opposite of the
        // default and the checks below cannot pass by accident.
        obs_sceneitem_set_visible(item, false);
        obs_sceneitem_select(item, true);
        item_set_window_flag(item, 2);
        obs_sceneitem_set_can_strech(item, true);

        vec2 readPos, readBounds;
        obs_sceneitem_get_pos(item, &readPos);
        obs_sceneitem_get_bounds(item, &readBounds);
        QCOMPARE(readPos.x, 100.f);
        QCOMPARE(readBounds.y, 180.f);
        QVERIFY(!obs_sceneitem_visible(item));
        QVERIFY(obs_sceneitem_selected(item));
        QVERIFY(item_has_window_flag(item, 2));
        QVERIFY(obs_sceneitem_can_strech(item));
        // libobs may put off recalculating a transform, so it is forced here to make the box match
        // the values just set.
        obs_sceneitem_force_update_transform(item);
        matrix4 box;
        // The box matrix maps a unit square onto the item: x.x is the width, here the bounds' 320,
        // and t.x is the left edge, here the position's 100.
        obs_sceneitem_get_box_transform(item, &box);
        QCOMPARE(box.x.x, 320.f);   // the box has the bounds' size without any source
        QCOMPARE(box.t.x, 100.f);
    }

    // Each flag is a single bit, and the test runs once for each row.
    void windowFlagsAreIndependent_data()
    {
        QTest::addColumn<uint32_t>("flag");
        QTest::newRow("framed") << 1u;
        QTest::newRow("closable") << 2u;
        QTest::newRow("locked") << 4u;
        QTest::newRow("video chat") << 8u;
    }
    void windowFlagsAreIndependent()
    {
        QFETCH(uint32_t, flag);
        OBSScene scene = NewScene("flags");
        obs_sceneitem_t *item = obs_scene_add_without_source(scene);
        // Setting must add to the flags already there; if it overwrote them, only 8 would be left
        // after this loop.
        for (uint32_t other : {1u, 2u, 4u, 8u})
            item_set_window_flag(item, other);
        item_clear_window_flag(item, flag);
        // With flag 4 cleared, for instance, 1, 2 and 8 must still be set and only 4 must read as
        // false.
        for (uint32_t other : {1u, 2u, 4u, 8u})
            QCOMPARE(item_has_window_flag(item, other), other != flag);
        item_set_window_flag(item, flag);
        QVERIFY(item_has_window_flag(item, flag));
    }

    void bindingSwapsWhatTheProgramShows()
    {
        OBSScene scene = NewScene("bound");
        obs_sceneitem_t *item = obs_scene_add_without_source(scene);
        vec2 bounds;
        vec2_set(&bounds, 640, 360);
        // Stretching to the full 640x360 canvas makes a 64x64 source cover the pixel probed at
        // 320,180.
        obs_sceneitem_set_bounds_type(item, OBS_BOUNDS_STRETCH);
        obs_sceneitem_set_bounds(item, &bounds);
        // Putting the scene on channel 0 makes it part of the program, which is what lets bound
        // sources count as active and show up in the output.
        obs_set_output_source(0, obs_scene_get_source(scene));

        struct Spy {
            int count = 0;
            obs_sceneitem_t *item = nullptr;
        } spy;
        // Has to come before the connect, because libobs does not connect a handler to a signal
        // that has not been declared.
        obs_scene_declare_ext_signals(scene);
        // The handler is a C callback, so its lambda captures nothing and reaches the counters
        // through the data pointer.
        signal_handler_connect(
            obs_source_get_signal_handler(obs_scene_get_source(scene)), "item_settings_added",
            [](void *data, calldata_t *cd) {
                auto *s = static_cast<Spy *>(data);
                s->count++;
                s->item = static_cast<obs_sceneitem_t *>(calldata_ptr(cd, "item"));
            },
            &spy);

        // The colours are written as alpha, red, green, blue: 0xffff0000 has to arrive as 255,0,0
        // and 0xff0000ff as 0,0,255.
        OBSSource red = mediatest::ColorSource("red", 0xffff0000, 64, 64);
        OBSSource blue = mediatest::ColorSource("blue", 0xff0000ff, 64, 64);
        mediatest::Rgb pixel;
        QVERIFY2(mediatest::WaitForOutputPixel(320, 180, 0, 0, 0, pixel), "nothing bound draws nothing");

        bind_item_source(item, red);
        // Checked without waiting, so the bind has to emit the signal before it returns. Pixels
        // are waited for instead, because libobs renders on a thread of its own.
        QCOMPARE(spy.count, 1);
        QCOMPARE(spy.item, item);
        OBSSource bound = item_get_bound_source(item);
        obs_source_release(bound);
        QCOMPARE(bound.Get(), red.Get());
        // The item's source reports the bound source's own 64, not the 640 it is stretched to.
        QCOMPARE(obs_source_get_width(obs_sceneitem_get_source(item)), 64u);
        QVERIFY(obs_source_active(red));
        QVERIFY2(mediatest::WaitForOutputPixel(320, 180, 255, 0, 0, pixel), qPrintable(QString("%1,%2,%3").arg(pixel.r).arg(pixel.g).arg(pixel.b)));

        // Binds over red without unbinding first; the swap itself has to deactivate the old
        // source.
        bind_item_source(item, blue);
        QVERIFY(!obs_source_active(red));
        QVERIFY2(mediatest::WaitForOutputPixel(320, 180, 0, 0, 255, pixel), qPrintable(QString("%1,%2,%3").arg(pixel.r).arg(pixel.g).arg(pixel.b)));

        unbind_item_source(item);
        QVERIFY(!obs_source_active(blue));
        QVERIFY2(mediatest::WaitForOutputPixel(320, 180, 0, 0, 0, pixel), qPrintable(QString("%1,%2,%3").arg(pixel.r).arg(pixel.g).arg(pixel.b)));
        // The channel holds a reference to the scene, so clearing it lets the scene go and leaves
        // the program empty for later tests.
        obs_set_output_source(0, nullptr);
    }

    void movingKeepsTransformFlagsAndSource()
    {
        OBSScene from = NewScene("from");
        OBSScene to = NewScene("to");
        obs_sceneitem_t *item = obs_scene_add_without_source(from);
        // Removal makes the scene give up its reference; this one keeps the item alive until it is
        // added to the other scene.
        OBSSceneItem held = item;
        OBSSource green = mediatest::ColorSource("green", 0xff00ff00, 32, 32);
        bind_item_source(item, green);
        vec2 pos;
        vec2_set(&pos, 12, 34);
        obs_sceneitem_set_pos(item, &pos);
        obs_sceneitem_set_rot(item, 15.0f);
        obs_sceneitem_set_visible(item, false);
        // Sets two bits in one call, 4 | 8 = 12; the check after the move also makes sure that 2
        // has not appeared.
        item_set_window_flag(item, 4 | 8);
        obs_sceneitem_set_can_strech(item, true);

        obs_sceneitem_remove(item);
        // The checks below use the returned item, while the lookup by id shows that the old scene
        // no longer lists it.
        obs_sceneitem_t *moved = obs_scene_add_item(to, held);
        QVERIFY(moved);
        QCOMPARE(obs_sceneitem_get_scene(moved), to.Get());
        QVERIFY(!obs_scene_find_sceneitem_by_id(from, obs_sceneitem_get_id(held)));
        vec2 readPos;
        obs_sceneitem_get_pos(moved, &readPos);
        QCOMPARE(readPos.y, 34.f);
        QCOMPARE(obs_sceneitem_get_rot(moved), 15.0f);
        QVERIFY(!obs_sceneitem_visible(moved));
        QVERIFY(item_has_window_flag(moved, 4) && item_has_window_flag(moved, 8) && !item_has_window_flag(moved, 2));
        QVERIFY(obs_sceneitem_can_strech(moved));
        OBSSource bound = item_get_bound_source(moved);
        obs_source_release(bound);
        QCOMPARE(bound.Get(), green.Get());
    }

    void sceneLockIsReentrant()
    {
        OBSScene scene = NewScene("locked");
        obs_scene_lock(scene);
        obs_scene_lock(scene);   // the same thread again: must not deadlock
        std::atomic<bool> entered{false};
        std::thread other([&] {
            obs_scene_lock(scene);
            entered = true;
            obs_scene_unlock(scene);
        });
        // Gives the other thread time to reach the lock; without the wait, entered could be false
        // merely because the thread had not started yet.
        QThread::msleep(100);
        QVERIFY2(!entered, "another thread got in while the lock was held");
        // Undoes only the inner of the two locks, so the depth goes from 2 to 1 and the other
        // thread must stay out.
        obs_scene_unlock(scene);
        QThread::msleep(50);
        QVERIFY(!entered);
        obs_scene_unlock(scene);
        // The join makes the last check certain: by then the other thread has taken the lock and
        // set entered.
        other.join();
        QVERIFY(entered);
    }

    void tickSourcesAreKeptOnce()
    {
        OBSScene scene = NewScene("ticks");
        OBSSource source = mediatest::ColorSource("ticking", 0xff000000, 8, 8);
        QCOMPARE(add_tick_source(scene, source), 0);
        // A duplicate is refused with -1. That the second removal below also gives -1 proves the
        // source was not stored twice.
        QCOMPARE(add_tick_source(scene, source), -1);
        QCOMPARE(remove_tick_source(scene, source), 0);
        QCOMPARE(remove_tick_source(scene, source), -1);
    }

    void runtimePropertiesAcrossThreads()
    {
        obs_source_t *created = obs_source_create("test_property_source", "props", nullptr, nullptr);
        // After the release this wrapper holds the only reference the test owns, so clearing it
        // further down is enough to let the source go.
        OBSSource source = created;
        obs_source_release(created);
        QVERIFY(!obs_source_get_property(source, "Missing"));

        // The handles belong to the test and are destroyed at its end, after the source itself.
        obs_runtime_property_t *activate = obs_source_get_property(source, "Activate");
        obs_runtime_property_t *opened = obs_source_get_property(source, "Opened");
        obs_runtime_property_t *resolution = obs_source_get_property(source, "Resolution");
        obs_runtime_property_t *process = obs_source_get_property(source, "ProcessEvent");
        QVERIFY(activate && opened && resolution && process);
        QCOMPARE(property_type(resolution), RuntimePropertyType::String);

        // A worker writes while this thread reads; every read sees a value that was written.
        property_str_set(resolution, "640x480");
        std::atomic<bool> stop{false};
        // Even rounds write 0 and "640x480", odd rounds 1 and "1280x720". The last round is 1999,
        // so the loop ends on 1 and "1280x720" after 2000 calls of "ProcessEvent".
        std::thread writer([&] {
            for (int i = 0; i < 2000; ++i) {
                property_int_set(activate, i % 2);
                property_str_set(resolution, i % 2 ? "1280x720" : "640x480");
                property_func_process(process);
            }
            stop = true;
        });
        // Failures are only noted inside the loop: QVERIFY returns from the function, and
        // destroying a std::thread that has not been joined ends the program.
        bool sane = true;
        while (!stop) {
            // The two reads may fall in different rounds, so each value is checked on its own and
            // never as a pair. The initial 0 is allowed, and the resolution was set before the
            // thread started because its initial "320x240" would fail.
            const long long value = property_int_get(activate);
            const std::string text = property_str_get(resolution);
            if (!((value == 0 || value == 1) && (text == "1280x720" || text == "640x480"))) {
                qWarning("read %lld '%s'", value, text.c_str());
                sane = false;
            }
        }
        writer.join();
        QVERIFY(sane);

        property_int_set(activate, 1);
        QCOMPARE(property_int_get(activate), 1ll);
        QVERIFY(property_bool_get(opened));
        QCOMPARE(property_str_get(resolution), std::string("1280x720"));
        QVERIFY(property_func_process(process));
        // 2000 calls from the writer plus the one just above.
        QCOMPARE(static_cast<PropertySource *>(obs_obj_get_data(source))->processed.load(), 2001);
        // "Activate" holds 1 here, so the false comes from the type mismatch and not from a zero
        // value.
        QCOMPARE(property_bool_get(activate), false);   // wrong type reads nothing

        source = nullptr;   // the source goes; the handles stay safe
        // The last value written was 1, so 0 shows that the handle no longer reaches the source.
        QCOMPARE(property_int_get(activate), 0ll);
        QVERIFY(!property_func_process(process));
        for (auto *p : {activate, opened, resolution, process})
            property_destroy(p);
    }

    void sourceHelpers()
    {
        QVERIFY(obs_source_type_exists("color_source_v3"));
        QVERIFY(!obs_source_type_exists("tq_no_such_source"));
        QVERIFY(obs_encoder_type_exists("obs_x264"));
        QVERIFY(obs_encoder_type_exists("libfdk_aac"));
        QVERIFY(obs_output_type_exists("rtmp_output"));
        QVERIFY(obs_service_type_exists("rtmp_custom"));
        QVERIFY(!obs_output_type_exists("no_such_output"));

        OBSSource source = mediatest::ColorSource("settings", 0xff112233, 10, 20);
        // A borrowed pointer: it is not released here and must not be used after the source has
        // gone.
        obs_data_t *settings = obs_source_get_settings_not_addref(source);
        QCOMPARE(obs_data_get_int(settings, "height"), 20ll);
        // The property list belongs to the caller, hence the destroy below.
        obs_properties_t *properties = obs_source_default_properties(source);
        QVERIFY(obs_properties_get(properties, "color"));
        obs_properties_destroy(properties);
        obs_source_property_modified(source, "width");   // a property without a callback: harmless
        obs_source_set_parameter(source, this);          // a source without the procedure: harmless
        QVERIFY(!obs_current_render_tex());
        // frames per second as rendered: some once the video runs, never above the 30 asked for
        QTRY_VERIFY_WITH_TIMEOUT(get_video_real_render_rate() > 0, 20000);
        // Allows one frame above 30, as a measured rate can land slightly over the nominal one.
        QVERIFY(get_video_real_render_rate() <= 31);
    }
};

// Generates main, which creates the application object and runs the test class. The .moc include
// that follows is needed because a Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestObsExt)
#include "tst_obsext.moc"
