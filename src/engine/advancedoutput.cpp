/*
 * Streams and records with settings from the AdvOut section and two JSON encoder files. The
 * constructor builds the outputs and encoders once and throws if one cannot be made. Each start
 * then refreshes the encoder settings, connects encoders to outputs through SetupOutputs if
 * nothing is active, and starts its own output. Recording takes one of three forms, fixed at
 * construction: an FFmpeg output fed with raw media, a file output with its own video encoder, or
 * a file output sharing the stream's encoder. A shared encoder keeps its video settings while the
 * other output is using it.
 */
#include "engine/advancedoutput.h"

#include "engine/aacbitrates.h"
#include "engine/framethreadshold.h"
#include "engine/obsbasic.h"

#include <obs-ext/obs-ext.h>
#include <platform/configfiles.h>
#include <shell/configpath.h>
#include <shell/errorbox.h>

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstdio>

#include <util/bmem.h>
#include <util/dstr.h>

namespace {

constexpr const char *StreamEncoderFile = "ze-vovizi/basic/streamEncoder.json";
constexpr const char *RecordEncoderFile = "ze-vovizi/basic/recordEncoder.json";

// Track counts and indexes name one of the four audio encoders; anything else would index past them.
int TrackNumber(config_t *config, const char *key)
{
    // Checked at 64 bits before narrowing, so a huge value cannot wrap into the range. A value of
    // 0 gives 1, and one above the range gives TrackCount.
    const int64_t value = config_get_int(config, "AdvOut", key);
    if (value >= 1 && value <= AdvancedOutput::TrackCount)
        return int(value);
    blog(LOG_WARNING, "basic.ini: AdvOut/%s %lld is not 1..%d; using %d", key, (long long)value,
         AdvancedOutput::TrackCount, value < 1 ? 1 : AdvancedOutput::TrackCount);
    return value < 1 ? 1 : AdvancedOutput::TrackCount;
}

obs_encoder_t *CreateVideoEncoder(const char *id, const char *name, obs_data_t *settings)
{
    // An unknown id ends here as null, which the constructor turns into its exception.
    if (!id || !obs_encoder_type_exists(id)) {
        blog(LOG_ERROR, "Encoder type '%s' is not registered", id ? id : "");
        return nullptr;
    }
    return obs_video_encoder_create(id, name, settings, nullptr);
}

const char *StringOrEmpty(const char *text) { return text ? text : ""; }

} // namespace

OBSData LoadJsonSettings(const char *name)
{
    // Starts out null, and is returned so for a missing path, a blank file or text that does not
    // parse. Callers must allow for null.
    OBSData settings;
    char *path = GetConfigPathCopy(name);
    if (!path)
        return settings;
    const platform::FileContent file = platform::ReadConfigFile(path);
    if (file.access == platform::FileAccess::Refused)
        ConfigFileErrorBox(path);
    // Freed only now because the error box still needs the path; the log line further down uses
    // name instead.
    bfree(path);
    const QByteArray &text = file.content;
    if (text.trimmed().isEmpty())
        return settings;
    obs_data_t *parsed = obs_data_create_from_json(text.constData());
    if (!parsed) {
        blog(LOG_WARNING, "%s holds no JSON object; the encoder keeps its defaults", name);
        return settings;
    }
    settings = parsed;
    obs_data_release(parsed);
    return settings;
}

void SetEncoderName(obs_encoder_t *encoder, const char *name, const char *defaultName)
{
    obs_encoder_set_name(encoder, name && *name ? name : defaultName);
}

// Reads "1280x720" as 1280 and 720. Text that does not give both numbers, such as "1280", leaves 0
// and 0, which libobs takes as no scaling.
void AdvancedOutput::ParseRescale(const char *text, uint32_t &cx, uint32_t &cy)
{
    cx = 0;
    cy = 0;
    unsigned width = 0, height = 0;
    if (text && *text && sscanf(text, "%ux%u", &width, &height) == 2) {
        cx = width;
        cy = height;
    }
}

