#include "detection/audiodetection.h"

#include "detection/detectionlog.h"
#include "detection/detectiontools.h"
#include "platform/threadstart.h"

#include <algorithm>
#include <functional>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}
#include <pulse/pulseaudio.h>
#include <pulse/simple.h>

#include <util/base.h>

namespace {

struct SourceEntry {
    std::string name;
    std::string description;
    pa_sample_spec spec{};
    pa_channel_map map{};
};

struct SinkFormat {
    bool found = false;
    pa_sample_spec spec{};
    pa_channel_map map{};
};

// One synchronous exchange with the PulseAudio server: connects a private context on its own
// main loop, runs `start` once the context is ready and iterates until `done` is set or the
// server goes away.
class PulseQuery {
public:
    PulseQuery()
    {
        m_loop = pa_mainloop_new();
        m_context = pa_context_new(pa_mainloop_get_api(m_loop), "voren device check");
        if (m_context && pa_context_connect(m_context, nullptr, PA_CONTEXT_NOFLAGS, nullptr) >= 0) {
            for (;;) {
                const pa_context_state_t state = pa_context_get_state(m_context);
                if (state == PA_CONTEXT_READY) {
                    m_ready = true;
                    break;
                }
                if (!PA_CONTEXT_IS_GOOD(state) || pa_mainloop_iterate(m_loop, 1, nullptr) < 0)
                    break;
            }
        }
    }
    ~PulseQuery()
    {
        if (m_context) {
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
        }
        if (m_loop)
            pa_mainloop_free(m_loop);
    }
    bool ready() const { return m_ready; }
    pa_context *context() const { return m_context; }

    // Runs the operation to its end; false when the server went away.
    bool run(pa_operation *operation)
    {
        if (!operation)
            return false;
        bool ok = true;
        while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) {
            if (pa_mainloop_iterate(m_loop, 1, nullptr) < 0) {
                ok = false;
                break;
            }
        }
        pa_operation_unref(operation);
        return ok;
    }

private:
    pa_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    bool m_ready = false;
};

std::vector<SourceEntry> ListMicrophones()
{
    std::vector<SourceEntry> sources;
    PulseQuery query;
    if (!query.ready()) {
        qCWarning(lcDetection) << "EnumDevices: no PulseAudio server";
        return sources;
    }
    query.run(pa_context_get_source_info_list(
        query.context(),
        [](pa_context *, const pa_source_info *info, int eol, void *user) {
            if (eol || !info || info->monitor_of_sink != PA_INVALID_INDEX)
                return;
            SourceEntry entry;
            entry.name = info->name ? info->name : "";
            entry.description = info->description ? info->description : "";
            entry.spec = info->sample_spec;
            entry.map = info->channel_map;
            static_cast<std::vector<SourceEntry> *>(user)->push_back(entry);
        },
        &sources));
    return sources;
}

SinkFormat DefaultSinkFormat()
{
    SinkFormat format;
    PulseQuery query;
    if (!query.ready())
        return format;
    std::string defaultSink;
    query.run(pa_context_get_server_info(
        query.context(),
        [](pa_context *, const pa_server_info *info, void *user) {
            if (info && info->default_sink_name)
                *static_cast<std::string *>(user) = info->default_sink_name;
        },
        &defaultSink));
    if (defaultSink.empty())
        return format;
    query.run(pa_context_get_sink_info_by_name(
        query.context(), defaultSink.c_str(),
        [](pa_context *, const pa_sink_info *info, int eol, void *user) {
            if (eol || !info)
                return;
            auto *out = static_cast<SinkFormat *>(user);
            out->found = true;
            out->spec = info->sample_spec;
            out->map = info->channel_map;
        },
        &format));
    return format;
}

