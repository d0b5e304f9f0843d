/*
 * Chooses a video node and a sound source, sets them up and runs the capture. The owner calls
 * SetVideoConfig, SetAudioConfig, ConnectFilters and Start in that order; a reader thread then
 * pulls frames or a transport stream and hands the samples, put together by a PacketReassembler,
 * to the owner's callbacks. Failures on a capture thread only set a flag and signal the owner, who
 * answers with HandleEvents; that stops the old HDevice and puts a fresh, unconfigured one in its
 * place. CaptureDevice is the shell that outlives these replacements.
 */
#include "capturedevice.h"

#include "audiooutput.h"
#include "devicelisting.h"
#include "soundsourcecapture.h"
#include "tsdemux.h"
#include "videobackend.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/eventfd.h>
#include <unistd.h>

namespace DirectShow {

// Added to the distance in GetClosestVideoMediaType, so a lower number is preferred. The formats
// from 200 to 299 cost nothing, the 300s cost 5, those from 400 up 10, and those below 200 cost
// 15.
int FormatPenalty(int format)
{
    if (format >= 200 && format < 300)
        return 0;
    if (format >= 300 && format < 400)
        return 5;
    if (format >= 400)
        return 10;
    return 15;
}

namespace {

// How far a value lies outside a closed range, 0 when it is inside: 44100 against a fixed 48000
// gives 3900. The 64-bit type keeps the differences of int arguments from overflowing.
int64_t Outside(int64_t value, int64_t low, int64_t high)
{
    if (value < low)
        return low - value;
    if (value > high)
        return value - high;
    return 0;
}

} // namespace

// Takes the capability with the smallest sum of rate and channel distance. A format of 0 accepts
// each format, any other value is a hard filter. False means that no capability passed the filter,
// and result is then left untouched.
bool GetClosestAudioMediaType(const std::vector<AudioInfo> &caps, const AudioCaptureSettings &config,
                              ClosestAudioType &result)
{
    bool found = false;
    int64_t bestTotal = 0;
    for (const AudioInfo &cap : caps) {
        if (config.format != 0 && cap.format != config.format)
            continue;
        const int64_t rateDiff = Outside(config.sampleRate, cap.rateMin, cap.rateMax);
        const int64_t channelDiff = Outside(config.channels, cap.channelsMin, cap.channelsMax);
        const int64_t total = rateDiff + channelDiff;
        // Only a strictly smaller distance replaces the choice, so the first of equally near
        // capabilities stays.
        if (found && total >= bestTotal)
            continue;
        found = true;
        bestTotal = total;
        result.cap = cap;
        result.format = cap.format;
        // Outside a range the capability's own nearest value.
        result.sampleRate = int(std::clamp<int64_t>(config.sampleRate, cap.rateMin, cap.rateMax));
        result.channels = int(std::clamp<int64_t>(config.channels, cap.channelsMin, cap.channelsMax));
        const int rateStep = cap.rateStep > 0 ? cap.rateStep : 1;
        const int channelStep = cap.channelsStep > 0 ? cap.channelsStep : 1;
        // Inside the range the value is rounded down to the capability's grid, counted from its
        // minimum. Asking for 5 channels of a range from 2 to 8 in steps of 2 gives 5 - 3 % 2 = 4.
        if (channelDiff == 0)
            result.channels = config.channels - (config.channels - cap.channelsMin) % channelStep;
        if (rateDiff == 0)
            result.sampleRate = config.sampleRate - (config.sampleRate - cap.rateMin) % rateStep;
        if (total == 0)
            break;
    }
    return found;
}

// The video counterpart of GetClosestAudioMediaType: deviceFormat 0 accepts each format, and false
// means that none passed the filter.
bool GetClosestVideoMediaType(const std::vector<VideoInfo> &caps, const VideoCaptureSettings &config,
                              ClosestVideoType &result)
{
    bool found = false;
    int64_t bestTotal = 0;
    for (const VideoInfo &cap : caps) {
        if (config.deviceFormat != 0 && cap.format != config.deviceFormat)
            continue;
        const int64_t xDiff = Outside(config.cx, cap.minCX, cap.maxCX);
        const int64_t yDiff = Outside(config.cy, cap.minCY, cap.maxCY);
        const int64_t frameDiff = Outside(config.frameInterval, cap.minInterval, cap.maxInterval);
        // Pixels, 100 ns units and the format penalty are summed unweighted, so the interval
        // dominates. Asking for 333333 (30 fps) of a device fixed at 166666 (60 fps) costs 166667,
        // far more than a difference in size or format; the penalty mostly decides between formats
        // that otherwise fit alike.
        const int64_t total = xDiff + yDiff + frameDiff + FormatPenalty(cap.format);
        if (found && total >= bestTotal)
            continue;
        found = true;
        bestTotal = total;
        result.cap = cap;
        result.format = cap.format;
        result.cx = cap.minCX;
        result.cy = cap.minCY;
        result.frameInterval = cap.minInterval;
        const int granX = cap.granularityCX > 0 ? cap.granularityCX : 1;
        const int granY = cap.granularityCY > 0 ? cap.granularityCY : 1;
        // Rounded down to the granularity counted from the minimum: a width of 1000 with minimum
        // 160 and granularity 16 gives 1000 - 840 % 16 = 992.
        if (xDiff == 0)
            result.cx = config.cx - (config.cx - cap.minCX) % granX;
        if (yDiff == 0)
            result.cy = config.cy - (config.cy - cap.minCY) % granY;
        if (frameDiff == 0)
            result.frameInterval = config.frameInterval;
        // Only a format without a penalty can reach 0 and end the search early; for the others the
        // whole list is compared.
        if (total == 0)
            break;
    }
    return found;
}

// Turns samples into whole packets for the sink. Uncompressed samples pass straight through, and
// those without times are dropped. Compressed ones are gathered until the next sample with times
// shows that a new packet begins, so each packet comes out one packet late, and the last stays
// held until another follows.
void PacketReassembler::Receive(bool compressed, const MediaSample &sample, const Sink &sink)
{
    if (!sample.data || sample.size == 0)
        return;
    if (!compressed) {
        if (sample.hasTimes)
            sink(sample.data, sample.size, sample.start, sample.stop);
        return;
    }
    if (sample.hasTimes) {
        // The finished packet goes out with the times of its own first sample, so this must happen
        // before m_start and m_stop are overwritten. The sink gets a pointer into m_bytes, which
        // is valid only during the call.
        if (!m_bytes.empty())
            sink(m_bytes.data(), m_bytes.size(), m_start, m_stop);
        m_bytes.clear();
        m_start = sample.start;
        m_stop = sample.stop;
    }
    m_bytes.insert(m_bytes.end(), sample.data, sample.data + sample.size);
}

// ---- the device ---------------------------------------------------------------------------------

class HDevice {
public:
    explicit HDevice(std::shared_ptr<VideoBackend> backend) : m_backend(std::move(backend))
    {
        // The notice can come from the sound side while recording runs; SoundFailed therefore
        // touches only an atomic flag, the event descriptor and the notify callback.
        m_sound.SetEndedNotify([this] { SoundFailed(); });
    }
    ~HDevice()
    {
        Stop();
        m_sound.Stop();   // its end notice uses the event descriptor closed below
        RemoveVideo();
        if (m_eventFd >= 0)
            close(m_eventFd);
    }

