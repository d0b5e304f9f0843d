// The camera's cost: 1280x720 YUY2 frames at 30 fps from a test-pattern device, shown full canvas
// and streamed as 720p30, either through the client's "tq_dshow" source (--source camera) or pushed
// into a minimal source with obs_source_output_video straight from the same device (--source push).
// The stream, its encoders and their settings are the ones of the other benchmark pair. No Qt.
#include "benchcommon.h"

#include <obs-ext/obs-ext.h>
#include <platform/capture/capturetypes.h>
#include <platform/capture/videobackend.h>

#include <obs.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include <X11/Xlib.h>

using namespace DirectShow;

namespace {

// Both ways of showing the camera take their size from here: the pushed path asks the device for
// it and derives its row length from it, the client's source gets it as "cx" and "cy". Both runs
// therefore carry the same number of pixels.
constexpr int Width = 1280, Height = 720;

int Fail(const char *text)
{
    std::fprintf(stderr, "bench-camera: %s\n", text);
    return 1;
}

// ---- the pushed source ----

constexpr const char *PushSourceId = "bench_push";

// The instance data is the source pointer itself, because libobs takes a null from create as a
// failure. Nothing is allocated, so destroy has nothing to free. No render callback is needed: for
// an asynchronous source libobs draws the frames it was handed.
obs_source_info PushSourceInfo()
{
    obs_source_info info = {};
    info.id = PushSourceId;
    info.type = OBS_SOURCE_TYPE_INPUT;
    info.output_flags = OBS_SOURCE_ASYNC_VIDEO;
    info.get_name = [](void *) { return "Pushed frames"; };
    info.create = [](obs_data_t *, obs_source_t *source) -> void * { return source; };
    info.destroy = [](void *) {};
    return info;
}

// Reads the device on a thread of its own and pushes every frame as it is.
class Pusher {
public:
    // Takes no reference on the source, so the caller must keep it until stop() has joined the
    // thread.
    Pusher(obs_source_t *source, const std::string &path) : m_source(source), m_path(path) {}
    // Size, pixel format and rate are set before streaming starts. When a step fails no thread
    // exists yet.
    bool start()
    {
        int error = 0;
        m_node = CurrentVideoBackend()->OpenNode(m_path, error);
        if (!m_node)
            return false;
        v4l2_format format = {};
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        format.fmt.pix.width = Width;
        format.fmt.pix.height = Height;
        format.fmt.pix.pixelformat = V4L2_PIX_FMT_YUYV;
        v4l2_streamparm parm = {};
        parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        parm.parm.capture.timeperframe = {1, bench::FramesPerSecond};
        if (m_node->SetFormat(format) != 0 || m_node->SetParm(parm) != 0 || m_node->StartStreaming() != 0)
            return false;
        // Started last, so that run() finds m_node set and streaming and needs no lock for it.
        m_thread = std::thread([this] { run(); });
        return true;
    }
    // The join comes before StopStreaming, so that run() is never inside NextFrame on a node being
    // stopped. It must be called before a started Pusher is destroyed: destroying a joinable
    // std::thread ends the program.
    void stop()
    {
        m_stopping = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_node)
            m_node->StopStreaming();
    }

private:
    void run()
    {
        obs_source_frame frame = {};
        frame.width = Width;
        frame.height = Height;
        frame.format = VIDEO_FORMAT_YUY2;
        // YUY2 is one packed plane of two bytes per pixel: 1280 * 2 = 2560 bytes a row.
        frame.linesize[0] = Width * 2;
        frame.full_range = true;
        // The same matrix and range as the "601" and "full" given to the client's source, so that
        // both runs convert colours alike.
        video_format_get_parameters_for_format(VIDEO_CS_601, VIDEO_RANGE_FULL, VIDEO_FORMAT_YUY2, frame.color_matrix,
                                               frame.color_range_min, frame.color_range_max);
        while (!m_stopping) {
            CapturedFrame captured;
            // No frame is no reason to end the thread: the loop goes back to its test of
            // m_stopping.
            if (m_node->NextFrame(captured, 100) != 0)
                continue;
            // The cast only satisfies the struct's non-const pointer. libobs copies the picture
            // within the call, so the captured buffer need not outlive it.
            frame.data[0] = const_cast<uint8_t *>(captured.data);
            // libobs counts in nanoseconds, the capture in units of 100: 333333 becomes 33333300.
            frame.timestamp = uint64_t(captured.timestamp) * 100;
            obs_source_output_video(m_source, &frame);
        }
    }

