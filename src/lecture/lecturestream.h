#pragma once
// What the lecture window drives of the media engine for a class: the stream and recording
// outputs and the stream output's counters. The engine's own signals (StreamingStarted…) report
// the outcome; this face only starts, stops and reads. Tests put a double in its place to drive
// the window's state machine without a network. GUI thread only.

#include <cstdint>
#include <memory>

class OBSBasic;

struct StreamCounters {
    uint64_t totalBytes = 0;
    int framesDropped = 0;
    int totalFrames = 0;
    int64_t deferTimeUs = 0;   // how far the stream lags behind what it was given, microseconds
};

class LectureStream {
public:
    virtual ~LectureStream() = default;

    virtual bool StreamingActive() const = 0;
    // Asks the engine to start streaming; true when it started the output (and reported
    // StreamingInitialize), false when it could not or a stream already runs.
    virtual bool StartStreaming() = 0;
    virtual void StopStreaming() = 0;
    virtual bool RecordingActive() const = 0;
    virtual void StartRecording() = 0;
    virtual void StopRecording() = 0;
    // The stream output's counters; false when the engine has no stream output.
    virtual bool ReadCounters(StreamCounters &counters) const = 0;
};

// The engine's outputs; the engine is not owned and must outlive the result.
std::unique_ptr<LectureStream> CreateEngineStream(OBSBasic *engine);