    bool CreateGraph()
    {
        if (m_graphReady) {
            LogMessage(LogWarning, "Graph already created");
            return false;
        }
        // Non-blocking, so that ProcessEvents can read it when nothing has been signalled and
        // simply go on.
        m_eventFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (m_eventFd < 0) {
            LogMessage(LogError, "Failed to create IMediaEvent");
            return false;
        }
        m_graphReady = true;
        return true;
    }

    // The gate in front of each configuring call and Start: the graph must exist and nothing may
    // run. The setters rely on it to change settings without a lock, as no capture thread is alive
    // then.
    bool Checks(const char *operation) const
    {
        if (!m_graphReady) {
            LogMessage(LogError, "%s: context not initialized", operation);
            return false;
        }
        if (m_running) {
            LogMessage(LogError, "%s: cannot be used while active", operation);
            return false;
        }
        return true;
    }

    // Drops the node and what was derived from it. The reader thread uses both the node and m_row,
    // so it must have ended first; callers either passed Checks or called Stop before.
    void RemoveVideo()
    {
        m_node.reset();
        m_videoFilter.reset();
        m_videoType = MediaType();
        m_transportStream = false;
        m_row = nullptr;
        m_encoderControl = 0;
    }

    // Replaces the video side; null just removes it and succeeds. On success the caller's settings
    // are overwritten with the device path, size, interval and format really in use. On failure
    // after the first check no video is left configured.
    bool SetVideoConfig(VideoCaptureSettings *config)
    {
        if (!Checks("SetVideoConfig"))
            return false;
        RemoveVideo();
        if (!config)
            return true;
        if (config->name.empty() && config->path.empty()) {
            LogMessage(LogError, "No video device name or path specified");
            return false;
        }
        // Among the listed devices of the wanted name, the last one; a device of the wanted path ends the search.
        std::string chosenPath;
        for (const std::string &path : m_backend->NodePaths()) {
            int error = 0;
            std::unique_ptr<VideoNode> node = m_backend->OpenNode(path, error);
            std::string name;
            if (!node || !QueryCaptureName(*node, name))
                continue;
            if (!config->name.empty() && name != config->name)
                continue;
            chosenPath = path;
            if (!config->path.empty() && path == config->path)
                break;
        }
        // With a name, a wanted path that is not found falls back to the last device of that name.
        // With a path alone, the loop also ran over unrelated devices, so a choice that is not
        // that exact path counts as not found.
        if (chosenPath.empty() || (!config->path.empty() && chosenPath != config->path && config->name.empty())) {
            LogMessage(LogError, "Video device '%s': %s not found", config->name.c_str(), config->path.c_str());
            return false;
        }
        int error = 0;
        m_node = m_backend->OpenNode(chosenPath, error);
        if (!m_node) {
            LogMessage(LogError, "Could not get video filter");
            return false;
        }
        m_video = *config;
        m_video.path = chosenPath;
        if (!SetupVideoCapture()) {
            RemoveVideo();
            return false;
        }
        *config = m_video;
        return true;
    }

