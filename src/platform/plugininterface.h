#pragma once
// The plug-in interface the instant settings speak: the ids and names of the microphone's noise
// suppression and listen filters, the keys of their properties, and PluginPropertyControl, which
// reads and writes one property of such a filter. On libobs the suppression filter is the stock
// one: its level is the stock "suppress_level" (one level for both channels, so the left and right
// keys reach it too) and "active" is the filter's enabled state. The listen filter is our module's;
// its keys are its settings. GUI thread.

#include <obs.hpp>

extern const char *const NOISE_SUPPRESS_FILTER_ID;
extern const char *const NOISE_SUPPRESS_FILTER_NAME;
extern const char *const LISTEN_TO_SOURCE_ID;
extern const char *const LISTEN_TO_SOURCE_NAME;

extern const char *const SUPPRESS_LEVEL_PEOPERTY;
extern const char *const SUPPRESS_LEFT_LEVEL_PEOPERTY;
extern const char *const SUPPRESS_RIGHT_LEVEL_PEOPERTY;
extern const char *const SUPPRESS_ACTIVE_PEOPERTY;
extern const char *const LISTEN_TO_SOURCE_PEOPERTY;
extern const char *const RECORDING_PEOPERTY;

// The attributes of a slider property that the client reads and writes.
enum slider_attribute {
    slider_value = 3,     // the current value
    slider_default = 4,   // the filter type's default
};

class PluginPropertyControl {
public:
    explicit PluginPropertyControl(OBSSource source);

    // False when there is no filter, or the key is not a property of this kind.
    bool setValue(const char *key, const bool &value);
    bool GetValue(const char *key) const;   // false when unknown
    // Only the current value can be written.
    bool setValue(const char *key, const int &value, slider_attribute attribute);
    int GetValue(const char *key, slider_attribute attribute) const;   // 0 when unknown

private:
    OBSSource source;
};
