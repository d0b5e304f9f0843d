#pragma once
// Named mutexes of the session (single instance) and a watcher that restarts a program whose
// mutex has gone.

#include <util/threading.h>

#include <atomic>
#include <string>
#include <thread>

bool WaitForSingleInstance();                  // up to 4 tries, 1000 ms apart; blocks the caller
bool CreateUniqueMutex(const char *name);      // true when this process now holds the name
bool CheckMutex(const char *name);             // whether some process holds the name

constexpr const char *SingleInstanceMutexName = "fortest_abc123";

class WatchClassByMutex {
public:
    WatchClassByMutex(const char *program, const char *mutexName);
    ~WatchClassByMutex();   // wakes a paused watcher and waits for its thread
    void Pause();
    void Resume();
    void Stop();

private:
    void run();

    std::wstring m_program;
    std::string m_mutexName;
    std::thread m_thread;
    std::atomic<bool> m_paused{false};
    std::atomic<bool> m_stopping{false};
    os_event_t *m_wake = nullptr;
};