    bool SetupVideoCapture()
    {
        // A device with a fixed-format row skips the negotiation below. The name decides first; a
        // node that is unknown by name but offers a transport stream uses the "TS Out" row.
        const FixedFormatDevice *row = FixedFormatRowOf(m_video.name, false);
        if (!row && OffersTransportStream(*m_node))
            row = FixedFormatRowOf("TS Out", false);
        if (row)
            return SetupEncodedVideoCapture(*row);

        std::vector<VideoInfo> caps;
        if (!CollectVideoCaps(*m_node, caps)) {
            LogMessage(LogError, "Could not get IAMStreamConfig for device");
            return false;
        }
        if (m_video.keepDeviceFormat) {
            v4l2_format current = {};
            current.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            v4l2_streamparm parm = {};
            parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            int format = 0;
            if (m_node->GetFormat(current) != 0 || !VideoFormatOfV4l2(current.fmt.pix.pixelformat, format)) {
                LogMessage(LogError, "Could not get default format for video");
                return false;
            }
            m_video.cx = int(current.fmt.pix.width);
            m_video.cy = int(current.fmt.pix.height);
            // A V4L2 interval is a fraction of a second, turned here into 100 ns units: 1/30 gives
            // 1 * 10000000 / 30 = 333333. If the node does not tell its interval, the requested
            // one stays.
            if (m_node->GetParm(parm) == 0 && parm.parm.capture.timeperframe.denominator)
                m_video.frameInterval = int64_t(parm.parm.capture.timeperframe.numerator) * 10000000 /
                                        parm.parm.capture.timeperframe.denominator;
            // Zero turns off the format filter in GetClosestVideoMediaType. As both fields are
            // equal, VideoTypeChanged later sets them both to the format in use.
            m_video.deviceFormat = 0;
            m_video.format = 0;
        }
        ClosestVideoType closest;
        if (!GetClosestVideoMediaType(caps, m_video, closest)) {
            LogMessage(LogError, "Could not get closest video media type");
            return false;
        }
        v4l2_format wanted = {};
        wanted.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        wanted.fmt.pix.width = uint32_t(closest.cx);
        wanted.fmt.pix.height = uint32_t(closest.cy);
        wanted.fmt.pix.pixelformat = V4l2PixelFormatOf(closest.format);
        wanted.fmt.pix.field = V4L2_FIELD_ANY;
        // V4L2 drivers may adjust the request and write the result back into the structure, which
        // is why size, pixel format and line length are read from wanted afterwards.
        if (const int error = m_node->SetFormat(wanted)) {
            LogHResult(LogError, "Could not set video format", error);
            return false;
        }
        v4l2_streamparm parm = {};
        parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        parm.parm.capture.timeperframe.numerator = uint32_t(closest.frameInterval);
        // With this denominator the numerator is the interval in 100 ns units, without a
        // conversion.
        parm.parm.capture.timeperframe.denominator = 10000000;
        int64_t interval = closest.frameInterval;
        // The driver answers with the interval it took, which may differ from the request. When
        // the call fails or gives no denominator, the requested interval is assumed.
        if (m_node->SetParm(parm) == 0 && parm.parm.capture.timeperframe.denominator)
            interval = int64_t(parm.parm.capture.timeperframe.numerator) * 10000000 /
                       parm.parm.capture.timeperframe.denominator;
        int format = closest.format;
        VideoFormatOfV4l2(wanted.fmt.pix.pixelformat, format);
        // What the node really took.
        MediaType type;
        type.major = MajorType::Video;
        type.subtype = SubtypeOfFormat(format);
        type.hasFormat = true;
        type.width = int(wanted.fmt.pix.width);
        type.height = int(wanted.fmt.pix.height);
        type.avgTimePerFrame = interval;
        // Must come before BuildVideoFilter and the copy back to the caller, since it writes the
        // negotiated values into m_video.
        VideoTypeChanged(type, format);
        m_video.bytesPerLine = int(wanted.fmt.pix.bytesperline);
        return BuildVideoFilter(type);
    }

    // Sets up a device whose size, rate and codec come from its row instead of from negotiation.
    // m_transportStream is set last and makes Start choose ReadTransportStream and SetAudioConfig
    // take the stream's own sound.
    bool SetupEncodedVideoCapture(const FixedFormatDevice &row)
    {
        if (row.videoFormat != VideoFormatH264) {
            LogMessage(LogError, "CreateDemuxVideoPin: Invalid video format");
            return false;
        }
        v4l2_format wanted = {};
        wanted.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        wanted.fmt.pix.pixelformat = V4L2_PIX_FMT_MPEG;
        wanted.fmt.pix.width = uint32_t(row.cx);
        wanted.fmt.pix.height = uint32_t(row.cy);
        m_node->SetFormat(wanted);   // a node that only delivers the stream may refuse; it is its format anyway
        MediaType type;
        type.major = MajorType::Video;
        type.subtype = SubtypeOfFormat(VideoFormatH264);
        type.hasFormat = true;
        type.width = row.cx;
        type.height = row.cy;
        type.avgTimePerFrame = row.frameInterval;
        m_video.cx = row.cx;
        m_video.cy = row.cy;
        m_video.frameInterval = row.frameInterval;
        m_video.format = m_video.deviceFormat = row.videoFormat;
        m_video.bytesPerLine = 0;
        // Kept as a pointer, so the row has to outlive its use by SetAudioConfig and the reader
        // thread, which takes its PIDs from it.
        m_row = &row;
        if (std::string(row.match) == "IT9910") {
            m_encoderControl = FindEncoderControl();
            // Without its encoder running the box delivers no stream at all.
            if (m_encoderControl && !EncoderControl(true)) {
                // Back to 0, so that the destructor does not try to switch off an encoder that
                // never came on.
                m_encoderControl = 0;
                return false;
            }
        }
        if (!BuildVideoFilter(type))
            return false;
        m_transportStream = true;
        return true;
    }

    // The node's control that switches its encoder chip, found by name; 0 when it has none.
    uint32_t FindEncoderControl()
    {
        for (const VideoControl &control : Controls())
            if (control.name.find("Encoder") != std::string::npos && control.type == V4L2_CTRL_TYPE_BOOLEAN)
                return control.id;
        LogMessage(LogWarning, "Encoded Device: Failed to get encoder");
        return 0;
    }

