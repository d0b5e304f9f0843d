/*
 * Gives a pair of benchmark programs their common ground: option parsing, libobs start-up, the
 * test sources, the encoding and streaming run, and the figures printed as "bench:" lines. libobs
 * has to be started first, then the modules loaded, since sources, encoders and outputs are
 * created by type names that modules register. The streaming run then blocks its caller while
 * libobs's own threads work; they report back through a mutex-guarded state. Counters are read as
 * snapshots before and after the measured stretch, and their differences make the streaming
 * figures.
 */
#include "benchcommon.h"

#include <graphics/vec2.h>
#include <obs-nix-platform.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <string>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <sys/resource.h>
#include <limits.h>
#include <unistd.h>

namespace bench {

// Reads the arguments as pairs of name and value; a name given twice keeps the last value. On
// false, error holds the message and options may already be partly filled.
bool ParseOptions(int argc, char **argv, Options &options, std::string &error)
{
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        // Checked before the name is looked at, so a lone unknown name at the end is reported as
        // missing its value.
        if (i + 1 >= argc) {
            error = "missing value after " + name;
            return false;
        }
        // Steps over the value, so that the loop's own increment lands on the next name. The value
        // is taken as it is, even when it begins with dashes.
        const char *value = argv[++i];
        if (name == "--url") {
            options.url = value;
        } else if (name == "--key") {
            options.key = value;
        } else if (name == "--picture") {
            options.picture = value;
        } else if (name == "--seconds") {
            // Text that is no number becomes 0, which the check at the end refuses.
            options.seconds = std::atoi(value);
        } else if (name == "--source") {
            options.source = value;
        } else if (name == "--board") {
            options.boardStrokes = std::atoi(value);
        } else if (name == "--board-shown") {
            options.boardShown = std::atoi(value) != 0;
        } else if (name == "--pull") {
            options.pullUrl = value;
        } else if (name == "--pull-source") {
            options.pullSource = value;
        } else if (name == "--pull-events") {
            options.pullEvents = value;
        } else if (name == "--record") {
            options.recordDir = value;
        } else if (name == "--advanced") {
            options.advanced = std::atoi(value) != 0;
        } else {
            error = "unknown option " + name;
            return false;
        }
    }
    // True when exactly one of the two is given: a pull needs both its address and the source type
    // that plays it.
    if (options.pullUrl.empty() != options.pullSource.empty()) {
        error = "--pull and --pull-source go together";
        return false;
    }
    // The whole screen shared shows no picture of its own.
    const bool needsPicture = options.source != "screen";
    if (options.url.empty() || options.key.empty() || (needsPicture && options.picture.empty()) || options.seconds <= 0) {
        error = "usage: --url rtmp://HOST:PORT/APP --key KEY (--picture FILE | --source screen) [--seconds N] "
                "[--pull RTMP-URL --pull-source TYPE [--pull-events FIFO]] [--record DIR] [--advanced 0|1]";
        return false;
    }
    return true;
}

namespace {

// Walks one of libobs's enumeration functions, which return false once the index is past the last
// type.
bool Listed(bool (*enumerate)(size_t, const char **), const char *id)
{
    const char *listed = nullptr;
    for (size_t i = 0; enumerate(i, &listed); ++i)
        if (std::strcmp(listed, id) == 0)
            return true;
    return false;
}

} // namespace

// These four answer for the types registered at the time of the call, so they are of use only
// after the modules have been loaded.
bool SourceTypeExists(const char *id) { return Listed(obs_enum_source_types, id); }
bool EncoderTypeExists(const char *id) { return Listed(obs_enum_encoder_types, id); }
bool OutputTypeExists(const char *id) { return Listed(obs_enum_output_types, id); }
bool ServiceTypeExists(const char *id) { return Listed(obs_enum_service_types, id); }

