// The same stream as bench-engine with nothing of the client in between: libobs started on the X
// display, the modules staged in the build tree, a plain scene of the same sources, obs_x264 and our
// "libfdk_aac" with the settings the simple output gives a default profile, "rtmp_output" to the
// custom RTMP service. No Qt; the main thread only waits.
// --source tray: a region of the screen through the stock crop filter; --source screen: the whole
// screen and PulseAudio's default source, as the lecture's screen-share mode streams them.
#include "benchcommon.h"

#include <obs.h>
#include <graphics/vec2.h>

#include <cstdio>
#include <string>

#include <X11/Xlib.h>

namespace {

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

// A microphone from stock parts: PulseAudio's default source on the output channel the lecture
// gives its microphone.
bool AddMicrophone()
{
    constexpr uint32_t MicrophoneChannel = 3;
    if (!bench::SourceTypeExists("pulse_input_capture"))
        return false;
    obs_data_t *settings = obs_data_create();
    obs_data_set_string(settings, "device_id", "default");
    obs_source_t *mic = obs_source_create("pulse_input_capture", "bench microphone", settings, nullptr);
    obs_data_release(settings);
    obs_set_output_source(MicrophoneChannel, mic);
    obs_source_release(mic);   // the channel holds it
    return true;
}

// The shared screen built from stock parts, fitted into the canvas as the lecture fits its screen
// capture. region: the tray mode's picture, the benchmark's region cut by the stock crop filter;
// otherwise the screen-share mode's, the whole of screen 0 with the cursor and a microphone.
int StreamScreen(const bench::Options &options, obs_scene_t *scene, Display *display, bool region)
{
    if (!bench::SourceTypeExists("xshm_input") || (region && !bench::SourceTypeExists("crop_filter")))
        return Fail("xshm_input or crop_filter is not registered");
    obs_data_t *screenSettings = obs_data_create();
    obs_data_set_int(screenSettings, "screen", 0);
    if (!region)
        obs_data_set_bool(screenSettings, "show_cursor", true);
    obs_source_t *screen = obs_source_create("xshm_input", "bench screen", screenSettings, nullptr);
    obs_data_release(screenSettings);
    if (region) {
        obs_data_t *cropSettings = obs_data_create();
        obs_data_set_int(cropSettings, "left", bench::TrayRegionX);
        obs_data_set_int(cropSettings, "top", bench::TrayRegionY);
        obs_data_set_int(cropSettings, "right", bench::TrayCropRight);
        obs_data_set_int(cropSettings, "bottom", bench::TrayCropBottom);
        obs_source_t *crop = obs_source_create("crop_filter", "bench crop", cropSettings, nullptr);
        obs_data_release(cropSettings);
        obs_source_filter_add(screen, crop);
        obs_source_release(crop);
    } else if (!AddMicrophone()) {
        obs_source_release(screen);
        return Fail("pulse_input_capture is not registered");
    }
    obs_sceneitem_t *item = obs_scene_add(scene, screen);
    obs_source_release(screen);
    obs_sceneitem_set_alignment(item, OBS_ALIGN_LEFT | OBS_ALIGN_TOP);
    obs_sceneitem_set_bounds_type(item, OBS_BOUNDS_SCALE_INNER);
    vec2 bounds;
    vec2_set(&bounds, float(bench::CanvasWidth), float(bench::CanvasHeight));
    obs_sceneitem_set_bounds(item, &bounds);
    if (region)
        std::printf("bench: shared_region=%d,%d %ux%u\n", bench::TrayRegionX, bench::TrayRegionY, bench::CanvasWidth,
                    bench::CanvasHeight);
    else
        std::printf("bench: shared_screen=0 microphone=pulse_input_capture\n");
    obs_set_output_source(0, obs_scene_get_source(scene));

    const int result = bench::StreamOutput(options, "bare");

    for (uint32_t channel = 0; channel < MAX_CHANNELS; ++channel)
        obs_set_output_source(channel, nullptr);
    obs_scene_release(scene);
    obs_shutdown();
    XCloseDisplay(display);
    return result;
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
    if (!bench::StartLibobs(display))
        return Fail("libobs did not start");
    bench::LoadStagedModules("bench-bare");

    if (!bench::OutputTypeExists("rtmp_output") || !bench::EncoderTypeExists("obs_x264") ||
        !bench::EncoderTypeExists("libfdk_aac") || !bench::ServiceTypeExists("rtmp_custom"))
        return Fail("rtmp_output, obs_x264, libfdk_aac or rtmp_custom is not registered");

    obs_scene_t *scene = obs_scene_create("bench");
    if (options.source == "tray" || options.source == "screen")
        return StreamScreen(options, scene, display, options.source == "tray");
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

    const int result = bench::StreamOutput(options, "bare");

    bench::StopMotion();
    obs_set_output_source(0, nullptr);
    obs_scene_release(scene);
    obs_shutdown();
    XCloseDisplay(display);
    return result;
}
