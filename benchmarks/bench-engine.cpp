// Streams the benchmark scene through the client's own engine: the application object, OBSBasic
// started from a profile of 1280x720 at 30 fps, the simple output with the profile's x264 and AAC
// settings, and the scene model's source-less items. With --advanced 1 the profile selects the
// advanced output instead, its encoder settings files holding the same x264 settings, and with
// --record DIR it also records an FLV file there with a recording encoder of its own. Run by scripts/bench.sh with XDG_CONFIG_HOME
// pointing at a scratch folder, since the program writes its profile there.
#include "benchcommon.h"

#include <classroom/sqlutil.h>
#include <engine/advancedoutput.h>
#include <engine/obsbasic.h>
#include <engine/simpleoutput.h>
#include <engine/videochatitemwrap.h>
#include <lecture/tray/systemtraymode.h>
#include <obs-ext/drawingtool.h>
#include <obs-ext/obs-ext.h>
#include <scenes/scenebase.h>
#include <scenes/sceneitem.h>
#include <scenes/scenemanage.h>
#include <shell/configpath.h>
#include <shell/obsapp.h>

#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <graphics/vec2.h>
#include <util/config-file.h>
#include <util/platform.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Both limits serve the one giveUp timer in main: first for the stream to start, later for it to
// stop.
constexpr int StartTimeoutMs = 20000;
constexpr int StopTimeoutMs = 20000;

// The profile as a teacher's would be: 1280x720 at 30 fps, everything else the engine's defaults,
// and the custom RTMP service pointing at the local server.
bool WriteProfile(const bench::Options &options, std::string &error)
{
    // One buffer, refilled by GetConfigPath for each file written below.
    char path[512];
    if (GetConfigPath(path, sizeof(path), "ze-vovizi/basic/basic.ini") <= 0) {
        error = "no profile path";
        return false;
    }
    config_t *config = nullptr;
    if (config_open(&config, path, CONFIG_OPEN_ALWAYS) != CONFIG_SUCCESS) {
        error = std::string("cannot open ") + path;
        return false;
    }
    // Canvas and output have the same size, so no scaling enters the measured load.
    config_set_uint(config, "Video", "BaseCX", bench::CanvasWidth);
    config_set_uint(config, "Video", "BaseCY", bench::CanvasHeight);
    config_set_uint(config, "Video", "OutputCX", bench::CanvasWidth);
    config_set_uint(config, "Video", "OutputCY", bench::CanvasHeight);
    config_set_uint(config, "Video", "FPSType", 1);
    config_set_uint(config, "Video", "FPSInt", bench::FramesPerSecond);
    if (options.advanced) {
        config_set_string(config, "Output", "Mode", "Advanced");
        config_set_string(config, "AdvOut", "Encoder", "obs_x264");
        config_set_string(config, "AdvOut", "RecEncoder", "obs_x264");
        config_set_string(config, "AdvOut", "RecType", "Standard");
        config_set_string(config, "AdvOut", "RecFilePath", options.recordDir.c_str());
        // With reconnecting off, a lost connection ends the stream, and the run, instead of being
        // retried.
        config_set_bool(config, "AdvOut", "Reconnect", false);
        config_set_uint(config, "AdvOut", "RetryDelay", bench::RetryDelaySec);
        config_set_uint(config, "AdvOut", "Track1Bitrate", bench::AudioBitrateKbps);
        // The x264 settings of the simple output's default profile, in its key order.
        obs_data_t *encoder = obs_data_create();
        obs_data_set_int(encoder, "bitrate", bench::VideoBitrateKbps);
        obs_data_set_bool(encoder, "use_bufsize", false);
        obs_data_set_int(encoder, "buffer_size", 0);
        obs_data_set_int(encoder, "keyint_sec", bench::KeyframeIntervalSec);
        obs_data_set_bool(encoder, "cbr", false);
        // Both files are saved from the same object, so the streaming and recording encoders get
        // equal settings and differ only in being separate encoders.
        for (const char *name : {"ze-vovizi/basic/streamEncoder.json", "ze-vovizi/basic/recordEncoder.json"}) {
            if (GetConfigPath(path, sizeof(path), name) <= 0 || !obs_data_save_json(encoder, path)) {
                error = std::string("cannot write ") + name;
                // Leaving from inside the loop has to release the settings and close the config,
                // which the normal path does further down.
                obs_data_release(encoder);
                config_close(config);
                return false;
            }
        }
        obs_data_release(encoder);
    }
    const bool saved = config_save(config) == CONFIG_SUCCESS;
    config_close(config);
    if (!saved) {
        error = std::string("cannot write ") + path;
        return false;
    }

    if (GetConfigPath(path, sizeof(path), "ze-vovizi/basic/service.json") <= 0) {
        error = "no service.json path";
        return false;
    }
    obs_data_t *service = obs_data_create();
    obs_data_t *settings = obs_data_create();
    obs_data_set_string(settings, "server", options.url.c_str());
    obs_data_set_string(settings, "key", options.key.c_str());
    obs_data_set_string(service, "type", "rtmp_custom");
    // The service object takes its own reference to the settings, so both are released here once
    // the file is written.
    obs_data_set_obj(service, "settings", settings);
    // Writes to a "tmp" file first and keeps the previous file as "bak", so an interrupted write
    // does not leave half a service.json.
    const bool written = obs_data_save_json_safe(service, path, "tmp", "bak");
    obs_data_release(settings);
    obs_data_release(service);
    if (!written)
        error = std::string("cannot write ") + path;
    return written;
}