namespace {

// An unknown id gives a placeholder source that draws nothing: a benchmark of it would flatter.
obs_source_t *CreateSource(const char *id, const char *name, obs_data_t *settings)
{
    // Takes over the caller's reference to settings and releases it on both paths, so callers must
    // not touch settings afterwards. The result is null for an unregistered type; otherwise the
    // caller owns the source.
    obs_source_t *source = nullptr;
    if (SourceTypeExists(id))
        source = obs_source_create(id, name, settings, nullptr);
    else
        std::fprintf(stderr, "bench: source type '%s' is not registered\n", id);
    obs_data_release(settings);
    return source;
}

} // namespace

obs_source_t *CreateBackground()
{
    obs_data_t *settings = obs_data_create();
    // Read from the top byte: alpha ff, blue 60, green 38, red 20.
    obs_data_set_int(settings, "color", 0xff603820);   // ABGR: a dark blue
    obs_data_set_int(settings, "width", CanvasWidth);
    obs_data_set_int(settings, "height", CanvasHeight);
    return CreateSource("color_source_v3", "bench background", settings);
}

// A result that is not null shows that the source type is registered, not that the picture file
// could be read.
obs_source_t *CreatePicture(const std::string &path)
{
    obs_data_t *settings = obs_data_create();
    obs_data_set_string(settings, "file", path.c_str());
    return CreateSource("image_source", "bench picture", settings);
}

obs_source_t *CreateCaption()
{
    obs_data_t *settings = obs_data_create();
    obs_data_t *font = obs_data_create();
    obs_data_set_string(font, "face", "Sans");
    obs_data_set_int(font, "size", 48);
    obs_data_set_obj(settings, "font", font);
    // The settings hold their own reference to the font object, so this one can go.
    obs_data_release(font);
    obs_data_set_string(settings, "text", "Lesson benchmark 1280x720 30 fps");
    return CreateSource("text_ft2_source_v2", "bench caption", settings);
}

namespace {

// What the tick callback needs between two frames: the item it moves and the time since the motion
// began.
struct Motion {
    obs_sceneitem_t *item = nullptr;
    float elapsed = 0;
};
// One instance for the program, so one item moves at a time. Its address is the callback's
// parameter and also what identifies the callback on removal.
Motion motion;

// A Lissajous path around the canvas centre with a slow swing: every frame differs from the last.
void MotionTick(void *param, float seconds)
{
    auto *m = static_cast<Motion *>(param);
    // libobs passes the time since the last tick, so the speed of the motion does not depend on
    // the frame rate.
    m->elapsed += seconds;
    constexpr float TwoPi = 6.2831853f;
    vec2 pos;
    // One swing takes 5 s across and 3.7 s down, so the path closes only after 185 s. On a canvas
    // 1280 wide, x starts at 640 and reaches 640 + 320 = 960 after 1.25 s.
    pos.x = CanvasWidth / 2.0f + 320.0f * std::sin(TwoPi * m->elapsed / 5.0f);
    pos.y = CanvasHeight / 2.0f + 180.0f * std::sin(TwoPi * m->elapsed / 3.7f);
    obs_sceneitem_set_pos(m->item, &pos);
    // In degrees: 15 to either side within 7 s, the first peak after 1.75 s.
    obs_sceneitem_set_rot(m->item, 15.0f * std::sin(TwoPi * m->elapsed / 7.0f));
}

double Seconds(const timeval &tv) { return double(tv.tv_sec) + double(tv.tv_usec) / 1e6; }

} // namespace

// Keeps the pointer without taking a reference: the item must stay alive until StopMotion.
void StartMotion(obs_sceneitem_t *item)
{
    motion.item = item;
    motion.elapsed = 0;
    // With centre alignment the position means the item's middle, and the item turns around it,
    // not around a corner.
    obs_sceneitem_set_alignment(item, OBS_ALIGN_CENTER);
    // Registered last, since ticks come from libobs's video thread and must find the item set.
    obs_add_tick_callback(MotionTick, &motion);
}

void StopMotion()
{
    // The callback goes first, so that no later tick meets the null item.
    obs_remove_tick_callback(MotionTick, &motion);
    motion.item = nullptr;
}

