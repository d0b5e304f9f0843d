#pragma once
// The microphone check's loop-back: lists the microphones (PulseAudio sources that are not a
// sink's monitor, by description), records the chosen one, resamples it to the default sink's
// format and plays it there, keeping a level of 0..100 that the page polls. Two worker threads,
// capture and playback, pass packets through a bounded queue; a gate pauses both. The streams are
// opened on the capture thread, and every wait on the sound server is bounded and interruptible, so
// the public calls, from one thread (the GUI thread, then the pool thread that ends the check),
// never wait on a server that stalls or goes away: a stop interrupts the threads and joins them at once.

#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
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

    // How long the server may keep the check waiting: for a listing, for the streams' opening, or
    // with no sound moving while the loop-back runs. A stalled server fails the check after it.
    static constexpr int ServerTimeoutMs = 1000;

    // The microphones' names; waits for the server at most ServerTimeoutMs (empty without answer).
    QStringList GetDeviceList();
    // The same listing on a thread of the engine's: TakeDeviceList gives the names once it is done
    // (empty when the server did not answer) and false until then. A new listing replaces one under way.
    void StartDeviceList();
    bool TakeDeviceList(QStringList &names);
    // Full stop, then loop-back on the microphone of that name among those of the last listing
    // (one is made first, waiting as GetDeviceList, when there was none). An unknown name leaves the
    // engine stopped at once; the streams are opened on the capture thread.
    void AudioDetectionThread(const QString &name);
    void CloseAudioThread();                         // pauses both threads
    void StartAudioThread();                         // resumes them
    bool SetVolume(float percent);                   // false without an open microphone; waits as GetDeviceList
    int GetVolume();                                 // -1 without one; unmutes it; waits as GetDeviceList
    void ReleaseAudio();                             // interrupts and joins the threads, frees everything

    // Started and not failed.
    bool IsRunning() const { return m_captureThread.joinable() && !m_failed; }
    // The sound server stalled or went away under the check (or refused the microphone's stream):
    // the loop-back has ended, the level is 0. Cleared by the next start.
    bool HasFailed() const { return m_failed; }
    std::atomic<int> level{0};   // written by the capture thread

    static constexpr size_t MaxQueuedPackets = 31;

private:
    struct Pulse;

    ~AudioDetection();
    void StopThreads();
    void StopListing();
    void RunCapture();
    void CaptureLoop(int captureChannels, int captureRate);
    void PlaybackLoop();
    bool WaitForGate();
    void Fail(const char *what, const std::string &why);
    bool ConvertToRenderFormat(const float *data, int frames, AudioPacket &packet);

    std::atomic<int> m_refs{0};
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_failed{false};
    std::atomic<bool> m_ready{false};   // set by the capture thread once both streams are open

    std::mutex m_gateMutex;             // guards m_gate
    std::condition_variable m_gateCv;
    bool m_gate = false;                // the owner's wish: work (true) or pause

    std::mutex m_queueMutex;            // guards m_queue
    std::condition_variable m_queueCv;
    std::deque<AudioPacket> m_queue;

    std::thread m_captureThread;
    std::thread m_playbackThread;       // started by the capture thread, joined after it
    std::thread m_listThread;

    // The streams and the cancellation of the server queries, which other threads interrupt.
    std::unique_ptr<Pulse> m_pulse;

    QString m_sourceName;               // PulseAudio name of the chosen microphone; empty when none
    int m_sourceChannels = 0;

    // Resampler state and the output format, set and used by the capture thread while it runs.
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
    T *take() { return std::exchange(m_object, nullptr); }   // the caller holds the reference now
private:
    T *m_object;
};

// Runs `end` on a pool thread and drops the handle's reference there. A sound check's end
// interrupts what waits on the server and joins its threads, and each join waits until that thread
// gets a core: on a loaded machine a page's close would hold the GUI thread for every one of them.
// The application waits for the pool as it quits.
template <typename T> void EndOnPoolThread(CountedRef<T> &ref, void (T::*end)())
{
    T *object = ref.take();
    if (!object)
        return;
    QThreadPool::globalInstance()->start([object, end] {
        (object->*end)();
        object->Release();
    });
}