    bool EncoderControl(bool on)
    {
        v4l2_control control = {};
        control.id = m_encoderControl;
        control.value = on ? 1 : 0;
        return m_node && m_node->SetControl(control) == 0;
    }

    // Takes over the type the stream really has. It is called during setup and also on the capture
    // thread when a sample brings a new type, hence the lock against an owner who is copying the
    // settings.
    void VideoTypeChanged(const MediaType &type, int format)
    {
        std::lock_guard<std::mutex> lock(m_settingsMutex);
        m_video.cx = type.width;
        m_video.cy = type.height;
        m_video.frameInterval = type.avgTimePerFrame;
        // Compared before deviceFormat is overwritten. If the output format was the same as the
        // device's, it follows the change; a caller who asked for a different output format keeps
        // it.
        const bool followed = m_video.deviceFormat == m_video.format;
        m_video.deviceFormat = format;
        if (followed)
            m_video.format = format;
        m_videoType = type;
    }

    bool BuildVideoFilter(const MediaType &type)
    {
        PinCaptureInfo info;
        info.expectedMajorType = MajorType::Video;
        info.expectedSubType = type.subtype;
        // The callback reaches back into this object, so samples may be passed to the filter only
        // while the object lives.
        info.callback = [this](const MediaSample &sample) { ReceiveVideo(sample); };
        m_videoFilter = std::make_shared<CaptureFilter>(info);
        m_videoType = type;
        LogMessage(LogDebug, "---------------------------------");
        return true;
    }

    // Chooses one of three origins: a sound server source of its own, the camera's microphone on
    // the same USB device, or the sound inside a transport stream. The last two need the video
    // device, so SetVideoConfig has to come first. Null removes the audio and succeeds.
    bool SetAudioConfig(AudioCaptureSettings *config)
    {
        if (!Checks("SetAudioConfig"))
            return false;
        // Cleared before any check of the new request, so a refused one leaves no audio configured
        // instead of the previous choice.
        m_audio = AudioCaptureSettings();
        m_hasAudio = false;
        m_audioFromSource = false;
        if (!config)
            return true;
        if (!config->fromVideoDevice && config->name.empty() && config->path.empty()) {
            LogMessage(LogError, "No audio device name or path specified");
            return false;
        }
        AudioCaptureSettings chosen;
        if (!config->fromVideoDevice) {
            if (!SoundSourceCapture::ChooseAudioDevice(*config, chosen))
                return false;
        } else if (!m_node) {
            LogMessage(LogError, "Tried to use video device's built-in audio, but no video device is present");
            return false;
        } else if (!m_transportStream) {
            // A camera's own microphone: the sound server's source on the same USB device.
            const UsbPlace usb = m_backend->UsbPlaceOf(m_video.path);
            if (!SoundSourceCapture::ChooseCameraMicrophone(*config, usb.devicePath, usb.busPath, chosen))
                return false;
        } else {
            // The transport stream's own sound, in the row's format.
            m_audio = *config;
            // Rate and format come from the row whatever the caller asked for. The format is
            // provisional, because the demuxer may report another one while running.
            m_audio.sampleRate = m_row->sampleRate;
            m_audio.channels = 2;
            m_audio.format = m_row->audioFormat;
            m_hasAudio = true;
            *config = m_audio;
            return true;
        }
        m_audio = chosen;
        m_hasAudio = true;
        m_audioFromSource = true;
        *config = m_audio;
        return true;
    }

    bool ConnectFilters()
    {
        if (!Checks("ConnectFilters"))
            return false;
        // Without video, connecting succeeds only if there is a sound server source to record
        // from.
        if (!m_videoFilter || !m_node)
            return m_hasAudio && m_audioFromSource;   // a sound server stream needs no connecting
        // A card's input switch feeds the capture node from its current input; one that has none
        // chosen gets its first.
        int input = 0;
        // Only a node with several inputs is looked at. A current input is left as it is; input 0
        // is chosen when none can be read, and only a refusal of that is an error.
        if (!m_transportStream && EnumerateInputs(*m_node).size() > 1 && m_node->GetInput(input) != 0 &&
            m_node->SetInput(0) != 0) {
            LogMessage(LogError, "HDevice::ConnectPins: Failed to connect crossbar");
            return false;
        }
        m_upstream = std::make_shared<UpstreamPin>();
        m_upstream->name = m_transportStream ? "Demuxer Video Pin" : "Video Output";
        // The filter's input pin gets the type negotiated in SetVideoConfig, and any answer other
        // than S_OK_ refuses the connection.
        const Result result = m_videoFilter->Pin()->ReceiveConnection(m_upstream, &m_videoType);
        if (result != S_OK_) {
            LogMessage(LogError, "HDevice::ConnectPins: failed to connect pins (0x%08X)", unsigned(result));
            return false;
        }
        return true;
    }