// The counters run from the start of the process or of libobs's video, so a stretch is measured by
// subtracting two snapshots.
Snapshot TakeSnapshot()
{
    Snapshot s;
    rusage usage = {};
    // Covers all threads of this process, the encoder's and libobs's included, but not other
    // processes.
    getrusage(RUSAGE_SELF, &usage);
    s.cpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    s.rendered = obs_get_total_frames();
    s.lagged = obs_get_lagged_frames();
    // Without video output the two counters keep their initial values.
    if (video_t *video = obs_get_video()) {
        s.skipped = video_output_get_skipped_frames(video);
        s.videoFrames = video_output_get_total_frames(video);
    }
    timespec now = {};
    // The monotonic clock is not moved by changes to the system time, so differences stay true
    // durations.
    clock_gettime(CLOCK_MONOTONIC, &now);
    s.wallSeconds = double(now.tv_sec) + double(now.tv_nsec) / 1e9;
    return s;
}

// The highest value since the process began; it never falls, so it includes start-up and cannot be
// narrowed to the streaming time.
long PeakRssKb()
{
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;   // kilobytes on Linux
}

double ProcessCpuSeconds(long pid) { return StatCpuSeconds("/proc/" + std::to_string(pid) + "/stat"); }

// Returns user plus system time from a file laid out like /proc/PID/stat, or -1 when it cannot be
// read or parsed. If comm is given, it receives the command name without its parentheses.
double StatCpuSeconds(const std::string &path, std::string *comm)
{
    std::FILE *file = std::fopen(path.c_str(), "r");
    if (!file)
        return -1;
    char line[4096];
    // One byte is left free for the terminator that the string functions below rely on.
    const size_t length = std::fread(line, 1, sizeof(line) - 1, file);
    std::fclose(file);
    line[length] = '\0';
    // The command name in parentheses may hold spaces: the fields are counted after its last ')'.
    const char *rest = std::strrchr(line, ')');
    // First '(' and last ')' enclose the name even if it holds parentheses itself: "12 (a b) S 1
    // ..." gives the name "a b" and leaves " S 1 ..." to be parsed.
    const char *name = std::strchr(line, '(');
    if (!rest || !name || name > rest)
        return -1;
    if (comm)
        comm->assign(name + 1, rest);
    // The starred conversions skip the 11 fields before utime and do not count in sscanf's result,
    // so a complete match returns 2.
    unsigned long long utime = 0, stime = 0;
    // state ppid pgrp session tty_nr tpgid flags minflt cminflt majflt cmajflt utime stime
    if (std::sscanf(rest + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) != 2)
        return -1;
    // Both fields are in clock ticks: 250 + 50 ticks at 100 ticks a second are 3 s.
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// Keys ending in _streaming, and stream_seconds, are differences between atStart and atEnd. The
// other counters come from the final snapshot and so include start-up and stopping.
void PrintReport(const char *program, const Snapshot &atStart, const Snapshot &atEnd, const Snapshot &final,
                 const StreamFigures &stream)
{
    std::printf("bench: program=%s\n", program);
    std::printf("bench: stream_seconds=%.2f\n", atEnd.wallSeconds - atStart.wallSeconds);
    std::printf("bench: cpu_seconds=%.2f\n", final.cpuSeconds);
    std::printf("bench: cpu_seconds_streaming=%.2f\n", atEnd.cpuSeconds - atStart.cpuSeconds);
    std::printf("bench: frames_output_total=%d\n", stream.outputFrames);
    std::printf("bench: frames_dropped=%d\n", stream.droppedFrames);
    std::printf("bench: frames_rendered=%u\n", final.rendered);
    std::printf("bench: frames_lagged=%u\n", final.lagged);
    std::printf("bench: frames_lagged_streaming=%u\n", atEnd.lagged - atStart.lagged);
    std::printf("bench: frames_skipped=%u\n", final.skipped);
    std::printf("bench: frames_skipped_streaming=%u\n", atEnd.skipped - atStart.skipped);
    std::printf("bench: frames_video_output=%u\n", final.videoFrames);
    std::printf("bench: peak_rss_kb=%ld\n", PeakRssKb());
    std::printf("bench: stop_code=%d\n", stream.stopCode);
    std::fflush(stdout);
}

// Asks libobs and the encoders for the values in force instead of repeating the requested ones, so
// the setups of two programs can be compared line by line.
void PrintSetup(obs_encoder_t *video, obs_encoder_t *audio, obs_output_t *output)
{
    obs_video_info ovi = {};
    obs_get_video_info(&ovi);
    std::printf("bench: setup video=%ux%u->%ux%u fps=%u/%u format=%s colorspace=%d range=%d scale=%d gpu_conversion=%d\n",
                ovi.base_width, ovi.base_height, ovi.output_width, ovi.output_height, ovi.fps_num, ovi.fps_den,
                get_video_format_name(ovi.output_format), int(ovi.colorspace), int(ovi.range), int(ovi.scale_type),
                int(ovi.gpu_conversion));
    obs_audio_info oai = {};
    obs_get_audio_info(&oai);
    std::printf("bench: setup audio=%uHz speakers=%d\n", oai.samples_per_sec, int(oai.speakers));
    for (obs_encoder_t *encoder : {video, audio}) {
        obs_data_t *settings = obs_encoder_get_settings(encoder);
        // Copied because the JSON text belongs to the settings object, which is released at the
        // end of the round.
        std::string json = obs_data_get_json(settings);
        // Line breaks become spaces, so that each encoder's settings stay on one "bench:" line.
        for (char &c : json)
            if (c == '\n')
                c = ' ';
        std::printf("bench: setup encoder=%s settings=%s\n", obs_encoder_get_id(encoder), json.c_str());
        obs_data_release(settings);
    }
    // The service's settings hold the stream key: only its type is printed.
    obs_service_t *service = obs_output_get_service(output);
    std::printf("bench: setup output=%s service=%s\n", obs_output_get_id(output),
                service ? obs_service_get_type(service) : "none");
    std::fflush(stdout);
}

// ---- the pipeline both programs of a pair share ------------------------------------------------

namespace {

// Put in front of error messages. Only the pointer is kept, so the string given to
// LoadStagedModules has to outlive its use here.
const char *ProgramName = "bench";

constexpr auto StartTimeout = std::chrono::seconds(20);
constexpr auto StopTimeout = std::chrono::seconds(20);

// The output's start and stop signals, raised on libobs's output threads.
struct OutputState {
    std::mutex mutex;   // guards the fields below
    std::condition_variable changed;
    bool started = false;
    bool stopped = false;
    // Stays at this value until OnStop stores the code that came with the signal.
    int stopCode = -1000;
};

void OnStart(void *data, calldata_t *)
{
    auto *state = static_cast<OutputState *>(data);
    // The flag changes under the mutex the waiting thread holds while it tests its condition, so a
    // signal that comes just before the wait is not lost.
    std::lock_guard<std::mutex> lock(state->mutex);
    state->started = true;
    state->changed.notify_all();
}

void OnStop(void *data, calldata_t *params)
{
    auto *state = static_cast<OutputState *>(data);
    std::lock_guard<std::mutex> lock(state->mutex);
    // Set for a requested stop and also when the output ends by itself or cannot connect; waits
    // for the start therefore look at this flag too.
    state->stopped = true;
    state->stopCode = int(calldata_int(params, "code"));
    state->changed.notify_all();
}

// Asks the kernel for the running program's path, so the result does not depend on the working
// directory: /opt/x/bin/prog gives /opt/x/bin. If the link cannot be read, the current folder
// stands in.
std::string ProgramDir()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0)
        return ".";
    // readlink writes no terminator; the size passed above leaves room for this one.
    path[length] = '\0';
    std::string dir = path;
    return dir.substr(0, dir.rfind('/'));
}

