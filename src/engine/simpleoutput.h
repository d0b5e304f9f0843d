#pragma once
// The output handler the client uses: one x264 video encoder and one AAC audio encoder shared by an
// RTMP stream output and an MP4 recording output, configured from the SimpleOutput section of
// basic.ini. The constructor throws a const char* text when something cannot be created.

#include "engine/basicoutputhandler.h"

#include <string>

// The recording output: Debian's build of the standard FFmpeg muxer output runs a helper from a
// fixed system folder, so recordings are written by our module's in-process MP4 output.
constexpr const char *RecordingOutputId = "voren_mp4_output";

class SimpleOutput : public BasicOutputHandler {
public:
    explicit SimpleOutput(OBSBasic *engine);
    ~SimpleOutput() override;

    bool StartStreaming(obs_service_t *service) override;
    bool StartRecording() override;
    void StopStreaming() override;
    void StopRecording() override;
    bool StreamingActive() const override;
    bool RecordingActive() const override;
    void Update() override;

    // The recording path for a folder: one separator, then "YYYY-MM-DD HH-MM-SS.mp4".
    static std::string RecordingPath(const std::string &folder, const std::string &fileName);

    obs_encoder_t *VideoEncoder() const { return h264; }
    obs_encoder_t *AudioEncoder() const { return aac; }

private:
    void SetupOutputs();

    OBSEncoder aac;
    OBSEncoder h264;
    std::string aacEncoderId;
};
