#include "lecture/lecturestream.h"

#include <engine/basicoutputhandler.h>
#include <engine/obsbasic.h>

#include <QPointer>

#include <algorithm>

#include <obs-defs.h>

namespace {

// libobs has no defer time of its own. The RTMP output's congestion is the duration of its send
// queue as a fraction of the queue length at which it starts dropping frames, so congestion times
// that threshold is how far the stream lags.
int64_t DeferTimeUs(obs_output_t *output)
{
    const double congestion = std::clamp(double(obs_output_get_congestion(output)), 0.0, 1.0);
    obs_data_t *settings = obs_output_get_settings(output);
    long long thresholdMs = settings ? obs_data_get_int(settings, "drop_threshold_ms") : 0;
    obs_data_release(settings);
    if (thresholdMs <= 0)
        thresholdMs = 700;   // the RTMP output's default
    return int64_t(congestion * double(thresholdMs) * 1000.0);
}

class EngineStream : public LectureStream {
public:
    explicit EngineStream(OBSBasic *engine) : m_engine(engine)
    {
        if (!engine)
            return;
        connect(engine, &OBSBasic::StreamingInitialize, this, &LectureStream::StreamingInitialize);
        connect(engine, &OBSBasic::StreamingStarted, this, &LectureStream::StreamingStarted);
        connect(engine, &OBSBasic::StreamingStoped, this, &LectureStream::StreamingStopped);
        connect(engine, &OBSBasic::RecordingStarted, this, &LectureStream::RecordingStarted);
        connect(engine, &OBSBasic::RecordingStoped, this, [this] {
            emit RecordingStopped(m_engine ? m_engine->LastRecordingStopCode() : OBS_OUTPUT_SUCCESS);
        });
    }

    bool StreamingActive() const override { return m_engine && m_engine->StreamingActive(); }

    bool StartStreaming() override
    {
        if (!m_engine)
            return false;
        // The engine reports a started output synchronously and a refusal not at all.
        bool started = false;
        const QMetaObject::Connection watch =
            QObject::connect(m_engine, &OBSBasic::StreamingInitialize, m_engine, [&started] { started = true; });
        m_engine->StartStreaming();
        QObject::disconnect(watch);
        return started;
    }

    void StopStreaming() override
    {
        if (m_engine)
            m_engine->StopStreaming();
    }

    bool RecordingActive() const override { return m_engine && m_engine->RecordingActive(); }

    void StartRecording() override
    {
        if (m_engine)
            m_engine->StartRecording();
    }

    void StopRecording() override
    {
        if (m_engine)
            m_engine->StopRecording();
    }

    bool ReadCounters(StreamCounters &counters) const override
    {
        BasicOutputHandler *outputs = m_engine ? m_engine->Outputs() : nullptr;
        obs_output_t *output = outputs ? outputs->StreamOutput() : nullptr;
        if (!output)
            return false;
        counters.totalBytes = obs_output_get_total_bytes(output);
        counters.framesDropped = obs_output_get_frames_dropped(output);
        counters.totalFrames = obs_output_get_total_frames(output);
        counters.deferTimeUs = DeferTimeUs(output);
        return true;
    }

private:
    QPointer<OBSBasic> m_engine;   // the frame deletes the engine before its pages
};

} // namespace

std::unique_ptr<LectureStream> CreateEngineStream(OBSBasic *engine) { return std::make_unique<EngineStream>(engine); }
