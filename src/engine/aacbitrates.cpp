/*
 * Finds out which AAC bitrates one encoder type offers and makes audio encoders by bitrate. The
 * first lookup fills a process-wide map from the encoder's properties, and later lookups search
 * the finished map. CreateAACEncoder goes through that lookup and makes a new encoder only when
 * the id found differs from the one the caller holds. The encoder type must be registered before
 * the first lookup, since an empty map is not filled again.
 */
#include "engine/aacbitrates.h"

#include <obs-ext/obs-ext.h>

#include <cinttypes>
#include <cstdio>
#include <mutex>

namespace {

constexpr const char *AACEncoderId = "libfdk_aac";

const char *DisplayName(const char *id)
{
    // An unregistered id has no display name; the empty string keeps null out of the %s formats.
    const char *name = obs_encoder_get_display_name(id);
    return name ? name : "";
}

void PopulateAACBitrateMap(AACBitrateMap &map)
{
    const char *id = AACEncoderId;
    obs_properties_t *properties = obs_encoder_type_exists(id) ? obs_get_encoder_properties(id) : nullptr;
    if (!properties) {
        blog(LOG_ERROR, "Failed to get properties for encoder '%s' (%s)", DisplayName(id), id);
    } else {
        AddAACBitrates(map, obs_properties_get(properties, "bitrate"), id);
        // The bitrate property belongs to this set, so the set goes only after its values have
        // been copied out.
        obs_properties_destroy(properties);
    }
    if (map.empty()) {
        blog(LOG_ERROR, "Could not enumerate any AAC encoder bitrates");
        return;
    }
    blog(LOG_INFO, "%s", DescribeAACBitrateMap(map).c_str());
}

} // namespace

void AddAACBitrates(AACBitrateMap &map, obs_property_t *bitrate, const char *id)
{
    if (!bitrate)
        return;
    const obs_property_type type = obs_property_get_type(bitrate);
    if (type == OBS_PROPERTY_INT) {
        const int max = obs_property_int_max(bitrate);
        int step = obs_property_int_step(bitrate);
        if (step <= 0) {
            // A step that does not advance would never end the walk.
            blog(LOG_WARNING, "Encoder '%s' (%s) returned a bitrate step of %d; using 1", DisplayName(id), id, step);
            step = 1;
        }
        // From 32 to 100 in steps of 32 this adds 32, 64 and 96, then leaves at the check below
        // because 96 > 100 - 32.
        for (int value = obs_property_int_min(bitrate); value <= max; value += step) {
            map[value] = id;
            if (value > max - step)
                break;   // the next step would overflow or pass the maximum
        }
    } else if (type == OBS_PROPERTY_LIST) {
        const obs_combo_format format = obs_property_list_format(bitrate);
        if (format != OBS_COMBO_FORMAT_INT) {
            blog(LOG_ERROR, "Encoder '%s' (%s) returned bitrate OBS_PROPERTY_LIST property of unhandled format %d",
                 DisplayName(id), id, int(format));
            return;
        }
        const size_t count = obs_property_list_item_count(bitrate);
        for (size_t i = 0; i < count; ++i)
            map[int(obs_property_list_item_int(bitrate, i))] = id;
    } else {
        blog(LOG_ERROR, "Encoder '%s' (%s) returned bitrate property of unhandled type %d", DisplayName(id), id,
             int(type));
    }
}

std::string DescribeAACBitrateMap(const AACBitrateMap &map)
{
    std::string text = "AAC encoder bitrate mapping:";
    for (const auto &entry : map) {
        char line[512];
        snprintf(line, sizeof(line), "\n\t%3d kbit/s: '%s' (%s)", entry.first, DisplayName(entry.second.c_str()),
                 entry.second.c_str());
        text += line;
    }
    return text;
}

const AACBitrateMap &GetAACEncoderBitrateMap()
{
    static AACBitrateMap map;
    static std::once_flag once;
    // Threads that arrive during the first fill wait for it, so none sees a half-filled map.
    std::call_once(once, [] { PopulateAACBitrateMap(map); });
    return map;
}

const char *GetAACEncoderForBitrate(int bitrate)
{
    const AACBitrateMap &map = GetAACEncoderBitrateMap();
    auto it = map.find(bitrate);
    // The match is exact, with no rounding to a near bitrate. The pointer leads into the map's own
    // string and stays valid because the map is not changed after the fill.
    return it == map.end() ? nullptr : it->second.c_str();
}

bool CreateAACEncoder(OBSEncoder &encoder, std::string &id, int bitrate, const char *name, size_t mixer)
{
    const char *found = GetAACEncoderForBitrate(bitrate);
    if (!found) {
        id.clear();
        encoder = nullptr;
        return false;
    }
    if (id == found)
        return true;
    id = found;
    // The bitrate has only picked the id; with null settings the encoder starts on its defaults,
    // and the caller has to send the bitrate in an update.
    obs_encoder_t *created = obs_audio_encoder_create(found, name, nullptr, mixer, nullptr);
    encoder = created;
    // The assignment took a reference of its own, so the one from creation is given back.
    obs_encoder_release(created);
    return encoder != nullptr;
}
