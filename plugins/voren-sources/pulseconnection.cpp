#include "pulseconnection.h"

#include <obs-module.h>

#include <cmath>
#include <mutex>

#include <pulse/pulseaudio.h>

namespace pulse {
namespace {

std::mutex sharedMutex;   // guards shared and users
Connection *shared = nullptr;
int users = 0;

int Slot(Kind kind) { return kind == Kind::Source ? 0 : 1; }

double LevelDb(const pa_cvolume &volume)
{
    if (!pa_cvolume_valid(&volume))
        return -1000;
    const double db = pa_sw_volume_to_dB(pa_cvolume_avg(&volume));
    return std::isfinite(db) ? db + NominalLevelDb : -1000;
}

Device FromSource(const pa_source_info *info)
{
    Device device;
    device.index = info->index;
    device.id = info->name ? info->name : "";
    device.name = info->description ? info->description : device.id;
    device.volumeDb = LevelDb(info->volume);
    return device;
}

Device FromSink(const pa_sink_info *info)
{
    Device device;
    device.index = info->index;
    device.id = info->name ? info->name : "";
    device.name = info->description ? info->description : device.id;
    device.monitor = info->monitor_source_name ? info->monitor_source_name : "";
    device.volumeDb = LevelDb(info->volume);
    return device;
}

// A list query in progress: the devices collected and the loop to wake at the end.
struct Collect {
    pa_threaded_mainloop *loop;
    std::vector<Device> devices;
};

void CollectSource(pa_context *, const pa_source_info *info, int eol, void *data)
{
    auto *collect = static_cast<Collect *>(data);
    if (eol == 0 && info)
        collect->devices.push_back(FromSource(info));
    else
        pa_threaded_mainloop_signal(collect->loop, 0);
}

void CollectSink(pa_context *, const pa_sink_info *info, int eol, void *data)
{
    auto *collect = static_cast<Collect *>(data);
    if (eol == 0 && info)
        collect->devices.push_back(FromSink(info));
    else
        pa_threaded_mainloop_signal(collect->loop, 0);
}

struct ServerDefaults {
    pa_threaded_mainloop *loop;
    std::string source, sink;
};

void CollectServer(pa_context *, const pa_server_info *info, void *data)
{
    auto *defaults = static_cast<ServerDefaults *>(data);
    if (info) {
        defaults->source = info->default_source_name ? info->default_source_name : "";
        defaults->sink = info->default_sink_name ? info->default_sink_name : "";
    }
    pa_threaded_mainloop_signal(defaults->loop, 0);
}

// One device event's follow-up query: which connection, and which kind.
struct Lookup {
    Connection *connection;
    Kind kind;
};

} // namespace

Connection *Connection::Acquire()
{
    std::lock_guard<std::mutex> lock(sharedMutex);
    if (!shared) {
        auto *connection = new Connection;
        if (!connection->Start()) {
            delete connection;
            return nullptr;
        }
        shared = connection;
    }
    ++users;
    return shared;
}

void Connection::Release()
{
    std::lock_guard<std::mutex> lock(sharedMutex);
    if (users > 0 && --users == 0) {
        delete shared;
        shared = nullptr;
    }
}

// The retry timer lives on the loop: it goes with it.
Connection::Connection()
    : link([this] {
          if (retry)
              pa_threaded_mainloop_get_api(link.loop())->time_free(retry);
          retry = nullptr;
      })
{
}

bool Connection::Start()
{
    std::string error;
    if (!link.Open("voren-sources", true, error, OnState, this)) {
        blog(LOG_WARNING, "voren-sources: no PulseAudio server: %s", error.c_str());
        return false;
    }
    DirectShow::ThreadedConnection::Wait wait;
    {
        DirectShow::ThreadedConnection::Lock lock(link);
        // A stopped server accepts the connection and then says nothing: it counts as none.
        DirectShow::ThreadedConnection::Deadline deadline(link, AnswerMs);
        wait = link.WaitUntilReady(deadline);
        if (wait == DirectShow::ThreadedConnection::Wait::Failed)
            error = pa_strerror(pa_context_errno(link.context()));
        ready = wait == DirectShow::ThreadedConnection::Wait::Done;
    }
    // The module's calls need no users' count: the connection goes when the last source releases it.
    link.Leave();
    if (!ready) {
        blog(LOG_WARNING, "voren-sources: PulseAudio connection failed: %s",
             wait == DirectShow::ThreadedConnection::Wait::Failed ? error.c_str() : "the server does not answer");
        return false;
    }
    // The caches that the events compare against: a device announced later is a new one.
    Devices(Kind::Source);
    Devices(Kind::Sink);
    DirectShow::ThreadedConnection::Lock lock(link);
    Subscribe();
    started = true;
    return true;
}

void Connection::Subscribe()
{
    pa_context *context = link.context();
    pa_context_set_subscribe_callback(
        context,
        [](pa_context *context, pa_subscription_event_type_t type, uint32_t index, void *data) {
            OnSubscribe(context, int(type), index, data);
        },
        this);
    pa_operation *op = pa_context_subscribe(
        context, pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SINK), nullptr, nullptr);
    if (op)
        pa_operation_unref(op);
}

