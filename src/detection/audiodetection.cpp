/*
 * Records from a chosen microphone, measures its level and plays the sound back through the
 * default output. AudioDetectionThread matches the microphone by its description and starts the
 * capture thread, which opens both streams and then starts the playback thread. Captured blocks
 * are resampled to the output's format, measured, and handed to the playback thread through a
 * bounded queue. Both loops pass WaitForGate before each block, so the gate pauses them and a stop
 * or failure ends them. Listing runs apart, on the caller's thread or its own, and StopThreads
 * joins both audio threads before it closes the streams.
 */
#include "detection/audiodetection.h"

#include "detection/detectionlog.h"
#include "detection/detectiontools.h"
#include "platform/threadstart.h"

#include <platform/capture/pulsestream.h>
#include <platform/capture/soundserver.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}
#include <pulse/pulseaudio.h>

#include <util/base.h>

using DirectShow::PulseStream;
using DirectShow::QueryCancel;
using DirectShow::RemainingMs;
using PulseQuery = DirectShow::ServerQuery;
using Clock = PulseQuery::Clock;

namespace {

struct SourceEntry {
    std::string name;
    std::string description;
    pa_sample_spec spec{};
    pa_channel_map map{};
};

// The two flags give three outcomes: not answered is a failed check, answered but not found means
// there is nothing to play to, and both set means spec and map are valid.
struct SinkFormat {
    bool answered = false;   // the server told its default sink, or that it has none
    bool found = false;
    pa_sample_spec spec{};
    pa_channel_map map{};
};

// The microphones; none when the server did not answer in time.
std::optional<std::vector<SourceEntry>> ListMicrophones(Clock::time_point deadline, QueryCancel *cancel)
{
    std::vector<SourceEntry> sources;
    PulseQuery query(deadline, cancel);
    if (!query.ready() ||
        !query.run(pa_context_get_source_info_list(
            query.context(),
            [](pa_context *, const pa_source_info *info, int eol, void *user) {
                // PulseAudio calls this once for each source and once more with eol set and no
                // info. A source with monitor_of_sink set records what an output plays, so it is
                // left out as no microphone.
                if (eol || !info || info->monitor_of_sink != PA_INVALID_INDEX)
                    return;
                SourceEntry entry;
                entry.name = info->name ? info->name : "";
                entry.description = info->description ? info->description : "";
                entry.spec = info->sample_spec;
                entry.map = info->channel_map;
                static_cast<std::vector<SourceEntry> *>(user)->push_back(entry);
            },
            &sources)))
        return std::nullopt;
    return sources;
}

SinkFormat DefaultSinkFormat(Clock::time_point deadline, QueryCancel *cancel)
{
    SinkFormat format;
    PulseQuery query(deadline, cancel);
    if (!query.ready())
        return format;
    std::string defaultSink;
    if (!query.run(pa_context_get_server_info(
            query.context(),
            [](pa_context *, const pa_server_info *info, void *user) {
                if (info && info->default_sink_name)
                    *static_cast<std::string *>(user) = info->default_sink_name;
            },
            &defaultSink)))
        return format;
    if (defaultSink.empty()) {
        format.answered = true;
        return format;
    }
    // The second query fills its own variable, so when it fails the untouched format, still
    // unanswered, is returned instead of half a result.
    SinkFormat found;
    if (!query.run(pa_context_get_sink_info_by_name(
            query.context(), defaultSink.c_str(),
            [](pa_context *, const pa_sink_info *info, int eol, void *user) {
                if (eol || !info)
                    return;
                auto *out = static_cast<SinkFormat *>(user);
                out->found = true;
                out->spec = info->sample_spec;
                out->map = info->channel_map;
            },
            &found)))
        return format;
    found.answered = true;
    return found;
}

// Speaker mask of a PulseAudio channel map, in the bit order of the mix-format masks.
uint64_t MaskOfChannelMap(const pa_channel_map &map)
{
    // Stereo gives 0x1 | 0x2 = 0x3 and mono gives 0x4. Positions outside the table add no bit and
    // repeated ones share a bit, so the mask can have fewer bits than the map has channels.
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

// Frees the context when the owner is reset. swr_free accepts a null context, so a failed
// allocation needs no special case; a copy of this struct would free the same context twice.
struct AudioDetection::Resampler {
    SwrContext *context = nullptr;
    ~Resampler() { swr_free(&context); }
};

struct AudioDetection::Pulse {
    // Interrupted by the stop from the GUI thread while the capture and playback threads use them.
    PulseStream capture;
    PulseStream playback;
    QueryCancel startCancel;   // the capture thread's queries
    QueryCancel listCancel;    // the listing thread's
    // Written by AudioDetectionThread after the old threads are joined and before the new one
    // starts, which is why it is read without a lock.
    SourceEntry chosen;        // the capture thread's microphone, fixed while it runs

    std::mutex listMutex;      // guards the five below
    std::vector<SourceEntry> sources;   // the microphones of the last listing
    bool haveListing = false;
    bool listDone = false;     // a listing of StartDeviceList ended and is not taken yet
    QStringList listed;        // its names
};

AudioDetection::AudioDetection() : m_pulse(std::make_unique<Pulse>()) {}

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

namespace {

QStringList NamesOf(const std::vector<SourceEntry> &sources)
{
    QStringList names;
    for (const SourceEntry &source : sources)
        names << QString::fromStdString(source.description);
    return names;
}

} // namespace

// Queries on the caller's thread with no cancel object, so StopListing cannot cut it short. The
// lock is taken only after the query, so no other thread waits for the server through listMutex.
QStringList AudioDetection::GetDeviceList()
{
    const auto sources = ListMicrophones(Clock::now() + std::chrono::milliseconds(ServerTimeoutMs), nullptr);
    if (!sources)
        qCWarning(lcDetection) << "EnumDevices: the sound server does not answer";
    std::lock_guard<std::mutex> lock(m_pulse->listMutex);
    m_pulse->sources = sources ? *sources : std::vector<SourceEntry>();
    m_pulse->haveListing = true;
    return NamesOf(m_pulse->sources);
}

void AudioDetection::StartDeviceList()
{
    StopListing();
    {
        std::lock_guard<std::mutex> lock(m_pulse->listMutex);
        m_pulse->listDone = false;
    }
    // Only after the join: a reset before it could hide the cancel from the old listing and make
    // the join wait for the server.
    m_pulse->listCancel.Reset();
    const bool started = platform::StartThread(m_listThread, [this] {
        const auto sources =
            ListMicrophones(Clock::now() + std::chrono::milliseconds(ServerTimeoutMs), &m_pulse->listCancel);
        if (m_pulse->listCancel.Cancelled())
            return;   // replaced or stopped: nobody takes it
        if (!sources)
            qCWarning(lcDetection) << "EnumDevices: the sound server does not answer";
        std::lock_guard<std::mutex> lock(m_pulse->listMutex);
        m_pulse->sources = sources ? *sources : std::vector<SourceEntry>();
        m_pulse->haveListing = true;
        m_pulse->listed = NamesOf(m_pulse->sources);
        m_pulse->listDone = true;
    });
    // Publishes an empty, finished listing, so a caller that polls TakeDeviceList is not left
    // waiting. The stored sources stay as they were.
    if (!started) {
        qCWarning(lcDetection) << "EnumDevices: no thread for the listing";
        std::lock_guard<std::mutex> lock(m_pulse->listMutex);
        m_pulse->listed.clear();
        m_pulse->listDone = true;
    }
}

// A poll that does not wait for the server: false leaves names as it was, true hands each finished
// listing over once, because the flag is cleared with it.
bool AudioDetection::TakeDeviceList(QStringList &names)
{
    {
        std::lock_guard<std::mutex> lock(m_pulse->listMutex);
        if (!m_pulse->listDone)
            return false;
        m_pulse->listDone = false;
        names = m_pulse->listed;
    }
    if (m_listThread.joinable())
        m_listThread.join();   // past its last step already
    return true;
}

void AudioDetection::StopListing()
{
    // Cancelling first keeps the join from lasting until the deadline. The cancel stays set until
    // StartDeviceList resets it.
    m_pulse->listCancel.Cancel();
    if (m_listThread.joinable())
        m_listThread.join();
}

// Parks the calling loop until both gate flags are set, and returns false when the loop should
// end. Without an output m_ready stays false, so the capture thread waits here until StopThreads.
bool AudioDetection::WaitForGate()
{
    std::unique_lock<std::mutex> lock(m_gateMutex);
    m_gateCv.wait(lock, [this] { return (m_gate && m_ready) || !m_running || m_failed; });
    return m_running && !m_failed;
}

void AudioDetection::StopThreads()
{
    {
        std::lock_guard<std::mutex> lock(m_gateMutex);
        // Changed under the mutex, so a thread cannot test the old value in WaitForGate and then
        // sleep through the notification.
        m_running = false;
    }
    m_gateCv.notify_all();
    {
        // Taken once, so a playback thread between its look at the flag and its wait gets the wake-up.
        std::lock_guard<std::mutex> lock(m_queueMutex);
    }
    m_queueCv.notify_all();
    // Whatever the threads wait for on the server returns now; nothing below waits on it.
    m_pulse->startCancel.Cancel();
    m_pulse->capture.Interrupt();
    m_pulse->playback.Interrupt();
    // The capture thread goes first because it is the one that assigns m_playbackThread; once it
    // is joined, that handle no longer changes.
    if (m_captureThread.joinable())
        m_captureThread.join();
    if (m_playbackThread.joinable())
        m_playbackThread.join();
    m_pulse->capture.Close();
    m_pulse->playback.Close();
    std::lock_guard<std::mutex> lock(m_gateMutex);
    // A leftover m_ready would let the next capture thread through the gate even when it has no
    // playback thread.
    m_ready = false;
    m_gate = false;
}

void AudioDetection::AudioDetectionThread(const QString &name)
{
    // The steps below change the queue, resampler and chosen source, some without a lock, so the
    // old threads have to be gone first. A return further down leaves the check stopped.
    StopThreads();
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_queue.clear();
    }
    m_resampler.reset();
    m_sourceName.clear();
    level = 0;
    m_failed = false;

    // Exact match only: an empty name names no microphone.
    if (name.isEmpty())
        return;
    bool listed = false;
    {
        std::lock_guard<std::mutex> lock(m_pulse->listMutex);
        listed = m_pulse->haveListing;
    }
    if (!listed)
        GetDeviceList();
    const std::string wanted = name.toStdString();
    bool haveSource = false;
    {
        std::lock_guard<std::mutex> lock(m_pulse->listMutex);
        for (const SourceEntry &source : m_pulse->sources) {
            if (!source.description.empty() && source.description == wanted) {
                m_pulse->chosen = source;
                haveSource = true;
                break;
            }
        }
    }
    if (!haveSource)
        return;
    m_sourceName = QString::fromStdString(m_pulse->chosen.name);
    m_sourceChannels = std::clamp<int>(m_pulse->chosen.spec.channels, 1, PA_CHANNELS_MAX);

    // The threads hold no reference: the last one is always an owner's, whose destructor stops and
    // joins them from outside, so the object can never join its own thread.
    m_pulse->startCancel.Reset();
    {
        std::lock_guard<std::mutex> lock(m_gateMutex);
        m_gate = true;   // works as soon as the capture thread has opened the streams
        // Set before the thread starts, because RunCapture leaves as soon as it sees the flag
        // false.
        m_running = true;
    }
    if (!platform::StartThread(m_captureThread, [this] { RunCapture(); })) {
        blog(LOG_WARNING, "%s(%d)-<%s>: create thread audioCapture failed", __FILE__, __LINE__,
             "AudioDetection::AudioDetectionThread");
        std::lock_guard<std::mutex> lock(m_gateMutex);
        m_running = false;
        m_gate = false;
        m_sourceName.clear();
    }
}

// Runs on the capture or playback thread, so it only raises the flag that ends both loops; joining
// and closing are left to StopThreads, and AudioDetectionThread clears the flag for the next run.
void AudioDetection::Fail(const char *what, const std::string &why)
{
    qCWarning(lcDetection) << what << why.c_str();
    level = 0;
    {
        std::lock_guard<std::mutex> lock(m_gateMutex);
        m_failed = true;
    }
    m_gateCv.notify_all();
}

void AudioDetection::RunCapture()
{
    const SourceEntry &source = m_pulse->chosen;
    // One bound for the whole opening, so a server that stops answering half-way fails the check
    // as soon as one that never answered.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ServerTimeoutMs);
    const int channels = m_sourceChannels;
    const int rate = source.spec.rate > 0 ? int(source.spec.rate) : 48000;

    // The output first: with the microphone open and no output the check waits at its gate, where a
    // server that stalled under it would go unnoticed.
    const SinkFormat sink = DefaultSinkFormat(deadline, &m_pulse->startCancel);
    // Checked before the result, because a query cut off by a stop also ends unanswered and must
    // not be reported as a failure.
    if (!m_running)
        return;
    if (!sink.answered) {
        Fail("cannot read the default output's format:", "the sound server does not answer");
        return;
    }
    bool playing = false;
    if (sink.found) {
        m_outputChannels = std::clamp<int>(sink.spec.channels, 1, PA_CHANNELS_MAX);
        m_outputRate = sink.spec.rate > 0 ? int(sink.spec.rate) : 48000;
        pa_sample_spec playSpec{PA_SAMPLE_FLOAT32NE, uint32_t(m_outputRate), uint8_t(m_outputChannels)};
        const pa_buffer_attr playAttr = DirectShow::PlaybackBufferAttr(playSpec, 40);
        const pa_channel_map *playMap = sink.map.channels == m_outputChannels ? &sink.map : nullptr;
        std::string error;
        if (m_pulse->playback.Open(false, nullptr, "microphone check", playSpec, playAttr, RemainingMs(deadline), error,
                                   playMap)) {
            m_resampler = std::make_unique<Resampler>();
            AVChannelLayout in = LayoutFor(source.map, channels);
            AVChannelLayout out = LayoutFor(sink.map, m_outputChannels);
            if (swr_alloc_set_opts2(&m_resampler->context, &out, AV_SAMPLE_FMT_FLT, m_outputRate, &in,
                                    AV_SAMPLE_FMT_FLT, rate, 0, nullptr) < 0 ||
                swr_init(m_resampler->context) < 0) {
                qCWarning(lcDetection) << "cannot set up the resampler";
                m_resampler.reset();
            } else {
                playing = true;
            }
            av_channel_layout_uninit(&in);
            av_channel_layout_uninit(&out);
        } else if (!m_running) {
            return;
        } else {
            qCWarning(lcDetection) << "cannot play to the default output" << error.c_str();
        }
    }

    pa_sample_spec captureSpec{PA_SAMPLE_FLOAT32NE, uint32_t(rate), uint8_t(channels)};
    const pa_buffer_attr captureAttr = DirectShow::RecordBufferAttr(captureSpec, 10);
    const pa_channel_map *captureMap = source.map.channels == channels ? &source.map : nullptr;
    std::string error;
    if (!m_pulse->capture.Open(true, source.name.c_str(), "microphone check", captureSpec, captureAttr,
                               RemainingMs(deadline), error, captureMap)) {
        if (m_running)
            Fail(qPrintable(QStringLiteral("cannot record from %1:").arg(QString::fromStdString(source.name))), error);
        return;
    }
    if (playing && !platform::StartThread(m_playbackThread, [this] { PlaybackLoop(); })) {
        // As without an output: the capture thread waits at the gate until the next stop.
        blog(LOG_WARNING, "%s(%d)-<%s>: create thread audioPlayback failed", __FILE__, __LINE__,
             "AudioDetection::AudioDetectionThread");
        playing = false;
    }
    if (playing) {
        {
            std::lock_guard<std::mutex> lock(m_gateMutex);
            // Only now are both streams open and the playback thread running, so packets queued
            // past the gate have a consumer.
            m_ready = true;
        }
        m_gateCv.notify_all();
    }
    CaptureLoop(channels, rate);
}

void AudioDetection::CaptureLoop(int captureChannels, int captureRate)
{
    // One hundredth of a second: 48000 / 100 = 480 frames, which for 2 channels makes 960 floats.
    // The lower bound of 1 keeps the buffer from being empty at rates under 100.
    const int chunkFrames = std::max(1, captureRate / 100);
    std::vector<float> buffer(size_t(chunkFrames) * size_t(captureChannels));
    while (m_running && !m_failed) {
        if (!WaitForGate())
            break;
        // Blocks for about 10 ms of sound: the thread waits in PulseAudio, it never spins. A server
        // that sends nothing for ServerTimeoutMs has stalled.
        const PulseStream::Result read =
            m_pulse->capture.Read(buffer.data(), buffer.size() * sizeof(float), ServerTimeoutMs);
        if (read == PulseStream::Result::Interrupted)
            break;
        if (read == PulseStream::Result::Failed) {
            if (m_running)
                Fail("microphone read failed:", m_pulse->capture.Error());
            break;
        }
        AudioPacket packet;
        // No packet may come from a block that the resampler still holds back; the level then
        // keeps its last value.
        if (!ConvertToRenderFormat(buffer.data(), chunkFrames, packet))
            continue;
        level = ComputeLevel(packet.samples.data(), packet.frames, m_outputChannels);
        {
            std::lock_guard<std::mutex> lock(m_queueMutex);
            // When the queue is full the new packet is dropped, which bounds both the memory and
            // the delay between speaking and hearing.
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
    // Sized for the bound first and cut to the real count below. An error code from
    // swr_get_out_samples is negative, and the lower bound of 1 keeps the size positive.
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

void AudioDetection::PlaybackLoop()
{
    while (m_running && !m_failed) {
        if (!WaitForGate())
            break;
        AudioPacket packet;
        {
            std::unique_lock<std::mutex> lock(m_queueMutex);
            // The predicate does not test m_failed or the gate, so the 50 ms limit brings an idle
            // thread back to the loop head, where both are checked.
            m_queueCv.wait_for(lock, std::chrono::milliseconds(50), [this] { return !m_queue.empty() || !m_running; });
            if (m_queue.empty())
                continue;
            packet = std::move(m_queue.front());
            m_queue.pop_front();
        }
        const PulseStream::Result written =
            m_pulse->playback.Write(packet.samples.data(), packet.samples.size() * sizeof(float), ServerTimeoutMs);
        if (written == PulseStream::Result::Interrupted)
            break;
        if (written == PulseStream::Result::Failed) {
            if (m_running)
                Fail("loop-back write failed:", m_pulse->playback.Error());
            break;
        }
    }
}

// Pauses without stopping: each loop finishes its current pass and then waits in WaitForGate, with
// the streams open and queued packets kept. No notification is needed, as closing the gate frees
// no waiter.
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

// False means no microphone is chosen. An unreachable server or a refused change still gives true,
// and the latter is logged.
bool AudioDetection::SetVolume(float percent)
{
    if (m_sourceName.isEmpty())
        return false;
    PulseQuery query(Clock::now() + std::chrono::milliseconds(ServerTimeoutMs));
    if (!query.ready())
        return true;
    pa_cvolume volume;
    // Values outside 0 to 100 are clamped, so the microphone is not amplified past its normal
    // volume. For 50 the share is 0.5, and 0.5 * 65536 + 0.5 is cut to 32768, set for each
    // channel.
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

// Reading the volume also unmutes the microphone; the outcome of that step is not looked at. Both
// requests share one deadline, and -1 stands for no microphone or no answer.
int AudioDetection::GetVolume()
{
    if (m_sourceName.isEmpty())
        return -1;
    PulseQuery query(Clock::now() + std::chrono::milliseconds(ServerTimeoutMs));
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
    // The channels' average as a percentage, cut to a whole number: 32768 gives 50, and a source
    // set above normal can exceed 100. The small addend keeps a rounding error just below a whole
    // number from costing one percent.
    return int(double(pa_cvolume_avg(&result.volume)) * 100.0 / PA_VOLUME_NORM + 1e-6);
}

// The threads end first, since they use the queue and resampler freed here. The microphone list
// stays, so a later AudioDetectionThread can still find its name.
void AudioDetection::ReleaseAudio()
{
    StopListing();
    StopThreads();
    std::lock_guard<std::mutex> lock(m_queueMutex);
    m_queue.clear();
    m_resampler.reset();
    m_sourceName.clear();
}
