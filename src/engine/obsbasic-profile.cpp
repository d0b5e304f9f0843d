// The profile configuration "ze-vovizi/basic/basic.ini" and the audio and video reset.
#include "engine/obsbasic.h"

#include "engine/qthelpers.h"

#include <api/sharedholders.h>
#include <shell/errorbox.h>
#include <shell/configpath.h>
#include <shell/obsapp.h>
#include <shell/platformhelpers.h>

#include <obs-ext/obs-ext.h>
#include <platform/configfiles.h>

#include <graphics/graphics.h>
#include <util/dstr.h>

#include <cstring>
#include <utility>

#include <GL/gl.h>

namespace {

// Compares without regard to case. A text that matches none of the three names, the empty one
// included, gives RGBA; the usual NV12 comes from the registered default and not from here.
video_format VideoFormatFromName(const char *name)
{
    if (astrcmpi(name, "I420") == 0)
        return VIDEO_FORMAT_I420;
    if (astrcmpi(name, "NV12") == 0)
        return VIDEO_FORMAT_NV12;
    if (astrcmpi(name, "I444") == 0)
        return VIDEO_FORMAT_I444;
    return VIDEO_FORMAT_RGBA;
}

obs_scale_type ScaleTypeFromName(const char *name)
{
    if (astrcmpi(name, "bilinear") == 0)
        return OBS_SCALE_BILINEAR;
    if (astrcmpi(name, "lanczos") == 0)
        return OBS_SCALE_LANCZOS;
    return OBS_SCALE_BICUBIC;
}

// Stands in for a setting that has no value, since strcmp cannot take null.
const char *StringOr(const char *value, const char *fallback) { return value ? value : fallback; }

// Stored values libobs refuses or divides by. A canvas side below 16 pixels is no picture, and
// 16384 is the largest texture side every OpenGL 4 driver must support; a rate of 0 stops
// libobs with a division by zero.
struct StoredRange {
    const char *section;
    const char *key;
    int64_t min;
    int64_t max;
};
// Both limits are inclusive. A key added here also needs a default in SetProfileDefaults, because
// a value out of range is removed and the default takes its place.
const StoredRange StoredRanges[] = {
    {"Video", "BaseCX", 16, 16384},  {"Video", "BaseCY", 16, 16384},        {"Video", "OutputCX", 16, 16384},
    {"Video", "OutputCY", 16, 16384}, {"Video", "FPSInt", 1, 120},          {"Video", "FPSNum", 1, 1000000},
    {"Video", "FPSDen", 1, 1000000},  {"Audio", "SampleRate", 8000, 192000},
};

// The largest canvas (base or output) the engine is reset with: H.264 up to level 5.2 takes no
// larger frame (36,864 macroblocks, 4096x2304), and a texture of 16384x16384 held the GUI thread
// for most of a minute in the reset.
constexpr uint64_t MaxVideoPixels = 4096 * 2304;

// The graphics device's largest texture side once libobs has a device; 0 before the first reset.
uint32_t DeviceMaxTextureSide()
{
    obs_video_info ovi;
    if (!obs_get_video_info(&ovi))
        return 0;
    GLint side = 0;
    // The OpenGL query needs libobs's context current on this thread; entering the graphics makes
    // it so, and it must be left again on the way out.
    obs_enter_graphics();
    if (gs_get_context())
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
    obs_leave_graphics();
    // 0 tells DropOversizedCanvas that the side limit is unknown, so that it checks the pixel
    // count alone.
    return side > 0 ? uint32_t(side) : 0;
}

// A canvas of more pixels than MaxVideoPixels, or with a side the device cannot hold as a texture,
// falls back to the defaults as any stored value out of its range does. True when one did.
bool DropOversizedCanvas(config_t *config, uint32_t maxSide)
{
    bool dropped = false;
    // Base and output size are judged separately, so an oversized output leaves a fitting base
    // size as it is.
    for (const auto &keys : {std::make_pair("BaseCX", "BaseCY"), std::make_pair("OutputCX", "OutputCY")}) {
        // One stored side is enough for a check, as the other then comes from its default: a
        // BaseCX of 16384 with the default height 720 makes 11,796,480 pixels, above the limit of
        // 9,437,184.
        if (!config_has_user_value(config, "Video", keys.first) && !config_has_user_value(config, "Video", keys.second))
            continue;
        const uint64_t width = config_get_uint(config, "Video", keys.first);
        const uint64_t height = config_get_uint(config, "Video", keys.second);
        const bool tooLarge = width * height > MaxVideoPixels;
        // The side check catches what the pixel count lets through: 8192x1000 is only 8,192,000
        // pixels, yet it is dropped on a device whose textures end at 4096.
        if (!tooLarge && (maxSide == 0 || (width <= maxSide && height <= maxSide)))
            continue;
        blog(LOG_WARNING, "basic.ini: Video/%s x %s %llux%llu is %s; the default is used", keys.first, keys.second,
             (unsigned long long)width, (unsigned long long)height,
             tooLarge ? "more pixels than the engine takes" : "larger than the graphics device's textures");
        // Both sides go together, so a stored width is not left paired with a default height of
        // another shape.
        config_remove_value(config, "Video", keys.first);
        config_remove_value(config, "Video", keys.second);
        dropped = true;
    }
    return dropped;
}

// A value out of its range is removed, so the registered default applies; the file is edited
// by the next save.
void DropOutOfRangeValues(config_t *config)
{
    for (const StoredRange &range : StoredRanges) {
        // Defaults are not checked, only values stored by the user.
        if (!config_has_user_value(config, range.section, range.key))
            continue;
        // Read as signed, so a negative number stays negative and falls below the minimum. Text
        // that is no number reads as 0, which is also below every minimum in the table.
        const int64_t value = config_get_int(config, range.section, range.key);
        if (value >= range.min && value <= range.max)
            continue;
        blog(LOG_WARNING, "basic.ini: %s/%s '%s' is outside %lld..%lld; the default is used", range.section,
             range.key, StringOr(config_get_string(config, range.section, range.key), ""), (long long)range.min,
             (long long)range.max);
        config_remove_value(config, range.section, range.key);
    }
    // Each part of a fraction may be fine while the rate is not.
    const uint64_t num = config_get_uint(config, "Video", "FPSNum");
    const uint64_t den = config_get_uint(config, "Video", "FPSDen");
    // Multiplying instead of dividing keeps the test exact and needs no check for zero. 30000 over
    // 1001 passes, as 30000 lies between 1001 and 120120; 1 over 2 is too slow, and 1000 over 1
    // too fast. A stored denominator of 0 was already removed by the loop above.
    if (num < den || num > 120 * den) {
        blog(LOG_WARNING, "basic.ini: Video/FPSNum %llu over FPSDen %llu is not 1 to 120 frames a second; "
                          "the defaults are used",
             (unsigned long long)num, (unsigned long long)den);
        // The two parts only make sense as a pair, so both fall back, to 30 over 1.
        config_remove_value(config, "Video", "FPSNum");
        config_remove_value(config, "Video", "FPSDen");
    }
}

} // namespace

