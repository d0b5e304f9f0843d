#pragma once
// Textures the preview draws on items, by icon id (2 is the items' button icon). Any thread: the
// graphics thread draws them while the GUI thread hit-tests their size.

#include <cstdint>

class QImage;
struct gs_texture;
typedef struct gs_texture gs_texture_t;

struct PreviewIcon {
    gs_texture_t *texture = nullptr;   // owned by the table
    uint32_t width = 0;
    uint32_t height = 0;
};

constexpr int ItemButtonIconId = 2;

void RegisterPreviewIcon(int id, const QImage &image);   // replaces an icon of the same id
PreviewIcon GetPreviewIcon(int id);                       // all zero when the id is absent
void ReleasePreviewIcons();
