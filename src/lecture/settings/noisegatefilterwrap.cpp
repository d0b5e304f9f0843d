/*
 * Reads and writes the settings of one noise gate filter and can derive them from a measured
 * volume level. Getters and setters go through the Read and Write helpers, which all work on the
 * filter's live settings object. The automatic values start from the defaults registered for the
 * filter type, so they can be had even without a filter. With no filter, the plain numeric getters
 * return -1 and the setters do nothing.
 */
#include "lecture/settings/noisegatefilterwrap.h"

#include <obs-ext/obs-ext.h>

namespace {

constexpr const char *GateId = "noise_gate_filter";

// The filter's own settings object, with a reference of ours for the time of one use.
OBSData Settings(obs_source_t *filter)
{
    return filter ? OBSData(obs_source_get_settings_not_addref(filter)) : OBSData();
}

} // namespace

NoiseGateFilterWrap::NoiseGateFilterWrap(OBSSource filter_, QObject *parent) : QObject(parent), filter(filter_) {}

double NoiseGateFilterWrap::ReadDouble(const char *key) const { return filter ? obs_data_get_double(Settings(filter), key) : -1; }
int NoiseGateFilterWrap::ReadInt(const char *key) const { return filter ? int(obs_data_get_int(Settings(filter), key)) : -1; }

void NoiseGateFilterWrap::WriteDouble(const char *key, double value)
{
    if (filter)
        Write([key, value](obs_data_t *settings) { obs_data_set_double(settings, key, value); });
}

void NoiseGateFilterWrap::WriteInt(const char *key, int value)
{
    if (filter)
        Write([key, value](obs_data_t *settings) { obs_data_set_int(settings, key, value); });
}

void NoiseGateFilterWrap::Write(const std::function<void(obs_data_t *)> &set)
{
    // The filter's own settings are changed in place; obs_source_update then makes the running
    // filter take them up. Without that call the new value would be stored but not heard.
    OBSData settings = Settings(filter);
    set(settings);
    obs_source_update(filter, settings);
}

float NoiseGateFilterWrap::GetOpenThreshold() const { return float(ReadDouble("open_threshold")); }
float NoiseGateFilterWrap::GetCloseThreshold() const { return float(ReadDouble("close_threshold")); }
int NoiseGateFilterWrap::GetAttackTime() const { return ReadInt("attack_time"); }
int NoiseGateFilterWrap::GetHoldTime() const { return ReadInt("hold_time"); }
int NoiseGateFilterWrap::GetReleaseTime() const { return ReadInt("release_time"); }
bool NoiseGateFilterWrap::IsEnabled() const { return filter && obs_source_enabled(filter); }

void NoiseGateFilterWrap::SetOpenThreshold(float db) { WriteDouble("open_threshold", db); }
void NoiseGateFilterWrap::SetCloseThreshold(float db) { WriteDouble("close_threshold", db); }
void NoiseGateFilterWrap::SetAttackTime(int ms) { WriteInt("attack_time", ms); }
void NoiseGateFilterWrap::SetHoldTime(int ms) { WriteInt("hold_time", ms); }
void NoiseGateFilterWrap::SetReleaseTime(int ms) { WriteInt("release_time", ms); }

// The stock gate has no "enable" setting: the filter's enabled state is the gate's switch.
void NoiseGateFilterWrap::SetEnabled(bool enabled)
{
    if (filter)
        obs_source_set_enabled(filter, enabled);
}

int NoiseGateFilterWrap::DefaultInt(const char *key) const
{
    // obs_get_source_defaults returns a new reference, which the auto-release holder gives back.
    OBSDataAutoRelease defaults = obs_get_source_defaults(GateId);
    return int(obs_data_get_int(defaults, key));
}

double NoiseGateFilterWrap::AutoThreshold(const char *key) const
{
    OBSDataAutoRelease defaults = obs_get_source_defaults(GateId);
    const double base = obs_data_get_double(defaults, key);
    // The threshold moves by as many dB as the level lies from the reference: a default of -26 and
    // a level 6 dB above the reference give -20. Both thresholds shift equally, which keeps the
    // distance between them.
    return volumeLevel == NoLevel ? base : base + (volumeLevel - ReferenceLevelDb);
}

void NoiseGateFilterWrap::ApplyVolumeLevel()
{
    if (!filter)
        return;
    // All five values are set on one settings object and followed by one update, so the filter
    // never runs with a new open threshold beside an old close threshold. The three times go back
    // to their defaults, replacing whatever was set by hand.
    OBSData settings = Settings(filter);
    obs_data_set_double(settings, "open_threshold", AutoThreshold("open_threshold"));
    obs_data_set_double(settings, "close_threshold", AutoThreshold("close_threshold"));
    for (const char *key : {"attack_time", "hold_time", "release_time"})
        obs_data_set_int(settings, key, DefaultInt(key));
    obs_source_update(filter, settings);
}

float NoiseGateFilterWrap::GetAutoOpenThreshold() const { return float(AutoThreshold("open_threshold")); }
float NoiseGateFilterWrap::GetAutoCloseThreshold() const { return float(AutoThreshold("close_threshold")); }
int NoiseGateFilterWrap::GetDefaultAttackTime() const { return DefaultInt("attack_time"); }
int NoiseGateFilterWrap::GetDefaultHoldTime() const { return DefaultInt("hold_time"); }
int NoiseGateFilterWrap::GetDefaultReleaseTime() const { return DefaultInt("release_time"); }