    // Returns 0 when running, 1 when the device is in use elsewhere and 2 for any other failure.
    // Everything the reader thread uses is set up before the thread starts, since it reads
    // m_output and the filter without a lock.
    int Start()
    {
        if (!Checks("Start"))
            return 2;
        const bool video = m_node && m_videoFilter;
        const bool sourceAudio = m_hasAudio && m_audioFromSource;
        // Sound alone needs no reader thread; m_sound records by itself.
        if (!video) {
            if (sourceAudio && m_sound.Start(m_audio)) {
                m_running = true;
                return 0;
            }
            LogMessage(LogError, "Run failed");
            return 2;
        }
        // A transport stream's own sound played instead of handed over: its renderer, in the
        // row's rate and two channels whatever the stream carries.
        if (m_hasAudio && !m_audioFromSource && m_audio.outputMode != 0) {
            m_output = std::make_unique<AudioOutput>();
            if (!m_output->Open(m_audio.outputMode, AudioFormatPcm16, m_audio.sampleRate, m_audio.channels)) {
                m_output.reset();
                LogMessage(LogError, "Run failed");
                return 2;
            }
        }
        // The encoder was switched on in SetupEncodedVideoCapture and gets time to settle before
        // streaming is asked for.
        if (m_encoderControl)
            std::this_thread::sleep_for(std::chrono::milliseconds(CaptureDevice::EncoderSettleMs));
        const int error = m_node->StartStreaming();
        // The renderer is dropped by hand on this path and the next, because m_running is still
        // false and Stop would return without doing anything.
        if (error == -EBUSY) {
            m_output.reset();
            LogMessage(LogError, "Run failed, device already in use");
            return 1;
        }
        if (error != 0) {
            m_output.reset();
            LogHResult(LogError, "Run failed", error);
            return 2;
        }
        m_videoFilter->Run();
        // Reset before the thread exists. Set any later, it could leave the flag of an earlier run
        // in place and end the new reader at once.
        m_stopping = false;
        m_running = true;
        m_reader = std::thread([this] { m_transportStream ? ReadTransportStream() : ReadFrames(); });
        // Silence from a camera whose microphone would not start is a failure, not a success:
        // the whole graph stops, as one that does not run.
        if (sourceAudio && !m_sound.Start(m_audio)) {
            // Works as a full teardown because m_running is already true and the reader is already
            // started.
            Stop();
            LogMessage(LogError, "Run failed");
            return 2;
        }
        return 0;
    }

    // Ends a run and does nothing when none is active. The order matters: the reader is woken and
    // joined first, and only then are the renderer, the node and the filter it uses taken away. It
    // must not be called on the reader thread, which would have to join itself.
    void Stop()
    {
        if (!m_running)
            return;
        m_stopping = true;
        if (m_output)
            m_output->Interrupt();   // the reader may wait on a stalled sound server
        // The reader checks m_stopping between frames, and NextFrame comes back with -EAGAIN when
        // no frame arrives, so the join does not depend on the device still delivering.
        if (m_reader.joinable())
            m_reader.join();
        m_sound.Stop();
        m_output.reset();
        if (m_node)
            m_node->StopStreaming();
        if (m_videoFilter)
            m_videoFilter->Stop();
        m_running = false;
    }

    // The reader thread for ordinary capture nodes: each frame becomes one sample that is passed
    // to the filter's pin and comes back through ReceiveVideo.
    void ReadFrames()
    {
        while (!m_stopping) {
            CapturedFrame frame;
            const int result = m_node->NextFrame(frame, 100);
            // No frame yet is no error; it only gives the loop a chance to see m_stopping. Any
            // other result counts as the device being gone.
            if (result == -EAGAIN)
                continue;
            if (result != 0) {
                DeviceLost();
                return;
            }
            MediaSample sample;
            sample.data = frame.data;
            sample.size = frame.size;
            sample.hasTimes = frame.hasTimestamp;
            sample.start = frame.timestamp;
            // The end is derived, not measured: one negotiated interval after the start, 333333
            // units later at 30 fps.
            sample.stop = frame.timestamp + m_video.frameInterval;
            m_videoFilter->Pin()->Receive(&sample);
        }
    }

    // The reader thread for transport streams. The demuxer pulls bytes through read, asks whether
    // to stop, and hands back video and audio units, which are sent on to the filter, the renderer
    // or the audio callback.
    void ReadTransportStream()
    {
        std::vector<uint8_t> pending;
        size_t offset = 0;
        bool lost = false;
        auto read = [&](uint8_t *buf, int size) -> int {
            // A new chunk is fetched only when the previous one is used up. With 1000 bytes
            // pending and requests of 400, the calls return 400, 400 and 200, and the fourth
            // fetches again.
            if (offset >= pending.size()) {
                CapturedFrame chunk;
                const int result = m_node->NextFrame(chunk, 100);
                // 0 tells the demuxer that nothing came this time, -1 that the stream is over.
                if (result == -EAGAIN)
                    return 0;
                if (result != 0) {
                    lost = true;
                    return -1;
                }
                // Copied because the rest of a chunk is needed in later calls, when the captured
                // frame no longer exists.
                pending.assign(chunk.data, chunk.data + chunk.size);
                offset = 0;
            }
            const int count = int(std::min(size_t(size), pending.size() - offset));
            memcpy(buf, pending.data() + offset, size_t(count));
            offset += size_t(count);
            return count;
        };
        TsDemuxer demuxer(m_row->videoPid, m_row->audioPid);
        demuxer.Run(read, [this] { return m_stopping.load(); },
                    [this](bool video, const uint8_t *data, size_t size, bool hasTime, int64_t time) {
                        MediaSample sample;
                        sample.data = data;
                        sample.size = size;
                        sample.hasTimes = hasTime;
                        sample.start = time;
                        // Audio units have no known length here, so their end equals their start.
                        sample.stop = time + (video ? m_video.frameInterval : 0);
                        // Sound goes to the renderer if there is one, otherwise to the audio
                        // callback if the stream's own sound was configured. With neither it is
                        // dropped, as when a sound server source is recorded instead.
                        if (video)
                            m_videoFilter->Pin()->Receive(&sample);
                        else if (m_output)
                            PlayEncoded(data, size);
                        else if (m_hasAudio && !m_audioFromSource)
                            ReceiveAudio(sample);
                    },
                    [this](int audioFormat) {   // what the stream really carries
                        std::lock_guard<std::mutex> lock(m_settingsMutex);
                        // PlayEncoded passes this on with each frame, so a change here makes the
                        // renderer open the matching decoder.
                        m_audio.format = audioFormat;
                    });
        // A read that fails while the owner is stopping is no loss and must not trigger a rebuild.
        if (lost && !m_stopping)
            DeviceLost();
    }

