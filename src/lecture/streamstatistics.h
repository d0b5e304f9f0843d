#pragma once
// The figures of the lecture window's status bar, computed from the stream output's counters as
// the one-second status timer samples them. Plain state, no widgets; GUI thread.

#include <QString>

#include <cstdint>
#include <optional>

class StreamStatistics {
public:
    static constexpr int DeferRingSize = 5;

    // A new stream starts (or is first seen): the next rate is measured from startBytes at startNs.
    void ResetBandwidth(uint64_t startNs, uint64_t startBytes = 0);
    // One timer tick. Streaming, the rate (units of 1000 bytes per second) comes every second tick
    // as the mean since the last one; in between nothing (the label keeps its text). Not
    // streaming: 0.
    std::optional<double> SampleBandwidth(bool streaming, uint64_t totalBytes, uint64_t nowNs);

    enum class NetworkIcon { Online, Congestion, Unchanged };
    // One tick of the defer time (seconds; 0 when not streaming): the icon that the last five
    // changes call for.
    NetworkIcon SampleDefer(bool streaming, double deferSeconds);
    double LastDefer() const { return m_lastDefer; }

    static QString BandwidthText(double rate);                         // "12KB/s"
    static QString SessionTimeText(qint64 seconds);                    // "01 : 02 : 03", wraps at 24 h
    static QString DroppedFramesText(int dropped, int total);          // "丢帧：12(0.5) "; total 0 gives 0.0
    static QString CpuText(double percent);                            // "CPU：12.5% "
    static QString DeferText(double seconds);                          // "延迟：0.25 "
    static const char *NetworkIconPath(NetworkIcon icon);              // null for Unchanged

private:
    int m_bandwidthTick = 0;
    uint64_t m_lastTotalBytes = 0;
    uint64_t m_lastSampleTime = 0;   // ns
    double m_deferDeltas[DeferRingSize] = {};
    double m_lastDefer = 0.0;
    int m_deferIndex = 0;
};