// The modules the client loads, from the same folder (<program folder>/../obs-plugins) and nowhere
// else, so that both programs run the same builds of them.
void LoadModulesOf(const char *program)
{
    const std::string bin = ProgramDir() + "/../obs-plugins";
    // libobs replaces %module% by each module's name.
    const std::string data = ProgramDir() + "/../data/obs-plugins/%module%";
    obs_add_module_path(bin.c_str(), data.c_str());
    obs_find_modules2(
        [](void *param, const obs_module_info2 *info) {
            // libobs also searches folders of its own, so a module is passed over unless its path
            // begins with the staged folder. One already loaded is skipped as well.
            const std::string &folder = *static_cast<const std::string *>(param);
            if (std::string(info->bin_path).compare(0, folder.size(), folder) != 0 || obs_get_module(info->name))
                return;
            // A module is initialised only after it was opened. A failure is reported and the
            // others are still loaded; what is missing then shows in the checks for registered
            // types.
            obs_module_t *module = nullptr;
            if (obs_open_module(&module, info->bin_path, info->data_path) != MODULE_SUCCESS ||
                !obs_init_module(module))
                std::fprintf(stderr, "%s: module '%s' did not load\n", ProgramName, info->name);
        },
        const_cast<std::string *>(&bin));
    // Comes after the loop because modules use this step to look for things that other modules
    // registered.
    obs_post_load_modules();
}

