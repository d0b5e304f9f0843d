#pragma once
// Which audio encoder serves which AAC bitrate. The map is filled once per process from the
// bitrate property of "libfdk_aac" and only read afterwards (any thread).

#include <map>
#include <string>

#include <obs.hpp>

using AACBitrateMap = std::map<int, std::string>;   // kbit/s -> encoder id

const AACBitrateMap &GetAACEncoderBitrateMap();
const char *GetAACEncoderForBitrate(int bitrate);   // null when no encoder offers it

// Adds the bitrates one encoder's "bitrate" property offers: every step of an integer property
// (a step of 0 or less counts as 1), or each item of an integer list. Logs other kinds.
void AddAACBitrates(AACBitrateMap &map, obs_property_t *bitrate, const char *id);
// The info-log text of a map: "AAC encoder bitrate mapping:" then one line per bitrate.
std::string DescribeAACBitrateMap(const AACBitrateMap &map);

// Makes (or keeps) the audio encoder for a bitrate; false, with the reference cleared, when no
// encoder offers it. id holds the id the encoder was made with.
bool CreateAACEncoder(OBSEncoder &encoder, std::string &id, int bitrate, const char *name, size_t mixer);