// Takes over the caller's reference to the source, whether or not the item could be added. A null
// source gives a null item, which lets BuildScene create all three items first and check them
// together.
SceneItem *AddBoundItem(SceneBase *scene, const char *name, obs_source_t *source)
{
    if (!source)
        return nullptr;
    SceneItem *item = scene->AddItem(name, "");
    if (item)
        item->BindSource(OBSSource(source));
    obs_source_release(source);   // the item's slot holds its own reference
    return item;
}

// The whiteboard layer on top of the scene, with strokes drawn through its pointer input.
bool AddBoard(SceneBase *scene, int strokes, bool shown)
{
    OBSSource board = CreateUniqueSource(drawingtool::SourceId);
    if (!board)
        return false;
    SceneItem *item = scene->AddItem("doodleBoard", "");
    item->BindSource(board);
    item->FitToCanvas();
    item->SetVisible(shown);
    OBSDataAutoRelease settings = obs_data_create();
    obs_data_set_int(settings, drawingtool::P_PEN_WIDTH, 3);
    // The pen width is applied before the first stroke is drawn.
    obs_source_update(board, settings);
    // A fixed seed gives the same strokes on every run, so runs can be compared. The first value
    // drawn is 278 for a range of 1280, which puts the first press at x = 278.
    uint32_t seed = 12345;
    const auto next = [&seed](int range) {
        // The unsigned product wraps modulo 2^32 by design. The low bits of such a generator
        // repeat after short cycles, so the lowest eight are shifted away before the remainder is
        // taken.
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) % uint32_t(range));
    };
    for (int i = 0; i < strokes; ++i) {
        obs_mouse_event event = {};
        event.x = next(int(bench::CanvasWidth));
        event.y = next(int(bench::CanvasHeight));
        // The false argument means button down. The moves that follow belong to this stroke until
        // the click with true lifts the button.
        obs_source_send_mouse_click(board, &event, MOUSE_LEFT, false, 1);
        for (int step = 0; step < 5; ++step) {
            // next(41) - 20 lies between -20 and 20, so each stroke is a short random walk of five
            // steps. Nothing clamps it to the canvas, and a stroke begun near an edge may leave
            // it.
            event.x += next(41) - 20;
            event.y += next(41) - 20;
            obs_source_send_mouse_move(board, &event, false);
        }
        obs_source_send_mouse_click(board, &event, MOUSE_LEFT, true, 1);
    }
    return true;
}

// The moving picture, its background and caption, and the optional whiteboard layer.
bool BuildScene(SceneBase *scene, const bench::Options &options)
{
    SceneItem *background = AddBoundItem(scene, "background", bench::CreateBackground());
    SceneItem *picture = AddBoundItem(scene, "picture", bench::CreatePicture(options.picture));
    SceneItem *caption = AddBoundItem(scene, "caption", bench::CreateCaption());
    if (!background || !picture || !caption) {
        std::fprintf(stderr, "bench-engine: the scene could not be built\n");
        return false;
    }
    vec2 pos;
    vec2_set(&pos, 0.0f, 0.0f);
    background->SetPos(pos);
    vec2_set(&pos, bench::CaptionX, bench::CaptionY);
    caption->SetPos(pos);
    // The picture gets no position of its own here, unlike the other two, because the motion moves
    // its scene item. StopMotion has to run before the scene is cleared.
    bench::StartMotion(picture->GetOBSSceneItem());
    // A negative stroke count means no whiteboard at all, while 0 adds an empty one. With
    // boardShown false the layer is there, strokes included, but hidden, so its cost can be
    // measured that way too.
    if (options.boardStrokes >= 0 && !AddBoard(scene, options.boardStrokes, options.boardShown)) {
        std::fprintf(stderr, "bench-engine: the whiteboard could not be made\n");
        return false;
    }
    return true;
}

