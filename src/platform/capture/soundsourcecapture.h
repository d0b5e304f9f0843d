#pragma once
// The capture path of a sound-server source: a camera's own microphone (the PulseAudio source on
// the camera's USB device) or an audio device of its own (a capture source found by name and
// path). Chosen and started on the owner thread; records on a thread of its own in 10 ms blocks of
// 16-bit or float PCM, each handed to the settings' callback with its times or, with an output
// mode, played on the default sink.

#include "capturedevice.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

struct pa_sample_spec;

namespace DirectShow {

class AudioOutput;
class PulseStream;

class SoundSourceCapture {
public:
    SoundSourceCapture();
    ~SoundSourceCapture();   // stops first
    SoundSourceCapture(const SoundSourceCapture &) = delete;
    SoundSourceCapture &operator=(const SoundSourceCapture &) = delete;

    // The settings for the microphone of the camera on USB device usbDevice (bus path usbBusPath,
    // as FindDeviceMicrophone takes them): the request with the source's name and path, its
    // largest rate and channel count, in 16-bit samples. False when the camera has none.
    static bool ChooseCameraMicrophone(const AudioCaptureSettings &request, const std::string &usbDevice,
                                       const std::string &usbBusPath, AudioCaptureSettings &chosen);
    // The settings for the capture source the request names (by name and path, as video devices
    // are found), in the format of its capabilities closest to the request, or its own with
    // keepDeviceFormat. False when there is no such source.
    static bool ChooseAudioDevice(const AudioCaptureSettings &request, AudioCaptureSettings &chosen);

    // Records the chosen source until Stop or an error. False when the server refuses the stream
    // or the output mode's renderer, or does not answer within AudioOutput::OpenTimeoutMs.
    bool Start(const AudioCaptureSettings &settings);
    // Ends the recording and waits for its thread; harmless when none runs. Returns within a bound
    // however the server behaves: its blocked read or write is interrupted, not waited for.
    void Stop();
    // True from a successful Start until Stop or until the sound ended by error.
    bool IsRunning() const { return m_running; }
    // Called on the recording thread when the sound ends by error (the server went away, the
    // stream broke), after the log line and after IsRunning turned false. Set before Start.
    void SetEndedNotify(std::function<void()> notify) { m_ended = std::move(notify); }

private:
    void Record(const pa_sample_spec &spec);   // the recording thread

    AudioCaptureSettings m_settings;   // what the recording thread hands over, fixed while it runs
    std::function<void()> m_ended;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_running{false};
    // Both live until the recording thread has been joined: Stop interrupts them from its thread.
    std::unique_ptr<PulseStream> m_stream;
    std::unique_ptr<AudioOutput> m_output;   // the renderer of an output mode while recording
    std::thread m_recorder;
};

} // namespace DirectShow
