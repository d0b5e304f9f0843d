/*
 * Turns a QImage into a libobs texture and destroys it again, with the graphics context entered
 * around the texture calls.
 */
#include "scenes/textureutil.h"

#include <QImage>

#include <obs.h>

gs_texture_t *CreateTextureFromImage(QImage *image, uint32_t *width, uint32_t *height)
{
    if (!image || image->isNull())
        return nullptr;
    // ARGB32 lies in memory as B, G, R, A on little-endian machines, which is GS_BGRA.
    const QImage pixels = image->convertToFormat(QImage::Format_ARGB32);
    // ARGB32 rows are width * 4 bytes without padding, the tight layout that gs_texture_create
    // reads. The pointer is valid while pixels lives, which covers the upload.
    const uint8_t *data = pixels.constBits();
    obs_enter_graphics();
    gs_texture_t *texture =
        gs_texture_create(uint32_t(pixels.width()), uint32_t(pixels.height()), GS_BGRA, 1, &data, GS_DYNAMIC);
    if (texture) {
        *width = gs_texture_get_width(texture);
        *height = gs_texture_get_height(texture);
    }
    obs_leave_graphics();
    return texture;
}

void DestroyTexture(gs_texture_t **texture)
{
    if (!texture || !*texture)
        return;
    obs_enter_graphics();
    gs_texture_destroy(*texture);
    obs_leave_graphics();
    *texture = nullptr;
}
