// Item editing in the preview: click selection, dragging with edge snapping, stretching from the
// grip with aspect and size rules. Items never leave the reachable part of the canvas.
#include "scenes/modes/basicpreview.h"

#include <engine/obsbasic.h>
#include <scenes/scenebase.h>
#include <scenes/sceneitem.h>

#include <QGuiApplication>

#include <graphics/vec3.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// In display pixels; CanvasEdgeSnap converts it to canvas units, so the pull feels equal at every
// zoom.
constexpr float SnapDistancePx = 10.0f;
constexpr float MinStretchWidth = 128.0f;    // a bounded item must stay wider than this
constexpr float MinStretchHeight = 72.0f;    // and taller than this
constexpr int GripMode = 1;                  // SceneItem::HandleHit: the bottom-left corner grip

bool ControlHeld() { return QGuiApplication::keyboardModifiers() & Qt::ControlModifier; }
bool ShiftHeld() { return QGuiApplication::keyboardModifiers() & Qt::ShiftModifier; }

vec3 Transform(const matrix4 &m, float x, float y)
{
    vec3 in, out;
    vec3_set(&in, x, y, 0.0f);
    vec3_transform(&out, &in, &m);
    return out;
}

vec2 V2(float x, float y)
{
    vec2 v;
    vec2_set(&v, x, y);
    return v;
}

// 0 when there is no main window; callers must not divide by it unchecked.
float PreviewScale()
{
    OBSBasic *basic = GetGlobalBasic();
    return basic ? basic->previewScale.load() : 0.0f;
}

} // namespace

// The base (canvas) resolution, not the output one; 0 x 0 while libobs has no video.
vec2 CanvasSize()
{
    obs_video_info ovi;
    if (!obs_get_video_info(&ovi))
        return V2(0, 0);
    return V2(float(ovi.base_width), float(ovi.base_height));
}

void SelectItemAt(SceneBase *scene, const vec2 &point)
{
    if (scene)
        scene->SelectOnly(scene->ItemAt(point));
}

// Returns how far a box has to shift to touch a canvas edge, 0 on an axis where none is near. At a
// scale of 0.5 the reach is 10 / 0.5 = 20 canvas units, so a left edge at 12 gives an x offset of
// -12.
vec2 CanvasEdgeSnap(const vec2 &min, const vec2 &max)
{
    vec2 offset = V2(0, 0);
    const float scale = PreviewScale();
    if (scale <= 0.0f)
        return offset;
    const vec2 size = CanvasSize();
    const float reach = SnapDistancePx / scale;
    if (std::fabs(min.x) < reach)
        offset.x = -min.x;
    // The right edge is tried only if the left one asked for no shift, so a box near both goes to
    // the left. The vertical axis gives the top edge the same priority.
    if (std::fabs(offset.x) < 0.0001f && std::fabs(size.x - max.x) < reach)
        offset.x = size.x - max.x;
    if (std::fabs(min.y) < reach)
        offset.y = -min.y;
    if (std::fabs(offset.y) < 0.0001f && std::fabs(size.y - max.y) < reach)
        offset.y = size.y - max.y;
    return offset;
}

// `point` is relative to the preview's corner in widget units, not yet divided by the scale,
// unlike the points the other methods here take.
void BasicPreview::BeginStretch(const vec2 &point)
{
    gripItem = nullptr;
    gripHandle = 0;
    SceneBase *scene = CurrentScene();
    OBSBasic *basic = GetGlobalBasic();
    if (!scene || !basic)
        return;
    const float dpr = float(PixelRatio());
    const HandleHit hit = scene->StretchHandleAt(point, basic->previewScale / dpr, GripMode);
    gripItem = hit.item;
    gripHandle = hit.handle;
    if (!gripHandle)
        return;
    // Size at the moment of the press. StretchTo starts from it on each move, so rounding and
    // snapping do not add up.
    gripItemSize = gripItem->GetSize();
    // Rotation is not taken into account: the grip space is the box's corner translated.
    const vec3 origin = Transform(gripItem->GetBoxTransform(), 0, 0);
    // The two matrices are inverse translations; StretchTo and SnapStretchEdges rely on that to go
    // back and forth.
    matrix4_identity(&gripToCanvas);
    matrix4_translate3f(&gripToCanvas, &gripToCanvas, origin.x, origin.y, 0.0f);
    matrix4_identity(&canvasToGrip);
    matrix4_translate3f(&canvasToGrip, &canvasToGrip, -origin.x, -origin.y, 0.0f);
}

