/*
 * Wraps one libobs scene item for the client: it adds the item to the owner's scene, passes
 * transform, flag, order and source calls on to it, and works out placements and hit tests.
 * Geometry runs one way: placements write a transform info or a position, GetBoxTransform has
 * libobs recompute the matrix, and the bounding box, canvas check and handle test map corners of
 * the unit square through that matrix. The item reference is the state these calls share. SetOrder
 * also tells the owner, whose list has to keep the same order as libobs.
 */
#include "scenes/sceneitem.h"

#include "scenes/previewicons.h"
#include "scenes/scenebase.h"

#include <obs-ext/obs-ext.h>

#include <algorithm>
#include <cmath>

namespace {

// CanvasMargin is in canvas units, while HandleReach and GripSize are in preview pixels, because
// HandleHit scales the corners before it measures.
constexpr float CanvasMargin = 25.0f;
constexpr float HandleReach = 18.0f;
constexpr float GripSize = 12.0f + 8.0f;

// False while libobs has no video set up; width and height then keep the caller's values, which
// are 0 in the callers here.
bool CanvasSize(float &width, float &height)
{
    obs_video_info ovi;
    if (!obs_get_video_info(&ovi))
        return false;
    width = float(ovi.base_width);
    height = float(ovi.base_height);
    return true;
}

// Used with the box matrix, which maps the unit square to the item's box on the canvas: (0, 0)
// gives the top-left corner and (1, 1) the bottom-right one, as they lie before a flip or
// rotation.
vec3 Transformed(const matrix4 &m, float x, float y)
{
    vec3 point, out;
    vec3_set(&point, x, y, 0.0f);
    vec3_transform(&out, &point, &m);
    return out;
}

void ApplyPlacement(obs_sceneitem_t *item, float x, float y, uint32_t alignment, obs_bounds_type boundsType,
                    float boundsX, float boundsY)
{
    // The current info is read first so that a field not set below keeps its value. Scale and
    // rotation are reset, which leaves the bounds to decide the size; bounds alignment 0 centres
    // the picture inside them.
    obs_transform_info info;
    obs_sceneitem_get_info(item, &info);
    vec2_set(&info.pos, x, y);
    info.rot = 0.0f;
    vec2_set(&info.scale, 1.0f, 1.0f);
    info.alignment = alignment;
    info.bounds_type = boundsType;
    info.bounds_alignment = 0;
    vec2_set(&info.bounds, boundsX, boundsY);
    obs_sceneitem_set_info(item, &info);
}

bool InTriangle(const vec2 &p, const vec2 &a, const vec2 &b, const vec2 &c)
{
    const float v0x = c.x - a.x, v0y = c.y - a.y;
    const float v1x = b.x - a.x, v1y = b.y - a.y;
    const float v2x = p.x - a.x, v2y = p.y - a.y;
    const float dot00 = v0x * v0x + v0y * v0y;
    const float dot01 = v0x * v1x + v0y * v1y;
    const float dot02 = v0x * v2x + v0y * v2y;
    const float dot11 = v1x * v1x + v1y * v1y;
    const float dot12 = v1x * v2x + v1y * v2y;
    const float denominator = dot00 * dot11 - dot01 * dot01;
    // Zero when the three corners lie on one line; there is no area to hit, and the divisions
    // below must not run.
    if (denominator == 0.0f)
        return false;
    const float u = (dot11 * dot02 - dot01 * dot12) / denominator;
    const float v = (dot00 * dot12 - dot01 * dot02) / denominator;
    return u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f && u + v <= 1.0f;
}

} // namespace

SceneItem::SceneItem(SceneBase *owner, const QString &name, const QString &displayName)
    : m_owner(owner), m_name(name), m_displayName(displayName)
{
    // Without an owner, or when the owner has no scene, m_item stays null.
    OBSScene scene = owner ? owner->GetOBSScene() : OBSScene();
    if (scene)
        m_item = obs_scene_add_without_source(scene);
}

SceneItem::~SceneItem()
{
    // Takes the item out of its libobs scene; m_item gives up the wrapper's own reference after
    // this body.
    obs_sceneitem_remove(m_item);
    m_owner = nullptr;
}

void SceneItem::Select() { obs_sceneitem_select(m_item, true); }
void SceneItem::Deselect() { obs_sceneitem_select(m_item, false); }
bool SceneItem::IsSelected() const { return obs_sceneitem_selected(m_item); }
void SceneItem::SetVisible(bool visible) { obs_sceneitem_set_visible(m_item, visible); }
bool SceneItem::IsVisible() const { return obs_sceneitem_visible(m_item); }

bool SceneItem::HasVideo() const
{
    OBSSource source = GetSource();
    return source && (obs_source_get_output_flags(source) & OBS_SOURCE_VIDEO) != 0;
}