    // A transport stream's sound on its renderer. A renderer whose server went away ends the sound
    // as a broken microphone does, told once; the picture goes on until the owner acts.
    void PlayEncoded(const uint8_t *data, size_t size)
    {
        // m_soundFailed stays set, so later frames return at once and the failure is told only
        // once. A write cut short by Stop also returns false, which is why m_stopping is checked
        // last.
        if (m_soundFailed || m_output->WriteEncoded(m_audio.format, data, size) || m_stopping)
            return;
        LogMessage(LogError, "transport stream sound: the sound ended by error (its renderer's write failed)");
        SoundFailed();
    }

    void DeviceLost()
    {
        // Set before the signal, so that an owner who wakes up finds the reason in ProcessEvents.
        // Neither this flag nor m_soundFailed is reset; a rebuild brings a new object instead.
        m_lost = true;
        SignalEvent();
    }

    // The sound server's side ended by error while running: the device stops as a whole, as one
    // whose microphone would not start, and its owner hears of it as of a lost device.
    void SoundFailed()
    {
        m_soundFailed = true;
        SignalEvent();
    }

    // Wakes the owner both ways, through the event descriptor and the callback. The callback runs
    // on the thread that met the failure, so it should only pass the word on: calling Stop from it
    // would make the reader join itself.
    void SignalEvent()
    {
        const uint64_t one = 1;
        if (m_eventFd >= 0 && write(m_eventFd, &one, sizeof one) < 0)
            LogMessage(LogWarning, "HDevice: cannot signal the device loss");
        if (m_notify)
            m_notify();
    }

    void ReceiveVideo(const MediaSample &sample)
    {
        if (!m_video.callback)
            return;
        // The new type is stored first, so the callback already sees the size and format that
        // belong to this sample.
        if (sample.newType) {
            int format = 0;
            VideoFormatOfFourcc(sample.newType->subtype, format);
            VideoTypeChanged(*sample.newType, format);
        }
        // Formats from VideoFormatMJPEG upward count as compressed and are gathered into packets.
        // The order of the format numbers therefore matters, as it does for AudioFormatAac in
        // ReceiveAudio.
        m_videoAssembly.Receive(m_video.format >= VideoFormatMJPEG, sample,
                                [this](const uint8_t *data, size_t size, int64_t start, int64_t stop) {
                                    m_video.callback(m_video, data, size, start, stop);
                                });
    }

    void ReceiveAudio(const MediaSample &sample)
    {
        if (!m_audio.callback)
            return;
        m_audioAssembly.Receive(m_audio.format >= AudioFormatAac, sample,
                                [this](const uint8_t *data, size_t size, int64_t start, int64_t stop) {
                                    m_audio.callback(m_audio, data, size, start, stop);
                                });
    }

    // Event 31 (device lost): wanted rebuild, the stream taken down.
    void ProcessEvents()
    {
        uint64_t count = 0;
        // Reading sets the descriptor's counter back to 0, so it stops polling as readable. The
        // count itself decides nothing; the two flags do.
        if (m_eventFd >= 0 && read(m_eventFd, &count, sizeof count) < 0)
            count = 0;
        // If both flags are set, the lost device is reported, not the sound.
        if (m_soundFailed && !m_lost) {
            // Aborted by an error (EC_ERRORABORT, 3): the stream is taken down and rebuilt.
            LogMessage(LogInfo, "Event code: %#04x\n   params: %d, %d\n", 3, 0, 0);
            m_rebuildWanted = true;
            Stop();
            RemoveVideo();
            return;
        }
        if (!m_lost)
            return;
        // Device lost (31): no interface pointer to pass on here; the second parameter 0 means
        // removed, as the event has it.
        LogMessage(LogInfo, "Event code: %#04x\n   params: %d, %d\n", 31, 0, 0);
        m_rebuildWanted = true;
        Stop();
        RemoveVideo();
    }

    // Lists the node's usable controls with their current values; without a node the list is
    // empty.
    std::vector<VideoControl> Controls() const
    {
        std::vector<VideoControl> controls;
        if (!m_node)
            return controls;
        v4l2_queryctrl query = {};
        // With this flag the driver returns the first control whose id is higher than the given
        // one and writes that id back without the flag, so it is added again after each step. The
        // loop ends when no higher control exists.
        query.id = V4L2_CTRL_FLAG_NEXT_CTRL;
        while (m_node->QueryControl(query) == 0) {
            // Class entries are only headings between the controls and have no value.
            if (!(query.flags & V4L2_CTRL_FLAG_DISABLED) && query.type != V4L2_CTRL_TYPE_CTRL_CLASS) {
                VideoControl control;
                // The name is a fixed-size field, and the bounded length keeps the copy inside it
                // even when no terminator is present.
                control.id = query.id;
                control.name.assign(reinterpret_cast<const char *>(query.name),
                                    strnlen(reinterpret_cast<const char *>(query.name), sizeof query.name));
                control.type = int(query.type);
                control.minimum = query.minimum;
                control.maximum = query.maximum;
                control.step = query.step;
                control.defaultValue = query.default_value;
                v4l2_control value = {};
                value.id = query.id;
                // A control that cannot be read, such as a write-only one, shows its default.
                control.value = m_node->GetControl(value) == 0 ? value.value : query.default_value;
                controls.push_back(control);
            }
            query.id |= V4L2_CTRL_FLAG_NEXT_CTRL;
        }
        return controls;
    }

