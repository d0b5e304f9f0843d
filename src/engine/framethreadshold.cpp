/*
 * Holds the libobs video and audio threads inside raw callbacks while the object lives, each for
 * at most MaxHold. The constructor waits until both have reported in, or that time has passed. The
 * destructor sets released and wakes them before it removes the callbacks.
 */
#include "engine/framethreadshold.h"

#include <obs.h>

FrameThreadsHold::FrameThreadsHold()
{
    obs_add_raw_video_callback(nullptr, OnVideo, this);
    obs_add_raw_audio_callback(0, nullptr, OnAudio, this);
    std::unique_lock<std::mutex> lock(mutex);
    if (!changed.wait_for(lock, MaxHold, [this] { return videoHeld && audioHeld; }))
        blog(LOG_WARNING, "Frame threads not held (video %d, audio %d): going on without", videoHeld, audioHeld);
}

FrameThreadsHold::~FrameThreadsHold()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
    }
    changed.notify_all();
    // Each removal waits for its thread to leave the callbacks.
    obs_remove_raw_audio_callback(0, OnAudio, this);
    obs_remove_raw_video_callback(OnVideo, this);
}

void FrameThreadsHold::OnVideo(void *param, video_data *)
{
    auto *hold = static_cast<FrameThreadsHold *>(param);
    hold->Hold(hold->videoHeld);
}

void FrameThreadsHold::OnAudio(void *param, size_t, audio_data *)
{
    auto *hold = static_cast<FrameThreadsHold *>(param);
    hold->Hold(hold->audioHeld);
}

void FrameThreadsHold::Hold(bool &held)
{
    std::unique_lock<std::mutex> lock(mutex);
    // Each thread is held only once: when its wait runs out, later frames pass straight through.
    if (released || held)
        return;
    held = true;
    changed.notify_all();
    changed.wait_for(lock, MaxHold, [this] { return released; });
}