// The platform and display have to be set before obs_startup, and audio and video are set up after
// it. Returns false at the first step that fails, without undoing the earlier ones.
bool StartLibobsOn(void *display)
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
    // Canvas and output have the same size, so the picture is not scaled on its way to the
    // encoder.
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


} // namespace

bool StartLibobs(void *x11Display) { return StartLibobsOn(x11Display); }

void LoadStagedModules(const char *program)
{
    // Set before loading, because messages about failed modules already use the name.
    ProgramName = program;
    LoadModulesOf(program);
}

void PrintRecordFigures(obs_output_t *record)
{
    if (!record)
        return;
    std::printf("bench: record_frames=%d\n", obs_output_get_total_frames(record));
    std::printf("bench: record_dropped=%d\n", obs_output_get_frames_dropped(record));
    std::fflush(stdout);
}

// Streams for options.seconds and blocks until the end. Returns 0 only if the stream started and
// stopped with code 0 and a requested recording also started and stopped in time; otherwise 1.
int StreamOutput(const Options &options, const char *program)
{
    obs_data_t *serviceSettings = obs_data_create();
    obs_data_set_string(serviceSettings, "server", options.url.c_str());
    obs_data_set_string(serviceSettings, "key", options.key.c_str());
    obs_service_t *service = obs_service_create("rtmp_custom", "bench_service", serviceSettings, nullptr);
    obs_data_release(serviceSettings);

    // The keys and their order as the simple output sets them from a default profile.
    obs_data_t *videoSettings = obs_data_create();
    obs_data_t *audioSettings = obs_data_create();
    obs_data_set_int(videoSettings, "bitrate", bench::VideoBitrateKbps);
    obs_data_set_bool(videoSettings, "use_bufsize", false);
    obs_data_set_int(videoSettings, "buffer_size", 0);
    obs_data_set_int(videoSettings, "keyint_sec", bench::KeyframeIntervalSec);
    obs_data_set_bool(videoSettings, "cbr", false);
    obs_data_set_int(audioSettings, "bitrate", bench::AudioBitrateKbps);
    // The service may change encoder settings to suit itself, so this comes before the encoders
    // are created from them.
    obs_service_apply_encoder_settings(service, videoSettings, audioSettings);
    obs_encoder_t *h264 = obs_video_encoder_create("obs_x264", "bench_h264", videoSettings, nullptr);
    obs_encoder_t *aac = obs_audio_encoder_create("libfdk_aac", "bench_aac", audioSettings, 0, nullptr);
    obs_encoder_set_video(h264, obs_get_video());
    obs_encoder_set_audio(aac, obs_get_audio());

    obs_output_t *stream = obs_output_create("rtmp_output", "bench_stream", nullptr, nullptr);
    obs_output_set_video_encoder(stream, h264);
    obs_output_set_audio_encoder(stream, aac, 0);
    obs_output_set_service(stream, service);
    // With no retries allowed, a lost connection raises "stop" and ends the run, instead of mixing
    // reconnecting time into the figures.
    obs_output_set_reconnect_settings(stream, 0, bench::RetryDelaySec);

    obs_encoder_t *recordH264 = nullptr;
    obs_output_t *record = nullptr;
    if (!options.recordDir.empty()) {
        // The recording encodes the video a second time with the same settings, while the stream's
        // audio encoder serves both outputs.
        recordH264 = obs_video_encoder_create("obs_x264", "bench_record_h264", videoSettings, nullptr);
        obs_encoder_set_video(recordH264, obs_get_video());
        obs_data_t *recordSettings = obs_data_create();
        // The stream key names the file: directory /tmp/r and key a give /tmp/r/a.flv.
        obs_data_set_string(recordSettings, "path", (options.recordDir + "/" + options.key + ".flv").c_str());
        record = obs_output_create("flv_output", "bench_record", recordSettings, nullptr);
        obs_data_release(recordSettings);
        obs_output_set_video_encoder(record, recordH264);
        obs_output_set_audio_encoder(record, aac, 0);
    }
    obs_data_release(audioSettings);
    obs_data_release(videoSettings);

    OutputState state;
    OutputState recordState;
    signal_handler_t *signals = obs_output_get_signal_handler(stream);
    // Connected before the output is started, since the signals come from other threads and may
    // arrive before obs_output_start returns.
    signal_handler_connect(signals, "start", OnStart, &state);
    signal_handler_connect(signals, "stop", OnStop, &state);
    signal_handler_t *recordSignals = record ? obs_output_get_signal_handler(record) : nullptr;
    if (record) {
        signal_handler_connect(recordSignals, "start", OnStart, &recordState);
        signal_handler_connect(recordSignals, "stop", OnStop, &recordState);
    }

    // Failure until proven otherwise, so the branches that only print a message need not set it.
    int result = 1;
    bench::Snapshot atStart, atEnd;
    bench::StreamFigures figures;
    if (obs_output_start(stream)) {
        std::unique_lock<std::mutex> lock(state.mutex);
        // A stop without a start means the connection failed and ends the wait early; that is why
        // started is tested once more after the wait.
        if (state.changed.wait_for(lock, StartTimeout, [&] { return state.started || state.stopped; }) &&
            state.started) {
            // The lock is let go while libobs is called and figures are printed, so that OnStop
            // can store its result without waiting.
            lock.unlock();
            // With no recording asked for, this condition counts as met.
            bool recording = !record;
            if (record && obs_output_start(record)) {
                std::unique_lock<std::mutex> recordLock(recordState.mutex);
                recording = recordState.changed.wait_for(recordLock, StartTimeout,
                                                         [&] { return recordState.started || recordState.stopped; }) &&
                            recordState.started;
            }
            // The stream is measured all the same, but the result will be 1.
            if (!recording)
                std::fprintf(stderr, "%s: the recording did not start\n", ProgramName);
            // Taken once both outputs have had their chance to start, so connecting and opening
            // the file are left out of the streaming figures.
            atStart = bench::TakeSnapshot();
            bench::PrintSetup(h264, aac, stream);
            lock.lock();
            // Ends early only when the stream stops by itself.
            state.changed.wait_for(lock, std::chrono::seconds(options.seconds), [&] { return state.stopped; });
            lock.unlock();
            // Taken before the stop is asked for, so that flushing and disconnecting do not count
            // as streaming.
            atEnd = bench::TakeSnapshot();
            figures.outputFrames = obs_output_get_total_frames(stream);
            figures.droppedFrames = obs_output_get_frames_dropped(stream);
            PrintRecordFigures(record);
            // Only asks for the stop; the end is reported by the signal waited for below.
            obs_output_stop(stream);
            if (record)
                obs_output_stop(record);
            lock.lock();
            // The flag is tested before sleeping, so a stream that already ended by itself passes
            // at once.
            if (state.changed.wait_for(lock, StopTimeout, [&] { return state.stopped; })) {
                figures.stopCode = state.stopCode;
                result = state.stopCode == 0 && recording ? 0 : 1;
            } else {
                std::fprintf(stderr, "%s: the stream did not stop in time\n", ProgramName);
            }
            lock.unlock();
            if (record) {
                // The recording has a state and mutex of its own. If it does not end in time, a
                // success noted above is taken back.
                std::unique_lock<std::mutex> recordLock(recordState.mutex);
                if (!recordState.changed.wait_for(recordLock, StopTimeout, [&] { return recordState.stopped; }))
                    result = 1;
            }
            // The last snapshot is taken here, after the waits for the stop, and the report is
            // printed even when the stream ended with an error.
            bench::PrintReport(program, atStart, atEnd, bench::TakeSnapshot(), figures);
        } else {
            std::fprintf(stderr, "%s: the stream did not start\n", ProgramName);
        }
    } else {
        // May be null, which must not reach printf's %s.
        const char *reason = obs_output_get_last_error(stream);
        std::fprintf(stderr, "%s: obs_output_start failed: %s\n", ProgramName, reason ? reason : "no reason given");
    }

    // The handlers hold pointers to the two local states, so they are removed before this function
    // returns and while the outputs still exist.
    signal_handler_disconnect(signals, "start", OnStart, &state);
    signal_handler_disconnect(signals, "stop", OnStop, &state);
    if (record) {
        signal_handler_disconnect(recordSignals, "start", OnStart, &recordState);
        signal_handler_disconnect(recordSignals, "stop", OnStop, &recordState);
    }
    // The outputs go before the encoders and the service they use. libobs's release functions
    // accept null, so a run without recording needs no check.
    obs_output_release(record);
    obs_output_release(stream);
    obs_encoder_release(recordH264);
    obs_encoder_release(aac);
    obs_encoder_release(h264);
    obs_service_release(service);
    return result;
}

} // namespace bench

