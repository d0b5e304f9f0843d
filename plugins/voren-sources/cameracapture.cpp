// "tq_dshow": a camera through the client's own capture path (V4L2, test-pattern devices and
// transport-stream devices). Driven by the camera manager through run-time properties: "Activate"
// opens and closes, "Resolution" and "FrameInterval" reconfigure, "ProcessEvent" handles a lost
// device on the manager's thread. Opening and reconfiguring run on the caller's thread (the
// manager's camera thread); reads from the GUI thread never wait for them.
#include "voren-sources.h"

#include <obs-ext/obs-ext.h>
#include <platform/capture/capturedevice.h>
#include <platform/capture/devicelisting.h>

#include <obs-module.h>
#include <util/platform.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
}

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <linux/videodev2.h>

using namespace DirectShow;

namespace {

// Turns MJPEG or H.264 packets into pictures. It is kept from one packet to the next, since an
// H.264 picture may refer to earlier ones.
struct Decoder {
    AVCodecContext *context = nullptr;
    AVPacket *packet = nullptr;
    AVFrame *frame = nullptr;
    // The format the context was opened for; 0 while there is none.
    int format = 0;
    ~Decoder() { Reset(); }
    // The free functions set the pointers back to null, so a second Reset does nothing and Open
    // can tell from the context whether a decoder exists.
    void Reset()
    {
        avcodec_free_context(&context);
        av_packet_free(&packet);
        av_frame_free(&frame);
        format = 0;
    }
    bool Open(int videoFormat)
    {
        // Called for every compressed buffer: the same format keeps the decoder and its reference
        // pictures, another one rebuilds it.
        if (context && format == videoFormat)
            return true;
        Reset();
        // Whatever is not MJPEG is taken as H.264; OutputFrame calls this for those two only.
        const AVCodec *codec = avcodec_find_decoder(videoFormat == VideoFormatMJPEG ? AV_CODEC_ID_MJPEG : AV_CODEC_ID_H264);
        if (!codec)
            return false;
        context = avcodec_alloc_context3(codec);
        packet = av_packet_alloc();
        frame = av_frame_alloc();
        // A partial setup is taken down whole, or the next Open could find a context that never
        // opened.
        if (!context || !packet || !frame || avcodec_open2(context, codec, nullptr) < 0) {
            Reset();
            return false;
        }
        format = videoFormat;
        return true;
    }
};

// The sound of a transport-stream device (AAC or AC-3), decoded to planar float.
struct AudioDecoder {
    AVCodecContext *context = nullptr;
    AVPacket *packet = nullptr;
    AVFrame *frame = nullptr;
    ~AudioDecoder() { Reset(); }
    void Reset()
    {
        avcodec_free_context(&context);
        av_packet_free(&packet);
        av_frame_free(&frame);
    }
    // Called for every packet of sound; the first call that succeeds sets the decoder up and the
    // later ones reuse it.
    bool Open(int audioFormat)
    {
        if (context)
            return true;
        // AC-3 and MPEG sound have decoders of their own; every other value is decoded as AAC.
        const AVCodecID id = audioFormat == AudioFormatAc3 ? AV_CODEC_ID_AC3
                             : audioFormat == AudioFormatMpeg ? AV_CODEC_ID_MP2
                                                              : AV_CODEC_ID_AAC;
        const AVCodec *codec = avcodec_find_decoder(id);
        if (!codec)
            return false;
        context = avcodec_alloc_context3(codec);
        packet = av_packet_alloc();
        frame = av_frame_alloc();
        if (!context || !packet || !frame || avcodec_open2(context, codec, nullptr) < 0) {
            Reset();
            return false;
        }
        return true;
    }
};

// One camera source, shared between threads. The atomics can be read without waiting, opMutex is
// held through a whole open or close and guards the device pointer, and idMutex is held only long
// enough to copy the id.
struct CameraCapture {
    obs_source_t *self = nullptr;

    // Settings, as last applied. The update runs on the video thread, which must never wait for an
    // open in progress, so they are atomics (and the id sits behind its own lock).
    std::mutex idMutex;   // guards deviceId
    std::string deviceId;
    // The size asked for; what the device settled on is in actualCx and actualCy.
    std::atomic<int> cx{0}, cy{0};
    std::atomic<long long> frameInterval{0};
    std::atomic<int> format{0};
    std::atomic<video_colorspace> colorSpace{VIDEO_CS_601};
    std::atomic<video_range_type> range{VIDEO_RANGE_FULL};

