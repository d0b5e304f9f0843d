// The same stream as bench-engine with nothing of the client in between: libobs started on the X
// display, the modules staged in the build tree, a plain scene of the same sources, obs_x264 and our
// "libfdk_aac" with the settings the simple output gives a default profile, "rtmp_output" to the
// custom RTMP service. No Qt; the main thread only waits.
#include "benchcommon.h"

#include <obs-nix-platform.h>
#include <obs.h>
#include <graphics/vec2.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <limits.h>
#include <unistd.h>

namespace {

constexpr auto StartTimeout = std::chrono::seconds(20);
constexpr auto StopTimeout = std::chrono::seconds(20);

// The output's start and stop signals, raised on libobs's output threads.
struct OutputState {
    std::mutex mutex;   // guards the fields below
    std::condition_variable changed;
    bool started = false;
    bool stopped = false;
    int stopCode = -1000;
};

void OnStart(void *data, calldata_t *)
{
    auto *state = static_cast<OutputState *>(data);
    std::lock_guard<std::mutex> lock(state->mutex);
    state->started = true;
    state->changed.notify_all();
}

void OnStop(void *data, calldata_t *params)
{
    auto *state = static_cast<OutputState *>(data);
    std::lock_guard<std::mutex> lock(state->mutex);
    state->stopped = true;
    state->stopCode = int(calldata_int(params, "code"));
    state->changed.notify_all();
}

std::string ProgramDir()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0)
        return ".";
    path[length] = '\0';
    std::string dir = path;
    return dir.substr(0, dir.rfind('/'));
}

// The modules the client loads, from the same folder (<program folder>/../obs-plugins) and nowhere
// else, so that both programs run the same builds of them.
void LoadModules()
{
    const std::string bin = ProgramDir() + "/../obs-plugins";
    const std::string data = ProgramDir() + "/../data/obs-plugins/%module%";
    obs_add_module_path(bin.c_str(), data.c_str());
    obs_find_modules2(
        [](void *param, const obs_module_info2 *info) {
            const std::string &folder = *static_cast<const std::string *>(param);
            if (std::string(info->bin_path).compare(0, folder.size(), folder) != 0 || obs_get_module(info->name))
                return;
            obs_module_t *module = nullptr;
            if (obs_open_module(&module, info->bin_path, info->data_path) != MODULE_SUCCESS ||
                !obs_init_module(module))
                std::fprintf(stderr, "bench-bare: module '%s' did not load\n", info->name);
        },
        const_cast<std::string *>(&bin));
    obs_post_load_modules();
}

bool StartLibobs(Display *display)
{
    obs_set_nix_platform(OBS_NIX_PLATFORM_X11_EGL);
    obs_set_nix_platform_display(display);
    if (!obs_startup("en-US", nullptr, nullptr))
        return false;
    obs_audio_info2 audio = {};
    audio.samples_per_sec = 44100;
    audio.speakers = SPEAKERS_STEREO;
    audio.max_buffering_ms = 1000;
    if (!obs_reset_audio2(&audio))
        return false;
    obs_video_info video = {};
    video.graphics_module = "libobs-opengl";
    video.fps_num = bench::FramesPerSecond;
    video.fps_den = 1;
    video.base_width = video.output_width = bench::CanvasWidth;
    video.base_height = video.output_height = bench::CanvasHeight;
    video.output_format = VIDEO_FORMAT_NV12;
    video.colorspace = VIDEO_CS_709;
    video.range = VIDEO_RANGE_PARTIAL;
    video.adapter = 0;
    video.gpu_conversion = true;
    video.scale_type = OBS_SCALE_BICUBIC;
    return obs_reset_video(&video) == OBS_VIDEO_SUCCESS;
}

obs_sceneitem_t *AddItem(obs_scene_t *scene, obs_source_t *source, float x, float y)
{
    if (!source)
        return nullptr;
    obs_sceneitem_t *item = obs_scene_add(scene, source);
    obs_source_release(source);   // the scene holds it
    vec2 pos;
    vec2_set(&pos, x, y);
    obs_sceneitem_set_pos(item, &pos);
    return item;
}