// Loop thread, lock held.
void Connection::ScheduleRetry()
{
    pa_mainloop_api *api = pa_threaded_mainloop_get_api(link.loop());
    struct timeval when;
    pa_gettimeofday(&when);
    pa_timeval_add(&when, pa_usec_t(RetryMs) * PA_USEC_PER_MSEC);
    if (retry)
        api->time_restart(retry, &when);
    else
        retry = api->time_new(api, &when, OnRetry, this);
}

// Loop thread, lock held: the next attempt while the server is away.
void Connection::OnRetry(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *data)
{
    auto *self = static_cast<Connection *>(data);
    // A server that went away is waited for, not started by us.
    if (!self->link.Reconnect(false))
        self->ScheduleRetry();
}

bool Connection::Connected()
{
    DirectShow::ThreadedConnection::Lock lock(link);
    return ready;
}

// Loop thread, lock held, after the waiters were woken. Before the first connection is ready,
// Start waits for it itself; after that a failure means the server went away, and a connection
// made ready again means it is back.
void Connection::OnState(pa_context *context, void *data)
{
    auto *connection = static_cast<Connection *>(data);
    if (context != connection->link.context() || !connection->started)
        return;
    const pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_READY && !connection->ready) {
        // The device indexes are the new server's: what was known is forgotten, and the first
        // listing learns the devices again without announcing them.
        connection->ready = true;
        for (int slot = 0; slot < 2; ++slot) {
            connection->known[slot].clear();
            connection->primed[slot] = false;
        }
        connection->Subscribe();
        blog(LOG_INFO, "voren-sources: PulseAudio server back");
        connection->Notify(Kind::Source, Event::ServerBack, Device{});
    } else if (!PA_CONTEXT_IS_GOOD(state)) {
        if (connection->ready) {
            connection->ready = false;
            blog(LOG_WARNING, "voren-sources: PulseAudio server lost: %s", pa_strerror(pa_context_errno(context)));
            connection->Notify(Kind::Source, Event::ServerLost, Device{});
        }
        connection->ScheduleRetry();
    }
}

// Descriptions can repeat (two identical headsets): a later one gets a number.
std::string Connection::UniqueName(Kind kind, const std::string &description) const
{
    auto taken = [&](const std::string &name) {
        for (const auto &entry : known[Slot(kind)])
            if (entry.second.name == name)
                return true;
        return false;
    };
    std::string name = description;
    for (int n = 2; taken(name); ++n)
        name = description + " (" + std::to_string(n) + ")";
    return name;
}