// Opens the profile, publishes it and then fills in its defaults. Audio, video and outputs read
// their settings from it, so Init calls this before any of them; false makes Init give up.
bool OBSBasic::OpenProfileConfig()
{
    char path[512];
    if (GetConfigPath(path, sizeof(path), "ze-vovizi/basic/basic.ini") <= 0) {
        ErrorBox(nullptr, "Failed to get base.ini path");
        return false;
    }
    config_t *config = nullptr;
    const int code = platform::OpenConfigFile(&config, path, CONFIG_OPEN_ALWAYS);
    if (code != CONFIG_SUCCESS) {
        blog(LOG_ERROR, "Failed to open %s: %d", path, code);
        ConfigFileErrorBox(path);
        return false;
    }
    // profileConfig owns the config from here on, while SetBasicConfig is handed the plain
    // pointer, which the destructor takes back. Both come before SetProfileDefaults, which fetches
    // the config through Config().
    profileConfig.reset(config);
    SetBasicConfig(config);
    return SetProfileDefaults();
}

// Converts an old track setting, registers the defaults, drops stored values that are out of range
// and saves. A default applies only where the user has stored nothing, so registering one does not
// override a choice.
bool OBSBasic::SetProfileDefaults()
{
    std::vector<MonitorInfo> monitors;
    GetMonitorList(monitors);
    // The list is only tested for being empty; the canvas defaults below do not follow the
    // monitor's size.
    if (monitors.empty()) {
        ErrorBox(nullptr, "There appears to be no monitors.  Er, this technically shouldn't be possible.");
        return false;
    }

    config_t *config = Config();
    // The older key holds one track number, the newer one a bit mask. The conversion runs only
    // while no mask is stored, so a mask chosen later is not overwritten.
    if (config_has_user_value(config, "AdvOut", "RecTrackIndex") && !config_has_user_value(config, "AdvOut", "RecTracks")) {
        // An index with no bit of its own (0, negative, above 64) records track 1, as the default does.
        const int64_t track = config_get_int(config, "AdvOut", "RecTrackIndex");
        // Track n becomes bit n - 1: track 1 gives 1, track 3 gives 4. The range test also keeps
        // the shift below 64, beyond which its result is undefined.
        uint64_t tracks = 1;
        if (track >= 1 && track <= 64)
            tracks = 1ull << (track - 1);
        else
            blog(LOG_WARNING, "basic.ini: AdvOut/RecTrackIndex %lld is no track; track 1 is recorded", (long long)track);
        config_set_uint(config, "AdvOut", "RecTracks", tracks);
        // With the old key gone, the next start finds nothing to convert.
        config_remove_value(config, "AdvOut", "RecTrackIndex");
        platform::SaveConfigFile(config);
    }

    const std::string videos = GetVideosFolder();
    config_set_default_string(config, "Output", "Type", "Simple");
    config_set_default_string(config, "SimpleOutput", "FilePath", videos.c_str());
    config_set_default_uint(config, "SimpleOutput", "VBitrate", 500);
    config_set_default_uint(config, "SimpleOutput", "ABitrate", 64);
    config_set_default_bool(config, "SimpleOutput", "Reconnect", false);
    config_set_default_uint(config, "SimpleOutput", "RetryDelay", 10);
    config_set_default_uint(config, "SimpleOutput", "MaxRetries", 20);
    config_set_default_bool(config, "SimpleOutput", "UseAdvanced", false);
    config_set_default_bool(config, "SimpleOutput", "UseCBR", false);
    config_set_default_bool(config, "SimpleOutput", "UseBufsize", false);
    config_set_default_string(config, "SimpleOutput", "Preset", "veryfast");
    config_set_default_uint(config, "SimpleOutput", "KeyInt_Sec", 1);

    config_set_default_bool(config, "AdvOut", "Reconnect", true);
    config_set_default_uint(config, "AdvOut", "RetryDelay", 10);
    config_set_default_uint(config, "AdvOut", "MaxRetries", 20);
    config_set_default_bool(config, "AdvOut", "ApplyServiceSettings", true);
    config_set_default_uint(config, "AdvOut", "TrackIndex", 1);
    config_set_default_string(config, "AdvOut", "Encoder", "obs_x264");
    config_set_default_string(config, "AdvOut", "RecType", "Standard");
    config_set_default_string(config, "AdvOut", "RecFilePath", videos.c_str());
    config_set_default_uint(config, "AdvOut", "RecTrackIndex", 1);
    config_set_default_uint(config, "AdvOut", "RecTrackCount", 1);
    config_set_default_string(config, "AdvOut", "RecEncoder", "none");
    config_set_default_uint(config, "AdvOut", "FFVBitrate", 2500);
    config_set_default_uint(config, "AdvOut", "FFABitrate", 160);
    config_set_default_uint(config, "AdvOut", "FFAudioTrack", 1);
    for (const char *key : {"Track1Bitrate", "Track2Bitrate", "Track3Bitrate", "Track4Bitrate"})
        config_set_default_uint(config, "AdvOut", key, 160);

    config_set_default_uint(config, "Video", "BaseCX", 1280);
    config_set_default_uint(config, "Video", "BaseCY", 720);
    config_set_default_uint(config, "Video", "OutputCX", 1280);
    config_set_default_uint(config, "Video", "OutputCY", 720);
    // Type 1 makes GetConfiguredFPS read FPSInt, so an untouched profile runs at 25 frames a
    // second. The 30 in FPSCommon and in FPSNum counts only once another type is stored.
    config_set_default_uint(config, "Video", "FPSType", 1);
    config_set_default_string(config, "Video", "FPSCommon", "30");
    config_set_default_uint(config, "Video", "FPSInt", 25);
    config_set_default_uint(config, "Video", "FPSNum", 30);
    config_set_default_uint(config, "Video", "FPSDen", 1);
    config_set_default_string(config, "Video", "ScaleType", "bicubic");
    config_set_default_string(config, "Video", "ColorFormat", "NV12");
    config_set_default_string(config, "Video", "ColorSpace", "709");
    config_set_default_string(config, "Video", "ColorRange", "Partial");

    config_set_default_uint(config, "Audio", "SampleRate", 44100);
    config_set_default_string(config, "Audio", "ChannelSetup", "Stereo");
    config_set_default_uint(config, "Audio", "BufferingTime", 1000);

    // Has to follow the registrations: a removed value falls back on its default, and the check of
    // the fraction reads the defaults where nothing is stored.
    DropOutOfRangeValues(config);
    platform::SaveConfigFile(config);
    return true;
}

