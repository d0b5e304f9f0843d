#pragma once
// Graphics textures made from images, for drawing on the preview. Any thread that may enter the
// graphics context (each call enters it itself).

#include <cstdint>

class QImage;
struct gs_texture;
typedef struct gs_texture gs_texture_t;

// A BGRA texture of the image's size (one level, dynamic); reports its width and height. Null for
// a null image.
gs_texture_t *CreateTextureFromImage(QImage *image, uint32_t *width, uint32_t *height);
// Destroys the texture and clears the handle.
void DestroyTexture(gs_texture_t **texture);