namespace bench {

// Returns null when the type is not registered; otherwise the caller owns the source. The settings
// serve two kinds of source at once, and a key one of them does not know has no effect on it.
obs_source_t *CreatePull(const std::string &type, const std::string &url)
{
    if (!SourceTypeExists(type.c_str()))
        return nullptr;
    obs_data_t *settings = obs_data_create();
    obs_data_set_string(settings, "input", url.c_str());
    // Our source's switches, and the stock one's for a network stream.
    obs_data_set_bool(settings, "enable_conneted", true);
    obs_data_set_bool(settings, "vedio_opened", true);
    // Makes the stock source read "input" as a network address instead of looking for a local
    // file.
    obs_data_set_bool(settings, "is_local_file", false);
    obs_data_set_bool(settings, "restart_on_activate", false);
    obs_source_t *source = obs_source_create(type.c_str(), "pull", settings, nullptr);
    obs_data_release(settings);
    return source;
}

void PlaceAtLowerRight(obs_sceneitem_t *item)
{
    vec2 pos, bounds;
    // On a 1280x720 canvas the corner is at 960, 506, so the 320x214 box ends exactly at the
    // canvas edge.
    vec2_set(&pos, float(CanvasWidth - 320), float(CanvasHeight - 214));
    vec2_set(&bounds, 320.0f, 214.0f);
    obs_sceneitem_set_pos(item, &pos);
    // Stretching fills the box whatever the size or proportions of the pulled picture, so its area
    // on the canvas stays the same.
    obs_sceneitem_set_bounds_type(item, OBS_BOUNDS_STRETCH);
    obs_sceneitem_set_bounds(item, &bounds);
}

} // namespace bench
