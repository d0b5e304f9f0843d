/*
 * Wraps a libobs scene and owns the SceneItem objects in it. The list m_items runs from bottom to
 * top, so hit tests walk it backwards and the first match is the topmost item. Changes to the list
 * and walks over it hold the scene's lock, and callbacks run under it too. Mouse queries all go
 * through EnumItemsReverse, with a callback that returns false to stop at a hit.
 */
#include "scenes/scenebase.h"

#include "scenes/previewicons.h"
#include "scenes/sceneitem.h"

#include <obs-ext/obs-ext.h>

#include <cmath>

namespace {

// Holds a scene's lock for a scope.
class SceneLock {
public:
    explicit SceneLock(obs_scene_t *scene) : m_scene(scene) { obs_scene_lock(m_scene); }
    ~SceneLock() { obs_scene_unlock(m_scene); }
    SceneLock(const SceneLock &) = delete;
    SceneLock &operator=(const SceneLock &) = delete;

private:
    obs_scene_t *m_scene;
};

// Whether a canvas point lies on the unit square of a transform (edges included); a transform
// that cannot be inverted contains nothing.
bool BoxContains(const matrix4 &m, const vec2 &point)
{
    // The inverse turns the canvas point into box coordinates from 0 to 1. For a 200 by 100 box at
    // (50, 50), the point (150, 100) becomes (0.5, 0.5) and is inside, while (260, 100) becomes
    // (1.05, 0.5) and is outside.
    matrix4 inverse;
    if (!matrix4_inv(&inverse, &m))
        return false;
    vec3 p, local, back;
    vec3_set(&p, point.x, point.y, 0.0f);
    vec3_transform(&local, &p, &inverse);
    // Mapping the result back must give the same point within 0.01; otherwise the inverse is too
    // inexact to judge by.
    vec3_transform(&back, &local, &m);
    if (std::fabs(p.x - back.x) > 0.01f || std::fabs(p.y - back.y) > 0.01f)
        return false;
    return local.x >= 0.0f && local.x <= 1.0f && local.y >= 0.0f && local.y <= 1.0f;
}

bool ItemContains(SceneItem *item, const vec2 &point)
{
    return item->IsVisible() && BoxContains(item->GetBoxTransform(), point);
}

} // namespace

SceneBase::SceneBase(const QString &name, const QString &displayName, QObject *parent)
    : QObject(parent), m_name(name), m_displayName(displayName)
{
    m_created = obs_scene_create(name.toUtf8().constData());
    m_scene = m_created;
}

// The items go first, while the scene still exists. The list holds stale pointers until it is
// cleared. Removing the source asks other holders to let go of it, and the release gives back the
// reference that obs_scene_create returned.
SceneBase::~SceneBase()
{
    EnumItemsReverse(
        [](SceneBase *, SceneItem *item, void *) {
            delete item;
            return true;
        },
        nullptr);
    m_items.clear();
    if (m_scene)
        obs_source_remove(obs_scene_get_source(m_scene));
    obs_scene_release(m_created);
}

// obs_scene_get_source adds no reference; the OBSSource wrapper takes one for the caller.
OBSSource SceneBase::GetSceneSource() const { return OBSSource(obs_scene_get_source(m_scene)); }

// An item of the same name is deleted first, so pointers to it become invalid. The new item lands
// on top; an empty name gives null.
SceneItem *SceneBase::AddItem(const QString &name, const QString &displayName)
{
    if (name.isEmpty())
        return nullptr;
    RemoveItem(name);
    AppendItem(new SceneItem(this, name, displayName));
    return m_items.last();
}

SceneItem *SceneBase::FindItem(const QString &name) const
{
    const int index = IndexOfName(name);
    return index < 0 ? nullptr : m_items.at(index);
}

int SceneBase::IndexOfName(const QString &name) const
{
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items.at(i)->Name() == name)
            return i;
    return -1;
}

int SceneBase::IndexOfItem(SceneItem *item) const { return m_items.indexOf(item); }

void SceneBase::RemoveItem(const QString &name)
{
    if (!m_scene)
        return;
    SceneLock lock(m_scene);
    const int index = IndexOfName(name);
    if (index >= 0)
        delete m_items.takeAt(index);
}

// Passes ownership to the caller: the item leaves the list without being deleted and has no owner
// until AppendItem gives it one.
SceneItem *SceneBase::TakeItem(const QString &name)
{
    SceneLock lock(m_scene);
    const int index = IndexOfName(name);
    if (index < 0)
        return nullptr;
    SceneItem *item = m_items.takeAt(index);
    item->SetOwner(nullptr);
    return item;
}

void SceneBase::AppendItem(SceneItem *item)
{
    SceneLock lock(m_scene);
    item->SetOwner(this);
    m_items.append(item);
}

