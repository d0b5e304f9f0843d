#pragma once
// The engine's outputs as the lecture window and its class session see them, for tests that drive
// a class without a network: the test decides whether a stream runs and raises the engine's reports
// itself. A started output reports StreamingInitialize at once, as the engine does.

#include <lecture/lecturestream.h>

#include <engine/obsbasic.h>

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
    FakeStream(std::shared_ptr<FakeStreamState> state, OBSBasic *engine) : m_state(std::move(state)), m_engine(engine) {}
    bool StreamingActive() const override { return m_state->active; }
    bool StartStreaming() override
    {
        ++m_state->starts;
        if (m_state->startResult)
            emit m_engine->StreamingInitialize();
        return m_state->startResult;
    }
    void StopStreaming() override
    {
        ++m_state->stops;
        if (!m_state->reportStops)
            return;
        QTimer::singleShot(20, m_engine, [state = m_state, engine = m_engine] {
            // libobs reports the stop a moment before it clears the output's active flag
            emit engine->StreamingStoped(OBS_OUTPUT_SUCCESS);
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
    OBSBasic *m_engine;
};

} // namespace lecturetest