// Speaker mask of a PulseAudio channel map, in the bit order of the mix-format masks.
uint64_t MaskOfChannelMap(const pa_channel_map &map)
{
    uint64_t mask = 0;
    for (unsigned i = 0; i < map.channels; ++i) {
        switch (map.map[i]) {
        case PA_CHANNEL_POSITION_FRONT_LEFT: mask |= 0x1; break;
        case PA_CHANNEL_POSITION_FRONT_RIGHT: mask |= 0x2; break;
        case PA_CHANNEL_POSITION_MONO:
        case PA_CHANNEL_POSITION_FRONT_CENTER: mask |= 0x4; break;
        case PA_CHANNEL_POSITION_LFE: mask |= 0x8; break;
        case PA_CHANNEL_POSITION_REAR_LEFT: mask |= 0x10; break;
        case PA_CHANNEL_POSITION_REAR_RIGHT: mask |= 0x20; break;
        case PA_CHANNEL_POSITION_FRONT_LEFT_OF_CENTER: mask |= 0x40; break;
        case PA_CHANNEL_POSITION_FRONT_RIGHT_OF_CENTER: mask |= 0x80; break;
        case PA_CHANNEL_POSITION_REAR_CENTER: mask |= 0x100; break;
        case PA_CHANNEL_POSITION_SIDE_LEFT: mask |= 0x200; break;
        case PA_CHANNEL_POSITION_SIDE_RIGHT: mask |= 0x400; break;
        default: break;
        }
    }
    return mask;
}

// The layout handed to the resampler must have as many channels as the stream, whatever the
// table says; otherwise the resampler would read past the captured block.
AVChannelLayout LayoutFor(const pa_channel_map &map, int channels)
{
    AVChannelLayout layout{};
    av_channel_layout_from_mask(&layout, ChannelLayoutFromMask(MaskOfChannelMap(map)));
    if (layout.nb_channels != channels) {
        av_channel_layout_uninit(&layout);
        av_channel_layout_default(&layout, channels);
    }
    return layout;
}

} // namespace

struct AudioDetection::Resampler {
    SwrContext *context = nullptr;
    ~Resampler() { swr_free(&context); }
};

AudioDetection::AudioDetection() = default;

AudioDetection::~AudioDetection()
{
    ReleaseAudio();
}

void AudioDetection::AddRef() { m_refs.fetch_add(1); }

void AudioDetection::Release()
{
    if (m_refs.fetch_sub(1) - 1 <= 0)
        delete this;
}

QStringList AudioDetection::GetDeviceList()
{
    QStringList names;
    for (const SourceEntry &source : ListMicrophones())
        names << QString::fromStdString(source.description);
    return names;
}

bool AudioDetection::WaitForGate()
{
    std::unique_lock<std::mutex> lock(m_gateMutex);
    m_gateCv.wait(lock, [this] { return m_gate || !m_running; });
    return m_running;
}

void AudioDetection::StopThreads()
{
    {
        std::lock_guard<std::mutex> lock(m_gateMutex);
        m_gate = true;   // wake paused threads so they see the flag
        m_running = false;
    }
    m_gateCv.notify_all();
    m_queueCv.notify_all();
    if (m_captureThread.joinable())
        m_captureThread.join();
    if (m_playbackThread.joinable())
        m_playbackThread.join();
    std::lock_guard<std::mutex> lock(m_gateMutex);
    m_gate = false;
}