// The SceneItem object survives the move, so pointers to it stay valid; it arrives on top of the
// destination. TakeItem frees this scene's lock before AppendItem takes the other one, so the two
// are not held together here.
bool SceneBase::MoveItemTo(SceneBase *destination, const QString &name)
{
    if (!destination)
        return false;
    SceneItem *item = TakeItem(name);
    if (!item)
        return false;
    // This reference keeps the libobs item alive after its removal from the old scene, until the
    // new scene has been given it.
    OBSSceneItem old = item->GetOBSSceneItem();
    // libobs hides an item it removes; the moved item keeps what it showed before.
    const bool visible = obs_sceneitem_visible(old);
    obs_sceneitem_remove(old);
    obs_sceneitem_t *moved = obs_scene_add_item(destination->GetOBSScene(), old);
    if (moved) {
        obs_sceneitem_set_visible(moved, visible);
        item->ReplaceItem(moved);
    }
    destination->AppendItem(item);
    return true;
}

// Up means towards the end of the list. With A, B, C from the bottom, moving A up gives B, A, C
// and moving it to the top gives B, C, A. An item already at the end it is moved towards stays
// there.
void SceneBase::ReorderItem(SceneItem *item, int order)
{
    if (!item || m_items.size() < 2)
        return;
    SceneLock lock(m_scene);
    const int i = m_items.indexOf(item);
    if (i < 0)
        return;
    switch (order) {
    case OrderMoveUp:
        if (i < m_items.size() - 1)
            m_items.swapItemsAt(i, i + 1);
        break;
    case OrderMoveDown:
        if (i > 0)
            m_items.swapItemsAt(i, i - 1);
        break;
    case OrderMoveTop:
        m_items.append(m_items.takeAt(i));
        break;
    case OrderMoveBottom:
        m_items.prepend(m_items.takeAt(i));
        break;
    default:
        break;
    }
}

void SceneBase::EnumItems(const SceneItemCallback &callback, void *param)
{
    if (!m_scene)
        return;
    SceneLock lock(m_scene);
    // The count is taken once, so items added by the callback are not visited; the second test
    // covers a list that has become shorter. If the callback removes its own item, the next one
    // moves into its place and is skipped.
    const int count = m_items.size();
    for (int i = 0; i < count && i < m_items.size(); ++i)
        if (!callback(this, m_items.at(i), param))
            break;
}

void SceneBase::EnumItemsReverse(const SceneItemCallback &callback, void *param)
{
    if (!m_scene)
        return;
    SceneLock lock(m_scene);
    // Going down, a callback can remove the item it is given without shifting those still to be
    // visited.
    for (int i = m_items.size() - 1; i >= 0; --i)
        if (!callback(this, m_items.at(i), param))
            break;
}

SceneItem *SceneBase::ItemAt(const vec2 &point)
{
    SceneItem *found = nullptr;
    EnumItemsReverse(
        [&](SceneBase *, SceneItem *item, void *) {
            if (!ItemContains(item, point))
                return true;
            found = item;
            return false;
        },
        nullptr);
    return found;
}

// Unlike ItemAt it does not stop at the first hit; the result runs from topmost to lowest.
QList<SceneItem *> SceneBase::ItemsAt(const vec2 &point)
{
    QList<SceneItem *> found;
    EnumItemsReverse(
        [&](SceneBase *, SceneItem *item, void *) {
            if (ItemContains(item, point))
                found.append(item);
            return true;
        },
        nullptr);
    return found;
}

void SceneBase::SelectOnly(SceneItem *item)
{
    if (!item)
        return;
    // Selecting before deselecting the others avoids a moment with nothing selected.
    item->Select();
    EnumItemsReverse(
        [item](SceneBase *, SceneItem *other, void *) {
            if (other != item)
                other->Deselect();
            return true;
        },
        nullptr);
}

HandleHit SceneBase::StretchHandleAt(const vec2 &point, float scale, int mode)
{
    HandleHit hit;
    EnumItemsReverse(
        [&](SceneBase *, SceneItem *item, void *) {
            // 0 means no handle at this point, and the search goes on to the item below. If no
            // item has one, the default HandleHit is returned.
            const int handle = item->HandleHit(point, scale, mode);
            if (!handle)
                return true;
            hit = {item, handle};
            return false;
        },
        nullptr);
    return hit;
}

SceneItem *SceneBase::CloseButtonAt(const vec2 &point)
{
    SceneItem *found = nullptr;
    EnumItemsReverse(
        [&](SceneBase *, SceneItem *item, void *) {
            // Items that fail one of these tests do not block the search; a button further down
            // can still be hit.
            if (!item->IsInCanvas() || !item->IsVisible() || !item->IsClosable())
                return true;
            if (!GetPreviewIcon(ItemButtonIconId).texture)
                return false;   // the icon is not loaded yet: nothing can be hit
            // The button has its own transform, tested as a unit square like an item's box.
            if (!BoxContains(item->CloseButtonBox(), point))
                return true;
            found = item;
            return false;
        },
        nullptr);
    return found;
}

// Without a scene both calls give 0; otherwise the result is passed on unchanged.
int SceneBase::AddTickSource(OBSSource source) { return m_scene ? add_tick_source(m_scene, source) : 0; }
int SceneBase::RemoveTickSource(OBSSource source) { return m_scene ? remove_tick_source(m_scene, source) : 0; }