// How long the graphics thread spends on the pull source's settings updates (connects, retries):
// from the start of the frame's source ticks, where a tick callback runs, to the source's "update"
// signal that libobs raises once the source applied them.
struct PullUpdateTimes {
    // Atomic because the graphics thread writes these in Tick, "update" may be raised on another
    // thread, and main reads the totals for the report.
    std::atomic<std::thread::id> tickThread{};
    std::atomic<uint64_t> tickStartNs{0};
    std::atomic<int> count{0};
    std::atomic<int> over50Ms{0};
    std::atomic<uint64_t> longestNs{0};

    static void Tick(void *data, float)
    {
        auto *times = static_cast<PullUpdateTimes *>(data);
        times->tickThread = std::this_thread::get_id();
        times->tickStartNs = os_gettime_ns();
    }
    static void Updated(void *data, calldata_t *)
    {
        auto *times = static_cast<PullUpdateTimes *>(data);
        // An update applied on another thread has no link to the frame's start time, so it is left
        // out. Before the first tick the stored id is the default one, which matches no running
        // thread, so early updates are left out as well.
        if (std::this_thread::get_id() != times->tickThread.load())
            return;
        // This counts from the start of the frame's ticks, so work done by other sources ticked
        // earlier in the same frame is included. The figure is an upper bound for the update
        // itself.
        const uint64_t ns = os_gettime_ns() - times->tickStartNs.load();
        uint64_t longest = times->longestNs.load();
        // A failed exchange reloads longest, so the loop ends once this value is stored or a
        // longer one is already there.
        while (ns > longest && !times->longestNs.compare_exchange_weak(longest, ns)) {
        }
        // 50 ms in nanoseconds. At 30 fps a frame lasts about 33 ms, so such an update costs at
        // least one frame.
        if (ns > 50000000u)
            ++times->over50Ms;
        ++times->count;
    }
};

} // namespace

