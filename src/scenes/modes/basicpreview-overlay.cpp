// What the preview draws over the rendered scene: grey frames round framed items, the button icon
// on closable items, and the orange selection box with its stretch grip. Graphics thread.
//
// The walk goes over the libobs scene on output channel 0 (the current scene) under libobs's own
// scene lock, not over the scene model's lists, which belong to the GUI thread.
#include "scenes/modes/basicpreview.h"

#include <engine/obsbasic.h>
#include <obs-ext/obs-ext.h>
#include <scenes/previewicons.h>
#include <scenes/sceneitem.h>

#include <QImage>

#include <graphics/vec3.h>
#include <graphics/vec4.h>

#include <cmath>

namespace {

constexpr const char *ItemButtonIconPath = ":/tq_lecture/camera-list/camera_full.png";
// In display pixels; the grip does not grow or shrink with the preview scale.
constexpr float GripDrawSize = 12.0f;

// Handed to the item callbacks through libobs's void pointer. It lives on the drawing method's
// stack, so a callback must not keep it beyond the walk.
struct DrawContext {
    OBSBasic *basic;
    float scale;
    PreviewIcon icon;
};

// True for a visible item whose bound source outputs video; audio-only sources get no frame,
// button or selection box.
bool ItemDrawable(obs_sceneitem_t *item)
{
    if (!obs_sceneitem_visible(item))
        return false;
    obs_source_t *source = item_get_bound_source(item);
    const bool video = source && (obs_source_get_output_flags(source) & OBS_SOURCE_VIDEO);
    // The reference has to be given back on both outcomes; libobs accepts null here.
    obs_source_release(source);
    return video;
}

// Walks the items of the scene the stream shows, bottom first.
void EnumCurrentItems(bool (*callback)(obs_scene_t *, obs_sceneitem_t *, void *), void *param)
{
    obs_source_t *source = obs_get_output_source(0);
    // Null when channel 0 is empty or holds something other than a scene; then nothing is walked.
    if (obs_scene_t *scene = obs_scene_from_source(source))
        obs_scene_enum_items(scene, callback, param);
    // obs_get_output_source adds a reference, released only after the walk so that the scene
    // survives it.
    obs_source_release(source);
}

// Returns true also for items it skips, because false would end the walk and leave later items
// undrawn.
bool DrawFlagFrame(obs_scene_t *, obs_sceneitem_t *item, void *param)
{
    auto *context = static_cast<DrawContext *>(param);
    if (!ItemDrawable(item) || !item_has_window_flag(item, ItemFlagFramed))
        return true;
    matrix4 box;
    obs_sceneitem_get_box_transform(item, &box);
    gs_load_vertexbuffer(context->basic->unitSquare);
    // The box transform maps the unit square to the item in canvas units, and the scale then maps
    // that to display pixels. Push and pop keep the change from reaching the next item.
    gs_matrix_push();
    gs_matrix_scale3f(context->scale, context->scale, 1.0f);
    gs_matrix_mul(&box);
    gs_draw(GS_LINESTRIP, 0, 0);
    gs_matrix_pop();
    gs_load_vertexbuffer(nullptr);
    return true;
}

// Expects the caller to have begun a pass of the "Draw" technique with the icon set as its image.
bool DrawCloseIcon(obs_scene_t *, obs_sceneitem_t *item, void *param)
{
    auto *context = static_cast<DrawContext *>(param);
    if (!ItemDrawable(item) || !item_has_window_flag(item, ItemFlagClosable))
        return true;
    vec2 pos, bounds;
    obs_sceneitem_get_pos(item, &pos);
    obs_sceneitem_get_bounds(item, &bounds);
    matrix4 place;
    matrix4_identity(&place);
    // Takes the position as the item's top-right corner and goes back by the bounds' width: x 1900
    // with bounds 300 wide puts the icon at 1600, the left edge.
    matrix4_translate3f(&place, &place, pos.x - bounds.x, pos.y, 0.0f);
    gs_matrix_push();
    gs_matrix_scale3f(context->scale, context->scale, 1.0f);
    gs_matrix_mul(&place);
    // Restores libobs's default alpha blending, so the icon's transparent parts let the scene
    // through.
    gs_reset_blend_state();
    gs_draw_sprite(context->icon.texture, 0, context->icon.width, context->icon.height);
    gs_matrix_pop();
    return true;
}

// Needs the triangle's vertex buffer loaded by the caller. The corner (0, 1) of the unit square is
// the item's bottom-left one.
void DrawStretchGrip(const matrix4 &box, float scale)
{
    vec3 corner, p;
    vec3_set(&corner, 0.0f, 1.0f, 0.0f);
    vec3_transform(&p, &corner, &box);
    // The corner is scaled by hand, not through the matrix, so that only its place follows the
    // zoom. Canvas point (100, 700) at a scale of 0.5 gives (50, 350), while the triangle stays 12
    // pixels in size.
    vec3_mulf(&p, &p, scale);
    gs_matrix_push();
    gs_matrix_translate3f(p.x, p.y, 0.0f);
    gs_matrix_scale3f(GripDrawSize, GripDrawSize, 1.0f);
    gs_draw(GS_TRISTRIP, 0, 0);
    gs_matrix_pop();
}

// Draws the outline, and the grip if the item may be stretched, in the colour DrawOverlay has set.
bool DrawSelectionBox(obs_scene_t *, obs_sceneitem_t *item, void *param)
{
    auto *context = static_cast<DrawContext *>(param);
    if (!obs_sceneitem_selected(item) || !ItemDrawable(item))
        return true;
    matrix4 box, inverse;
    obs_sceneitem_get_box_transform(item, &box);
    matrix4_inv(&inverse, &box);
    // A degenerate box does not come back through its inverse: skip it.
    for (const auto &corner : {std::make_pair(0.f, 0.f), {1.f, 0.f}, {0.f, 1.f}, {1.f, 1.f}}) {
        vec3 p, there, back;
        vec3_set(&p, corner.first, corner.second, 0.0f);
        vec3_transform(&there, &p, &box);
        vec3_transform(&back, &there, &inverse);
        // Written as a negated "within range" so that NaN, for which every comparison is false,
        // also counts as a mismatch.
        if (!(std::fabs(back.x - p.x) <= 0.01f && std::fabs(back.y - p.y) <= 0.01f))
            return true;
    }
    if (obs_sceneitem_can_strech(item)) {
        gs_load_vertexbuffer(context->basic->markerTriangle);
        DrawStretchGrip(box, context->scale);
    }
    // Loaded after the grip, which used the triangle; the outline would otherwise be drawn from
    // the wrong vertices.
    gs_load_vertexbuffer(context->basic->unitSquare);
    gs_matrix_push();
    gs_matrix_scale3f(context->scale, context->scale, 1.0f);
    gs_matrix_mul(&box);
    gs_draw(GS_LINESTRIP, 0, 0);
    gs_matrix_pop();
    return true;
}

} // namespace

