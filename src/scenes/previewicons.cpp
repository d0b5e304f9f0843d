/*
 * Keeps a table of icon textures by id behind a mutex. Textures are created and destroyed outside
 * the lock, so a reader waits only for the short change to the table.
 */
#include "scenes/previewicons.h"

#include "scenes/textureutil.h"

#include <QImage>

#include <map>
#include <mutex>

namespace {

std::mutex iconsMutex;   // guards icons
std::map<int, PreviewIcon> icons;

} // namespace

void RegisterPreviewIcon(int id, const QImage &image)
{
    QImage copy = image;
    PreviewIcon icon;
    icon.texture = CreateTextureFromImage(&copy, &icon.width, &icon.height);
    PreviewIcon previous;
    {
        std::lock_guard<std::mutex> lock(iconsMutex);
        auto it = icons.find(id);
        if (it != icons.end())
            previous = it->second;
        icons[id] = icon;
    }
    DestroyTexture(&previous.texture);
}

// Returns a copy of the entry, but the texture still belongs to the table: it lasts until the id
// is registered again or the icons are released.
PreviewIcon GetPreviewIcon(int id)
{
    std::lock_guard<std::mutex> lock(iconsMutex);
    auto it = icons.find(id);
    return it == icons.end() ? PreviewIcon() : it->second;
}

void ReleasePreviewIcons()
{
    std::map<int, PreviewIcon> released;
    {
        std::lock_guard<std::mutex> lock(iconsMutex);
        // The swap empties the table at once, so later lookups find no icon while the old textures
        // are being destroyed.
        released.swap(icons);
    }
    for (auto &entry : released)
        DestroyTexture(&entry.second.texture);
}
