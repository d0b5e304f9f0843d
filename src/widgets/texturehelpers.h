#pragma once
// Textures in the media library's graphics context, for the scene side's picture cache. Each call
// takes the graphics context for its duration, so any thread may call them once the video
// subsystem runs. Returned textures are owned by the caller and go back through DestroyTexture.

#include <cstdint>

struct gs_texture;
typedef struct gs_texture gs_texture_t;
class QImage;

// A dynamic BGRA texture with the image's pixels; width and height receive the texture's size.
// Null (and a size of 0 x 0) for a null image or when the library cannot create it.
gs_texture_t *CreateTextureFromImage(QImage *image, uint32_t &width, uint32_t &height);
// A texture loaded from an image file; null for a null or empty path or an unreadable file.
gs_texture_t *CreateTextureFromFile(const char *path);
// Destroys the texture and sets the caller's handle to null.
void DestroyTexture(gs_texture_t *&texture);