void AudioDetection::AudioDetectionThread(const QString &name)
{
    StopThreads();
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_queue.clear();
    }
    m_resampler.reset();
    m_sourceName.clear();
    level = 0;

    // Exact match only: an empty name names no microphone.
    if (name.isEmpty())
        return;
    const std::string wanted = name.toStdString();
    SourceEntry found;
    bool haveSource = false;
    for (const SourceEntry &source : ListMicrophones()) {
        if (!source.description.empty() && source.description == wanted) {
            found = source;
            haveSource = true;
            break;
        }
    }
    if (!haveSource)
        return;

    const int channels = std::clamp<int>(found.spec.channels, 1, PA_CHANNELS_MAX);
    const int rate = found.spec.rate > 0 ? int(found.spec.rate) : 48000;
    pa_sample_spec captureSpec{PA_SAMPLE_FLOAT32NE, uint32_t(rate), uint8_t(channels)};
    pa_buffer_attr captureAttr{};
    captureAttr.maxlength = uint32_t(-1);
    captureAttr.fragsize = uint32_t(pa_usec_to_bytes(10 * 1000, &captureSpec));
    int error = 0;
    pa_simple *capture = pa_simple_new(nullptr, "voren", PA_STREAM_RECORD, found.name.c_str(), "microphone check",
                                       &captureSpec, &found.map, &captureAttr, &error);
    if (!capture) {
        qCWarning(lcDetection) << "cannot record from" << QString::fromStdString(found.name) << pa_strerror(error);
        return;
    }
    m_sourceName = QString::fromStdString(found.name);
    m_sourceChannels = channels;

    const SinkFormat sink = DefaultSinkFormat();
    pa_simple *playback = nullptr;
    if (sink.found) {
        m_outputChannels = std::clamp<int>(sink.spec.channels, 1, PA_CHANNELS_MAX);
        m_outputRate = sink.spec.rate > 0 ? int(sink.spec.rate) : 48000;
        pa_sample_spec playSpec{PA_SAMPLE_FLOAT32NE, uint32_t(m_outputRate), uint8_t(m_outputChannels)};
        pa_buffer_attr playAttr{};
        playAttr.maxlength = uint32_t(-1);
        playAttr.tlength = uint32_t(pa_usec_to_bytes(40 * 1000, &playSpec));
        playAttr.prebuf = uint32_t(-1);
        playAttr.minreq = uint32_t(-1);
        playback = pa_simple_new(nullptr, "voren", PA_STREAM_PLAYBACK, nullptr, "microphone check", &playSpec,
                                 &sink.map, &playAttr, &error);
        if (playback) {
            m_resampler = std::make_unique<Resampler>();
            AVChannelLayout in = LayoutFor(found.map, channels);
            AVChannelLayout out = LayoutFor(sink.map, m_outputChannels);
            if (swr_alloc_set_opts2(&m_resampler->context, &out, AV_SAMPLE_FMT_FLT, m_outputRate, &in,
                                    AV_SAMPLE_FMT_FLT, rate, 0, nullptr) < 0 ||
                swr_init(m_resampler->context) < 0) {
                qCWarning(lcDetection) << "cannot set up the resampler";
                m_resampler.reset();
                pa_simple_free(playback);
                playback = nullptr;
            }
            av_channel_layout_uninit(&in);
            av_channel_layout_uninit(&out);
        } else {
            qCWarning(lcDetection) << "cannot play to the default output" << pa_strerror(error);
        }
    }

    // The threads hold no reference: the last one is always an owner's, whose destructor stops and
    // joins them from outside, so the object can never join its own thread.
    m_running = true;
    if (!platform::StartThread(m_captureThread, [this, capture, channels, rate] {
            CaptureLoop(capture, channels, rate);
            pa_simple_free(capture);
        })) {
        blog(LOG_WARNING, "%s(%d)-<%s>: create thread audioCapture failed", __FILE__, __LINE__,
             "AudioDetection::AudioDetectionThread");
        m_running = false;
        pa_simple_free(capture);
        if (playback)
            pa_simple_free(playback);
        m_resampler.reset();
        m_sourceName.clear();
        return;
    }
    if (!playback)
        return;   // waiting: the gate stays shut until the next stop
    if (!platform::StartThread(m_playbackThread, [this, playback] {
            PlaybackLoop(playback);
            pa_simple_free(playback);
        })) {
        // As without an output: the capture thread waits at the gate until the next stop.
        blog(LOG_WARNING, "%s(%d)-<%s>: create thread audioPlayback failed", __FILE__, __LINE__,
             "AudioDetection::AudioDetectionThread");
        pa_simple_free(playback);
        return;
    }
    StartAudioThread();
}

void AudioDetection::CaptureLoop(void *stream, int captureChannels, int captureRate)
{
    auto *capture = static_cast<pa_simple *>(stream);
    const int chunkFrames = std::max(1, captureRate / 100);
    std::vector<float> buffer(size_t(chunkFrames) * size_t(captureChannels));
    while (m_running) {
        if (!WaitForGate())
            break;
        int error = 0;
        // Blocks for about 10 ms of sound: the thread waits in PulseAudio, it never spins.
        if (pa_simple_read(capture, buffer.data(), buffer.size() * sizeof(float), &error) < 0) {
            qCWarning(lcDetection) << "microphone read failed:" << pa_strerror(error);
            break;
        }
        AudioPacket packet;
        if (!ConvertToRenderFormat(buffer.data(), chunkFrames, packet))
            continue;
        level = ComputeLevel(packet.samples.data(), packet.frames, m_outputChannels);
        {
            std::lock_guard<std::mutex> lock(m_queueMutex);
            if (m_queue.size() < MaxQueuedPackets)
                m_queue.push_back(std::move(packet));
        }
        m_queueCv.notify_one();
    }
}

