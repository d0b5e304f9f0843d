/*
 * Lets a scene item exist before it has a source, by giving it a private slot source that forwards
 * size, drawing, child enumeration and audio to a bound target. Binding finds the slot behind the
 * item, swaps the target and then raises a scene signal; the libobs callbacks read the same target
 * from other threads, so its mutex guards the swap. Window flags and the stretch mark sit beside
 * the target as atomics and need no lock. Moving an item to another scene adds the same slot
 * there, which brings all of this along.
 */
#include "obs-ext/obs-ext.h"

#include <graphics/vec3.h>
#include <util/base.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace {

// What a source-less item shows. Any thread: libobs renders, sizes and mixes it on its own
// threads while the GUI thread binds and flags it.
struct ItemSlot {
    // The slot source that owns this struct as its data; no reference is taken, since a source
    // holding itself would never be destroyed.
    obs_source_t *self = nullptr;
    std::recursive_mutex mutex;      // guards target
    obs_source_t *target = nullptr;  // strong reference
    std::atomic<uint32_t> windowFlags{0};
    std::atomic<bool> canStretch{false};
};

// Takes the reference under the lock, so a rebind cannot release the target between reading it and
// holding it. The caller releases the result; null when nothing is bound.
obs_source_t *TargetRef(ItemSlot *slot)
{
    std::lock_guard<std::recursive_mutex> lock(slot->mutex);
    return slot->target ? obs_source_get_ref(slot->target) : nullptr;
}

const char *SlotName(void *) { return "Item slot"; }

void *SlotCreate(obs_data_t *, obs_source_t *source)
{
    auto *slot = new ItemSlot;
    slot->self = source;
    return slot;
}

void SlotDestroy(void *data)
{
    auto *slot = static_cast<ItemSlot *>(data);
    // Releasing null does nothing, so a slot that was never bound needs no check.
    obs_source_release(slot->target);
    delete slot;
}

uint32_t SlotWidth(void *data)
{
    auto *slot = static_cast<ItemSlot *>(data);
    std::lock_guard<std::recursive_mutex> lock(slot->mutex);
    // An unbound slot is 0 wide and 0 high, so its item takes no space from its source.
    return slot->target ? obs_source_get_width(slot->target) : 0;
}

uint32_t SlotHeight(void *data)
{
    auto *slot = static_cast<ItemSlot *>(data);
    std::lock_guard<std::recursive_mutex> lock(slot->mutex);
    return slot->target ? obs_source_get_height(slot->target) : 0;
}

void SlotRender(void *data, gs_effect_t *)
{
    auto *slot = static_cast<ItemSlot *>(data);
    // Held while drawing so an unbind on the GUI thread never frees the source mid-frame.
    std::lock_guard<std::recursive_mutex> lock(slot->mutex);
    if (slot->target)
        obs_source_video_render(slot->target);
}

void SlotEnumSources(void *data, obs_source_enum_proc_t callback, void *param)
{
    auto *slot = static_cast<ItemSlot *>(data);
    std::lock_guard<std::recursive_mutex> lock(slot->mutex);
    if (slot->target)
        callback(slot->self, slot->target, param);
}

// Passes the bound source's audio on, so a bound source with sound is heard through the scene
// (libobs treats composite sources as audio sources through this callback).
bool SlotAudioRender(void *data, uint64_t *tsOut, struct obs_source_audio_mix *output, uint32_t mixers,
                     size_t channels, size_t)
{
    auto *slot = static_cast<ItemSlot *>(data);
    // Works on its own reference instead of holding the mutex, so mixing does not block a bind or
    // the drawing.
    obs_source_t *target = TargetRef(slot);
    if (!target)
        return false;
    bool rendered = false;
    if ((obs_source_get_output_flags(target) & OBS_SOURCE_AUDIO) && !obs_source_audio_pending(target)) {
        const uint64_t ts = obs_source_get_audio_timestamp(target);
        // A timestamp of 0 means the target has no audio to place in time yet, so the slot reports
        // none either.
        if (ts) {
            struct obs_source_audio_mix child;
            obs_source_get_audio_mix(target, &child);
            for (size_t mix = 0; mix < MAX_AUDIO_MIXES; ++mix) {
                // One bit per mix: with mixers 5 (binary 101) only mixes 0 and 2 are copied.
                if (!(mixers & (1u << mix)))
                    continue;
                for (size_t ch = 0; ch < channels; ++ch)
                    memcpy(output->output[mix].data[ch], child.output[mix].data[ch],
                           AUDIO_OUTPUT_FRAMES * sizeof(float));
            }
            *tsOut = ts;
            rendered = true;
        }
    }
    obs_source_release(target);
    return rendered;
}

