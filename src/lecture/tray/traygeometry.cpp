/*
 * Turns positions and sizes into new positions and sizes, touching no window and keeping nothing
 * between calls. The zone found by CropZoneAt is what DraggedCropArea expects, while ClampCropArea
 * and CollapseSlide may answer with nothing, which callers must handle. Throughout, a QRect's last
 * column is x + width - 1, so edges are counted either inclusively or one past the end, and mixing
 * the two shifts a result by a pixel.
 */
#include "lecture/tray/traygeometry.h"

#include <algorithm>

bool operator==(const CropMargins &a, const CropMargins &b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

CropMargins CropMarginsFor(const QRect &rect, const QRect &monitorGeometry)
{
    // Measured on the monitor the capture shows, not the whole virtual desktop.
    const int x = rect.x() - monitorGeometry.x();
    const int y = rect.y() - monitorGeometry.y();
    CropMargins margins;
    margins.left = x;
    margins.top = y;
    // On a 1920 pixel wide monitor at x 0, a rectangle at x 100 and 800 wide gives 1920 - 899 =
    // 1021. Nothing is clamped: a rectangle reaching past the monitor gives negative margins.
    margins.right = monitorGeometry.width() - (x + rect.width() - 1);
    margins.bottom = monitorGeometry.height() - (y + rect.height() - 1);
    return margins;
}

int CropZoneAt(const QPoint &p, const QSize &size)
{
    const int w = size.width();
    const int h = size.height();
    auto inSquare = [&p](int left, int top) { return QRect(left, top, 10, 10).contains(p); };
    // The corner squares overlap the edge strips below, so they must be tested first or a corner
    // could never be grabbed.
    if (inSquare(0, 0))
        return ZoneTopLeft;
    if (inSquare(w - 11, 0))
        return ZoneTopRight;
    if (inSquare(0, h - 11))
        return ZoneBottomLeft;
    if (inSquare(w - 11, h - 11))
        return ZoneBottomRight;
    if (p.x() < 5)
        return ZoneLeft;
    if (p.x() > w - 5)
        return ZoneRight;
    if (p.y() < 5)
        return ZoneTop;
    if (p.y() > h - 5)
        return ZoneBottom;
    return ZoneNone;
}

QRect DraggedCropArea(int zone, const QRect &geometry, const QPoint &delta)
{
    // Edges as exclusive coordinates, so that each side moves on its own.
    int left = geometry.x();
    int top = geometry.y();
    int right = geometry.x() + geometry.width();
    int bottom = geometry.y() + geometry.height();
    const bool movesLeft = zone == ZoneLeft || zone == ZoneTopLeft || zone == ZoneBottomLeft;
    const bool movesRight = zone == ZoneRight || zone == ZoneTopRight || zone == ZoneBottomRight;
    const bool movesTop = zone == ZoneTop || zone == ZoneTopLeft || zone == ZoneTopRight;
    const bool movesBottom = zone == ZoneBottom || zone == ZoneBottomLeft || zone == ZoneBottomRight;
    // The clamp uses the opposite edge, which stays put. With x 100 and width 300, a right edge
    // dragged 250 to the left would land at 150 but stops at 100 + 120 = 220.
    if (movesLeft)
        left = std::min(left - delta.x(), right - CropAreaMinimum);
    if (movesRight)
        right = std::max(right - delta.x(), left + CropAreaMinimum);
    if (movesTop)
        top = std::min(top - delta.y(), bottom - CropAreaMinimum);
    if (movesBottom)
        bottom = std::max(bottom - delta.y(), top + CropAreaMinimum);
    return QRect(left, top, right - left, bottom - top);
}

std::optional<QRect> ClampCropArea(const QRect &requested, const QRect &screen)
{
    QRect rect = requested;
    // setLeft and setTop move one edge only, so the part off the screen is cut away, not shifted:
    // x -20 with width 200 becomes x 0 with width 180.
    rect.setLeft(std::max(0, rect.left()));
    rect.setTop(std::max(0, rect.top()));
    if (rect.width() >= screen.width())
        rect.setWidth(screen.width() - 1);
    if (rect.height() >= screen.height())
        rect.setHeight(screen.height() - 1);
    if (!screen.contains(rect))
        return std::nullopt;
    return rect;
}

QRect SelectionRect(const QPoint &start, const QPoint &end)
{
    // Ordering the coordinates lets the drag run in any direction; two equal points give a
    // rectangle of one pixel.
    return QRect(QPoint(std::min(start.x(), end.x()), std::min(start.y(), end.y())),
                 QPoint(std::max(start.x(), end.x()), std::max(start.y(), end.y())));
}

std::optional<PanelSlide> CollapseSlide(const QPoint &pos, const QSize &size, const QRect &area,
                                       const QVector<QRect> &neighbours)
{
    const int x = pos.x();
    const int y = pos.y();
    const int top = area.top();
    const int left = area.left();
    const int end = area.left() + area.width();   // the first column right of the area
    const auto slide = [&](const QPoint &snap, const QPoint &hidden) -> std::optional<PanelSlide> {
        const QRect away(hidden, size);
        for (const QRect &other : neighbours) {
            if (other.intersects(away))
                return std::nullopt;
        }
        return PanelSlide{snap, hidden};
    };
    // The top is tried before the sides, and a refused edge ends the search. A panel 60 high at y
    // 2, in an area starting at 0, snaps to 0 and hides at 3 - 60 = -57.
    if (y < top + PanelStrip) {
        if (y < top - 10)
            return std::nullopt;   // already away
        return slide(QPoint(x, top), QPoint(x, top + PanelStrip - size.height()));
    }
    if (x < left + PanelStrip)
        return slide(QPoint(left, y), QPoint(left + PanelStrip - size.width(), y));
    // With the area ending at 1920, a panel 200 wide touches from x 1719 on, snaps to 1720 and
    // hides at 1917.
    if ((x + size.width() - 1) + PanelStrip > end)
        return slide(QPoint(end - size.width(), y), QPoint(end - PanelStrip, y));
    return std::nullopt;
}

TrayPlaces PlaceTrayWindows(const QSize &bar, const QSize &panel, const QRect &workArea)
{
    TrayPlaces places;
    // The bar hugs the screen's top so that it slides away upwards.
    places.bar = QPoint(workArea.x() + (workArea.width() - bar.width()) / 2, 0);
    places.panel = QPoint(workArea.x() + workArea.width() - panel.width() - 2, workArea.y() + 1);
    const int room = places.panel.x() - TrayGap;
    if (places.bar.x() + bar.width() > room)
        places.bar.setX(std::max(workArea.x(), room - bar.width()));
    // Still true only if the work area's left edge stopped the bar. At width 800, a bar of 600 and
    // a panel of 300 leave room up to 494, so the bar goes to 0 and the panel below it.
    if (places.bar.x() + bar.width() > room)
        places.panel.setY(std::max(places.panel.y(), bar.height() + TrayGap));
    return places;
}