void BasicPreview::ClickAt(const vec2 &point)
{
    // With Control held the selection stays as it is and no menu is requested.
    if (ControlHeld())
        return;
    SelectItemAt(CurrentScene(), point);
    // The signal carries canvas coordinates, not widget pixels.
    emit customContextMenuRequested(QPoint(int(point.x), int(point.y)));
}

// Works from the total distance since the press, less what was already applied. Pressed at x 100
// with 20 applied, a pointer at 130 gives a step of 10. If snapping makes that 6, 26 are applied
// and the next move makes up the difference.
void BasicPreview::DragTo(const vec2 &point)
{
    if (!pressedItem || pressedItem->IsLocked())
        return;
    vec2 step;
    vec2_sub(&step, &point, &pressPoint);
    vec2_sub(&step, &step, &appliedDrag);
    if (!ControlHeld())
        SnapDrag(step);
    vec2_add(&appliedDrag, &appliedDrag, &step);
    // Refused steps still count as applied: the item waits, then follows by relative amounts.
    pressedItem->Move(step);
}

// Snaps the common box of all selected items, not just the pressed one, so the outermost edges of
// a group meet the canvas border.
void BasicPreview::SnapDrag(vec2 &step)
{
    SceneBase *scene = CurrentScene();
    if (!scene)
        return;
    vec3 min, max;
    // Inverted extremes: the first item found replaces them. With nothing selected they would
    // remain, hence the `any` check.
    vec3_set(&min, 3.4e38f, 3.4e38f, 0.0f);
    vec3_set(&max, -3.4e38f, -3.4e38f, 0.0f);
    bool any = false;
    scene->EnumItemsReverse(
        [&](SceneBase *, SceneItem *item, void *) {
            if (!item->IsSelected())
                return true;
            vec3 itemMin, itemMax;
            item->GetBoundingBox(itemMin, itemMax);
            vec3_min(&min, &min, &itemMin);
            vec3_max(&max, &max, &itemMax);
            any = true;
            return true;
        },
        nullptr);
    if (!any)
        return;
    // Tests where the box would be after the step, then adds the correction to the step itself.
    const vec2 offset = CanvasEdgeSnap(V2(min.x + step.x, min.y + step.y), V2(max.x + step.x, max.y + step.y));
    vec2_add(&step, &step, &offset);
}

// Recomputes the box from its size at the press, lets the gripped sides follow the pointer, snaps,
// applies the aspect rule, then sets size and position.
void BasicPreview::StretchTo(const vec2 &point)
{
    SceneItem *item = gripItem;
    if (!item)
        return;
    const int h = gripHandle;
    const bool bounded = item->GetBoundsType() != OBS_BOUNDS_NONE;
    const bool shift = ShiftHeld();

    vec2 tl = V2(0, 0);
    vec2 br = gripItemSize;
    const vec3 c = Transform(canvasToGrip, point.x, point.y);
    // Only the sides named in the handle move; the opposite ones stay. For a 400 x 200 item with
    // the bottom-left grip at (-50, 220), tl becomes (-50, 0), br (400, 220), and the size 450 x
    // 220.
    if (h & OBS_ALIGN_LEFT)
        tl.x = c.x;
    else if (h & OBS_ALIGN_RIGHT)
        br.x = c.x;
    if (h & OBS_ALIGN_TOP)
        tl.y = c.y;
    else if (h & OBS_ALIGN_BOTTOM)
        br.y = c.y;

    if (!ControlHeld())
        SnapStretchEdges(tl, br);

    OBSSource source = item->GetSource();
    const vec2 base = V2(float(obs_source_get_width(source)), float(obs_source_get_height(source)));
    // Without a source size there is no aspect to keep nor a scale to compute.
    const bool hasBase = base.x > 0.0f && base.y > 0.0f;
    vec2 size;
    vec2_sub(&size, &br, &tl);

    // Shift works in opposite ways: it turns aspect keeping on for a bounded item and off for a
    // scaled one.
    if (bounded) {
        if (shift && hasBase)
            KeepAspect(tl, br, size, base);
        // Dragging past the opposite side crosses the corners. Bounds need a positive size, so the
        // corners are put in order and the size is made absolute.
        if (tl.x > br.x)
            std::swap(tl.x, br.x);
        if (tl.y > br.y)
            std::swap(tl.y, br.y);
        vec2_abs(&size, &size);
        // Too small: the item keeps the last size and position that were accepted.
        if (size.x <= MinStretchWidth || size.y <= MinStretchHeight)
            return;
        if (!item->IsInCanvas())
            return;
        item->SetBounds(size);
    } else {
        if (!hasBase)
            return;
        if (!shift)
            KeepAspect(tl, br, size, base);
        // Scale is wanted size over source size, 960 over 1920 giving 0.5. The sign is kept, so
        // dragging past the opposite side yields a negative scale.
        vec2_div(&size, &size, &base);
        if (!item->IsInCanvas())
            return;
        item->SetScale(size);
    }

    const vec2 anchor = AnchorPosition(tl, br);
    const vec3 position = Transform(gripToCanvas, anchor.x, anchor.y);
    // Asked again because the size has just changed; the position is rounded to whole canvas
    // pixels.
    if (item->IsInCanvas())
        item->SetPos(V2(std::round(position.x), std::round(position.y)));
}

