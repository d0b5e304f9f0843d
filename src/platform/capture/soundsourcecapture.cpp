/*
 * Records a source of the sound server on a thread of its own and hands the sound on in short
 * blocks, to an audio output if one is set up, else to the callback. The two choosing methods turn
 * a request into settings with a definite source, rate, channel count and sample format. Start
 * takes such settings, opens the stream, then the output, and starts the thread last. Stop
 * interrupts both, joins the thread and only then frees them, because the thread uses them without
 * a lock.
 */
#include "soundsourcecapture.h"

#include "audiooutput.h"
#include "devicelisting.h"
#include "pulsestream.h"
#include "soundserver.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include <pulse/sample.h>

namespace DirectShow {

SoundSourceCapture::SoundSourceCapture() = default;

SoundSourceCapture::~SoundSourceCapture() { Stop(); }

bool SoundSourceCapture::ChooseCameraMicrophone(const AudioCaptureSettings &request, const std::string &usbDevice,
                                                const std::string &usbBusPath, AudioCaptureSettings &chosen)
{
    AudioDevice microphone;
    if (!FindDeviceMicrophone(usbDevice, usbBusPath, microphone) || microphone.caps.empty()) {
        LogMessage(LogError, "Could not get audio pin");
        return false;
    }
    chosen = request;
    chosen.name = microphone.name;
    chosen.path = microphone.path;
    chosen.sampleRate = microphone.caps.front().rateMax;
    chosen.channels = microphone.caps.front().channelsMax;
    chosen.format = AudioFormatPcm16;   // asked of the server whatever the source's own format
    return true;
}

bool SoundSourceCapture::ChooseAudioDevice(const AudioCaptureSettings &request, AudioCaptureSettings &chosen)
{
    std::vector<AudioDevice> devices;
    ListAudioDevices(devices);
    const AudioDevice *found = nullptr;
    // A matching path ends the search; otherwise the last device that passes the name test stays.
    // With two devices of the requested name, the path picks between them, and if it fits neither,
    // the second is taken. With neither name nor path given, the last device listed wins.
    for (const AudioDevice &device : devices) {
        if (!request.name.empty() && device.name != request.name)
            continue;
        found = &device;
        if (!request.path.empty() && device.path == request.path)
            break;
    }
    // A path that was not found is forgiven only when a name was given too, since the name then
    // vouches for the device.
    if (!found || (!request.path.empty() && found->path != request.path && request.name.empty())) {
        LogMessage(LogError, "Audio device '%s': %s not found", request.name.c_str(), request.path.c_str());
        return false;
    }
    if (found->caps.empty()) {
        LogMessage(LogError, "Could not get audio pin");
        return false;
    }
    AudioCaptureSettings audio = request;
    audio.name = found->name;
    audio.path = found->path;
    ClosestAudioType closest;
    if (audio.keepDeviceFormat) {
        const AudioInfo &current = found->caps.front();
        closest.sampleRate = current.rateMax;
        closest.channels = current.channelsMax;
        closest.format = current.format;
    } else if (!GetClosestAudioMediaType(found->caps, audio, closest)) {
        LogMessage(LogError, "Could not get closest audio media type");
        return false;
    }
    // The server converts: the stream is asked for 16-bit or float samples, whatever the source's own.
    audio.sampleRate = closest.sampleRate;
    audio.channels = closest.channels;
    audio.format = closest.format == AudioFormatPcmFloat ? AudioFormatPcmFloat : AudioFormatPcm16;
    chosen = audio;
    return true;
}

bool SoundSourceCapture::Start(const AudioCaptureSettings &settings)
{
    Stop();
    m_settings = settings;
    // Cleared after Stop, which sets it, and before the thread starts, or Record would leave its
    // loop at once.
    m_stopping = false;
    const pa_sample_format_t format = m_settings.format == AudioFormatPcmFloat ? PA_SAMPLE_FLOAT32LE : PA_SAMPLE_S16LE;
    const pa_sample_spec spec{format, uint32_t(m_settings.sampleRate), uint8_t(m_settings.channels)};
    if (!pa_sample_spec_valid(&spec)) {
        LogMessage(LogError, "Could not get audio pin");
        return false;
    }
    const pa_buffer_attr attr = RecordBufferAttr(spec, 10);
    std::string error;
    m_stream = std::make_unique<PulseStream>();
    if (!m_stream->Open(true, m_settings.path.c_str(), "camera microphone", spec, attr, AudioOutput::OpenTimeoutMs,
                        error)) {
        LogMessage(LogError, "Could not record '%s': %s", m_settings.path.c_str(), error.c_str());
        m_stream.reset();
        return false;
    }
    if (m_settings.outputMode != 0) {
        m_output = std::make_unique<AudioOutput>();
        if (!m_output->Open(m_settings.outputMode, m_settings.format, m_settings.sampleRate, m_settings.channels)) {
            m_output.reset();
            m_stream.reset();
            return false;
        }
    }
    // Set before the thread exists: Record clears it when the sound fails, and a later store here
    // could undo that.
    m_running = true;
    m_recorder = std::thread([this, spec] { Record(spec); });
    return true;
}

void SoundSourceCapture::Record(const pa_sample_spec &spec)
{
    const size_t frameBytes = pa_frame_size(&spec);
    // About 10 ms per block, and at least one frame: 44100 Hz gives 441 frames, which in 16-bit
    // stereo is 1764 bytes and lasts 100000 units of 100 ns. The duration comes from the whole
    // frames, so 11025 Hz gives 110 frames and 99773 units.
    const size_t frames = std::max<size_t>(1, spec.rate / 100);
    std::vector<uint8_t> block(frames * frameBytes);
    const int64_t duration = int64_t(frames) * 10000000 / int64_t(spec.rate);
    std::string failure;
    while (!m_stopping && failure.empty()) {
        const PulseStream::Result read = m_stream->Read(block.data(), block.size());
        if (read == PulseStream::Result::Interrupted)
            break;
        if (read == PulseStream::Result::Failed) {
            failure = "read failed: " + m_stream->Error();
            break;
        }
        // Taken once the block is full, so it marks the block's end, in 100 ns units of the steady
        // clock; the start is reckoned back from it.
        const int64_t stop = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::steady_clock::now().time_since_epoch()).count() / 100;
        if (m_output) {
            if (!m_output->Write(block.data(), block.size()) && !m_stopping)
                failure = "its renderer's write failed";
        } else if (m_settings.callback) {
            m_settings.callback(m_settings, block.data(), block.size(), stop - duration, stop);
        }
    }
    // Stop's interrupt can make a read or write end early, so nothing that happens while stopping
    // is reported as an error.
    if (failure.empty() || m_stopping)
        return;
    // Not a silent end: the owner still believed it recorded.
    m_running = false;
    LogMessage(LogError, "camera microphone '%s': the sound ended by error (%s)", m_settings.path.c_str(),
               failure.c_str());
    // Runs on the recording thread, so the handler must not call Stop, which joins that very
    // thread.
    if (m_ended)
        m_ended();
}

void SoundSourceCapture::Stop()
{
    // The flag goes up before the interrupts, so a call they cut short finds it set and the loop
    // ends quietly.
    m_stopping = true;
    if (m_stream)
        m_stream->Interrupt();
    if (m_output)
        m_output->Interrupt();
    // A thread that ended by an error is still joinable, so this does not depend on m_running.
    if (m_recorder.joinable())
        m_recorder.join();
    m_running = false;
    m_output.reset();
    m_stream.reset();
}

} // namespace DirectShow
