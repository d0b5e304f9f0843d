#pragma once
// Small helpers of the detection pages: the rounding their displays use, the level of a block of
// float samples, the channel-layout table of the microphone loop-back, and where the assistant's
// data files live. Pure functions, any thread.

#include <QString>

#include <cstdint>

// Keeps `decimals` decimals, rounding the last one up from 0.49 of a unit on.
float RoundToDecimals(float value, int decimals);

// 100 x the loudest first-channel sample of interleaved float audio, truncated. Steps by the
// channel count so a mono or a many-channel block is read within its bounds; 0 for no samples.
int ComputeLevel(const float *samples, int64_t frames, int channels);

// The speaker mask of a mix format to the channel layout given to the resampler; anything not in
// the table is stereo.
uint64_t ChannelLayoutFromMask(uint64_t mask);

// A file of the assistant's data folder ("test.mp3", "no_camera.png"), resolved against the
// program's folder, never the working directory.
QString DetectionDataFile(const QString &name);
