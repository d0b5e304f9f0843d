#pragma once
// The speaker check's test-sound player: decodes a sound file with FFmpeg and plays it, repeating,
// to the default PulseAudio output on a thread of its own, keeping the peak of what it plays.
// startPlay and pausePlay only flip a flag, so the GUI thread never waits on the device. Reference
// counted; the public calls are for the GUI thread, getPeakValue for any thread.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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
    void clearResources();                        // joins the thread; playing is over after it

    static constexpr int SampleRate = 44100;
    static constexpr int Channels = 2;
    // Decodes a file into interleaved 16-bit stereo at SampleRate; empty on failure.
    static std::vector<int16_t> DecodeFile(const std::string &path);

private:
    ~PlayAudio();
    void Run();

    std::string m_path;
    std::atomic<int> m_refs{0};
    std::atomic<int> m_peak{0};
    std::mutex m_mutex;   // guards m_playing, m_quit
    std::condition_variable m_cv;
    bool m_playing = false;
    bool m_quit = false;
    std::thread m_thread;
};