matrix4 SceneItem::GetBoxTransform() const
{
    matrix4 m;
    matrix4_identity(&m);
    if (!m_item)
        return m;
    // libobs recomputes transforms on its next video tick; callers need the one just set. Under
    // the scene's own lock, so a tick that is half-way through the update is not read.
    struct Read {
        // Carries the item and the result through the callback's single void pointer. Both live on
        // this stack frame, which is enough because obs_scene_atomic_update runs the callback
        // before it returns.
        obs_sceneitem_t *item;
        matrix4 *m;
    } read{m_item, &m};
    auto update = [](void *param, obs_scene_t *) {
        auto *r = static_cast<Read *>(param);
        obs_sceneitem_force_update_transform(r->item);
        obs_sceneitem_get_box_transform(r->item, r->m);
    };
    // An item without a scene has no scene lock to take, so the update runs directly.
    if (obs_scene_t *scene = obs_sceneitem_get_scene(m_item))
        obs_scene_atomic_update(scene, update, &read);
    else
        update(&read, nullptr);
    return m;
}

vec2 SceneItem::GetPos() const
{
    vec2 v = {};
    obs_sceneitem_get_pos(m_item, &v);
    return v;
}

void SceneItem::SetPos(const vec2 &pos) { obs_sceneitem_set_pos(m_item, &pos); }

vec2 SceneItem::GetScale() const
{
    vec2 v = {};
    obs_sceneitem_get_scale(m_item, &v);
    return v;
}

void SceneItem::SetScale(const vec2 &scale) { obs_sceneitem_set_scale(m_item, &scale); }

vec2 SceneItem::GetBounds() const
{
    vec2 v = {};
    obs_sceneitem_get_bounds(m_item, &v);
    return v;
}

void SceneItem::SetBounds(const vec2 &bounds) { obs_sceneitem_set_bounds(m_item, &bounds); }
float SceneItem::GetRotation() const { return obs_sceneitem_get_rot(m_item); }
obs_bounds_type SceneItem::GetBoundsType() const { return obs_sceneitem_get_bounds_type(m_item); }
uint32_t SceneItem::GetAlignment() const { return obs_sceneitem_get_alignment(m_item); }
bool SceneItem::CanStretch() const { return obs_sceneitem_can_strech(m_item); }

OBSSource SceneItem::GetSource() const
{
    OBSSource source;
    // The lookup hands over a reference. OBSSource takes its own before that one is released, so
    // the source cannot vanish between the two lines.
    obs_source_t *bound = item_get_bound_source(m_item);
    source = bound;
    obs_source_release(bound);
    return source;
}

OBSSceneItem SceneItem::GetOBSSceneItem() const { return m_item; }

void SceneItem::BindSource(OBSSource source) { bind_item_source(m_item, source); }
void SceneItem::UnbindSource() { unbind_item_source(m_item); }

void SceneItem::SetClosable(bool closable)
{
    closable ? item_set_window_flag(m_item, ItemFlagClosable) : item_clear_window_flag(m_item, ItemFlagClosable);
}

bool SceneItem::IsClosable() const { return item_has_window_flag(m_item, ItemFlagClosable); }

void SceneItem::SetLocked(bool locked)
{
    locked ? item_set_window_flag(m_item, ItemFlagLocked) : item_clear_window_flag(m_item, ItemFlagLocked);
}

bool SceneItem::IsLocked() const { return item_has_window_flag(m_item, ItemFlagLocked); }

void SceneItem::SetFlag8(bool set)
{
    set ? item_set_window_flag(m_item, ItemFlagVideoChat) : item_clear_window_flag(m_item, ItemFlagVideoChat);
}

bool SceneItem::HasFlag8() const { return item_has_window_flag(m_item, ItemFlagVideoChat); }
bool SceneItem::HasFrameFlag() const { return item_has_window_flag(m_item, ItemFlagFramed); }

void SceneItem::SelectOnlyThis()
{
    // Walks the libobs scene, not the owner's list, so an item that has no wrapper is deselected
    // too. Returning true from the callback keeps the walk going past the match.
    obs_scene_t *scene = obs_sceneitem_get_scene(m_item);
    if (!scene)
        return;
    obs_scene_enum_items(
        scene,
        [](obs_scene_t *, obs_sceneitem_t *item, void *param) {
            obs_sceneitem_select(item, item == static_cast<obs_sceneitem_t *>(param));
            return true;
        },
        m_item.Get());
}

void SceneItem::SetOrder(int order)
{
    if (!m_owner)
        return;
    // The cast relies on SceneItemOrder having the same numbers as libobs. The owner's list must
    // make the same move, because hit tests walk that list and the topmost item wins.
    obs_sceneitem_set_order(m_item, obs_order_movement(order));
    m_owner->ReorderItem(this, order);
}