// Hands the profile's audio settings to libobs and returns its answer; Init treats false as fatal.
// The sample rate was range-checked when the profile was opened.
bool OBSBasic::ResetAudio()
{
    config_t *config = Config();
    obs_audio_info2 info = {};
    info.samples_per_sec = uint32_t(config_get_uint(config, "Audio", "SampleRate"));
    const char *channels = StringOr(config_get_string(config, "Audio", "ChannelSetup"), "");
    // Exact match, case included: whatever is not "Mono" is set up as stereo.
    info.speakers = strcmp(channels, "Mono") == 0 ? SPEAKERS_MONO : SPEAKERS_STEREO;
    info.max_buffering_ms = uint32_t(config_get_uint(config, "Audio", "BufferingTime"));
    return obs_reset_audio2(&info);
}

// Turns the rate's text into a fraction, because the broadcast rates are no whole numbers: "29.97"
// is 30000 over 1001.
void OBSBasic::GetFPSCommon(uint32_t &num, uint32_t &den) const
{
    const char *value = StringOr(config_get_string(Config(), "Video", "FPSCommon"), "");
    static const struct {
        const char *text;
        uint32_t num, den;
    } rates[] = {{"10", 10, 1},          {"20", 20, 1}, {"25", 25, 1}, {"29.97", 30000, 1001},
                 {"48", 48, 1},          {"59.94", 60000, 1001},       {"60", 60, 1}};
    // Set before the search, so "30", a missing value and an unknown text all end at 30 over 1;
    // that is why the table has no row for 30.
    num = 30;
    den = 1;
    for (const auto &rate : rates) {
        if (strcmp(value, rate.text) == 0) {
            num = rate.num;
            den = rate.den;
            return;
        }
    }
}

