/*
 * Keeps extra state beside each libobs scene: a recursive lock, a set of sources registered for
 * ticking and a flag for an added signal. The public functions fetch it through ExtrasOf, which
 * makes it on first use and hooks the "destroy" signal of the scene's source; SceneDestroyed then
 * takes the entry out and drops the references it held. One mutex covers the map, the sets and the
 * flags, and it is let go before a source is released or a signal is added.
 */
#include "obs-ext/obs-ext.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace {

struct SceneExtras {
    std::recursive_mutex lock;          // the scene's lock handed out by obs_scene_lock
    std::set<obs_source_t *> ticking;   // strong references, guarded by registryMutex
    bool signalsDeclared = false;       // guarded by registryMutex
};

std::mutex registryMutex;   // guards registry and every SceneExtras::ticking
std::map<obs_scene_t *, std::shared_ptr<SceneExtras>> registry;

void SceneDestroyed(void *data, calldata_t *)
{
    auto *scene = static_cast<obs_scene_t *>(data);
    std::shared_ptr<SceneExtras> extras;
    {
        std::lock_guard<std::mutex> guard(registryMutex);
        auto it = registry.find(scene);
        if (it == registry.end())
            return;
        extras = it->second;
        registry.erase(it);
    }
    // Released after registryMutex is let go: dropping a last reference can destroy a source, and
    // if that source belongs to a scene, its own SceneDestroyed must take the same non-recursive
    // mutex.
    for (obs_source_t *source : extras->ticking)
        obs_source_release(source);
    extras->ticking.clear();
}

// The extras of a scene, made on first use and dropped when the scene's source is destroyed (a
// later scene at the same address starts afresh).
std::shared_ptr<SceneExtras> ExtrasOf(obs_scene_t *scene)
{
    std::lock_guard<std::mutex> guard(registryMutex);
    auto &entry = registry[scene];
    if (!entry) {
        entry = std::make_shared<SceneExtras>();
        signal_handler_connect(obs_source_get_signal_handler(obs_scene_get_source(scene)), "destroy",
                               SceneDestroyed, scene);
    }
    return entry;
}

} // namespace

void obs_scene_lock(obs_scene_t *scene)
{
    if (scene)
        ExtrasOf(scene)->lock.lock();
}

void obs_scene_unlock(obs_scene_t *scene)
{
    if (scene)
        ExtrasOf(scene)->lock.unlock();
}

int add_tick_source(obs_scene_t *scene, obs_source_t *source)
{
    if (!scene || !source)
        return -1;
    std::shared_ptr<SceneExtras> extras = ExtrasOf(scene);
    std::lock_guard<std::mutex> guard(registryMutex);
    // The set tells a new source from a duplicate, so one added twice gets -1 and holds a single
    // reference, matching the single release in remove_tick_source or SceneDestroyed.
    if (!extras->ticking.insert(source).second)
        return -1;
    obs_source_get_ref(source);
    return 0;
}

int remove_tick_source(obs_scene_t *scene, obs_source_t *source)
{
    if (!scene || !source)
        return -1;
    std::shared_ptr<SceneExtras> extras = ExtrasOf(scene);
    {
        std::lock_guard<std::mutex> guard(registryMutex);
        if (extras->ticking.erase(source) == 0)
            return -1;
    }
    obs_source_release(source);
    return 0;
}

void obs_scene_declare_ext_signals(obs_scene_t *scene)
{
    obs_source_t *source = obs_scene_get_source(scene);
    if (!source)
        return;
    std::shared_ptr<SceneExtras> extras = ExtrasOf(scene);
    {
        std::lock_guard<std::mutex> guard(registryMutex);
        if (extras->signalsDeclared)
            return;
        extras->signalsDeclared = true;
    }
    signal_handler_add(obs_source_get_signal_handler(source), "void item_settings_added(ptr scene, ptr item)");
}
