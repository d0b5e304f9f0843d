/*
 * Runs a stream output and a recording output from one shared pair of encoders. The constructor
 * creates the outputs and encoders or throws. A start call then attaches the encoders to its
 * output, after SetupOutputs has copied the configuration into them and bound them to the current
 * video and audio. Because the pair is shared, whatever Update pushes reaches the stream and the
 * recording alike. activeCount rises with each successful start and is not lowered here.
 */
#include "engine/simpleoutput.h"

#include "engine/aacbitrates.h"
#include "engine/obsbasic.h"

#include <obs-ext/obs-ext.h>

SimpleOutput::SimpleOutput(OBSBasic *engine) : BasicOutputHandler(engine)
{
    obs_output_t *stream = CreateOutput("rtmp_output", "simple_stream");
    streamOutput = stream;
    obs_output_release(stream);
    if (!streamOutput)
        throw "Failed to create stream output (simple output)";

    obs_output_t *record = CreateOutput(RecordingOutputId, "simple_file_output");
    recordOutput = record;
    obs_output_release(record);
    if (!recordOutput)
        throw "Failed to create recording output (simple output)";

    obs_encoder_t *video = nullptr;
    // The type is checked first because libobs can return an encoder object even for an
    // unregistered id, which the null test below would let through.
    if (obs_encoder_type_exists("obs_x264"))
        video = obs_video_encoder_create("obs_x264", "simple_h264", nullptr, nullptr);
    else
        blog(LOG_ERROR, "Encoder type 'obs_x264' is not registered");
    // h264 takes a reference of its own, so the one from creation is released right after; it is
    // then the handler's only hold on the encoder.
    h264 = video;
    obs_encoder_release(video);
    if (!h264)
        throw "Failed to create h264 encoder (simple output)";

    const int audioBitrate = int(config_get_uint(engine->Config(), "SimpleOutput", "ABitrate"));
    if (!CreateAACEncoder(aac, aacEncoderId, audioBitrate, "simple_aac", 0))
        throw "Failed to create audio encoder (simple output)";

    // This comes last: when a constructor throws, its destructor does not run, so signals
    // connected earlier would not be disconnected by ~SimpleOutput.
    ConnectOutputSignals();
}

SimpleOutput::~SimpleOutput()
{
    // Disconnect first: libobs must not call back into a handler that is going away.
    DisconnectOutputSignals();
}

void SimpleOutput::Update()
{
    config_t *config = engine->Config();
    obs_data_t *videoSettings = obs_data_create();
    obs_data_t *audioSettings = obs_data_create();

    obs_data_set_int(videoSettings, "bitrate", int(config_get_uint(config, "SimpleOutput", "VBitrate")));
    obs_data_set_bool(videoSettings, "use_bufsize", config_get_bool(config, "SimpleOutput", "UseBufsize"));
    obs_data_set_int(videoSettings, "buffer_size", int(config_get_uint(config, "SimpleOutput", "VBufsize")));
    obs_data_set_int(videoSettings, "keyint_sec", int(config_get_uint(config, "SimpleOutput", "KeyInt_Sec")));
    if (config_get_bool(config, "SimpleOutput", "UseAdvanced")) {
        const char *preset = config_get_string(config, "SimpleOutput", "Preset");
        const char *options = config_get_string(config, "SimpleOutput", "x264Settings");
        // A null string from the configuration becomes an empty one. With UseAdvanced off, both
        // keys are left out of this update.
        obs_data_set_string(videoSettings, "preset", preset ? preset : "");
        obs_data_set_string(videoSettings, "x264opts", options ? options : "");
    }
    obs_data_set_bool(videoSettings, "cbr", config_get_bool(config, "SimpleOutput", "UseCBR"));
    obs_data_set_int(audioSettings, "bitrate", int(config_get_uint(config, "SimpleOutput", "ABitrate")));

    // The service adjusts the values after the configuration has filled them in and before the
    // encoders see them, so its limits win over the user's choices.
    obs_service_apply_encoder_settings(engine->GetService(), videoSettings, audioSettings);

    const video_format format = video_output_get_format(obs_get_video());
    // With any other canvas format the encoder is asked to take NV12, which makes libobs convert
    // the frames for it.
    if (format != VIDEO_FORMAT_NV12 && format != VIDEO_FORMAT_I420)
        obs_encoder_set_preferred_video_format(h264, VIDEO_FORMAT_NV12);

    obs_encoder_update(h264, videoSettings);
    obs_encoder_update(aac, audioSettings);
    obs_data_release(audioSettings);
    obs_data_release(videoSettings);
}

void SimpleOutput::SetupOutputs()
{
    Update();
    // The bindings are renewed at each setup because resetting libobs's video replaces the video
    // output that an encoder was bound to before.
    obs_encoder_set_video(h264, obs_get_video());
    obs_encoder_set_audio(aac, obs_get_audio());
}

bool SimpleOutput::StartStreaming(obs_service_t *service)
{
    if (!Active())
        SetupOutputs();
    obs_output_set_video_encoder(streamOutput, h264);
    obs_output_set_audio_encoder(streamOutput, aac, 0);
    obs_output_set_service(streamOutput, service);

    config_t *config = engine->Config();
    const bool reconnect = config_get_bool(config, "SimpleOutput", "Reconnect");
    // Zero retries is how libobs is told not to reconnect, so with Reconnect off the delay below
    // has no effect.
    const int retries = reconnect ? int(config_get_uint(config, "SimpleOutput", "MaxRetries")) : 0;
    const int delaySec = int(config_get_uint(config, "SimpleOutput", "RetryDelay"));
    obs_output_set_reconnect_settings(streamOutput, retries, delaySec);

    if (!obs_output_start(streamOutput))
        return false;
    // Counted only once the start has succeeded; a refused start returns above with the count
    // unchanged.
    activeCount++;
    return true;
}

std::string SimpleOutput::RecordingPath(const std::string &folder, const std::string &fileName)
{
    std::string path = folder;
    // The empty test must come first, since back() on an empty string is undefined. "D:/rec" gains
    // a slash, while "D:/rec/" and "D:\rec\" stay as they are.
    if (path.empty() || (path.back() != '/' && path.back() != '\\'))
        path += '/';
    return path + fileName;
}

bool SimpleOutput::StartRecording()
{
    if (!Active())
        SetupOutputs();

    const std::string path =
        RecordingFilePath(config_get_string(engine->Config(), "SimpleOutput", "FilePath"), "mp4");
    if (path.empty())
        return false;
    SetupOutputs();
    obs_output_set_video_encoder(recordOutput, h264);
    obs_output_set_audio_encoder(recordOutput, aac, 0);
    obs_data_t *settings = obs_data_create();
    obs_data_set_string(settings, "path", path.c_str());
    obs_output_update(recordOutput, settings);
    obs_data_release(settings);

    // A refused start passes the path to DropUnusedRecordingFile and leaves activeCount alone.
    if (!obs_output_start(recordOutput)) {
        DropUnusedRecordingFile(path);
        return false;
    }
    activeCount++;
    return true;
}

// Stopping only asks: libobs ends the output asynchronously, so StreamingActive can still be true
// just after this returns. The same holds for StopRecording and RecordingActive.
void SimpleOutput::StopStreaming() { obs_output_stop(streamOutput); }
void SimpleOutput::StopRecording() { obs_output_stop(recordOutput); }
bool SimpleOutput::StreamingActive() const { return obs_output_active(streamOutput); }
bool SimpleOutput::RecordingActive() const { return obs_output_active(recordOutput); }
