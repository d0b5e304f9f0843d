/*
 * Does the rounding, level, layout and path work for the detection pages, without keeping state.
 */
#include "detection/detectiontools.h"

#include <QCoreApplication>
#include <QDir>

#include <algorithm>
#include <cmath>

float RoundToDecimals(float value, int decimals)
{
    const double scaled = double(value) * std::pow(10.0, decimals + 1);
    // To one decimal, 1.25 becomes (125 + 5.1) / 10 = 13.01, cut to 13, so 1.3; 1.24 gives 12.91
    // and so 1.2.
    const int t = int((scaled + 5.1) / 10.0);
    return float(t) / float(std::pow(10.0, decimals));
}

int ComputeLevel(const float *samples, int64_t frames, int channels)
{
    if (!samples || frames <= 0 || channels <= 0)
        return 0;
    float loudest = 0.0f;
    for (int64_t i = 0; i < frames; ++i) {
        const float v = samples[i * channels];
        // Squaring makes negative peaks count: -0.5 gives 0.25, and its root a level of 50.
        loudest = std::max(loudest, v * v);
    }
    return int(100.0 * std::sqrt(double(loudest)));
}

uint64_t ChannelLayoutFromMask(uint64_t mask)
{
    switch (mask) {
    case 0x3: return 0x3;
    case 0x4: return 0x4;
    case 0x33: return 0x33;
    case 0x107: return 0x107;
    case 0x3F: return 0x60F;
    case 0xFF: return 0x63F;
    default: return 0x3;
    }
}

QString DetectionDataFile(const QString &name)
{
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("data/ze-vovizi/resource/") + name);
}
