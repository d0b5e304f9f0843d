#pragma once
// Shared by the two benchmark programs, so that the client's engine and the bare libobs pipeline
// show the same picture, move it the same way and report the same figures in the same form.
// Plain C++ over libobs: the bare program links no Qt.

#include <obs.h>

#include <cstdint>
#include <string>

namespace bench {

struct Options {
    std::string url;       // rtmp://127.0.0.1:<port>/live
    std::string key;       // stream key; nginx records to <key>.flv
    std::string picture;   // the test picture that moves across the canvas
    int seconds = 20;      // streaming time, counted from the output's start signal
    std::string source;    // what bench-camera shows: "camera" or "push"; bench-bare: "tray" or "screen"
    int boardStrokes = -1; // >= 0: a whiteboard layer over the scene with that many strokes
    bool boardShown = true;
    std::string pullUrl;      // optional: a stream pulled into the lower right corner
    std::string pullSource;   // the source type that pulls it ("tq_ffmpeg_rtmp", "ffmpeg_source")
    std::string pullEvents;   // bench-engine: a FIFO of the student's "stop" and "speak" as the lecture hears them
    std::string recordDir;    // optional: also record an FLV file there, with a video encoder of its own
    bool advanced = false;    // bench-engine: the profile's Output Mode is "Advanced"
};

// --url URL --key KEY --picture FILE (not with --source screen) [--seconds N] [--source NAME] [--board STROKES --board-shown 0|1]
// [--pull URL --pull-source TYPE [--pull-events FIFO]] [--record DIR] [--advanced 0|1];
// false with the reason in error.
bool ParseOptions(int argc, char **argv, Options &options, std::string &error);

// Whether libobs has the type: an unknown id gives a placeholder object, not null.
bool SourceTypeExists(const char *id);
bool EncoderTypeExists(const char *id);
bool OutputTypeExists(const char *id);
bool ServiceTypeExists(const char *id);

// The profile both programs stream: 1280x720 at 30 fps; x264 and AAC as the client's simple
// output sets them from a default profile.
constexpr uint32_t CanvasWidth = 1280;
constexpr uint32_t CanvasHeight = 720;
constexpr uint32_t FramesPerSecond = 30;
constexpr int VideoBitrateKbps = 500;
constexpr int KeyframeIntervalSec = 1;
constexpr int AudioBitrateKbps = 64;
constexpr int RetryDelaySec = 10;

// The scene's sources, new references, null when the type is not registered: a colour filling
// the canvas, the test picture, a caption.
obs_source_t *CreateBackground();
obs_source_t *CreatePicture(const std::string &path);
obs_source_t *CreateCaption();
constexpr float CaptionX = 40.0f;
constexpr float CaptionY = 640.0f;

// The screen region the tray benchmark shares: 1280x720 in the middle of the 1920x1080 screen, and
// the crop filter's margins for it as the tray mode counts them (right and bottom from the
// region's last column and row).
constexpr int TrayScreenWidth = 1920;
constexpr int TrayScreenHeight = 1080;
constexpr int TrayRegionX = 320;
constexpr int TrayRegionY = 180;
constexpr int TrayCropRight = TrayScreenWidth - (TrayRegionX + int(CanvasWidth) - 1);
constexpr int TrayCropBottom = TrayScreenHeight - (TrayRegionY + int(CanvasHeight) - 1);

// A source of the given type pulling the RTMP address, showing video and playing sound; a new
// reference, null when the type is not registered.
obs_source_t *CreatePull(const std::string &type, const std::string &url);
// The student's picture place of the client: 320 x 214 in the lower right corner.
void PlaceAtLowerRight(obs_sceneitem_t *item);

// Moves and turns the item on every video tick (graphics thread), so the encoder always has motion
// to code. One item per process.
void StartMotion(obs_sceneitem_t *item);
void StopMotion();

// Process figures at one moment.
struct Snapshot {
    double cpuSeconds = 0;       // user + system of the whole process
    uint32_t rendered = 0;       // frames libobs rendered
    uint32_t lagged = 0;         // frames libobs could not render in time
    uint32_t skipped = 0;        // frames the video output skipped because its consumers fell behind
    uint32_t videoFrames = 0;    // frames the video output sent
    double wallSeconds = 0;      // monotonic clock
};
Snapshot TakeSnapshot();
long PeakRssKb();
// User + system CPU seconds of a whole process (all its threads) from /proc/<pid>/stat, as another
// process sees it; negative when the process is gone.
double ProcessCpuSeconds(long pid);
// The same from any stat file of /proc (a thread's: /proc/<pid>/task/<tid>/stat), with the name in
// it when comm is given.
double StatCpuSeconds(const std::string &path, std::string *comm = nullptr);

struct StreamFigures {
    int outputFrames = 0;    // frames the stream output received
    int droppedFrames = 0;   // frames the stream output dropped
    int stopCode = -1000;    // the stop signal's code; -1000 when it never came
};

// libobs on the X display (an X11 Display*), with the canvas above; false when it does not start.
bool StartLibobs(void *x11Display);
// The modules the client loads, from <program folder>/../obs-plugins and nowhere else, so that the
// programs of a pair run the same builds of them. program names the caller in messages.
void LoadStagedModules(const char *program);
// Streams output channel 0 to options.url for options.seconds through "rtmp_output" with obs_x264
// and "libfdk_aac" set as the client's simple output sets them from a default profile; prints the
// setup and the report under the program's name. With options.recordDir, an "flv_output" records
// there as well, with a second obs_x264 of the same settings, started once the stream runs.
// 0 when the outputs started and stopped cleanly.
int StreamOutput(const Options &options, const char *program);

// The recording's figures, when there is one: "bench: record_frames=N" and "record_dropped=N".
void PrintRecordFigures(obs_output_t *record);

// One "bench: key=value" line per figure, which scripts/bench.sh reads.
void PrintReport(const char *program, const Snapshot &atStart, const Snapshot &atEnd, const Snapshot &final,
                 const StreamFigures &stream);
// The settings the pipeline really runs with, one line each, so the script can check that both
// programs encode alike.
void PrintSetup(obs_encoder_t *video, obs_encoder_t *audio, obs_output_t *output);

} // namespace bench
