#pragma once
// The engine's outputs as the class session sees them, for tests that drive a class without the
// engine or a network: the test decides whether a stream runs and raises the reports itself (on the
// double, or on the engine with lecturetest::ForwardEngineReports). A started output reports
// StreamingInitialize at once, as the engine does.

#include <lecture/lecturestream.h>

#include <QTimer>

#include <memory>

#include <obs-defs.h>

namespace lecturetest {

struct FakeStreamState {
    bool active = false;
    bool startResult = true;
    bool reportStops = false;   // a stop request is reported from the event loop, as the engine does
    int starts = 0;
    int stops = 0;
    bool recordingActive = false;
    int recordingStarts = 0;
    int recordingStops = 0;
    StreamCounters counters;
};

class FakeStream : public LectureStream {
public:
    explicit FakeStream(std::shared_ptr<FakeStreamState> state) : m_state(std::move(state)) {}
    bool StreamingActive() const override { return m_state->active; }
    bool StartStreaming() override
    {
        ++m_state->starts;
        if (m_state->startResult)
            emit StreamingInitialize();
        return m_state->startResult;
    }
    void StopStreaming() override
    {
        ++m_state->stops;
        if (!m_state->reportStops)
            return;
        QTimer::singleShot(20, this, [this, state = m_state] {
            // libobs reports the stop a moment before it clears the output's active flag; the
            // report may end the session and this double with it
            emit StreamingStopped(OBS_OUTPUT_SUCCESS);
            state->active = false;
        });
    }
    bool RecordingActive() const override { return m_state->recordingActive; }
    void StartRecording() override { ++m_state->recordingStarts; }
    void StopRecording() override { ++m_state->recordingStops; }
    bool ReadCounters(StreamCounters &counters) const override
    {
        counters = m_state->counters;
        return true;
    }

private:
    std::shared_ptr<FakeStreamState> m_state;
};

} // namespace lecturetest