    // The card's input switch on a node of its own: the streaming one belongs to the capture
    // thread, and V4L2's input and standard are the device's, whichever node sets them.
    std::unique_ptr<VideoNode> OpenCrossbar() const
    {
        int error = 0;
        std::unique_ptr<VideoNode> node =
            m_node && !m_transportStream ? m_backend->OpenNode(m_video.path, error) : nullptr;
        if (!node || EnumerateInputs(*node).size() < 2) {
            LogMessage(LogWarning, "Failed to find crossbar");
            return nullptr;
        }
        return node;
    }

    // Presents the input switch and, where the node lists any, the video standards as menu
    // controls. Their values are positions in the lists, which SetCrossbarControl reads back in
    // the same way.
    std::vector<VideoControl> CrossbarControls() const
    {
        std::vector<VideoControl> controls;
        std::unique_ptr<VideoNode> node = OpenCrossbar();
        if (!node)
            return controls;
        VideoControl input;
        input.id = CrossbarInputControl;
        input.name = "Video Input";
        input.type = V4L2_CTRL_TYPE_MENU;
        for (const v4l2_input &entry : EnumerateInputs(*node))
            input.items.emplace_back(reinterpret_cast<const char *>(entry.name),
                                     strnlen(reinterpret_cast<const char *>(entry.name), sizeof entry.name));
        input.maximum = int(input.items.size()) - 1;
        node->GetInput(input.value);
        controls.push_back(input);
        const std::vector<v4l2_standard> standards = EnumerateStandards(*node);
        if (standards.empty())
            return controls;
        VideoControl standard;
        standard.id = CrossbarStandardControl;
        standard.name = "Video Standard";
        standard.type = V4L2_CTRL_TYPE_MENU;
        standard.maximum = int(standards.size()) - 1;
        v4l2_std_id current = 0;
        node->GetStd(current);
        for (size_t i = 0; i < standards.size(); ++i) {
            standard.items.emplace_back(reinterpret_cast<const char *>(standards[i].name),
                                        strnlen(reinterpret_cast<const char *>(standards[i].name), sizeof standards[i].name));
            // A list entry may stand for several standards, one bit each, and the current value
            // has to be wholly contained in it. An entry 0xff contains a current 0x01, but an
            // entry 0x01 does not match a current 0xff. Of several matches the last one stays.
            if (current && (standards[i].id & current) == current)
                standard.value = int(i);
        }
        controls.push_back(standard);
        return controls;
    }

    bool SetCrossbarControl(uint32_t id, int value)
    {
        std::unique_ptr<VideoNode> node = OpenCrossbar();
        // Negative positions are refused here, before the casts to size_t below would turn them
        // into very large numbers.
        if (!node || value < 0)
            return false;
        if (id == CrossbarInputControl)
            return size_t(value) < EnumerateInputs(*node).size() && node->SetInput(value) == 0;
        const std::vector<v4l2_standard> standards = EnumerateStandards(*node);
        // The lists are read again on each call, so the position is checked against what the node
        // offers now.
        return id == CrossbarStandardControl && size_t(value) < standards.size() &&
               node->SetStd(standards[size_t(value)].id) == 0;
    }

    bool SetControl(uint32_t id, int value)
    {
        v4l2_control control = {};
        control.id = id;
        control.value = value;
        return m_node && m_node->SetControl(control) == 0;
    }

    std::shared_ptr<VideoBackend> m_backend;
    std::function<void()> m_notify;
    std::unique_ptr<VideoNode> m_node;
    std::shared_ptr<CaptureFilter> m_videoFilter;
    std::shared_ptr<UpstreamPin> m_upstream;
    MediaType m_videoType;
    // Guards m_video and m_audio where a capture thread changes them (the stream's own type or
    // audio format) while the owner may copy them; the owner's own writes happen only while no
    // capture thread runs.
    mutable std::mutex m_settingsMutex;
    VideoCaptureSettings m_video;
    AudioCaptureSettings m_audio;
    bool m_hasAudio = false;
    bool m_audioFromSource = false;   // recorded from a sound server source, not the transport stream
    const FixedFormatDevice *m_row = nullptr;
    // 0 means that there is no encoder to switch, in which case Start skips its wait and the
    // destructor its shutdown.
    uint32_t m_encoderControl = 0;
    bool m_graphReady = false;
    bool m_transportStream = false;
    // Used on the owner's thread only; the capture threads look at m_stopping instead.
    bool m_running = false;
    bool m_rebuildWanted = false;
    std::atomic<bool> m_lost{false};
    std::atomic<bool> m_soundFailed{false};   // the sound server's side ended by error
    std::atomic<bool> m_stopping{false};
    std::thread m_reader;
    SoundSourceCapture m_sound;   // the sound server's side of the audio, recording while running
    std::unique_ptr<AudioOutput> m_output;   // the transport stream's sound renderer while running
    int m_eventFd = -1;
    PacketReassembler m_videoAssembly;   // capture thread only
    PacketReassembler m_audioAssembly;
};

// m_device is built from m_backend, so m_backend has to be declared before it in the class,
// because members are initialised in order of declaration. Without a given backend the current one
// is used.
CaptureDevice::CaptureDevice(bool createGraph, std::shared_ptr<VideoBackend> backend)
    : m_backend(backend ? std::move(backend) : CurrentVideoBackend()), m_device(std::make_unique<HDevice>(m_backend))
{
    if (createGraph)
        m_device->CreateGraph();
}

CaptureDevice::~CaptureDevice()
{
    // The encoder is switched off only after the stream has stopped and settled, and while the
    // node is still open. Without an encoder, HDevice's own destructor does the stopping.
    if (m_device && m_device->m_encoderControl) {
        m_device->Stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(EncoderSettleMs));
        m_device->EncoderControl(false);
    }
}

