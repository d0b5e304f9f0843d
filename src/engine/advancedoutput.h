#pragma once
// The output handler for profiles edited by hand (Output Mode "Advanced"): the stream and the
// recording each with their own video encoder (or the recording sharing the stream's), four audio
// tracks on mixers 0..3, a standard FLV recording or an FFmpeg output, and rescaling. Configured
// from the AdvOut section of basic.ini and the two encoder settings files. The constructor throws
// a const char* text when something cannot be created. GUI thread, like its base.

#include "engine/basicoutputhandler.h"

#include <cstdint>
#include <string>

class AdvancedOutput : public BasicOutputHandler {
public:
    static constexpr int TrackCount = 4;

    explicit AdvancedOutput(OBSBasic *engine);
    ~AdvancedOutput() override;

    bool StartStreaming(obs_service_t *service) override;
    bool StartRecording() override;
    void StopStreaming() override;
    void StopRecording() override;
    bool StreamingActive() const override;
    bool RecordingActive() const override;
    void Update() override;
    // Binds the encoders to the core media and sets both outputs up; the starts do it when idle.
    void SetupOutputs();

    obs_encoder_t *StreamingEncoder() const { return h264Streaming; }
    obs_encoder_t *RecordingEncoder() const { return h264Recording; }   // null when shared or FFmpeg
    obs_encoder_t *AudioEncoder(int track) const { return aacTrack[track]; }
    bool IsFFmpegRecording() const { return ffmpegRecording; }
    bool UsesStreamEncoder() const { return useStreamEncoder; }

    // "1280x720" as the scaled size; (0, 0), no scaling, when it does not read as two numbers.
    static void ParseRescale(const char *text, uint32_t &cx, uint32_t &cy);

private:
    void UpdateStreamSettings();
    void UpdateRecordingSettings();
    void UpdateAudioSettings();
    void SetupStreaming();
    void SetupRecording();
    void SetupFFmpeg();
    int GetTrackBitrate(int track) const;
    void SetAudioTracks(obs_output_t *output, const char *multiKey, const char *countKey, const char *indexKey);
    bool RecordingHasOwnEncoder() const { return ffmpegRecording || !useStreamEncoder; }

    OBSEncoder aacTrack[TrackCount];
    OBSEncoder h264Streaming;
    OBSEncoder h264Recording;
    bool ffmpegRecording = false;
    bool useStreamEncoder = false;
    std::string aacEncoderIds[TrackCount];
};

// An encoder settings file of the profile ("ze-vovizi/basic/streamEncoder.json"); null when the
// path cannot be resolved, the file is missing or empty, or its text is no JSON object.
OBSData LoadJsonSettings(const char *name);
// Names the encoder as configured, or defaultName when the configured name is null or empty.
void SetEncoderName(obs_encoder_t *encoder, const char *name, const char *defaultName);
