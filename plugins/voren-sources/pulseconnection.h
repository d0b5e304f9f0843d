#pragma once
// One PulseAudio connection for the module: device lists, device volumes and the server's device
// events. The connection runs its own thread (a threaded main loop); the listeners are called
// there, never after they were removed. When the server goes away (killed, restarted) the
// connection says so, tries again every RetryMs and says so again once it is back.

#include <platform/capture/threadedconnection.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct pa_context;
struct pa_time_event;
struct pa_mainloop_api;
struct timeval;
struct pa_source_info;
struct pa_sink_info;

namespace pulse {

enum class Kind { Source, Sink };   // microphones (sources) or speakers (sinks)

struct Device {
    uint32_t index = 0;
    std::string id;            // the server's name ("alsa_input...", "mic.monitor")
    std::string name;          // display name, unique within its kind
    std::string monitor;       // a sink's monitor source
    double volumeDb = -1000;   // the device volume on the scale where 100 % reads NominalLevelDb
};

// The scale the client reads levels on: the nominal volume of 100 % is this many dB.
constexpr double NominalLevelDb = 28.0;

// ServerLost and ServerBack concern the whole server: they reach every listener once, with the
// kind Source and an empty device.
enum class Event { Added, Removed, VolumeChanged, ServerLost, ServerBack };

// kind, what happened, and the device (for a removal, as it was last known).
using Listener = std::function<void(Kind, Event, const Device &)>;

// The shared connection; null when no server answers. Reference-counted by the sources.
class Connection {
public:
    static constexpr int RetryMs = 500;
    // How long a listing or the first connection waits for a server that does not answer.
    static constexpr int AnswerMs = 2000;

    static Connection *Acquire();
    static void Release();

    // The devices of a kind in the server's order, display names made unique. Blocks at most
    // AnswerMs; not to be called from a listener.
    std::vector<Device> Devices(Kind kind);
    // The server's default device of a kind ("" when none).
    std::string DefaultDevice(Kind kind);
    bool Connected();   // false while the server is away

    int AddListener(Listener listener);
    void RemoveListener(int id);   // no call of that listener runs after this returns

private:
    Connection();
    ~Connection() = default;
    bool Start();
    void Subscribe();
    void ScheduleRetry();
    static void OnRetry(pa_mainloop_api *api, pa_time_event *event, const struct timeval *tv, void *data);
    void Learn(Kind kind, Device device);
    static void OnState(pa_context *context, void *data);
    static void OnSubscribe(pa_context *context, int type, uint32_t index, void *data);
    static void OnSourceInfo(pa_context *context, const pa_source_info *info, int eol, void *data);
    static void OnSinkInfo(pa_context *context, const pa_sink_info *info, int eol, void *data);
    void Notify(Kind kind, Event event, const Device &device);
    std::string UniqueName(Kind kind, const std::string &description) const;

    // Guarded by the main loop's lock: the known devices per kind by index, and the listeners.
    std::map<uint32_t, Device> known[2];
    bool primed[2] = {false, false};   // the first listing filled known
    std::map<int, Listener> listeners;
    int nextListener = 1;
    bool ready = false;
    bool started = false;             // the first connection was made; a failure after it is a loss
    pa_time_event *retry = nullptr;   // the next attempt while the server is away
    // Declared last, so it goes first: its teardown frees the retry timer above.
    DirectShow::ThreadedConnection link;   // to the server
};

} // namespace pulse
