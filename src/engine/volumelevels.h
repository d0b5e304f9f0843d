#pragma once
// The level feed of one audio source for level widgets: a libobs volume meter whose per-channel
// decibels become the 0..1 positions of the logarithmic fader, with the source's mute state. The
// handler runs on libobs's audio thread; after the destructor returns it is never called again.

#include <obs.hpp>

class VolumeLevels {
public:
    struct Report {
        float level = 0;       // current peak, as a fader position
        float magnitude = 0;   // current magnitude (RMS), as a fader position
        float peak = 0;        // held peak, as a fader position
        bool muted = false;
    };
    using Handler = void (*)(void *data, const Report &report);

    // A null source gives a meter attached to nothing, which never reports.
    VolumeLevels(OBSSource source, Handler handler, void *data);
    ~VolumeLevels();
    VolumeLevels(const VolumeLevels &) = delete;
    VolumeLevels &operator=(const VolumeLevels &) = delete;

    // Position of a level in dB on the logarithmic fader: 0 dB and above 1, -96 dB and below 0.
    static float Position(float db);
    // Peak hold: the new held value after a report with this level.
    static float Hold(float held, float level);

private:
    static void OnLevels(void *param, const float magnitude[MAX_AUDIO_CHANNELS], const float peak[MAX_AUDIO_CHANNELS],
                         const float inputPeak[MAX_AUDIO_CHANNELS]);

    OBSSource source;
    obs_volmeter_t *volmeter = nullptr;
    Handler handler;
    void *data;
    float held = 0;   // audio thread only
};