    obs_source_t *m_source;
    std::string m_path;
    std::unique_ptr<VideoNode> m_node;
    std::thread m_thread;
    std::atomic<bool> m_stopping{false};
};

void SetActivate(obs_source_t *source, long long value)
{
    obs_runtime_property_t *property = obs_source_get_property(source, "Activate");
    property_int_set(property, value);
    property_destroy(property);
}

// SetActivate returns nothing, so main reads the property back to learn whether the device opened.
long long Activate(obs_source_t *source)
{
    obs_runtime_property_t *property = obs_source_get_property(source, "Activate");
    const long long value = property_int_get(property);
    property_destroy(property);
    return value;
}

} // namespace

int main(int argc, char **argv)
{
    bench::Options options;
    std::string error;
    if (!bench::ParseOptions(argc, argv, options, error) || (options.source != "camera" && options.source != "push")) {
        std::fprintf(stderr, "bench-camera: %s (and --source camera|push)\n", error.c_str());
        return 2;
    }
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return Fail("no X display");
    if (!bench::StartLibobs(display))
        return Fail("libobs did not start");
    bench::LoadStagedModules("bench-camera");
    if (!bench::OutputTypeExists("rtmp_output") || !bench::EncoderTypeExists("obs_x264") ||
        !bench::EncoderTypeExists("libfdk_aac") || !bench::ServiceTypeExists("rtmp_custom") ||
        !bench::SourceTypeExists("tq_dshow"))
        return Fail("rtmp_output, obs_x264, libfdk_aac, rtmp_custom or tq_dshow is not registered");

    // One size, one rate and one format on offer leave neither path another mode to settle on.
    TestPatternSpec spec;
    spec.name = "Bench Pattern";
    spec.sizes = {{Width, Height}};
    spec.fps = {int(bench::FramesPerSecond)};
    spec.pixelFormats = {V4L2_PIX_FMT_YUYV};
    const std::string path = PlugTestPattern(spec);

    obs_source_t *source = nullptr;
    std::unique_ptr<Pusher> pusher;
    if (options.source == "camera") {
        obs_data_t *settings = obs_data_create();
        obs_data_set_string(settings, "video_device_id", EncodeDeviceId(spec.name, path).c_str());
        obs_data_set_int(settings, "cx", Width);
        obs_data_set_int(settings, "cy", Height);
        // In units of 100 ns: 10000000 / 30 gives 333333.
        obs_data_set_int(settings, "frameInterval", 10000000 / bench::FramesPerSecond);
        obs_data_set_int(settings, "format", VideoFormatYUY2);
        obs_data_set_string(settings, "resolution", "320x240");
        obs_data_set_int(settings, "buffering", 2);
        obs_data_set_string(settings, "color_space", "601");
        obs_data_set_string(settings, "color_range", "full");
        source = obs_source_create("tq_dshow", "bench camera", settings, nullptr);
        obs_data_release(settings);
        SetActivate(source, 1);
        if (Activate(source) != 1)
            return Fail("the camera did not open");
    } else {
        const obs_source_info info = PushSourceInfo();
        // The type must be registered before a source of it can be created by its id.
        obs_register_source(&info);
        source = obs_source_create(PushSourceId, "bench push", nullptr, nullptr);
        obs_source_set_async_unbuffered(source, true);   // as the camera source with buffering 2
        pusher = std::make_unique<Pusher>(source, path);
        if (!pusher->start())
            return Fail("the device did not start");
    }

    obs_scene_t *scene = obs_scene_create("bench");
    obs_scene_add(scene, source);
    obs_set_output_source(0, obs_scene_get_source(scene));

    const int result = bench::StreamOutput(options, options.source.c_str());

    // Taken off the output first, then the frames stop, and only then are the references dropped.
    obs_set_output_source(0, nullptr);
    if (pusher)
        pusher->stop();
    else
        SetActivate(source, 0);
    obs_scene_release(scene);
    // The reference from obs_source_create, kept beside the scene's own because stopping either
    // path still needs the source.
    obs_source_release(source);
    UnplugAllTestPatterns();
    obs_shutdown();
    XCloseDisplay(display);
    return result;
}
