#pragma once
// What a class drives of the media engine: the stream and recording outputs, the stream output's
// counters, and the engine's reports of them (the engine's own signals, passed on). Tests put a
// double in its place to drive the class session without the engine or a network. GUI thread only.

#include <QObject>

#include <cstdint>
#include <memory>

class OBSBasic;

struct StreamCounters {
    uint64_t totalBytes = 0;
    int framesDropped = 0;
    int totalFrames = 0;
    int64_t deferTimeUs = 0;   // how far the stream lags behind what it was given, microseconds
};

class LectureStream : public QObject {
    Q_OBJECT
public:
    ~LectureStream() override = default;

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

Q_SIGNALS:
    void StreamingInitialize();   // a start request started the output; raised inside StartStreaming
    void StreamingStarted();
    void StreamingStopped(int code);   // libobs's output stop code
    void RecordingStarted();
    void RecordingStopped(int code);   // as the recording output's last "stop" reported it
};

// The engine's outputs; the engine is not owned and must outlive the result.
std::unique_ptr<LectureStream> CreateEngineStream(OBSBasic *engine);
