#pragma once
// The microphone check's loop-back: lists the microphones (PulseAudio sources that are not a
// sink's monitor, by description), records the chosen one, resamples it to the default sink's
// format and plays it there, keeping a level of 0..100 that the page polls. Two worker threads,
// capture and playback, pass packets through a bounded queue; a gate pauses both. Public calls are
// for the GUI thread and block at most for the joins of the two threads.

#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct AudioPacket {
    std::vector<float> samples;   // interleaved, output format
    int64_t frames = 0;
    int64_t position = 0;         // frames already played
};

class AudioDetection {
public:
    AudioDetection();
    AudioDetection(const AudioDetection &) = delete;
    AudioDetection &operator=(const AudioDetection &) = delete;

    void AddRef();
    void Release();   // deletes the object at the last reference

    QStringList GetDeviceList();                     // blocks for one PulseAudio round trip
    void AudioDetectionThread(const QString &name);  // full stop, then loop-back on that microphone
    void CloseAudioThread();                         // pauses both threads
    void StartAudioThread();                         // resumes them
    bool SetVolume(float percent);                   // false without an open microphone
    int GetVolume();                                 // -1 without one; unmutes it
    void ReleaseAudio();                             // joins the threads and frees everything

    bool IsRunning() const { return m_captureThread.joinable(); }
    std::atomic<int> level{0};   // written by the capture thread

    static constexpr size_t MaxQueuedPackets = 31;

private:
    ~AudioDetection();
    void StopThreads();
    void CaptureLoop(void *stream, int captureChannels, int captureRate);
    void PlaybackLoop(void *stream);
    bool WaitForGate();
    bool ConvertToRenderFormat(const float *data, int frames, AudioPacket &packet);

    std::atomic<int> m_refs{0};
    std::atomic<bool> m_running{false};

    std::mutex m_gateMutex;             // guards m_gate
    std::condition_variable m_gateCv;
    bool m_gate = false;

    std::mutex m_queueMutex;            // guards m_queue
    std::condition_variable m_queueCv;
    std::deque<AudioPacket> m_queue;

    std::thread m_captureThread;
    std::thread m_playbackThread;

    QString m_sourceName;               // PulseAudio name of the open microphone; empty when none
    int m_sourceChannels = 0;

    // Resampler state, used by the capture thread only while it runs.
    struct Resampler;
    std::unique_ptr<Resampler> m_resampler;
    int m_outputChannels = 0;
    int m_outputRate = 0;
};

// A counting handle: takes a reference on construction, drops it on destruction.
template <typename T> class CountedRef {
public:
    explicit CountedRef(T *object) : m_object(object) { if (m_object) m_object->AddRef(); }
    ~CountedRef() { if (m_object) m_object->Release(); }
    CountedRef(const CountedRef &) = delete;
    CountedRef &operator=(const CountedRef &) = delete;
    T *operator->() const { return m_object; }
    T *get() const { return m_object; }
private:
    T *m_object;
};