AdvancedOutput::AdvancedOutput(OBSBasic *engine) : BasicOutputHandler(engine)
{
    config_t *config = engine->Config();
    const char *recType = config_get_string(config, "AdvOut", "RecType");
    const char *streamEncoder = config_get_string(config, "AdvOut", "Encoder");
    const char *recordEncoder = config_get_string(config, "AdvOut", "RecEncoder");
    // Both comparisons ignore case, so "ffmpeg" counts as well. These two flags are read once
    // here; a changed recording type needs a new handler.
    ffmpegRecording = recType && astrcmpi(recType, "FFmpeg") == 0;
    useStreamEncoder = recordEncoder && astrcmpi(recordEncoder, "none") == 0;
    OBSData streamSettings = LoadJsonSettings(StreamEncoderFile);
    OBSData recordSettings = LoadJsonSettings(RecordEncoderFile);

    obs_output_t *stream = CreateOutput("rtmp_output", "adv_stream");
    streamOutput = stream;
    // Creation hands over one reference and the assignment adds another. Giving back the first
    // leaves the member holding the output; the same pattern follows for each output and encoder
    // below.
    obs_output_release(stream);
    if (!streamOutput)
        throw "Failed to create stream output (advanced output)";

    if (ffmpegRecording) {
        obs_output_t *record = CreateOutput("ffmpeg_output", "adv_ffmpeg_output");
        recordOutput = record;
        obs_output_release(record);
        if (!recordOutput)
            throw "Failed to create recording FFmpeg output (advanced output)";
    } else {
        obs_output_t *record = CreateOutput("flv_output", "adv_file_output");
        recordOutput = record;
        obs_output_release(record);
        if (!recordOutput)
            throw "Failed to create recording output (advanced output)";
        // With a shared encoder h264Recording stays null, which Update and SetupOutputs test
        // before they touch it.
        if (!useStreamEncoder) {
            obs_encoder_t *video = CreateVideoEncoder(recordEncoder, "recording_h264", recordSettings);
            h264Recording = video;
            obs_encoder_release(video);
            if (!h264Recording)
                throw "Failed to create recording h264 encoder (advanced output)";
        }
    }

    obs_encoder_t *video = CreateVideoEncoder(streamEncoder, "streaming_h264", streamSettings);
    h264Streaming = video;
    obs_encoder_release(video);
    if (!h264Streaming)
        throw "Failed to create streaming h264 encoder (advanced output)";

    for (int i = 0; i < TrackCount; ++i) {
        char name[16];
        snprintf(name, sizeof(name), "adv_aac%d", i);
        // Track i encodes audio mix i. A configured bitrate that the encoder does not offer ends
        // in the exception below.
        if (!CreateAACEncoder(aacTrack[i], aacEncoderIds[i], GetTrackBitrate(i), name, size_t(i)))
            throw "Failed to create audio encoder (advanced output)";
    }

    // Comes last, so an exception above leaves no signal connected to a handler that was never
    // finished.
    ConnectOutputSignals();
}

AdvancedOutput::~AdvancedOutput()
{
    // libobs must not call back into a handler that is going away.
    DisconnectOutputSignals();
    // An FFmpeg recording still running stops here, not in its release.
    if (ffmpegRecording && obs_output_active(recordOutput))
        StopRecording();
}

// Tracks count from 0 in the code and from 1 in the configuration: track 0 reads Track1Bitrate.
int AdvancedOutput::GetTrackBitrate(int track) const
{
    char key[32];
    snprintf(key, sizeof(key), "Track%dBitrate", track + 1);
    return int(config_get_uint(engine->Config(), "AdvOut", key));
}

void AdvancedOutput::Update()
{
    UpdateStreamSettings();
    // h264Recording is null both for FFmpeg recording and for a shared encoder; in the shared case
    // the stream update above has already covered it.
    if (h264Recording && !ffmpegRecording)
        UpdateRecordingSettings();
    UpdateAudioSettings();
}

void AdvancedOutput::UpdateStreamSettings()
{
    OBSData settings = LoadJsonSettings(StreamEncoderFile);
    // Without a usable file an empty object stands in, so the service has something to write its
    // settings into.
    if (!settings) {
        obs_data_t *empty = obs_data_create();
        settings = empty;
        obs_data_release(empty);
    }
    // Applied after the file has been loaded, so the service's values win over the user's.
    if (config_get_bool(engine->Config(), "AdvOut", "ApplyServiceSettings"))
        obs_service_apply_encoder_settings(engine->GetService(), settings, nullptr);

    const video_format format = video_output_get_format(obs_get_video());
    // With any other video format, such as I444, the stream encoder is asked to take its frames as
    // NV12.
    if (format != VIDEO_FORMAT_NV12 && format != VIDEO_FORMAT_I420)
        obs_encoder_set_preferred_video_format(h264Streaming, VIDEO_FORMAT_NV12);
    obs_encoder_update(h264Streaming, settings);
}

void AdvancedOutput::UpdateRecordingSettings()
{
    OBSData settings = LoadJsonSettings(RecordEncoderFile);
    // Unlike the stream's settings, a missing file changes nothing here: the encoder keeps what it
    // has.
    if (settings && h264Recording)
        obs_encoder_update(h264Recording, settings);
}

