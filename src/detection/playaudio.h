#pragma once
// The speaker check's test-sound player: decodes a sound file with FFmpeg and plays it, repeating,
// to the default PulseAudio output on a thread of its own, keeping the peak of what it plays.
// startPlay and pausePlay only flip a flag, so the GUI thread never waits on the device, and every
// wait of the thread on the sound server is bounded and interruptible, so clearResources returns at
// once whatever the server does. Reference counted; the public calls are for one thread (the GUI
// thread, then the pool thread that ends the player), getPeakValue and HasFailed for any thread.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace DirectShow {
class PulseStream;
}

class PlayAudio {
public:
    explicit PlayAudio(const char *path);
    PlayAudio(const PlayAudio &) = delete;
    PlayAudio &operator=(const PlayAudio &) = delete;

    void AddRef();
    void Release();

    void startPlay();
    void pausePlay();
    int getPeakValue() const { return m_peak; }   // 0..100; 0 while paused
    void clearResources();                        // interrupts and joins the thread; playing is over after it
    // The sound server did not take the sound (it stalled or went away): playing has stopped as a
    // pause does. Cleared by the next startPlay, which tries afresh.
    bool HasFailed() const { return m_failed; }

    // How long the server may keep the player waiting, to open its stream or to take any sound.
    static constexpr int ServerTimeoutMs = 1000;
    static constexpr int SampleRate = 44100;
    static constexpr int Channels = 2;
    // Decodes a file into interleaved 16-bit stereo at SampleRate; empty on failure.
    static std::vector<int16_t> DecodeFile(const std::string &path);

private:
    ~PlayAudio();
    void Run();
    void Fail(const char *what, const std::string &why);
    bool Quitting();

    std::string m_path;
    std::atomic<int> m_refs{0};
    std::atomic<int> m_peak{0};
    std::atomic<bool> m_failed{false};
    // The thread's stream; clearResources interrupts it from the owner's thread.
    std::unique_ptr<DirectShow::PulseStream> m_stream;
    std::mutex m_mutex;   // guards m_playing, m_quit
    std::condition_variable m_cv;
    bool m_playing = false;
    bool m_quit = false;
    std::thread m_thread;
};
