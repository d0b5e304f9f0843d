#include "engine/volumelevels.h"

#include <algorithm>
#include <cmath>

namespace {

// Held peaks fall by this much of the fader's travel per report (about 20 reports a second).
constexpr float HoldFallPerReport = 0.02f;

} // namespace

VolumeLevels::VolumeLevels(OBSSource source_, Handler handler_, void *data_)
    : source(source_), handler(handler_), data(data_)
{
    volmeter = obs_volmeter_create(OBS_FADER_LOG);
    obs_volmeter_add_callback(volmeter, OnLevels, this);
    if (source)
        obs_volmeter_attach_source(volmeter, source);
}

VolumeLevels::~VolumeLevels()
{
    // Removing the callback waits for a running one, so nothing reaches a destroyed receiver.
    obs_volmeter_remove_callback(volmeter, OnLevels, this);
    obs_volmeter_detach_source(volmeter);
    obs_volmeter_destroy(volmeter);
}

// The mapping of libobs's logarithmic fader: -96 dB .. 0 dB, offset by 6 dB.
float VolumeLevels::Position(float db)
{
    constexpr float OffsetDb = 6.0f;
    constexpr float RangeDb = 96.0f;
    if (std::isnan(db) || db <= -RangeDb)
        return 0.0f;
    if (db >= 0.0f)
        return 1.0f;
    const float offsetValue = -std::log10(OffsetDb);
    const float rangeValue = -std::log10(RangeDb + OffsetDb);
    return (-std::log10(-db + OffsetDb) - rangeValue) / (offsetValue - rangeValue);
}

float VolumeLevels::Hold(float heldLevel, float level)
{
    return std::max(level, heldLevel - HoldFallPerReport);
}

void VolumeLevels::OnLevels(void *param, const float magnitude[MAX_AUDIO_CHANNELS],
                            const float peak[MAX_AUDIO_CHANNELS], const float[MAX_AUDIO_CHANNELS])
{
    auto *levels = static_cast<VolumeLevels *>(param);
    const int channels = std::max(1, obs_volmeter_get_nr_channels(levels->volmeter));
    float peakDb = -INFINITY;
    float magnitudeDb = -INFINITY;
    for (int i = 0; i < channels && i < MAX_AUDIO_CHANNELS; ++i) {
        peakDb = std::max(peakDb, peak[i]);
        magnitudeDb = std::max(magnitudeDb, magnitude[i]);
    }
    Report report;
    report.muted = levels->source && obs_source_muted(levels->source);
    report.level = Position(peakDb);
    report.magnitude = Position(magnitudeDb);
    levels->held = Hold(levels->held, report.level);
    report.peak = levels->held;
    levels->handler(levels->data, report);
}