void AdvancedOutput::UpdateAudioSettings()
{
    config_t *config = engine->Config();
    const bool applyService = config_get_bool(config, "AdvOut", "ApplyServiceSettings");
    const int streamTrack = TrackNumber(config, "TrackIndex");
    for (int i = 0; i < TrackCount; ++i) {
        char key[32], defaultName[16];
        snprintf(key, sizeof(key), "Track%dName", i + 1);
        snprintf(defaultName, sizeof(defaultName), "Track%d", i + 1);
        SetEncoderName(aacTrack[i], config_get_string(config, "AdvOut", key), defaultName);

        obs_data_t *settings = obs_data_create();
        obs_data_set_int(settings, "bitrate", GetTrackBitrate(i));
        // The service's audio settings go to the streaming track alone: with TrackIndex 2 that is
        // i = 1. The other tracks keep the configured bitrate.
        if (applyService && i + 1 == streamTrack)
            obs_service_apply_encoder_settings(engine->GetService(), nullptr, settings);
        obs_encoder_update(aacTrack[i], settings);
        obs_data_release(settings);
    }
}

// Called only while no output is active, because libobs does not change the scaled size of a
// running encoder.
void AdvancedOutput::SetupOutputs()
{
    obs_encoder_set_video(h264Streaming, obs_get_video());
    if (h264Recording)
        obs_encoder_set_video(h264Recording, obs_get_video());
    for (const OBSEncoder &encoder : aacTrack)
        obs_encoder_set_audio(encoder, obs_get_audio());

    SetupStreaming();
    if (ffmpegRecording)
        SetupFFmpeg();
    else
        SetupRecording();
}

// Connects audio encoders to an output by the three configuration keys it is given, so that
// streaming and recording share the same rules.
void AdvancedOutput::SetAudioTracks(obs_output_t *output, const char *multiKey, const char *countKey,
                                    const char *indexKey)
{
    config_t *config = engine->Config();
    if (config_get_bool(config, "AdvOut", multiKey)) {
        const int count = TrackNumber(config, countKey);
        // With a count of 2, slots 0 and 1 get tracks 1 and 2. The loop still visits the remaining
        // slots to set them to null, so encoders from an earlier, larger count do not stay
        // attached.
        for (int i = 0; i < TrackCount; ++i)
            obs_output_set_audio_encoder(output, i < count ? aacTrack[i].Get() : nullptr, size_t(i));
    } else {
        // One track goes into slot 0 whatever its number: index 3 picks aacTrack[2].
        obs_output_set_audio_encoder(output, aacTrack[TrackNumber(config, indexKey) - 1], 0);
    }
}

void AdvancedOutput::SetupStreaming()
{
    config_t *config = engine->Config();
    uint32_t cx = 0, cy = 0;
    if (config_get_bool(config, "AdvOut", "Rescale"))
        ParseRescale(config_get_string(config, "AdvOut", "RescaleRes"), cx, cy);
    // Set even when rescaling is off, since 0 and 0 clear a size left from an earlier start.
    obs_encoder_set_scaled_size(h264Streaming, cx, cy);
    obs_encoder_set_video(h264Streaming, obs_get_video());
    obs_output_set_video_encoder(streamOutput, h264Streaming);
    SetAudioTracks(streamOutput, "Multitrack", "TrackCount", "TrackIndex");
}

void AdvancedOutput::SetupRecording()
{
    config_t *config = engine->Config();
    // The shared stream encoder is the default and is not rescaled here, as its size belongs to
    // the stream.
    obs_encoder_t *video = h264Streaming;
    if (!useStreamEncoder) {
        uint32_t cx = 0, cy = 0;
        if (config_get_bool(config, "AdvOut", "RecRescale"))
            ParseRescale(config_get_string(config, "AdvOut", "RecRescaleRes"), cx, cy);
        obs_encoder_set_scaled_size(h264Recording, cx, cy);
        obs_encoder_set_video(h264Recording, obs_get_video());
        video = h264Recording;
    }
    obs_output_set_video_encoder(recordOutput, video);
    SetAudioTracks(recordOutput, "RecMultitrack", "RecTrackCount", "RecTrackIndex");

    obs_data_t *settings = obs_data_create();
    // A first value only: StartRecording puts the path of the actual file in its place before the
    // output starts.
    obs_data_set_string(settings, "path", StringOrEmpty(config_get_string(config, "AdvOut", "RecFilePath")));
    obs_output_update(recordOutput, settings);
    obs_data_release(settings);
}

