/*
 * Creates and destroys textures, entering the graphics context around the library calls because
 * they need it current on the calling thread. Arguments that give nothing to do return before the
 * context is taken.
 */
#include "widgets/texturehelpers.h"

#include <QImage>

#include <obs.h>

gs_texture_t *CreateTextureFromImage(QImage *image, uint32_t &width, uint32_t &height)
{
    width = 0;
    height = 0;
    if (!image || image->isNull())
        return nullptr;

    // The texture reads width x height x 4 bytes as B, G, R, A: anything else is converted first
    // instead of letting the library read past a smaller buffer.
    QImage converted;
    // The accepted formats use 4 bytes per pixel, so their rows have no padding. The converted
    // image is declared outside the branch because its pixels must live until the texture is
    // created.
    const QImage *source = image;
    const QImage::Format format = image->format();
    if (format != QImage::Format_ARGB32 && format != QImage::Format_ARGB32_Premultiplied
        && format != QImage::Format_RGB32) {
        converted = image->convertToFormat(QImage::Format_ARGB32);
        source = &converted;
    }

    // constBits() does not detach, so the image's pixels are not copied just to be read.
    const uint8_t *data = source->constBits();
    obs_enter_graphics();
    gs_texture_t *texture = gs_texture_create(uint32_t(source->width()), uint32_t(source->height()), GS_BGRA, 1,
                                              &data, GS_DYNAMIC);
    if (texture) {
        width = gs_texture_get_width(texture);
        height = gs_texture_get_height(texture);
    }
    obs_leave_graphics();
    return texture;
}

gs_texture_t *CreateTextureFromFile(const char *path)
{
    if (!path || !*path)
        return nullptr;
    obs_enter_graphics();
    gs_texture_t *texture = gs_texture_create_from_file(path);
    obs_leave_graphics();
    return texture;
}

void DestroyTexture(gs_texture_t *&texture)
{
    if (!texture)
        return;
    obs_enter_graphics();
    gs_texture_destroy(texture);
    obs_leave_graphics();
    // The handle is a reference, so a second call with the same variable does nothing.
    texture = nullptr;
}