    std::mutex opMutex;   // serialises open, close and reconfiguration
    std::unique_ptr<CaptureDevice> device;
    // Needs no atomic: it is read and written with opMutex held.
    bool batchReopen = false;   // a change waits for the end of the batch

    // Run-time state, read from any thread.
    std::atomic<long long> activate{0};
    // Stays true when a lost device is dropped, so it can be true while the device pointer is
    // null. Code that needs the device must test the pointer as well.
    std::atomic<bool> opened{false};
    std::atomic<bool> lastOpened{false};
    std::atomic<bool> deviceLost{false};
    std::atomic<bool> batchUpdate{false};
    // What the device agreed to at the last successful open; the property reads report these while
    // the source is opened.
    std::atomic<int> actualCx{0}, actualCy{0};
    std::atomic<long long> actualInterval{0};

    Decoder decoder;            // capture thread only
    AudioDecoder audioDecoder;  // capture thread only
};

// ---- capture ----

void OutputFrame(CameraCapture *camera, const VideoCaptureSettings &config, const uint8_t *data, size_t size,
                 int64_t start)
{
    // Raw formats are described by pointers into the capture buffer, without a copy here, and go
    // out at the end of the function. Compressed ones go through the decoder, which fills frames
    // of its own and returns early.
    obs_source_frame frame = {};
    frame.width = uint32_t(config.cx);
    frame.height = uint32_t(config.cy);
    // From units of 100 ns to the nanoseconds libobs uses: a start of 10000 becomes 1000000, one
    // millisecond.
    frame.timestamp = uint64_t(start) * 100;
    const size_t w = size_t(config.cx), h = size_t(config.cy);
    // Drivers may pad every line; the device's line length, where it gives one, is what counts.
    const auto lineOf = [&](size_t unpadded) {
        return config.bytesPerLine > 0 && size_t(config.bytesPerLine) >= unpadded ? size_t(config.bytesPerLine)
                                                                                  : unpadded;
    };
    switch (config.format) {
    case VideoFormatYUY2:
    case VideoFormatYVYU:
    case VideoFormatUYVY:
    case VideoFormatHDYC: {
        const size_t line = lineOf(w * 2);
        // A buffer shorter than the picture is dropped, because libobs would read past its end.
        if (size < line * h)
            return;
        frame.format = config.format == VideoFormatYUY2 ? VIDEO_FORMAT_YUY2
                       : config.format == VideoFormatYVYU ? VIDEO_FORMAT_YVYU
                                                          : VIDEO_FORMAT_UYVY;
        frame.data[0] = const_cast<uint8_t *>(data);
        frame.linesize[0] = uint32_t(line);
        break;
    }
    case VideoFormatI420:
    case VideoFormatYV12: {
        // The chroma planes' lines are half the luma line, as V4L2 lays these formats out.
        const size_t line = lineOf(w), chromaLine = line / 2;
        // For 640x480 without padding: 640 * 480 for luma and twice 320 * 240 for chroma, 460800
        // bytes in all.
        if (size < line * h + chromaLine * (h / 2) * 2)
            return;
        frame.format = VIDEO_FORMAT_I420;
        frame.data[0] = const_cast<uint8_t *>(data);
        frame.data[1] = frame.data[0] + line * h;
        frame.data[2] = frame.data[1] + chromaLine * (h / 2);
        // YV12 stores V before U. Swapping the two pointers gives the plane order of I420 without
        // moving a byte.
        if (config.format == VideoFormatYV12)
            std::swap(frame.data[1], frame.data[2]);
        frame.linesize[0] = uint32_t(line);
        frame.linesize[1] = frame.linesize[2] = uint32_t(chromaLine);
        break;
    }
    case VideoFormatNV12: {
        const size_t line = lineOf(w);
        // U and V share one plane, interleaved, with full-length lines and half the height:
        // 640x480 needs 307200 + 153600 bytes.
        if (size < line * h + line * (h / 2))
            return;
        frame.format = VIDEO_FORMAT_NV12;
        frame.data[0] = const_cast<uint8_t *>(data);
        frame.data[1] = frame.data[0] + line * h;
        frame.linesize[0] = frame.linesize[1] = uint32_t(line);
        break;
    }
    case VideoFormatXRGB:
    case VideoFormatARGB: {
        const size_t line = lineOf(w * 4);
        if (size < line * h)
            return;
        // libobs names the bytes in memory order, so ARGB, read as a little-endian word, is its
        // BGRA.
        frame.format = config.format == VideoFormatXRGB ? VIDEO_FORMAT_BGRX : VIDEO_FORMAT_BGRA;
        frame.data[0] = const_cast<uint8_t *>(data);
        frame.linesize[0] = uint32_t(line);
        break;
    }
    case VideoFormatMJPEG:
    case VideoFormatH264: {
        Decoder &decoder = camera->decoder;
        if (!decoder.Open(config.format))
            return;
        // The packet only borrows the capture buffer. It has no buffer reference, so the codec
        // copies what it must keep, and freeing the packet later leaves the capture's memory
        // alone.
        decoder.packet->data = const_cast<uint8_t *>(data);
        decoder.packet->size = int(size);
        if (avcodec_send_packet(decoder.context, decoder.packet) < 0)
            return;
        // One packet may give no picture, one or several; all are fetched now, so that the codec
        // is ready for the next packet.
        while (avcodec_receive_frame(decoder.context, decoder.frame) == 0) {
            AVFrame *f = decoder.frame;
            obs_source_frame out = {};
            // The picture's own size counts here, not the configured one.
            out.width = uint32_t(f->width);
            out.height = uint32_t(f->height);
            out.timestamp = frame.timestamp;
            switch (f->format) {
            case AV_PIX_FMT_YUVJ420P:
            case AV_PIX_FMT_YUV420P: out.format = VIDEO_FORMAT_I420; break;
            case AV_PIX_FMT_YUVJ422P:
            case AV_PIX_FMT_YUV422P: out.format = VIDEO_FORMAT_I422; break;
            case AV_PIX_FMT_YUVJ444P:
            case AV_PIX_FMT_YUV444P: out.format = VIDEO_FORMAT_I444; break;
            // Continues the while loop: a picture in another pixel format is skipped and the next
            // one fetched.
            default: continue;
            }
            for (int plane = 0; plane < 3; ++plane) {
                out.data[plane] = f->data[plane];
                out.linesize[plane] = uint32_t(f->linesize[plane]);
            }
            // The stream says itself whether it is full range, by its colour range or by one of
            // the J formats, so the source's range setting is not used for decoded pictures.
            const bool full = f->color_range == AVCOL_RANGE_JPEG || f->format == AV_PIX_FMT_YUVJ420P ||
                              f->format == AV_PIX_FMT_YUVJ422P || f->format == AV_PIX_FMT_YUVJ444P;
            out.full_range = full;
            video_format_get_parameters_for_format(camera->colorSpace, full ? VIDEO_RANGE_FULL : VIDEO_RANGE_PARTIAL,
                                                   out.format, out.color_matrix, out.color_range_min,
                                                   out.color_range_max);
            obs_source_output_video(camera->self, &out);
        }
        // The pictures are already out; going on would send the raw frame, which has no data or
        // format in this case.
        return;
    }
    default:
        return;
    }
    // Raw buffers carry no range of their own, so the setting decides. It is read for each frame
    // and takes effect without a reopen.
    frame.full_range = camera->range == VIDEO_RANGE_FULL;
    video_format_get_parameters_for_format(camera->colorSpace, camera->range, frame.format, frame.color_matrix,
                                           frame.color_range_min, frame.color_range_max);
    obs_source_output_video(camera->self, &frame);
}

// Works like the compressed branch of OutputFrame: the packet borrows the buffer, and every frame
// it yields is fetched at once.
void OutputAudio(CameraCapture *camera, const AudioCaptureSettings &config, const uint8_t *data, size_t size,
                 int64_t start)
{
    AudioDecoder &decoder = camera->audioDecoder;
    if (!decoder.Open(config.format))
        return;
    decoder.packet->data = const_cast<uint8_t *>(data);
    decoder.packet->size = int(size);
    if (avcodec_send_packet(decoder.context, decoder.packet) < 0)
        return;
    while (avcodec_receive_frame(decoder.context, decoder.frame) == 0) {
        AVFrame *f = decoder.frame;
        // libobs takes at most eight planes, so a ninth channel would be written past the end of
        // audio.data; a frame that isn't planar float can't be passed on plane by plane.
        if (f->format != AV_SAMPLE_FMT_FLTP || f->ch_layout.nb_channels < 1 || f->ch_layout.nb_channels > 8)
            continue;
        obs_source_audio audio = {};
        for (int channel = 0; channel < f->ch_layout.nb_channels; ++channel)
            audio.data[channel] = f->extended_data[channel];
        audio.frames = uint32_t(f->nb_samples);
        // The layout values of libobs equal their channel counts, for example 2 for stereo and 6
        // for 5.1.
        audio.speakers = speaker_layout(f->ch_layout.nb_channels);
        audio.format = AUDIO_FORMAT_FLOAT_PLANAR;
        audio.samples_per_sec = uint32_t(f->sample_rate);
        audio.timestamp = uint64_t(start) * 100;
        obs_source_output_audio(camera->self, &audio);
    }
}

// Asks the manager's camera thread to run "ProcessEvent" (capture thread).
void RequestProcessEvent(CameraCapture *camera)
{
    // Signal callbacks run on the thread that signals, so the receiver must pass the work on.
    // ProcessEvent takes opMutex, which an open may hold for a long time.
    calldata_t cd = {};
    calldata_set_ptr(&cd, "source", camera->self);
    signal_handler_signal(obs_get_signal_handler(), CameraProcessEventSignal, &cd);
    calldata_free(&cd);
}

// The caller holds opMutex. Without a device this still clears the flag and the picture. The
// activate value is left to the caller.
void CloseLocked(CameraCapture *camera)
{
    if (camera->device)
        camera->device->Stop();
    camera->device.reset();
    camera->opened = false;
    // A null frame takes the last picture off the screen, which would otherwise stand still there.
    obs_source_output_video(camera->self, nullptr);
}

// ApplyControls and CameraProperties must build the same key, or a value set in the dialog never
// reaches the device: id 42 gives "control_42".
std::string ControlKey(uint32_t id) { return "control_" + std::to_string(id); }

// The device's own controls set in the settings (opMutex held).
void ApplyControls(CameraCapture *camera, obs_data_t *settings)
{
    if (!camera->device)
        return;
    for (const VideoControl &control : camera->device->PropertyControls(0)) {
        const std::string key = ControlKey(control.id);
        // Only values the user has set are sent. The defaults that CameraProperties records from
        // the device are not written back to it.
        if (obs_data_has_user_value(settings, key.c_str()))
            camera->device->SetPropertyControl(0, control.id, int(obs_data_get_int(settings, key.c_str())));
    }
}

// The caller holds opMutex. The old device is closed first, so a failure at any step leaves the
// camera closed and returns false; there is no way back to the previous configuration.
bool OpenLocked(CameraCapture *camera)
{
    CloseLocked(camera);
    std::string name, path, id;
    {
        // Held for the copy alone: CameraUpdate takes this lock on the video thread and must not
        // wait for the slow steps below.
        std::lock_guard<std::mutex> lock(camera->idMutex);
        id = camera->deviceId;
    }
    if (!DecodeDeviceId(id, name, path)) {
        blog(LOG_WARNING, "tq_dshow: no device in the settings");
        return false;
    }
    // Kept in a local until Start has succeeded, so that every early return destroys the
    // half-configured device.
    auto device = std::make_unique<CaptureDevice>();
    // The callbacks hold a bare pointer to the camera, so the device must be gone before the
    // camera is deleted; CameraDestroy keeps that order.
    device->SetEventNotify([camera] { RequestProcessEvent(camera); });
    VideoCaptureSettings config;
    config.name = name;
    config.path = path;
    config.cx = camera->cx;
    config.cy = camera->cy;
    config.frameInterval = camera->frameInterval;
    config.format = 0;   // the capture delivers what the device gives; decoding is ours
    config.deviceFormat = 0;
    config.callback = [camera](const VideoCaptureSettings &settings, const uint8_t *data, size_t size, int64_t start,
                               int64_t) { OutputFrame(camera, settings, data, size, start); };
    // Passed by pointer because the call writes back what it chose: format went in as 0 and is
    // compared with H.264 below, and the size and interval are published from here.
    if (!device->SetVideoConfig(&config)) {
        blog(LOG_WARNING, "tq_dshow: cannot configure '%s'", name.c_str());
        return false;
    }
    // A transport-stream device brings its own sound; a camera has none of its own here.
    AudioCaptureSettings audio;
    audio.fromVideoDevice = true;
    audio.callback = [camera](const AudioCaptureSettings &settings, const uint8_t *data, size_t size, int64_t start,
                              int64_t) { OutputAudio(camera, settings, data, size, start); };
    // Sound is tried only for H.264 video, and going without it is no reason to fail the open.
    if (config.format == VideoFormatH264 && !device->SetAudioConfig(&audio))
        blog(LOG_INFO, "tq_dshow: '%s' without sound", name.c_str());
    if (!device->ConnectFilters()) {
        blog(LOG_WARNING, "tq_dshow: cannot configure '%s'", name.c_str());
        return false;
    }
    const int result = device->Start();
    if (result != 0) {
        blog(LOG_WARNING, "tq_dshow: cannot start '%s': %s", name.c_str(), result == 1 ? "in use" : "failed");
        return false;
    }
    // Stored before opened turns true, so a reader that sees an open camera finds the size and
    // interval that belong to it.
    camera->actualCx = config.cx;
    camera->actualCy = config.cy;
    camera->actualInterval = config.frameInterval;
    camera->device = std::move(device);
    camera->opened = true;
    obs_data_t *settings = obs_source_get_settings(camera->self);
    // Must follow the move into camera->device, which it reads. It also catches up on controls
    // that CameraUpdate skipped because this open held opMutex.
    ApplyControls(camera, settings);
    obs_data_release(settings);
    return true;
}

// 1 opens and any other value closes. The lock is held for the whole open, so a second caller
// waits for the outcome of the first.
void SetActivate(CameraCapture *camera, long long value)
{
    std::lock_guard<std::mutex> lock(camera->opMutex);
    // After a lost device opened and activate still say open but the pointer is null, so asking
    // for 1 again does open the camera.
    if (value == 1) {
        // An open camera stays as it is: every entry of the lecture page asks again.
        if (camera->opened && camera->device && camera->activate == 1)
            return;
        // Records the outcome and not the request: after a failed open "Activate" reads 0.
        camera->activate = OpenLocked(camera) ? 1 : 0;
    } else {
        CloseLocked(camera);
        camera->activate = 0;
    }
}

// Called after new values are stored. A closed camera needs nothing more, as its next open reads
// them.
void Reconfigure(CameraCapture *camera)
{
    // opMutex held
    if (camera->batchUpdate) {
        // Between BatchUpdate true and false, a new resolution and a new interval cost one reopen
        // at the end instead of two.
        camera->batchReopen = true;
        return;
    }
    camera->batchReopen = false;
    if (camera->opened)
        camera->activate = OpenLocked(camera) ? 1 : 0;
}

// ---- run-time properties ----

bool IsSet(calldata_t *cd) { return calldata_bool(cd, "set"); }

// Like the other value properties: "set" in the call data tells a write from a read. The read
// takes no lock, so it doesn't wait while an open is running.
void ActivateProc(void *data, calldata_t *cd)
{
    auto *camera = static_cast<CameraCapture *>(data);
    if (IsSet(cd))
        SetActivate(camera, calldata_int(cd, "value"));
    else
        calldata_set_int(cd, "value", camera->activate);
}

// Reads or writes one flag that is merely stored here. The member is a template argument, so each
// flag gets a plain function of the signature the property needs.
template <std::atomic<bool> CameraCapture::*Member>
void BoolProc(void *data, calldata_t *cd)
{
    auto *camera = static_cast<CameraCapture *>(data);
    if (IsSet(cd))
        (camera->*Member) = calldata_bool(cd, "value");
    else
        calldata_set_bool(cd, "value", (camera->*Member).load());
}

void OpenedProc(void *data, calldata_t *cd)
{
    auto *camera = static_cast<CameraCapture *>(data);
    // A write is ignored; only opening and closing change the flag.
    if (!IsSet(cd))   // read-only
        calldata_set_bool(cd, "value", camera->opened.load());
}

void BatchUpdateProc(void *data, calldata_t *cd)
{
    auto *camera = static_cast<CameraCapture *>(data);
    if (!IsSet(cd)) {
        calldata_set_bool(cd, "value", camera->batchUpdate.load());
        return;
    }
    std::lock_guard<std::mutex> lock(camera->opMutex);
    // Stored before the call below, since Reconfigure would otherwise see the batch still running
    // and put the reopen off again.
    camera->batchUpdate = calldata_bool(cd, "value");
    if (!camera->batchUpdate && camera->batchReopen)
        Reconfigure(camera);
}

// The size before the first space ("1280x720 (16 : 9)" gives 1280 by 720).
bool ParseResolution(const char *text, int &cx, int &cy)
{
    std::string size = text ? text : "";
    // Without a space find gives npos and substr keeps the whole text. In "1280x720 (16 : 9)" the
    // cut leaves "1280x720", with the x at index 4.
    size = size.substr(0, size.find(' '));
    const size_t x = size.find('x');
    if (x == std::string::npos)
        return false;
    cx = atoi(size.substr(0, x).c_str());
    cy = atoi(size.substr(x + 1).c_str());
    // atoi gives 0 for text that isn't a number, so "axb" is refused here. The outputs may have
    // been overwritten by then.
    return cx > 0 && cy > 0;
}

void ResolutionProc(void *data, calldata_t *cd)
{
    auto *camera = static_cast<CameraCapture *>(data);
    if (!IsSet(cd)) {
        // Open, it reports the size the device runs at; closed, the size asked for. With no size
        // known the text is empty.
        const int cx = camera->opened ? camera->actualCx.load() : camera->cx.load();
        const int cy = camera->opened ? camera->actualCy.load() : camera->cy.load();
        const std::string text = cx > 0 && cy > 0 ? std::to_string(cx) + "x" + std::to_string(cy) : std::string();
        calldata_set_string(cd, "value", text.c_str());
        return;
    }
    int cx = 0, cy = 0;
    if (!ParseResolution(calldata_string(cd, "value"), cx, cy))
        return;
    std::lock_guard<std::mutex> lock(camera->opMutex);
    camera->cx = cx;
    camera->cy = cy;
    // Written to the settings too, because CameraUpdate reads "cx" and "cy" from there and would
    // bring the old size back at the next update.
    obs_data_t *settings = obs_source_get_settings(camera->self);
    obs_data_set_int(settings, "cx", cx);
    obs_data_set_int(settings, "cy", cy);
    obs_data_release(settings);
    Reconfigure(camera);
}

void FrameIntervalProc(void *data, calldata_t *cd)
{
    auto *camera = static_cast<CameraCapture *>(data);
    if (!IsSet(cd)) {
        calldata_set_int(cd, "value", camera->opened ? camera->actualInterval.load() : camera->frameInterval.load());
        return;
    }
    const long long interval = calldata_int(cd, "value");
    // Zero, a negative value or a missing one changes nothing.
    if (interval <= 0)
        return;
    std::lock_guard<std::mutex> lock(camera->opMutex);
    camera->frameInterval = interval;
    // Stored in the settings for the same reason as the size in ResolutionProc.
    obs_data_t *settings = obs_source_get_settings(camera->self);
    obs_data_set_int(settings, "frameInterval", interval);
    obs_data_release(settings);
    Reconfigure(camera);
}

// The device's events, on the manager's thread: a lost device is taken down and rebuilt empty. The
// source stays "Opened", so the manager remembers to reopen it when the device returns.
void ProcessEventProc(void *data, calldata_t *)
{
    auto *camera = static_cast<CameraCapture *>(data);
    std::lock_guard<std::mutex> lock(camera->opMutex);
    // The camera may have been closed between the signal and this call, hence the test for null. A
    // true result means the device is lost; opened and activate are deliberately not touched.
    if (camera->device && camera->device->HandleEvents()) {
        camera->device.reset();
        obs_source_output_video(camera->self, nullptr);
    }
}

// ---- the source ----

const char *CameraName(void *) { return obs_module_text("CameraCapture"); }

// Stores the settings and never opens or reopens: a new device, size or interval counts from the
// next open. Colours, buffering and the device's controls take effect on a running camera.
void CameraUpdate(void *data, obs_data_t *settings)
{
    auto *camera = static_cast<CameraCapture *>(data);
    {
        std::lock_guard<std::mutex> lock(camera->idMutex);
        camera->deviceId = obs_data_get_string(settings, "video_device_id");
    }
    camera->cx = int(obs_data_get_int(settings, "cx"));
    camera->cy = int(obs_data_get_int(settings, "cy"));
    camera->frameInterval = obs_data_get_int(settings, "frameInterval");
    camera->format = int(obs_data_get_int(settings, "format"));
    // Only the exact text "709" selects that matrix; anything else, an absent value included,
    // means 601. The range below works the same way with "partial".
    camera->colorSpace = strcmp(obs_data_get_string(settings, "color_space"), "709") == 0 ? VIDEO_CS_709 : VIDEO_CS_601;
    camera->range = strcmp(obs_data_get_string(settings, "color_range"), "partial") == 0 ? VIDEO_RANGE_PARTIAL
                                                                                         : VIDEO_RANGE_FULL;
    // Buffering 2 is off: frames show as they come.
    obs_source_set_async_unbuffered(camera->self, obs_data_get_int(settings, "buffering") == 2);
    // The device's own controls, as its property dialog sets them: now when no open is under way,
    // else with that open.
    std::unique_lock<std::mutex> lock(camera->opMutex, std::try_to_lock);
    if (lock.owns_lock())
        ApplyControls(camera, settings);
}

// Builds the source with the camera closed; opening waits for "Activate" or the button.
void *CameraCreate(obs_data_t *settings, obs_source_t *source)
{
    auto *camera = new CameraCapture;
    // Set before CameraUpdate, which passes it to libobs.
    camera->self = source;
    CameraUpdate(camera, settings);
    obs_source_declare_property(source, "Activate", RuntimePropertyType::Int, ActivateProc, camera);
    obs_source_declare_property(source, "Opened", RuntimePropertyType::Bool, OpenedProc, camera);
    obs_source_declare_property(source, "LastOpened", RuntimePropertyType::Bool, BoolProc<&CameraCapture::lastOpened>, camera);
    obs_source_declare_property(source, "DeviceLosted", RuntimePropertyType::Bool, BoolProc<&CameraCapture::deviceLost>, camera);
    obs_source_declare_property(source, "BatchUpdate", RuntimePropertyType::Bool, BatchUpdateProc, camera);
    obs_source_declare_property(source, "Resolution", RuntimePropertyType::String, ResolutionProc, camera);
    obs_source_declare_property(source, "FrameInterval", RuntimePropertyType::Int, FrameIntervalProc, camera);
    obs_source_declare_property(source, "ProcessEvent", RuntimePropertyType::Function, ProcessEventProc, camera);
    return camera;
}

// Stops the device first, since its callbacks use the camera. The inner block ends before the
// delete, or the guard would unlock a mutex that no longer exists.
void CameraDestroy(void *data)
{
    auto *camera = static_cast<CameraCapture *>(data);
    {
        std::lock_guard<std::mutex> lock(camera->opMutex);
        if (camera->device)
            camera->device->Stop();
        camera->device.reset();
    }
    delete camera;
}

// "cx", "cy" and "frameInterval" have no default here and read as 0 until something sets them.
void CameraDefaults(obs_data_t *settings)
{
    obs_data_set_default_string(settings, "resolution", "320x240");
    obs_data_set_default_int(settings, "buffering", 2);
    obs_data_set_default_bool(settings, "active", false);
    obs_data_set_default_string(settings, "color_space", "601");
    obs_data_set_default_string(settings, "color_range", "full");
}

// ---- the device choice, its sizes and the on/off button ----

// The sizes a device offers, "<w>x<h>", in the order of its capabilities, each once.
std::vector<std::string> DeviceSizes(const std::string &deviceId)
{
    // Lists the devices anew at each call, so the sizes are current; an id that is not plugged in
    // gives an empty list.
    std::vector<std::string> sizes;
    std::vector<VideoDevice> devices;
    ListVideoDevices(devices);
    for (const VideoDevice &device : devices) {
        if (EncodeDeviceId(device.name, device.path) != deviceId)
            continue;
        for (const VideoInfo &cap : device.caps) {
            const std::string size = std::to_string(cap.maxCX) + "x" + std::to_string(cap.maxCY);
            // A device can offer 640x480 in several formats; the first one adds it and the others
            // are passed over. A plain search keeps the order.
            if (std::find(sizes.begin(), sizes.end(), size) == sizes.end())
                sizes.push_back(size);
        }
    }
    return sizes;
}

// The device choice changed: the size list becomes that device's. False when it is not listed.
bool DeviceChosen(void *, obs_properties_t *props, obs_property_t *, obs_data_t *settings)
{
    obs_property_t *resolution = obs_properties_get(props, "resolution");
    // Cleared before the check, so an unlisted device is left with no sizes from the one before.
    obs_property_list_clear(resolution);
    const std::string id = obs_data_get_string(settings, "video_device_id");
    obs_property_t *devices = obs_properties_get(props, "video_device_id");
    bool listed = false;
    // Compares with the entries already in the dialog, without asking the system for its devices
    // again.
    for (size_t i = 0; i < obs_property_list_item_count(devices); ++i)
        listed = listed || id == obs_property_list_item_string(devices, i);
    if (!listed)
        return false;
    for (const std::string &size : DeviceSizes(id))
        obs_property_list_add_string(resolution, size.c_str(), size.c_str());
    // True tells libobs that the properties changed and the dialog must be redrawn.
    return true;
}

// Switches the camera on or off; the setting "active" says which it is now.
bool ActivateClicked(obs_properties_t *, obs_property_t *, void *data)
{
    auto *camera = static_cast<CameraCapture *>(data);
    obs_data_t *settings = obs_source_get_settings(camera->self);
    const bool active = obs_data_get_bool(settings, "active");
    // The device chosen in the settings may not be applied yet: open what they say now.
    CameraUpdate(camera, settings);
    SetActivate(camera, active ? 0 : 1);
    // Read back because an open can fail: switching on then leaves "active" false, and the
    // function returns false as nothing changed for the dialog to show.
    const bool nowActive = camera->activate == 1;
    obs_data_set_bool(settings, "active", nowActive);
    obs_data_release(settings);
    return active != nowActive;
}

void AddDeviceProperties(CameraCapture *camera, obs_properties_t *props)
{
    obs_property_t *devices = obs_properties_add_list(props, "video_device_id", obs_module_text("Device"),
                                                      OBS_COMBO_TYPE_LIST, OBS_COMBO_FORMAT_STRING);
    std::vector<VideoDevice> listed;
    ListVideoDevices(listed);
    // The user sees the name, while the stored value encodes name and path together; OpenLocked
    // decodes it again.
    for (const VideoDevice &device : listed)
        obs_property_list_add_string(devices, device.name.c_str(), EncodeDeviceId(device.name, device.path).c_str());
    obs_property_set_modified_callback2(devices, DeviceChosen, camera);
    obs_property_t *resolution = obs_properties_add_list(props, "resolution", obs_module_text("Resolution"),
                                                         OBS_COMBO_TYPE_LIST, OBS_COMBO_FORMAT_STRING);
    std::string id;
    {
        std::lock_guard<std::mutex> lock(camera->idMutex);
        id = camera->deviceId;
    }
    // Fills the sizes for the device applied now; DeviceChosen replaces them when another is
    // picked.
    for (const std::string &size : DeviceSizes(id))
        obs_property_list_add_string(resolution, size.c_str(), size.c_str());
    obs_properties_add_button(props, "activate", obs_module_text("Activate"), ActivateClicked);
}

// The device choice, and the device's own controls (what its property dialog shows) while it is open.
obs_properties_t *CameraProperties(void *data)
{
    auto *camera = static_cast<CameraCapture *>(data);
    obs_properties_t *props = obs_properties_create();
    // libobs can ask for the properties of the source type with no instance; there is no camera to
    // describe then.
    if (!camera)
        return props;
    AddDeviceProperties(camera, props);
    std::unique_lock<std::mutex> lock(camera->opMutex, std::try_to_lock);   // never wait for an open
    // The lock stays held until the return, so the device can't be closed while its controls are
    // read.
    if (!lock.owns_lock() || !camera->device)
        return props;
    for (const VideoControl &control : camera->device->PropertyControls(0)) {
        const std::string key = ControlKey(control.id);
        // Only switches and integer ranges get a widget. A step of 0 is raised to 1, as a slider
        // must be able to move.
        if (control.type == V4L2_CTRL_TYPE_BOOLEAN)
            obs_properties_add_bool(props, key.c_str(), control.name.c_str());
        else if (control.type == V4L2_CTRL_TYPE_INTEGER)
            obs_properties_add_int_slider(props, key.c_str(), control.name.c_str(), control.minimum, control.maximum,
                                          std::max(1, control.step));
        obs_data_t *settings = obs_source_get_settings(camera->self);
        // The device's present value becomes the default and not a user value, so opening the
        // dialog alone doesn't make ApplyControls send it.
        if (!obs_data_has_user_value(settings, key.c_str()))
            obs_data_set_default_int(settings, key.c_str(), control.value);
        obs_data_release(settings);
    }
    return props;
}

} // namespace

void RegisterCameraCapture()
{
    // The signal must be declared on the global handler before RequestProcessEvent raises it,
    // since libobs drops signals it doesn't know.
    signal_handler_add(obs_get_signal_handler(), (std::string("void ") + CameraProcessEventSignal + "(ptr source)").c_str());
    obs_source_info info = {};
    info.id = CameraCaptureId;
    info.type = OBS_SOURCE_TYPE_INPUT;
    // Asynchronous video means frames are pushed with their own timestamps and no render callback
    // is needed. Without the last flag, duplicating a scene would create a second source competing
    // for the same device.
    info.output_flags = OBS_SOURCE_ASYNC_VIDEO | OBS_SOURCE_AUDIO | OBS_SOURCE_DO_NOT_DUPLICATE;
    info.get_name = CameraName;
    info.create = CameraCreate;
    info.destroy = CameraDestroy;
    info.update = CameraUpdate;
    info.get_defaults = CameraDefaults;
    info.get_properties = CameraProperties;
    obs_register_source(&info);
}