// Fits `size` to the source's proportions, then moves the gripped edges to match, holding the
// opposite ones. `baseSize` must be positive on both axes.
void BasicPreview::KeepAspect(vec2 &tl, vec2 &br, vec2 &size, const vec2 &baseSize) const
{
    const int h = gripHandle;
    const float baseAspect = baseSize.x / baseSize.y;
    const float aspect = size.x / size.y;
    const bool corner = (h & (OBS_ALIGN_LEFT | OBS_ALIGN_RIGHT)) && (h & (OBS_ALIGN_TOP | OBS_ALIGN_BOTTOM));
    if (corner) {
        // A corner grows the side that is too short. With a 1920 x 1080 source, 800 x 400 has an
        // aspect of 2, above 1.78, so the height becomes 450.
        if (aspect < baseAspect)
            size.x = size.y * baseAspect;
        else
            size.y = size.x / baseAspect;
    } else if (h & (OBS_ALIGN_TOP | OBS_ALIGN_BOTTOM)) {
        size.x = size.y * baseAspect;
    } else if (h & (OBS_ALIGN_LEFT | OBS_ALIGN_RIGHT)) {
        size.y = size.x / baseAspect;
    }
    size.x = std::round(size.x);
    size.y = std::round(size.y);
    if (h & OBS_ALIGN_LEFT)
        tl.x = br.x - size.x;
    else if (h & OBS_ALIGN_RIGHT)
        br.x = tl.x + size.x;
    if (h & OBS_ALIGN_TOP)
        tl.y = br.y - size.y;
    else if (h & OBS_ALIGN_BOTTOM)
        br.y = tl.y + size.y;
}

// An item's position refers to its alignment point, so that point of the new box is what SetPos
// needs. With neither side flag set it is the middle: edges -50 and 400 give 175.
vec2 BasicPreview::AnchorPosition(const vec2 &tl, const vec2 &br) const
{
    const uint32_t alignment = gripItem ? gripItem->GetAlignment() : 0;
    vec2 pos;
    if (alignment & OBS_ALIGN_LEFT)
        pos.x = tl.x;
    else if (alignment & OBS_ALIGN_RIGHT)
        pos.x = br.x;
    else
        pos.x = tl.x + (br.x - tl.x) * 0.5f;
    if (alignment & OBS_ALIGN_TOP)
        pos.y = tl.y;
    else if (alignment & OBS_ALIGN_BOTTOM)
        pos.y = br.y;
    else
        pos.y = tl.y + (br.y - tl.y) * 0.5f;
    return pos;
}

void BasicPreview::SnapStretchEdges(vec2 &tl, vec2 &br) const
{
    const int h = gripHandle;
    vec3 min, max;
    vec3_set(&min, 3.4e38f, 3.4e38f, 0.0f);
    vec3_set(&max, -3.4e38f, -3.4e38f, 0.0f);
    // All four corners are taken, so the extremes are right even when tl and br have crossed.
    for (const auto &corner : {std::make_pair(tl.x, tl.y), {br.x, tl.y}, {tl.x, br.y}, {br.x, br.y}}) {
        const vec3 p = Transform(gripToCanvas, corner.first, corner.second);
        vec3_min(&min, &min, &p);
        vec3_max(&max, &max, &p);
    }
    const vec2 snap = CanvasEdgeSnap(V2(min.x, min.y), V2(max.x, max.y));
    const vec3 topLeft = Transform(gripToCanvas, tl.x, tl.y);
    const vec3 back = Transform(canvasToGrip, snap.x + topLeft.x, snap.y + topLeft.y);
    // The shift goes to canvas space and back, so it comes out in grip units; only the gripped
    // edges receive it, which leaves the opposite ones in place.
    const vec2 offset = V2(back.x - tl.x, back.y - tl.y);
    if (h & OBS_ALIGN_LEFT)
        tl.x += offset.x;
    else if (h & OBS_ALIGN_RIGHT)
        br.x += offset.x;
    if (h & OBS_ALIGN_TOP)
        tl.y += offset.y;
    else if (h & OBS_ALIGN_BOTTOM)
        br.y += offset.y;
}