// Relies on DropOutOfRangeValues, run when the profile is opened, for a denominator above zero.
void OBSBasic::GetFPSFraction(uint32_t &num, uint32_t &den) const
{
    num = uint32_t(config_get_uint(Config(), "Video", "FPSNum"));
    den = uint32_t(config_get_uint(Config(), "Video", "FPSDen"));
}

void OBSBasic::GetFPSInteger(uint32_t &num, uint32_t &den) const
{
    num = uint32_t(config_get_uint(Config(), "Video", "FPSInt"));
    den = 1;
}

// Both results are set on every path: type 0 or an unknown one takes the common rate, which has a
// fallback of its own.
void OBSBasic::GetConfiguredFPS(uint32_t &num, uint32_t &den) const
{
    switch (config_get_uint(Config(), "Video", "FPSType")) {
    case 1:
        GetFPSInteger(num, den);
        break;
    case 2:
        GetFPSFraction(num, den);
        break;
    default:
        GetFPSCommon(num, den);
        break;
    }
}

// Builds libobs's video settings from the profile and returns libobs's code, which Init turns into
// text through VideoResetErrorText. The sizes are read after the canvas check, so a dropped size
// already shows its default here.
int OBSBasic::ResetVideo()
{
    config_t *config = Config();
    // Checked before every reset: the first one has no device yet, so only the pixel limit holds then.
    if (DropOversizedCanvas(config, DeviceMaxTextureSide()))
        platform::SaveConfigFile(config);
    obs_video_info ovi = {};
    GetConfiguredFPS(ovi.fps_num, ovi.fps_den);
    ovi.graphics_module = GetApp()->GetRendererModule();
    ovi.base_width = uint32_t(config_get_uint(config, "Video", "BaseCX"));
    ovi.base_height = uint32_t(config_get_uint(config, "Video", "BaseCY"));
    ovi.output_width = uint32_t(config_get_uint(config, "Video", "OutputCX"));
    ovi.output_height = uint32_t(config_get_uint(config, "Video", "OutputCY"));
    ovi.output_format = VideoFormatFromName(StringOr(config_get_string(config, "Video", "ColorFormat"), ""));
    ovi.colorspace = astrcmpi(StringOr(config_get_string(config, "Video", "ColorSpace"), ""), "601") == 0
                         ? VIDEO_CS_601
                         : VIDEO_CS_709;
    ovi.range = astrcmpi(StringOr(config_get_string(config, "Video", "ColorRange"), ""), "Full") == 0
                    ? VIDEO_RANGE_FULL
                    : VIDEO_RANGE_PARTIAL;
    ovi.adapter = 0;
    ovi.gpu_conversion = true;
    ovi.scale_type = ScaleTypeFromName(StringOr(config_get_string(config, "Video", "ScaleType"), ""));

    const int code = obs_reset_video(&ovi);
    if (code != OBS_VIDEO_SUCCESS) {
        blog(LOG_WARNING, "Video reset failed with code %d (graphics module '%s')", code, ovi.graphics_module);
        return code;
    }
    // Only after success, so a failed reset leaves the preview laid out for the old canvas.
    ResizePreview(ovi.base_width, ovi.base_height);
    return OBS_VIDEO_SUCCESS;
}