vec2 SceneItem::GetSize() const
{
    vec2 size;
    // With bounds set, they are the size on the canvas and the scale plays no part. Otherwise a
    // 1920x1080 source at scale 0.5 gives 960x540, and an item without a source gives 0x0.
    if (GetBoundsType() != OBS_BOUNDS_NONE)
        return GetBounds();
    OBSSource source = GetSource();
    const vec2 scale = GetScale();
    vec2_set(&size, float(obs_source_get_width(source)) * scale.x, float(obs_source_get_height(source)) * scale.y);
    return size;
}

void SceneItem::FitToCanvas()
{
    float width = 0, height = 0;
    CanvasSize(width, height);
    // SCALE_INNER keeps the aspect ratio: a 1440x1080 picture on a 1920x1080 canvas keeps its size
    // and leaves 240 free on the left and on the right.
    ApplyPlacement(m_item, 0, 0, OBS_ALIGN_LEFT | OBS_ALIGN_TOP, OBS_BOUNDS_SCALE_INNER, width, height);
}

void SceneItem::PlaceAtTopRight()
{
    if (!m_item)
        return;
    float width = 0, height = 0;
    CanvasSize(width, height);
    // The position is that of the top-right corner, as the alignment says, so on a canvas 1920
    // wide the box spans x 1664 to 1920. The stretch permission set next is what HandleHit asks
    // for in mode 1.
    ApplyPlacement(m_item, width, 0, OBS_ALIGN_RIGHT | OBS_ALIGN_TOP, OBS_BOUNDS_STRETCH, 256, 144);
    obs_sceneitem_set_can_strech(m_item, true);
    SetOrder(OrderMoveTop);
}

void SceneItem::PlaceAtBottomRight()
{
    float width = 0, height = 0;
    CanvasSize(width, height);
    // Aligned by its top-left corner, hence the subtraction: on a 1920x1080 canvas the box starts
    // at (1600, 866).
    ApplyPlacement(m_item, width - 320, height - 214, OBS_ALIGN_LEFT | OBS_ALIGN_TOP, OBS_BOUNDS_STRETCH, 320, 214);
    obs_sceneitem_set_order(m_item, OBS_ORDER_MOVE_TOP);
}

void SceneItem::ShrinkToZero() { CollapseItemBounds(m_item); }

void SceneItem::GetBoundingBox(vec3 &min, vec3 &max) const
{
    const matrix4 m = GetBoxTransform();
    // Starts inside out, so the first corner replaces both limits. All four corners are needed
    // because a rotated or flipped item can have its smallest x or y at a different one.
    vec3_set(&min, 3.4e38f, 3.4e38f, 0.0f);
    vec3_set(&max, -3.4e38f, -3.4e38f, 0.0f);
    for (const auto &corner : {std::make_pair(0.f, 0.f), {1.f, 0.f}, {0.f, 1.f}, {1.f, 1.f}}) {
        const vec3 p = Transformed(m, corner.first, corner.second);
        vec3_min(&min, &min, &p);
        vec3_max(&max, &max, &p);
    }
}

void SceneItem::MoveTopLeftTo(const vec3 &target)
{
    vec3 min, max;
    GetBoundingBox(min, max);
    vec2 pos = GetPos();
    // The position belongs to the alignment point, not to the box's corner, so it is shifted by
    // the distance the corner has to travel. A right-aligned item at x 1920 whose box starts at
    // 1664 ends at position 256 for target 0.
    pos.x += target.x - min.x;
    pos.y += target.y - min.y;
    SetPos(pos);
}

void SceneItem::CenterInCanvas()
{
    float width = 0, height = 0;
    CanvasSize(width, height);
    vec3 min, max;
    GetBoundingBox(min, max);
    const float middleX = (max.x - min.x) * 0.5f + min.x;
    const float middleY = (max.y - min.y) * 0.5f + min.y;
    vec3 target;
    // Shifts the corner by the distance between the two middles. A box from x 100 to 500 on a
    // canvas 1920 wide has its middle at 300, so the target is 100 + (960 - 300) = 760.
    vec3_set(&target, min.x + (width * 0.5f - middleX), min.y + (height * 0.5f - middleY), 0.0f);
    MoveTopLeftTo(target);
}

bool SceneItem::IsInCanvas() const
{
    float width = 0, height = 0;
    if (!CanvasSize(width, height))
        return false;
    const matrix4 m = GetBoxTransform();
    // Takes the corner with the smallest x + y as the start of the box and the one with the
    // largest as its end, so that a flipped or quarter-turned item is still measured from its
    // upper left to its lower right. On a tie the earlier corner stays.
    vec3 a = Transformed(m, 0, 0), b = a;
    int lowest = int(a.x + a.y), highest = lowest;
    for (const auto &corner : {std::make_pair(1.f, 0.f), {0.f, 1.f}, {1.f, 1.f}}) {
        const vec3 p = Transformed(m, corner.first, corner.second);
        const int sum = int(p.x + p.y);   // truncated toward zero
        if (sum < lowest) {
            lowest = sum;
            a = p;
        }
        if (sum > highest) {
            highest = sum;
            b = p;
        }
    }
    // On a canvas 1920 wide the right limit is 1895: a box starting at x 1890 still passes, one
    // starting at 1900 does not. Touching the limit counts as inside.
    return std::min(b.x, width - CanvasMargin) >= std::max(a.x, CanvasMargin) &&
           std::min(b.y, height - CanvasMargin) >= std::max(a.y, CanvasMargin);
}