std::vector<Device> Connection::Devices(Kind kind)
{
    Collect collect{link.loop(), {}};
    DirectShow::ThreadedConnection::Lock lock(link);
    if (ready) {
        pa_context *context = link.context();
        link.Finish(kind == Kind::Source ? pa_context_get_source_info_list(context, CollectSource, &collect)
                                               : pa_context_get_sink_info_list(context, CollectSink, &collect),
                          AnswerMs);
    }
    // Known devices keep their names; the events, not this list, add to what is known, so that
    // listing never swallows a device's arrival notice.
    auto &cache = known[Slot(kind)];
    const bool first = !primed[Slot(kind)];
    primed[Slot(kind)] = true;
    for (Device &device : collect.devices) {
        auto it = cache.find(device.index);
        if (it != cache.end()) {
            device.name = it->second.name;
            continue;
        }
        device.name = UniqueName(kind, device.name);
        if (first)
            cache[device.index] = device;
    }
    return collect.devices;
}

std::string Connection::DefaultDevice(Kind kind)
{
    ServerDefaults defaults{link.loop(), {}, {}};
    {
        DirectShow::ThreadedConnection::Lock lock(link);
        if (ready)
            link.Finish(pa_context_get_server_info(link.context(), CollectServer, &defaults), AnswerMs);
    }
    return kind == Kind::Source ? defaults.source : defaults.sink;
}

int Connection::AddListener(Listener listener)
{
    DirectShow::ThreadedConnection::Lock lock(link);
    const int id = nextListener++;
    listeners[id] = std::move(listener);
    return id;
}

void Connection::RemoveListener(int id)
{
    DirectShow::ThreadedConnection::Lock lock(link);
    listeners.erase(id);
}

void Connection::Notify(Kind kind, Event event, const Device &device)
{
    for (auto &entry : listeners)
        entry.second(kind, event, device);
}

// Loop thread, lock held.
void Connection::OnSubscribe(pa_context *context, int type, uint32_t index, void *data)
{
    auto *connection = static_cast<Connection *>(data);
    const int facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const int what = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    Kind kind;
    if (facility == PA_SUBSCRIPTION_EVENT_SOURCE)
        kind = Kind::Source;
    else if (facility == PA_SUBSCRIPTION_EVENT_SINK)
        kind = Kind::Sink;
    else
        return;
    auto &cache = connection->known[Slot(kind)];
    if (what == PA_SUBSCRIPTION_EVENT_REMOVE) {
        auto it = cache.find(index);
        if (it == cache.end())
            return;
        const Device gone = it->second;
        cache.erase(it);
        connection->Notify(kind, Event::Removed, gone);
        return;
    }
    auto *lookup = new Lookup{connection, kind};
    pa_operation *op = kind == Kind::Source
        ? pa_context_get_source_info_by_index(context, index, OnSourceInfo, lookup)
        : pa_context_get_sink_info_by_index(context, index, OnSinkInfo, lookup);
    if (op)
        pa_operation_unref(op);
    else
        delete lookup;
}

void Connection::OnSourceInfo(pa_context *, const pa_source_info *info, int eol, void *data)
{
    auto *lookup = static_cast<Lookup *>(data);
    if (eol == 0 && info)
        lookup->connection->Learn(Kind::Source, FromSource(info));
    else
        delete lookup;
}

void Connection::OnSinkInfo(pa_context *, const pa_sink_info *info, int eol, void *data)
{
    auto *lookup = static_cast<Lookup *>(data);
    if (eol == 0 && info)
        lookup->connection->Learn(Kind::Sink, FromSink(info));
    else
        delete lookup;
}

// Loop thread, lock held: a device the server announced or changed.
void Connection::Learn(Kind kind, Device device)
{
    auto &cache = known[Slot(kind)];
    auto it = cache.find(device.index);
    if (it == cache.end()) {
        device.name = UniqueName(kind, device.name);
        cache[device.index] = device;
        Notify(kind, Event::Added, device);
        return;
    }
    device.name = it->second.name;
    const bool volumeChanged = device.volumeDb != it->second.volumeDb;
    it->second = device;
    if (volumeChanged)
        Notify(kind, Event::VolumeChanged, device);
}

} // namespace pulse