// Compares the source id before the cast, because another source type's data is a different
// struct. Gives null for a null item or an ordinary one, which the callers use as their test for
// source-less items. Adds no reference, so the result is good only while the item's source lives.
ItemSlot *SlotOf(obs_sceneitem_t *item)
{
    obs_source_t *source = item ? obs_sceneitem_get_source(item) : nullptr;
    const char *id = source ? obs_source_get_id(source) : nullptr;
    if (!id || strcmp(id, ItemSlotSourceId) != 0)
        return nullptr;
    return static_cast<ItemSlot *>(obs_obj_get_data(source));
}

void SetTarget(ItemSlot *slot, obs_source_t *source)
{
    obs_source_t *previous;
    {
        std::lock_guard<std::recursive_mutex> lock(slot->mutex);
        // Binding the same source again must change neither the reference count nor the activation
        // counts.
        if (slot->target == source)
            return;
        // The slot's old reference moves into this variable and is not dropped yet.
        previous = slot->target;
        slot->target = source ? obs_source_get_ref(source) : nullptr;
    }
    // Keep the activation counts of what the slot shows in step with the slot's own.
    if (previous)
        obs_source_remove_active_child(slot->self, previous);
    if (slot->target && !obs_source_add_active_child(slot->self, slot->target))
        blog(LOG_WARNING, "item slot: '%s' cannot be shown here (it would contain itself)",
             obs_source_get_name(slot->target));
    // Released last, because removing the active child above still needs the old source alive, and
    // outside the lock, because the last release may destroy it.
    obs_source_release(previous);
}

} // namespace

void obs_ext_register_types()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // The flag above covers one copy of this library; another copy in the same process has its
        // own, so the id is also looked up in libobs itself.
        if (obs_source_type_exists(ItemSlotSourceId))
            return;
        struct obs_source_info info = {};
        info.id = ItemSlotSourceId;
        info.type = OBS_SOURCE_TYPE_INPUT;
        // The composite flag is what brings the audio callback into play, and custom draw leaves
        // the choice of effect to the target's own rendering.
        info.output_flags = OBS_SOURCE_VIDEO | OBS_SOURCE_CUSTOM_DRAW | OBS_SOURCE_COMPOSITE |
                            OBS_SOURCE_CAP_DISABLED | OBS_SOURCE_DO_NOT_DUPLICATE;
        info.get_name = SlotName;
        info.create = SlotCreate;
        info.destroy = SlotDestroy;
        info.get_width = SlotWidth;
        info.get_height = SlotHeight;
        info.video_render = SlotRender;
        info.enum_active_sources = SlotEnumSources;
        info.enum_all_sources = SlotEnumSources;
        info.audio_render = SlotAudioRender;
        obs_register_source(&info);
    });
}

obs_sceneitem_t *obs_scene_add_without_source(obs_scene_t *scene)
{
    if (!scene)
        return nullptr;
    obs_ext_register_types();
    obs_source_t *slot = obs_source_create_private(ItemSlotSourceId, "item slot", nullptr);
    if (!slot)
        return nullptr;
    // If adding fails, the release below drops the last reference and the slot goes away with it.
    obs_sceneitem_t *item = obs_scene_add(scene, slot);
    obs_source_release(slot);   // the item holds it
    return item;
}

obs_sceneitem_t *obs_scene_add_item(obs_scene_t *scene, obs_sceneitem_t *item)
{
    if (!scene || !item)
        return nullptr;
    obs_source_t *source = obs_sceneitem_get_source(item);
    if (!source)
        return nullptr;
    // Adds the very same source, so a slot's target, flags and stretch mark come over without
    // copying. While the old item still exists, both items share them: a flag set through one
    // shows on the other.
    obs_sceneitem_t *added = obs_scene_add(scene, source);
    if (!added)
        return nullptr;

    struct obs_transform_info info;
    obs_sceneitem_get_info(item, &info);
    struct obs_sceneitem_crop crop;
    obs_sceneitem_get_crop(item, &crop);
    // Defers the transform update until all the values are in, so the item is not recalculated
    // from a half-copied state.
    obs_sceneitem_defer_update_begin(added);
    obs_sceneitem_set_info(added, &info);
    obs_sceneitem_set_crop(added, &crop);
    obs_sceneitem_set_scale_filter(added, obs_sceneitem_get_scale_filter(item));
    obs_sceneitem_set_blending_method(added, obs_sceneitem_get_blending_method(item));
    obs_sceneitem_set_blending_mode(added, obs_sceneitem_get_blending_mode(item));
    obs_sceneitem_defer_update_end(added);
    obs_sceneitem_set_visible(added, obs_sceneitem_visible(item));
    obs_sceneitem_set_locked(added, obs_sceneitem_locked(item));
    obs_sceneitem_select(added, obs_sceneitem_selected(item));

    // Both calls return new references, hence the two releases after the merge.
    obs_data_t *from = obs_sceneitem_get_private_settings(item);
    obs_data_t *to = obs_sceneitem_get_private_settings(added);
    obs_data_apply(to, from);
    obs_data_release(to);
    obs_data_release(from);
    return added;
}