int Fail(const char *text)
{
    std::fprintf(stderr, "bench-bare: %s\n", text);
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    bench::Options options;
    std::string error;
    if (!bench::ParseOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "bench-bare: %s\n", error.c_str());
        return 2;
    }
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return Fail("no X display");
    if (!StartLibobs(display))
        return Fail("libobs did not start");
    LoadModules();

    if (!bench::OutputTypeExists("rtmp_output") || !bench::EncoderTypeExists("obs_x264") ||
        !bench::EncoderTypeExists("libfdk_aac") || !bench::ServiceTypeExists("rtmp_custom"))
        return Fail("rtmp_output, obs_x264, libfdk_aac or rtmp_custom is not registered");

    obs_scene_t *scene = obs_scene_create("bench");
    obs_sceneitem_t *background = AddItem(scene, bench::CreateBackground(), 0.0f, 0.0f);
    obs_sceneitem_t *picture = AddItem(scene, bench::CreatePicture(options.picture), 0.0f, 0.0f);
    obs_sceneitem_t *caption = AddItem(scene, bench::CreateCaption(), bench::CaptionX, bench::CaptionY);
    if (!background || !picture || !caption)
        return Fail("the scene could not be built");
    if (!options.pullUrl.empty()) {
        obs_sceneitem_t *pull = AddItem(scene, bench::CreatePull(options.pullSource, options.pullUrl), 0.0f, 0.0f);
        if (!pull)
            return Fail("the pull source type is not registered");
        bench::PlaceAtLowerRight(pull);
        std::printf("bench: pull_source=%s\n", options.pullSource.c_str());
    }
    bench::StartMotion(picture);
    obs_set_output_source(0, obs_scene_get_source(scene));

    obs_data_t *serviceSettings = obs_data_create();
    obs_data_set_string(serviceSettings, "server", options.url.c_str());
    obs_data_set_string(serviceSettings, "key", options.key.c_str());
    obs_service_t *service = obs_service_create("rtmp_custom", "bench_service", serviceSettings, nullptr);
    obs_data_release(serviceSettings);

    // The keys and their order as the simple output sets them from a default profile.
    obs_encoder_t *h264 = obs_video_encoder_create("obs_x264", "bare_h264", nullptr, nullptr);
    obs_encoder_t *aac = obs_audio_encoder_create("libfdk_aac", "bare_aac", nullptr, 0, nullptr);
    obs_data_t *videoSettings = obs_data_create();
    obs_data_t *audioSettings = obs_data_create();
    obs_data_set_int(videoSettings, "bitrate", bench::VideoBitrateKbps);
    obs_data_set_bool(videoSettings, "use_bufsize", false);
    obs_data_set_int(videoSettings, "buffer_size", 0);
    obs_data_set_int(videoSettings, "keyint_sec", bench::KeyframeIntervalSec);
    obs_data_set_bool(videoSettings, "cbr", false);
    obs_data_set_int(audioSettings, "bitrate", bench::AudioBitrateKbps);
    obs_service_apply_encoder_settings(service, videoSettings, audioSettings);
    obs_encoder_update(h264, videoSettings);
    obs_encoder_update(aac, audioSettings);
    obs_data_release(audioSettings);
    obs_data_release(videoSettings);
    obs_encoder_set_video(h264, obs_get_video());
    obs_encoder_set_audio(aac, obs_get_audio());

    obs_output_t *stream = obs_output_create("rtmp_output", "bare_stream", nullptr, nullptr);
    obs_output_set_video_encoder(stream, h264);
    obs_output_set_audio_encoder(stream, aac, 0);
    obs_output_set_service(stream, service);
    obs_output_set_reconnect_settings(stream, 0, bench::RetryDelaySec);

    OutputState state;
    signal_handler_t *signals = obs_output_get_signal_handler(stream);
    signal_handler_connect(signals, "start", OnStart, &state);
    signal_handler_connect(signals, "stop", OnStop, &state);

    int result = 1;
    bench::Snapshot atStart, atEnd;
    bench::StreamFigures figures;
    if (obs_output_start(stream)) {
        std::unique_lock<std::mutex> lock(state.mutex);
        if (state.changed.wait_for(lock, StartTimeout, [&] { return state.started || state.stopped; }) &&
            state.started) {
            lock.unlock();
            atStart = bench::TakeSnapshot();
            bench::PrintSetup(h264, aac, stream);
            lock.lock();
            // Ends early only when the stream stops by itself.
            state.changed.wait_for(lock, std::chrono::seconds(options.seconds), [&] { return state.stopped; });
            lock.unlock();
            atEnd = bench::TakeSnapshot();
            figures.outputFrames = obs_output_get_total_frames(stream);
            figures.droppedFrames = obs_output_get_frames_dropped(stream);
            obs_output_stop(stream);
            lock.lock();
            if (state.changed.wait_for(lock, StopTimeout, [&] { return state.stopped; })) {
                figures.stopCode = state.stopCode;
                result = state.stopCode == 0 ? 0 : 1;
            } else {
                std::fprintf(stderr, "bench-bare: the stream did not stop in time\n");
            }
            lock.unlock();
            bench::PrintReport("bare", atStart, atEnd, bench::TakeSnapshot(), figures);
        } else {
            std::fprintf(stderr, "bench-bare: the stream did not start\n");
        }
    } else {
        const char *reason = obs_output_get_last_error(stream);
        std::fprintf(stderr, "bench-bare: obs_output_start failed: %s\n", reason ? reason : "no reason given");
    }

    signal_handler_disconnect(signals, "start", OnStart, &state);
    signal_handler_disconnect(signals, "stop", OnStop, &state);
    bench::StopMotion();
    obs_set_output_source(0, nullptr);
    obs_output_release(stream);
    obs_encoder_release(aac);
    obs_encoder_release(h264);
    obs_service_release(service);
    obs_scene_release(scene);
    obs_shutdown();
    XCloseDisplay(display);
    return result;
}