// Draws in two passes: grey frames with the solid effect, then the buttons with the textured one.
// All buttons therefore lie above all frames, whatever the order of the items.
void BasicPreview::DrawItemIcons()
{
    OBSBasic *basic = GetGlobalBasic();
    if (!basic || !basic->unitSquare)
        return;
    // The scale is read once, so every item in this call is drawn with the same one even if the
    // preview is resized meanwhile.
    DrawContext context{basic, basic->previewScale, {}};

    gs_effect_t *solid = obs_get_base_effect(OBS_EFFECT_SOLID);
    gs_technique_t *solidTech = gs_effect_get_technique(solid, "Solid");
    vec4 grey;
    vec4_set(&grey, 0.6f, 0.6f, 0.6f, 1.0f);
    gs_effect_set_vec4(gs_effect_get_param_by_name(solid, "color"), &grey);
    gs_technique_begin(solidTech);
    gs_technique_begin_pass(solidTech, 0);
    EnumCurrentItems(DrawFlagFrame, &context);
    gs_technique_end_pass(solidTech);
    gs_technique_end(solidTech);

    // Loaded here, inside the graphics context, even before any item is closable: hit tests of
    // the button need its size from the first frame on.
    if (!GetPreviewIcon(ItemButtonIconId).texture)
        RegisterPreviewIcon(ItemButtonIconId, QImage(QString::fromLatin1(ItemButtonIconPath)));
    // Read again because the registration just above may have created the texture. If there is
    // still none, the frames stay and the buttons are left out.
    context.icon = GetPreviewIcon(ItemButtonIconId);
    if (!context.icon.texture)
        return;
    gs_effect_t *draw = obs_get_base_effect(OBS_EFFECT_DEFAULT);
    gs_technique_t *drawTech = gs_effect_get_technique(draw, "Draw");
    const size_t passes = gs_technique_begin(drawTech);
    for (size_t pass = 0; pass < passes; ++pass) {
        gs_technique_begin_pass(drawTech, pass);
        gs_effect_set_texture(gs_effect_get_param_by_name(draw, "image"), context.icon.texture);
        EnumCurrentItems(DrawCloseIcon, &context);
        gs_technique_end_pass(drawTech);
    }
    gs_technique_end(drawTech);
}

// Must run with a graphics context active. Both vertex buffers are checked up front, since
// DrawSelectionBox switches between them without checking.
void BasicPreview::DrawOverlay()
{
    OBSBasic *basic = GetGlobalBasic();
    if (!basic || !basic->unitSquare || !basic->markerTriangle)
        return;
    DrawContext context{basic, basic->previewScale, {}};
    gs_effect_t *solid = obs_get_base_effect(OBS_EFFECT_SOLID);
    gs_technique_t *technique = gs_effect_get_technique(solid, "Solid");
    vec4 orange;
    vec4_set(&orange, 0.999f, 0.505f, 0.207f, 1.0f);
    gs_effect_set_vec4(gs_effect_get_param_by_name(solid, "color"), &orange);
    gs_technique_begin(technique);
    gs_technique_begin_pass(technique, 0);
    EnumCurrentItems(DrawSelectionBox, &context);
    // DrawSelectionBox leaves its last buffer loaded, so it is unbound here once for the whole
    // walk, while DrawFlagFrame unbinds after each item.
    gs_load_vertexbuffer(nullptr);
    gs_technique_end_pass(technique);
    gs_technique_end(technique);
}
