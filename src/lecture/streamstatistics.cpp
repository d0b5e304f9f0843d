/*
 * Turns raw stream counters into the rate, the network icon and the texts of a status bar. The
 * bandwidth and defer samplers each keep their own state between ticks, and ResetBandwidth
 * restarts only the former. The text helpers are static and depend on their arguments alone.
 */
#include "lecture/streamstatistics.h"

#include <QTime>

void StreamStatistics::ResetBandwidth(uint64_t startNs, uint64_t startBytes)
{
    m_bandwidthTick = 0;
    m_lastTotalBytes = startBytes;
    m_lastSampleTime = startNs;
}

std::optional<double> StreamStatistics::SampleBandwidth(bool streaming, uint64_t totalBytes, uint64_t nowNs)
{
    // Leaves the tick and the baseline untouched, so a new stream needs ResetBandwidth first.
    if (!streaming)
        return 0.0;
    if (++m_bandwidthTick < 2)
        return std::nullopt;
    double rate = 0.0;
    // Counters of a replaced output can be below the baseline: that interval has no rate.
    if (totalBytes >= m_lastTotalBytes && nowNs > m_lastSampleTime) {
        // For example, 250000 bytes in 2000000000 ns are 2 seconds and give 125.
        const double seconds = double(nowNs - m_lastSampleTime) / 1e9;
        rate = double(totalBytes - m_lastTotalBytes) / seconds / 1000.0;
    }
    // The baseline moves even when the interval gave no rate, so the next one is measured from the
    // new counters.
    m_lastTotalBytes = totalBytes;
    m_lastSampleTime = nowNs;
    m_bandwidthTick = 0;
    return rate;
}

StreamStatistics::NetworkIcon StreamStatistics::SampleDefer(bool streaming, double deferSeconds)
{
    const double defer = streaming ? deferSeconds : 0.0;
    // The ring is fed when idle too: a stop at 4.0 stores -4.0, and later idle ticks overwrite the
    // old changes with 0.
    m_deferDeltas[m_deferIndex] = defer - m_lastDefer;
    m_deferIndex = (m_deferIndex + 1) % DeferRingSize;
    m_lastDefer = defer;
    if (!streaming)
        return NetworkIcon::Online;

    int rising = 0, falling = 0;
    for (double delta : m_deferDeltas) {
        rising += delta > 0.1 ? 1 : 0;
        falling += delta < -0.1 ? 1 : 0;
    }
    // Three of five changes decide, so rising and falling cannot both win. Defers of 0, 0.2, 0.4
    // and 0.6 already mean congestion.
    if (rising >= 3)
        return NetworkIcon::Congestion;
    if (falling >= 3 || m_lastDefer < 3.0)
        return NetworkIcon::Online;
    // A steady defer of 5 seconds ends here and keeps the current icon.
    return NetworkIcon::Unchanged;
}

QString StreamStatistics::BandwidthText(double rate) { return QString::number(rate, 'f', 0) + QStringLiteral("KB/s"); }

QString StreamStatistics::SessionTimeText(qint64 seconds)
{
    // The remainder is taken before the cast: 90061 seconds become 3661, shown as 01 : 01 : 01.
    return QTime(0, 0, 0, 0).addSecs(int(seconds % 86400)).toString(QStringLiteral("hh : mm : ss"));
}

QString StreamStatistics::DroppedFramesText(int dropped, int total)
{
    const double percent = total > 0 ? double(dropped) / double(total) * 100.0 : 0.0;
    return QString::fromUtf8("丢帧：%1(%2) ").arg(dropped).arg(percent, 0, 'f', 1);
}

QString StreamStatistics::CpuText(double percent)
{
    return QString::fromUtf8("CPU：") + QString::number(percent, 'f', 1) + QStringLiteral("% ");
}

QString StreamStatistics::DeferText(double seconds)
{
    return QString::fromUtf8("延迟：") + QString::number(seconds, 'f', 2) + QLatin1Char(' ');
}

const char *StreamStatistics::NetworkIconPath(NetworkIcon icon)
{
    switch (icon) {
    case NetworkIcon::Online:
        return ":/lecture/tq_lecture/class/network_online.png";
    case NetworkIcon::Congestion:
        return ":/lecture/tq_lecture/class/network_congestion.png";
    case NetworkIcon::Unchanged:
        break;
    }
    // UpdateDeferTime takes null as the order to leave the pixmap alone.
    return nullptr;
}
