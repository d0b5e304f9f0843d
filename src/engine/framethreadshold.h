#pragma once
// Holds libobs's video and audio threads between two frames for as long as it lives: while it
// does, no output is inside its raw frame callbacks. An output that encodes raw frames itself
// (the FFmpeg output) frees its codecs in its stop while those callbacks may still be encoding on
// these threads; its stop runs under a hold. Each thread is held at most MaxHold, so an engine
// that waits on one of them cannot lock up. GUI thread.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

struct audio_data;
struct video_data;

class FrameThreadsHold {
public:
    static constexpr std::chrono::seconds MaxHold{5};

    FrameThreadsHold();
    ~FrameThreadsHold();
    FrameThreadsHold(const FrameThreadsHold &) = delete;
    FrameThreadsHold &operator=(const FrameThreadsHold &) = delete;

private:
    static void OnVideo(void *param, video_data *frame);
    static void OnAudio(void *param, size_t mix, audio_data *data);
    void Hold(bool &held);

    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    bool videoHeld = false;
    bool audioHeld = false;
};