// Puts the given audio device on an output channel. If the channel already holds that device it is
// left alone, so its capture is not interrupted.
void OBSBasic::ResetAudioDevice(const char *sourceId, const char *deviceId, const char *deviceDesc, int channel)
{
    obs_source_t *current = obs_get_output_source(uint32_t(channel));   // a new reference
    if (current) {
        obs_data_t *settings = obs_source_get_settings(current);
        const char *currentId = obs_data_get_string(settings, "device_id");
        // currentId points into the settings, so the comparison must come before they are
        // released.
        const bool same = currentId && deviceId && strcmp(currentId, deviceId) == 0;
        obs_data_release(settings);
        obs_source_release(current);
        if (same)
            return;
    }
    // The old source leaves the channel before the new one is created, and the channel stays empty
    // if the device is disabled or cannot be made.
    obs_set_output_source(uint32_t(channel), nullptr);
    if (!deviceId || strcmp(deviceId, "disabled") == 0)
        return;
    obs_data_t *settings = obs_data_create();
    obs_data_set_string(settings, "device_id", deviceId);
    obs_source_t *source = obs_source_type_exists(sourceId)
                               ? obs_source_create(sourceId, deviceDesc, settings, nullptr)
                               : nullptr;
    if (!source)
        blog(LOG_WARNING, "ResetAudioDevice: source type '%s' is not registered", sourceId);
    obs_data_release(settings);
    obs_set_output_source(uint32_t(channel), source);
    // Gives up the reference from the creation; the channel holds its own.
    obs_source_release(source);
}