void AdvancedOutput::SetupFFmpeg()
{
    config_t *config = engine->Config();
    obs_data_t *settings = obs_data_create();
    // A key that is not set reads as null; the lambda passes on an empty string instead.
    const auto text = [config](const char *key) { return StringOrEmpty(config_get_string(config, "AdvOut", key)); };
    obs_data_set_string(settings, "url", text("FFURL"));
    obs_data_set_string(settings, "format_name", text("FFFormat"));
    obs_data_set_string(settings, "format_mime_type", text("FFFormatMimeType"));
    obs_data_set_int(settings, "video_bitrate", config_get_int(config, "AdvOut", "FFVBitrate"));
    obs_data_set_string(settings, "video_encoder", text("FFVEncoder"));
    obs_data_set_int(settings, "video_encoder_id", config_get_int(config, "AdvOut", "FFVEncoderId"));
    obs_data_set_string(settings, "video_settings", text("FFVCustom"));
    obs_data_set_int(settings, "audio_bitrate", config_get_int(config, "AdvOut", "FFABitrate"));
    obs_data_set_string(settings, "audio_encoder", text("FFAEncoder"));
    obs_data_set_int(settings, "audio_encoder_id", config_get_int(config, "AdvOut", "FFAEncoderId"));
    obs_data_set_string(settings, "audio_settings", text("FFACustom"));

    if (config_get_bool(config, "AdvOut", "FFRescale")) {
        int cx = 0, cy = 0;
        const char *size = config_get_string(config, "AdvOut", "FFRescaleRes");
        // Scaling needs both sides: "1280x0" or unreadable text leaves the two keys out.
        if (size && sscanf(size, "%dx%d", &cx, &cy) == 2 && cx != 0 && cy != 0) {
            obs_data_set_int(settings, "scale_width", cx);
            obs_data_set_int(settings, "scale_height", cy);
        }
    }

    // Tracks are numbered from 1 and mixes from 0, so track 3 records mix 2.
    obs_output_set_mixer(recordOutput, size_t(TrackNumber(config, "FFAudioTrack") - 1));
    // This output takes raw video and audio and encodes them itself, so none of the handler's
    // encoders are attached to it.
    obs_output_set_media(recordOutput, obs_get_video(), obs_get_audio());
    obs_output_update(recordOutput, settings);
    obs_data_release(settings);
}

bool AdvancedOutput::StartStreaming(obs_service_t *service)
{
    // Skipped when a running recording shares the stream encoder, whose settings would otherwise
    // change in the middle of the file.
    if (RecordingHasOwnEncoder() || !obs_output_active(recordOutput))
        UpdateStreamSettings();
    UpdateAudioSettings();
    // If the recording is already running, the connections made at its start stay in use.
    if (!Active())
        SetupOutputs();

    obs_output_set_service(streamOutput, service);
    config_t *config = engine->Config();
    const bool reconnect = config_get_bool(config, "AdvOut", "Reconnect");
    // A retry count of 0 turns reconnecting off in libobs.
    const int retries = reconnect ? int(config_get_int(config, "AdvOut", "MaxRetries")) : 0;
    const int delaySec = int(config_get_int(config, "AdvOut", "RetryDelay"));
    obs_output_set_reconnect_settings(streamOutput, retries, delaySec);

    if (!obs_output_start(streamOutput))
        return false;
    // Counted only after a successful start, so a failed one leaves the count as it was.
    activeCount++;
    return true;
}

bool AdvancedOutput::StartRecording()
{
    if (RecordingHasOwnEncoder()) {
        if (!ffmpegRecording)
            UpdateRecordingSettings();
    } else if (!obs_output_active(streamOutput)) {
        UpdateStreamSettings();
    }
    UpdateAudioSettings();
    if (!Active())
        SetupOutputs();

    std::string path;
    if (!ffmpegRecording) {
        // Built after SetupOutputs, whose SetupRecording writes the plain configured path into the
        // output and would otherwise overwrite this one.
        path = RecordingFilePath(config_get_string(engine->Config(), "AdvOut", "RecFilePath"), "flv");
        if (path.empty())
            return false;
        obs_data_t *settings = obs_data_create();
        obs_data_set_string(settings, "path", path.c_str());
        obs_output_update(recordOutput, settings);
        obs_data_release(settings);
    }

    if (!obs_output_start(recordOutput)) {
        // path stays empty for FFmpeg recording, which has no file of this handler's to drop.
        if (!path.empty())
            DropUnusedRecordingFile(path);
        return false;
    }
    activeCount++;
    return true;
}

void AdvancedOutput::StopStreaming() { obs_output_stop(streamOutput); }
void AdvancedOutput::StopRecording()
{
    if (!ffmpegRecording) {
        obs_output_stop(recordOutput);
        return;
    }
    // The FFmpeg output frees its codecs in its stop, while the engine's threads may still be
    // encoding a frame with them.
    FrameThreadsHold hold;
    // hold is a local object, so it lasts until this call has returned.
    obs_output_stop(recordOutput);
}
// Both queries ask the output itself and do not rely on activeCount.
bool AdvancedOutput::StreamingActive() const { return obs_output_active(streamOutput); }
bool AdvancedOutput::RecordingActive() const { return obs_output_active(recordOutput); }