// Replaces the device by an empty one with a graph. The old one is stopped by its destructor, and
// its settings are gone, so the owner has to configure, connect and start again.
bool CaptureDevice::RebuildGraph()
{
    m_device = std::make_unique<HDevice>(m_backend);
    m_device->m_notify = m_notify;
    return m_device->CreateGraph();
}

// Leaves a device without a graph: IsValid is false and the setters refuse until RebuildGraph is
// called.
void CaptureDevice::DropGraph()
{
    m_device = std::make_unique<HDevice>(m_backend);
    m_device->m_notify = m_notify;
}

void CaptureDevice::SetEventNotify(std::function<void()> notify)
{
    // Kept here as well, so that RebuildGraph and DropGraph can give it to the next device.
    // Capture threads read the device's copy without a lock, so it should be set while nothing
    // runs.
    m_notify = notify;
    m_device->m_notify = std::move(notify);
}
bool CaptureDevice::IsValid() const { return m_device->m_graphReady; }
bool CaptureDevice::SetVideoConfig(VideoCaptureSettings *config) { return m_device->SetVideoConfig(config); }
bool CaptureDevice::SetAudioConfig(AudioCaptureSettings *config) { return m_device->SetAudioConfig(config); }
bool CaptureDevice::ConnectFilters() { return m_device->ConnectFilters(); }
int CaptureDevice::Start() { return m_device->Start(); }
void CaptureDevice::Stop() { m_device->Stop(); }

bool CaptureDevice::VideoSettingsOf(VideoCaptureSettings &settings) const
{
    if (!m_device->m_videoFilter)
        return false;
    // A capture thread may be changing size or format at this moment; the lock makes the copy
    // consistent.
    std::lock_guard<std::mutex> lock(m_device->m_settingsMutex);
    settings = m_device->m_video;
    return true;
}

bool CaptureDevice::AudioSettingsOf(AudioCaptureSettings &settings) const
{
    if (!m_device->m_hasAudio)
        return false;
    std::lock_guard<std::mutex> lock(m_device->m_settingsMutex);
    settings = m_device->m_audio;
    return true;
}

bool CaptureDevice::VideoDeviceIdOf(DeviceId &id) const
{
    if (!m_device->m_videoFilter)
        return false;
    std::lock_guard<std::mutex> lock(m_device->m_settingsMutex);
    id.name = m_device->m_video.name;
    id.path = m_device->m_video.path;
    return true;
}

bool CaptureDevice::AudioDeviceIdOf(DeviceId &id) const
{
    if (!m_device->m_hasAudio)
        return false;
    std::lock_guard<std::mutex> lock(m_device->m_settingsMutex);
    id.name = m_device->m_audio.name;
    id.path = m_device->m_audio.path;
    return true;
}

int CaptureDevice::EventHandle() const
{
    if (m_device->m_eventFd < 0) {
        LogMessage(LogError, "in HDevice::GetEventHandle mEvent is NULL ");
        return -1;
    }
    // The caller owns the duplicate and closes it. It shares the counter with the original, but
    // stays tied to this device: after a rebuild a new handle has to be fetched.
    const int fd = dup(m_device->m_eventFd);
    if (fd < 0)
        LogMessage(LogError, "in HDevice::GetEventHandle DuplicateHandle is false ");
    return fd;
}

// True means that the device was lost or its sound failed and an empty one with a graph is ready
// to be configured again. False means that nothing happened or that the new graph could not be
// made.
bool CaptureDevice::HandleEvents()
{
    m_device->ProcessEvents();
    if (m_device->m_rebuildWanted)
        return RebuildGraph();
    return false;
}

bool CaptureDevice::RebuildWanted() const { return m_device->m_rebuildWanted; }

// Type 0 gives the node's own controls and type 2 those of the input switch. Type 2 on a node
// without a switch, and each other type, ends in the warning and an empty list.
std::vector<VideoControl> CaptureDevice::PropertyControls(int type) const
{
    if (type == 2) {
        std::vector<VideoControl> crossbar = m_device->CrossbarControls();
        if (!crossbar.empty())
            return crossbar;
    } else if (type == 3) {
        LogMessage(LogWarning, "Failed to find crossbar2");
    }
    if (type != 0) {
        LogMessage(LogWarning, "Could not find filter to open dialog type: %d with", type);
        return {};
    }
    return m_device->Controls();
}

bool CaptureDevice::SetPropertyControl(int type, uint32_t id, int value)
{
    if (type == 2)
        return m_device->SetCrossbarControl(id, value);
    return type == 0 && m_device->SetControl(id, value);
}

std::shared_ptr<CaptureFilter> CaptureDevice::VideoCaptureFilter() const { return m_device->m_videoFilter; }

} // namespace DirectShow