void SceneItem::Move(const vec2 &offset)
{
    if (!IsSelected())
        return;
    const vec2 remembered = GetPos();
    vec2 moved;
    vec2_add(&moved, &remembered, &offset);
    // The position has to be set before the test, since IsInCanvas reads the transform from
    // libobs. When the canvas size is unknown the test fails and the move is undone as well.
    SetPos(moved);
    if (!IsInCanvas())
        SetPos(remembered);
}

int SceneItem::HandleHit(const vec2 &point, float scale, int mode) const
{
    if (!IsSelected())
        return 0;
    const matrix4 m = GetBoxTransform();
    // Corners are brought to preview pixels instead of bringing the point to canvas units, so the
    // reach stays the same on screen at every zoom.
    auto handleAt = [&](float u, float v) {
        const vec3 p = Transformed(m, u, v);
        vec2 result;
        vec2_set(&result, p.x * scale, p.y * scale);
        return result;
    };
    if (mode == 0) {
        struct Candidate {
            float u, v;
            int code;
        };
        // The codes add up sides, 1 left, 2 right, 4 top and 8 bottom: the top-left handle is 1 +
        // 4 = 5 and the bottom-right one 2 + 8 = 10.
        static const Candidate candidates[] = {{0, 0, 5},     {0.5f, 0, 4}, {1, 0, 6},     {0, 0.5f, 1},
                                               {1, 0.5f, 2}, {0, 1, 9},    {0.5f, 1, 8}, {1, 1, 10}};
        // On a small item several handles are in reach at once, so the nearest one is taken; at
        // equal distance the earlier table entry stays.
        float best = HandleReach;
        int code = 0;
        for (const Candidate &candidate : candidates) {
            const vec2 handle = handleAt(candidate.u, candidate.v);
            const float distance = vec2_dist(&handle, &point);
            if (distance < HandleReach && distance < best) {
                best = distance;
                code = candidate.code;
            }
        }
        return code;
    }
    if (mode == 1) {
        if (!CanStretch())
            return 0;
        // The grip is the triangle at the box's bottom-left corner, 20 pixels to the right and 20
        // up, which is why the answer is 9, left plus bottom.
        const vec2 corner = handleAt(0, 1);
        vec2 right, up;
        vec2_set(&right, corner.x + GripSize, corner.y);
        vec2_set(&up, corner.x, corner.y - GripSize);
        return InTriangle(point, corner, right, up) ? 9 : 0;
    }
    return 0;
}

matrix4 SceneItem::CloseButtonBox() const
{
    const PreviewIcon icon = GetPreviewIcon(ItemButtonIconId);
    matrix4 m;
    item_closebtn_box_transfom(&m, m_item, float(icon.width), float(icon.height));
    return m;
}

OBSSource CreateUniqueSource(const char *id)
{
    if (!obs_source_type_exists(id)) {
        blog(LOG_WARNING, "CreateUniqueSource: no source type '%s' is registered", id ? id : "(null)");
        return nullptr;
    }
    const char *display = obs_source_get_display_name(id);
    const QString base = QString::fromUtf8(display ? display : id);
    QString name = base;
    // With "Image" taken, the loop tries "Image 1", then "Image 2". Each successful lookup returns
    // a reference that has to be released before the next try.
    for (int k = 1;; ++k) {
        obs_source_t *existing = obs_get_source_by_name(name.toUtf8().constData());
        if (!existing)
            break;
        obs_source_release(existing);
        name = QString("%1 %2").arg(base).arg(k);
    }
    // OBSSource takes its own reference, so the creation reference is released and the caller's
    // copy keeps the source alive.
    obs_source_t *created = obs_source_create(id, name.toUtf8().constData(), nullptr, nullptr);
    OBSSource source = created;
    obs_source_release(created);
    return source;
}

void CollapseItemBounds(OBSSceneItem item)
{
    obs_transform_info info;
    obs_sceneitem_get_info(item, &info);
    // Zero bounds have an effect only with a bounds type set, hence the switch to stretch;
    // position and alignment are written back as read.
    vec2_set(&info.bounds, 0, 0);
    info.bounds_type = OBS_BOUNDS_STRETCH;
    obs_sceneitem_set_info(item, &info);
}