int main(int argc, char **argv)
{
    bench::Options options;
    std::string error;
    if (!bench::ParseOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "bench-engine: %s\n", error.c_str());
        return 2;
    }

    OBSApp app(argc, argv);
    try {
        app.InitEnvironment();
        app.StartEngine(QString(), QString());
    } catch (const char *text) {
        std::fprintf(stderr, "bench-engine: engine start failed: %s\n", text);
        return 1;
    }
    // The profile has to be on disk before engine->Init() further down, since the engine starts
    // from it.
    if (!WriteProfile(options, error)) {
        std::fprintf(stderr, "bench-engine: %s\n", error.c_str());
        return 1;
    }

    QWidget frame;
    // Declared after the frame, so the engine is destroyed first, while its main widget still
    // exists.
    auto engine = std::make_unique<OBSBasic>();
    engine->SetMainWidget(&frame);
    // The scenes go before the engine and libobs, on every way out.
    struct SceneCleanup {
        ~SceneCleanup()
        {
            bench::StopMotion();
            SceneManage::Instance()->Clear();
        }
    } sceneCleanup;
    try {
        engine->Init();
    } catch (const char *text) {
        std::fprintf(stderr, "bench-engine: Init failed: %s\n", text);
        return 1;
    }

    // The tray mode sharing the benchmark's region, its bar and marks on the screen.
    std::unique_ptr<SystemTrayMode> tray;
    if (options.source == "tray") {
        LessonContext lesson;
        lesson.scenes = SceneManage::Instance();
        lesson.roster = SqlUtil::Instance();
        tray = std::make_unique<SystemTrayMode>(nullptr, lesson, nullptr, nullptr);
        tray->Activate(nullptr);
        tray->CropRect(QRect(bench::TrayRegionX, bench::TrayRegionY, int(bench::CanvasWidth), int(bench::CanvasHeight)));
        std::printf("bench: shared_region=%d,%d %ux%u\n", bench::TrayRegionX, bench::TrayRegionY, bench::CanvasWidth,
                    bench::CanvasHeight);
    }
    // The tray mode shares a screen region in place of the built scene, so the picture, caption
    // and whiteboard are not made for it.
    if (!tray && !BuildScene(SceneManage::Instance()->CurrentScene(), options))
        return 1;

    // The speaking student's stream, pulled as the lecture window pulls it: the chat-video item in
    // the lower right corner, connected and opened through its wrapper.
    VideoChatItemWrap chat;
    PullUpdateTimes pullTimes;
    // A reference held for the whole run. PullCleanup is declared later and so runs first: the
    // source and the counters are still alive when the callbacks are removed.
    OBSSource pullSource;
    int eventsFd = -1;
    struct PullCleanup {
        PullUpdateTimes &times;
        OBSSource &source;
        ~PullCleanup()
        {
            obs_remove_tick_callback(PullUpdateTimes::Tick, &times);
            if (source)
                signal_handler_disconnect(obs_source_get_signal_handler(source), "update", PullUpdateTimes::Updated, &times);
        }
    } pullCleanup{pullTimes, pullSource};
    struct EventsCleanup {
        int &fd;
        ~EventsCleanup()
        {
            if (fd >= 0)
                close(fd);
        }
    } eventsCleanup{eventsFd};
    std::unique_ptr<QSocketNotifier> events;   // goes before its file
    if (!options.pullUrl.empty()) {
        SceneItem *item = SceneManage::Instance()->CurrentScene()->AddItem(VideoChatItemWrap::ItemName, VideoChatItemWrap::ItemDisplayName);
        // libobs can hand back a source object even for an id that no module registered, so the
        // type is checked first. Otherwise a missing plugin would look like a stream without a
        // picture.
        OBSSourceAutoRelease pull = obs_source_type_exists(options.pullSource.c_str())
                                        ? obs_source_create(options.pullSource.c_str(), "pull", nullptr, nullptr)
                                        : nullptr;
        if (!item || !pull) {
            std::fprintf(stderr, "bench-engine: the pull source type is not registered\n");
            return 1;
        }
        item->SetFlag8(true);
        item->BindSource(OBSSource(pull.Get()));
        pullSource = OBSSource(pull.Get());
        // Both callbacks are in place before ConnectRtmp, so the updates of the very first
        // connection are counted too.
        obs_add_tick_callback(PullUpdateTimes::Tick, &pullTimes);
        signal_handler_connect(obs_source_get_signal_handler(pullSource), "update", PullUpdateTimes::Updated, &pullTimes);
        chat.SetSource(OBSSource(pull.Get()));
        chat.ConnectRtmp(QString::fromStdString(options.pullUrl));
        chat.DockAndCloseVideo();
        chat.OpenVideo();
        std::printf("bench: pull_source=%s\n", options.pullSource.c_str());
        if (!options.pullEvents.empty()) {
            // The lecture window's answer to the student stopping and speaking again; the script
            // that drops the student's stream writes one word a line, keeping its end open.
            eventsFd = open(options.pullEvents.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (eventsFd < 0) {
                std::fprintf(stderr, "bench-engine: cannot open %s\n", options.pullEvents.c_str());
                return 1;
            }
            events = std::make_unique<QSocketNotifier>(eventsFd, QSocketNotifier::Read);
            // Keeps an unfinished line between activations. If "stop\nspe" arrives, "stop" is
            // carried out and "spe" waits until "ak\n" completes it.
            auto pending = std::make_shared<std::string>();
            QObject::connect(events.get(), &QSocketNotifier::activated, &app, [&chat, &eventsFd, pending] {
                char buffer[256];
                ssize_t got;
                while ((got = read(eventsFd, buffer, sizeof(buffer))) > 0)
                    pending->append(buffer, size_t(got));
                size_t end;
                while ((end = pending->find('\n')) != std::string::npos) {
                    const std::string word = pending->substr(0, end);
                    pending->erase(0, end + 1);
                    if (word == "stop") {
                        chat.DisconnectRtmp();
                    } else if (word == "speak") {
                        // The same order as at the first opening: connect, dock, open. Words other
                        // than the two handled here are dropped.
                        chat.ConnectRtmp();
                        chat.DockAndCloseVideo();
                        chat.OpenVideo();
                    }
                }
            });
        }
    }

    BasicOutputHandler *outputs = engine->Outputs();
    obs_encoder_t *videoEncoder = nullptr;
    obs_encoder_t *audioEncoder = nullptr;
    // The handler's real type tells which output the engine chose from the profile. Each keeps its
    // encoders behind its own accessors, hence the two casts.
    if (auto *advanced = dynamic_cast<AdvancedOutput *>(outputs)) {
        videoEncoder = advanced->StreamingEncoder();
        audioEncoder = advanced->AudioEncoder(0);
    } else if (auto *simple = dynamic_cast<SimpleOutput *>(outputs)) {
        videoEncoder = simple->VideoEncoder();
        audioEncoder = simple->AudioEncoder();
    }
    // Also fails when the advanced output was asked for but the engine made another one, so the
    // report cannot carry the wrong label.
    if (!videoEncoder || (options.advanced && !dynamic_cast<AdvancedOutput *>(outputs))) {
        std::fprintf(stderr, "bench-engine: the engine has not the output handler asked for\n");
        return 1;
    }
    const bool recording = !options.recordDir.empty();

    bench::Snapshot atStart, atEnd;
    bench::StreamFigures figures;
    bool started = false;
    bool ended = false;
    bool streamStopped = false;
    // Without recording both flags start true, so finishIfStopped waits for the stream alone.
    bool recordStopped = !recording;
    bool recordStarted = !recording;
    // Closes the measured window: at the planned end, or earlier if the stream stops by itself.
    auto endWindow = [&] {
        if (ended)
            return;
        ended = true;
        atEnd = bench::TakeSnapshot();
        figures.outputFrames = obs_output_get_total_frames(outputs->StreamOutput());
        figures.droppedFrames = obs_output_get_frames_dropped(outputs->StreamOutput());
        if (recording)
            bench::PrintRecordFigures(outputs->RecordOutput());
    };
    // Called from both stop handlers, so whichever comes last ends the event loop. The exit code
    // is 0 only if all that was asked for started and the stream stopped with code 0.
    auto finishIfStopped = [&] {
        if (streamStopped && recordStopped)
            app.exit(started && recordStarted && figures.stopCode == 0 ? 0 : 1);
    };
    // Armed before StartStreaming, stopped once the stream runs, and armed again when the stop is
    // requested. During the measured window it is off, so a long --seconds value does not trip it.
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, &app, [&] {
        std::fprintf(stderr, "bench-engine: the stream did not %s in time\n", started ? "stop" : "start");
        app.exit(1);
    });
    QObject::connect(engine.get(), &OBSBasic::RecordingStarted, &app, [&] { recordStarted = true; });
    QObject::connect(engine.get(), &OBSBasic::RecordingStoped, &app, [&] {
        recordStopped = true;
        finishIfStopped();
    });
    QObject::connect(engine.get(), &OBSBasic::StreamingStarted, &app, [&] {
        started = true;
        giveUp.stop();
        // The recording is requested before the first snapshot, so the call itself stays outside
        // the measured window.
        if (recording)
            engine->StartRecording();
        atStart = bench::TakeSnapshot();
        bench::PrintSetup(videoEncoder, audioEncoder, outputs->StreamOutput());
        // A coarse timer may fire up to 5 % early.
        QTimer::singleShot(options.seconds * 1000, Qt::PreciseTimer, &app, [&] {
            // The stream already stopped by itself and its handler closed the window. Going on
            // would request a second stop and arm the timer again.
            if (ended)
                return;
            // The window closes before the stop is requested, which keeps the shutdown work out of
            // the figures.
            endWindow();
            giveUp.start(StopTimeoutMs);
            engine->StopStreaming();
            if (recording)
                engine->StopRecording();
        });
    });
    // Also arrives when the connection fails. Then started is false, there is no first snapshot to
    // compare with, and the window stays unopened.
    QObject::connect(engine.get(), &OBSBasic::StreamingStoped, &app, [&](int code) {
        if (started)
            endWindow();
        figures.stopCode = code;
        streamStopped = true;
        // If the stream broke off by itself, the recording is still running and nobody else would
        // stop it; its own stop signal then completes finishIfStopped.
        if (recording && !recordStopped && engine->RecordingActive())
            engine->StopRecording();
        finishIfStopped();
    });

    giveUp.start(StartTimeoutMs);
    engine->StartStreaming();
    const int result = app.exec();
    // The report needs both snapshots. It is printed even after a stop with an error code, which
    // the exit code still shows. The third snapshot is taken here, after the event loop has ended.
    if (started && ended) {
        bench::PrintReport(options.advanced ? "advanced" : "engine", atStart, atEnd, bench::TakeSnapshot(), figures);
        // Set only when a pull address was given, so other runs print no pull figures.
        if (pullSource) {
            std::printf("bench: pull_updates=%d\n", pullTimes.count.load());
            std::printf("bench: pull_updates_over_50ms=%d\n", pullTimes.over50Ms.load());
            std::printf("bench: pull_update_longest_ms=%.1f\n", double(pullTimes.longestNs.load()) / 1e6);
            std::fflush(stdout);
        }
    }
    return result;
}