void bind_item_source(obs_sceneitem_t *item, obs_source_t *source)
{
    ItemSlot *slot = SlotOf(item);
    if (!slot) {
        blog(LOG_WARNING, "bind_item_source: the item is not source-less; nothing bound");
        return;
    }
    // Null goes through here too, but the return after it means unbinding raises no signal.
    // Binding the same source again changes nothing in the slot yet still signals.
    SetTarget(slot, source);
    if (!source)
        return;
    obs_scene_t *scene = obs_sceneitem_get_scene(item);
    if (!scene)
        return;
    // Must come before the signal is raised, since a handler does not deliver a signal it does not
    // know.
    obs_scene_declare_ext_signals(scene);
    calldata_t cd = {};
    calldata_set_ptr(&cd, "scene", scene);
    calldata_set_ptr(&cd, "item", item);
    signal_handler_signal(obs_source_get_signal_handler(obs_scene_get_source(scene)), "item_settings_added", &cd);
    calldata_free(&cd);
}

void unbind_item_source(obs_sceneitem_t *item)
{
    if (ItemSlot *slot = SlotOf(item))
        SetTarget(slot, nullptr);
}

obs_source_t *item_get_bound_source(obs_sceneitem_t *item)
{
    if (ItemSlot *slot = SlotOf(item))
        return TargetRef(slot);
    obs_source_t *source = item ? obs_sceneitem_get_source(item) : nullptr;
    return source ? obs_source_get_ref(source) : nullptr;
}

bool item_is_sourceless(obs_sceneitem_t *item) { return SlotOf(item) != nullptr; }

void item_set_window_flag(obs_sceneitem_t *item, uint32_t flag)
{
    // The atomic update keeps other bits set at the same moment by another thread: 1 with flag 4
    // added becomes 5, and clearing 1 then leaves 4.
    if (ItemSlot *slot = SlotOf(item))
        slot->windowFlags.fetch_or(flag);
}

void item_clear_window_flag(obs_sceneitem_t *item, uint32_t flag)
{
    if (ItemSlot *slot = SlotOf(item))
        slot->windowFlags.fetch_and(~flag);
}

bool item_has_window_flag(obs_sceneitem_t *item, uint32_t flag)
{
    ItemSlot *slot = SlotOf(item);
    // With several bits in flag, one that is set is enough: asking for 3 is true when only 1 is
    // set.
    return slot && (slot->windowFlags.load() & flag) != 0;
}

void obs_sceneitem_set_can_strech(obs_sceneitem_t *item, bool stretch)
{
    if (ItemSlot *slot = SlotOf(item))
        slot->canStretch = stretch;
}

bool obs_sceneitem_can_strech(obs_sceneitem_t *item)
{
    ItemSlot *slot = SlotOf(item);
    return slot && slot->canStretch.load();
}

void item_closebtn_box_transfom(struct matrix4 *out, obs_sceneitem_t *item, float width, float height)
{
    // A null item leaves the identity matrix, so the output is filled in either way.
    matrix4_identity(out);
    if (!item)
        return;
    struct vec2 pos, bounds;
    obs_sceneitem_get_pos(item, &pos);
    obs_sceneitem_get_bounds(item, &bounds);
    struct vec3 size, offset;
    vec3_set(&size, width, height, 1.0f);
    vec3_set(&offset, pos.x - bounds.x, pos.y, 0.0f);
    // Scaling has to come first, or the offset would be scaled as well. With position (1920, 0),
    // bounds 480 wide and a 32 x 32 box, the unit square lands on x 1440 to 1472 and y 0 to 32.
    matrix4_scale(out, out, &size);
    matrix4_translate3v(out, out, &offset);
}
