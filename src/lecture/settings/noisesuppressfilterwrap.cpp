/*
 * Turns each call into one read or write of a named property through the PluginPropertyControl
 * made from the filter. The wrapper keeps no copy of a value, so a getter asks the control every
 * time.
 */
#include "lecture/settings/noisesuppressfilterwrap.h"

NoiseSuppressFilterWrap::NoiseSuppressFilterWrap(OBSSource filter, QObject *parent) : QObject(parent), control(filter) {}

int NoiseSuppressFilterWrap::GetLevel() const { return control.GetValue(SUPPRESS_LEVEL_PEOPERTY, slider_value); }
// Same property as GetLevel; only the last argument differs and selects the default instead of the
// current value.
int NoiseSuppressFilterWrap::GetDefaultLevel() const { return control.GetValue(SUPPRESS_LEVEL_PEOPERTY, slider_default); }
void NoiseSuppressFilterWrap::SetLevel(int level) { control.setValue(SUPPRESS_LEVEL_PEOPERTY, level, slider_value); }
int NoiseSuppressFilterWrap::GetLeftLevel() const { return control.GetValue(SUPPRESS_LEFT_LEVEL_PEOPERTY, slider_value); }
void NoiseSuppressFilterWrap::SetLeftLevel(int level) { control.setValue(SUPPRESS_LEFT_LEVEL_PEOPERTY, level, slider_value); }
int NoiseSuppressFilterWrap::GetRightLevel() const { return control.GetValue(SUPPRESS_RIGHT_LEVEL_PEOPERTY, slider_value); }
void NoiseSuppressFilterWrap::SetRightLevel(int level) { control.setValue(SUPPRESS_RIGHT_LEVEL_PEOPERTY, level, slider_value); }
// The switch is not a slider, so no slider part is named.
bool NoiseSuppressFilterWrap::IsActive() const { return control.GetValue(SUPPRESS_ACTIVE_PEOPERTY); }
void NoiseSuppressFilterWrap::SetActive(bool active) { control.setValue(SUPPRESS_ACTIVE_PEOPERTY, active); }
