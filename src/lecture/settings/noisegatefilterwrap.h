#pragma once
// The microphone's noise gate ("noise_gate_filter"): its thresholds and times in the filter's
// settings, "enable" as the filter's enabled state, and the thresholds that follow the device
// volume level. Without a filter reads give -1 (false) and writes do nothing. GUI thread.

#include <QObject>

#include <functional>

#include <obs.hpp>

class NoiseGateFilterWrap : public QObject {
    Q_OBJECT
public:
    static constexpr double NoLevel = -1000.0;
    static constexpr double ReferenceLevelDb = 28.0;   // the device level at which the defaults apply

    NoiseGateFilterWrap(OBSSource filter, QObject *parent);

    float GetOpenThreshold() const;    // dB
    float GetCloseThreshold() const;   // dB
    int GetAttackTime() const;         // ms
    int GetHoldTime() const;           // ms
    int GetReleaseTime() const;        // ms
    bool IsEnabled() const;
    void SetOpenThreshold(float db);
    void SetCloseThreshold(float db);
    void SetAttackTime(int ms);
    void SetHoldTime(int ms);
    void SetReleaseTime(int ms);
    void SetEnabled(bool enabled);

    void SetVolumeLevel(double levelDb) { volumeLevel = levelDb; }
    // Thresholds at their defaults moved by the device level's distance from the reference
    // level (the defaults while no level is known), times at their defaults.
    void ApplyVolumeLevel();

    float GetAutoOpenThreshold() const;
    float GetAutoCloseThreshold() const;
    int GetDefaultAttackTime() const;
    int GetDefaultHoldTime() const;
    int GetDefaultReleaseTime() const;

private:
    double AutoThreshold(const char *key) const;
    double ReadDouble(const char *key) const;
    int ReadInt(const char *key) const;
    int DefaultInt(const char *key) const;
    void WriteDouble(const char *key, double value);
    void WriteInt(const char *key, int value);
    void Write(const std::function<void(obs_data_t *)> &set);   // then the filter updates

    OBSSource filter;
    double volumeLevel = NoLevel;
};