bool AudioDetection::ConvertToRenderFormat(const float *data, int frames, AudioPacket &packet)
{
    if (!data || frames <= 0 || !m_resampler || !m_resampler->context || m_outputChannels <= 0)
        return false;
    // An upper bound of what this block and the resampler's delay can give.
    const int capacity = swr_get_out_samples(m_resampler->context, frames) + 16;
    packet.samples.resize(size_t(std::max(capacity, 1)) * size_t(m_outputChannels));
    uint8_t *out[] = {reinterpret_cast<uint8_t *>(packet.samples.data())};
    const uint8_t *in[] = {reinterpret_cast<const uint8_t *>(data)};
    const int got = swr_convert(m_resampler->context, out, std::max(capacity, 1), in, frames);
    if (got <= 0)
        return false;
    packet.samples.resize(size_t(got) * size_t(m_outputChannels));
    packet.frames = got;
    return true;
}

void AudioDetection::PlaybackLoop(void *stream)
{
    auto *playback = static_cast<pa_simple *>(stream);
    while (m_running) {
        if (!WaitForGate())
            break;
        AudioPacket packet;
        {
            std::unique_lock<std::mutex> lock(m_queueMutex);
            m_queueCv.wait_for(lock, std::chrono::milliseconds(50), [this] { return !m_queue.empty() || !m_running; });
            if (m_queue.empty())
                continue;
            packet = std::move(m_queue.front());
            m_queue.pop_front();
        }
        int error = 0;
        if (pa_simple_write(playback, packet.samples.data(), packet.samples.size() * sizeof(float), &error) < 0) {
            qCWarning(lcDetection) << "loop-back write failed:" << pa_strerror(error);
            break;
        }
    }
}

void AudioDetection::CloseAudioThread()
{
    std::lock_guard<std::mutex> lock(m_gateMutex);
    m_gate = false;
}

void AudioDetection::StartAudioThread()
{
    {
        std::lock_guard<std::mutex> lock(m_gateMutex);
        m_gate = true;
    }
    m_gateCv.notify_all();
}

bool AudioDetection::SetVolume(float percent)
{
    if (m_sourceName.isEmpty())
        return false;
    PulseQuery query;
    if (!query.ready())
        return true;
    pa_cvolume volume;
    const double share = std::clamp(double(percent) / 100.0, 0.0, 1.0);
    pa_cvolume_set(&volume, uint8_t(std::max(1, m_sourceChannels)), pa_volume_t(share * PA_VOLUME_NORM + 0.5));
    struct Result { bool ok = false; } result;
    const QByteArray name = m_sourceName.toUtf8();
    query.run(pa_context_set_source_volume_by_name(
        query.context(), name.constData(), &volume,
        [](pa_context *, int success, void *user) { static_cast<Result *>(user)->ok = success; }, &result));
    if (!result.ok)
        qCCritical(lcDetection) << "SetVolume failed on" << m_sourceName;
    return true;
}

int AudioDetection::GetVolume()
{
    if (m_sourceName.isEmpty())
        return -1;
    PulseQuery query;
    if (!query.ready())
        return -1;
    const QByteArray name = m_sourceName.toUtf8();
    query.run(pa_context_set_source_mute_by_name(query.context(), name.constData(), 0, nullptr, nullptr));
    struct Result { bool found = false; pa_cvolume volume{}; } result;
    query.run(pa_context_get_source_info_by_name(
        query.context(), name.constData(),
        [](pa_context *, const pa_source_info *info, int eol, void *user) {
            if (eol || !info)
                return;
            auto *r = static_cast<Result *>(user);
            r->found = true;
            r->volume = info->volume;
        },
        &result));
    if (!result.found) {
        qCCritical(lcDetection) << "GetVolume failed on" << m_sourceName;
        return -1;
    }
    return int(double(pa_cvolume_avg(&result.volume)) * 100.0 / PA_VOLUME_NORM + 1e-6);
}

void AudioDetection::ReleaseAudio()
{
    StopThreads();
    std::lock_guard<std::mutex> lock(m_queueMutex);
    m_queue.clear();
    m_resampler.reset();
    m_sourceName.clear();
}
