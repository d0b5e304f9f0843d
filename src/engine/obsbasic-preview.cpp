// Drawing the program into the lecture preview, and the preview layout.
#include "engine/obsbasic.h"

#include "engine/previewlayout.h"
#include "engine/qtdisplay.h"

#include <obs-ext/obs-ext.h>

#include <graphics/math-defs.h>
#include <graphics/vec4.h>

#include <cmath>

// Lays the canvas out inside the preview widget, measured in device pixels. The fit gets two
// pixels less each way and is then moved by one, so a border pixel stays free on all sides: a
// widget of 802x452 is fitted as 800x450. OnDisplayCreated and ResetVideo call it, so it must run
// again whenever the base size changes.
void OBSBasic::ResizePreview(uint32_t baseWidth, uint32_t baseHeight)
{
    if (!preview)
        return;
    const QSize size = DevicePixelSize(preview);
    const PreviewFit fit = FitBaseIntoWindow(int(baseWidth), int(baseHeight), size.width() - 2, size.height() - 2);
    previewScale = fit.scale;
    previewLeft = fit.x + 1;
    previewTop = fit.y + 1;
}

// Registers RenderPreview with this object as its parameter; the destructor has to remove the same
// pair, or libobs would go on drawing through a dead pointer.
void OBSBasic::OnDisplayCreated(OBSQTDisplay *display)
{
    if (!display || !display->GetDisplay())
        return;
    renderTarget = display;
    obs_display_add_draw_callback(display->GetDisplay(), RenderPreview, this);
    obs_video_info ovi;
    if (obs_get_video_info(&ovi))
        ResizePreview(ovi.base_width, ovi.base_height);
}

// Called by libobs on its graphics thread for each display frame: first the program picture in
// canvas coordinates, then the overlays in display pixels. The pushed viewport and projection are
// popped at the end, so the caller's state survives.
void OBSBasic::RenderPreview(void *data, uint32_t cx, uint32_t cy)
{
    auto *basic = static_cast<OBSBasic *>(data);
    obs_video_info ovi;
    if (!obs_get_video_info(&ovi))
        return;
    const float scale = basic->previewScale;
    const int previewLeft = basic->previewLeft;
    const int previewTop = basic->previewTop;
    const int previewWidth = int(float(ovi.base_width) * scale);
    const int previewHeight = int(float(ovi.base_height) * scale);
    basic->previewWidth = previewWidth;
    basic->previewHeight = previewHeight;

    gs_viewport_push();
    gs_projection_push();
    // The projection spans the whole canvas while the viewport places it: with a 1280 pixel base
    // and a scale of 0.5, canvas x 1280 lands 640 pixels right of previewLeft.
    gs_ortho(0.0f, float(ovi.base_width), 0.0f, float(ovi.base_height), -100.0f, 100.0f);
    gs_set_viewport(previewLeft, previewTop, previewWidth, previewHeight);

    if (gs_texture_t *texture = obs_current_render_tex()) {
        gs_effect_t *effect = obs_get_base_effect(OBS_EFFECT_DEFAULT);
        gs_technique_t *technique = gs_effect_get_technique(effect, "Draw");
        gs_effect_set_texture(gs_effect_get_param_by_name(effect, "image"), texture);
        const size_t passes = gs_technique_begin(technique);
        for (size_t i = 0; i < passes; ++i) {
            gs_technique_begin_pass(technique, i);
            gs_draw_sprite(texture, 0, gs_texture_get_width(texture), gs_texture_get_height(texture));
            gs_technique_end_pass(technique);
        }
        gs_technique_end(technique);
    }
    obs_render_main_texture();
    gs_load_vertexbuffer(nullptr);

    // Overlays: one unit is one display pixel, with the canvas's top-left corner at the origin.
    const float left = float(previewLeft);
    const float top = float(previewTop);
    // With previewLeft 11 and a display 800 wide, x runs from -11 to 789, so x 0 falls on display
    // pixel 11.
    gs_ortho(-left, float(cx) - left, -top, float(cy) - top, -100.0f, 100.0f);
    gs_reset_viewport();
    // Loaded once, so the null check and both draws see the same pointer even if the destructor
    // clears it meanwhile.
    if (OBSQTDisplay *display = basic->renderTarget.load()) {
        display->DrawItemIcons();
        display->DrawOverlay();
    }

    gs_projection_pop();
    gs_viewport_pop();
}

void OBSBasic::CreatePrimitives()
{
    // Vertex buffers can only be made while this thread holds the graphics context, so Init calls
    // this after ResetVideo.
    obs_enter_graphics();
    gs_render_start(true);
    gs_vertex2f(0.0f, 0.0f);
    gs_vertex2f(0.0f, 1.0f);
    gs_vertex2f(1.0f, 1.0f);
    gs_vertex2f(1.0f, 0.0f);
    gs_vertex2f(0.0f, 0.0f);
    unitSquare = gs_render_save();

    gs_render_start(true);
    // Steps of 18 degrees give 21 points; the last repeats the first and closes the 20-sided
    // outline.
    for (int degrees = 0; degrees <= 360; degrees += 18) {
        const float angle = RAD(float(degrees));
        gs_vertex2f(std::cos(angle), std::sin(angle));
    }
    unitCircle = gs_render_save();

    gs_render_start(true);
    gs_vertex2f(0.0f, 0.0f);
    gs_vertex2f(1.0f, 0.0f);
    gs_vertex2f(0.0f, -1.0f);
    markerTriangle = gs_render_save();
    obs_leave_graphics();
}

// Returns early until CreatePrimitives has run. The caller's matrix is set aside, so the box
// starts at the projection's origin.
void OBSBasic::DrawBlackBox(float width, float height)
{
    if (!unitSquare)
        return;
    gs_effect_t *solid = obs_get_base_effect(OBS_EFFECT_SOLID);
    gs_eparam_t *color = gs_effect_get_param_by_name(solid, "color");
    gs_technique_t *technique = gs_effect_get_technique(solid, "Solid");
    vec4 black;
    vec4_set(&black, 0.0f, 0.0f, 0.0f, 1.0f);
    gs_effect_set_vec4(color, &black);
    gs_technique_begin(technique);
    gs_technique_begin_pass(technique, 0);
    gs_matrix_push();
    gs_matrix_identity();
    gs_matrix_scale3f(width, height, 1.0f);
    gs_load_vertexbuffer(unitSquare);
    // A count of 0 draws the whole buffer. As a strip, the five points form three triangles; the
    // first and third already cover the square.
    gs_draw(GS_TRISTRIP, 0, 0);
    gs_matrix_pop();
    gs_technique_end_pass(technique);
    gs_technique_end(technique);
}
