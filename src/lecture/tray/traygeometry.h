#pragma once
// The geometry of the tray tools as plain functions: what the crop filter cuts, which edge of the
// corner-mark window a point grabs and where a drag takes it, the selector's rectangle, and the
// auto-hide panel's slide. All in screen pixels.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QVector>

#include <optional>

// Pixels the crop filter cuts from each edge of the captured monitor.
struct CropMargins {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};
bool operator==(const CropMargins &a, const CropMargins &b);

// The margins that leave rect (screen coordinates) of the monitor at monitorGeometry. Right and
// bottom are counted from the rectangle's last column and row, so each is one more than the gap
// beside it; the selector reports its rectangles with both corners included, which this matches.
CropMargins CropMarginsFor(const QRect &rect, const QRect &monitorGeometry);

// Edges and corners of the corner-mark window, clockwise from the left edge; 0 is none.
enum CropZone { ZoneNone = 0, ZoneLeft, ZoneTopLeft, ZoneTop, ZoneTopRight, ZoneRight, ZoneBottomRight, ZoneBottom,
                ZoneBottomLeft };
constexpr int CropAreaMinimum = 120;

// The zone under p (window coordinates) of a window of the size; corners win over edges.
int CropZoneAt(const QPoint &p, const QSize &size);
// The rectangle after the zone was dragged by delta = last point - new point (positive when the
// mouse went left or up). The opposite edges stay; no side becomes shorter than the minimum.
QRect DraggedCropArea(int zone, const QRect &geometry, const QPoint &delta);
// The rectangle the marks take for a requested one on the screen: pulled in at the left and top
// screen edges, at most one pixel short of the screen's size; none when it still leaves the screen.
std::optional<QRect> ClampCropArea(const QRect &requested, const QRect &screen);

// The selector's rectangle spanned by two points, both corners included.
QRect SelectionRect(const QPoint &start, const QPoint &end);

// Where a panel at pos of the size snaps to and slides to when it hides at the edge it touches of
// the area (the free area of its screen); none when it touches no edge (or is already away above
// the top). An edge where the hidden panel would stand on one of the other screens (`neighbours`,
// their whole areas) is no place to hide: the panel would only move over there and stay in sight.
struct PanelSlide {
    QPoint snap;
    QPoint end;
};
constexpr int PanelStrip = 3;   // pixels of a hidden panel left on the screen
std::optional<PanelSlide> CollapseSlide(const QPoint &pos, const QSize &size, const QRect &area,
                                       const QVector<QRect> &neighbours = {});

// Where the tool bar (along the top) and its side panel (at the right edge) first stand in the
// work area: the bar centred, moved left as far as it must to clear the panel, and the panel put
// under the bar when even the bar at the left edge would reach it. Neither covers the other.
struct TrayPlaces {
    QPoint bar;
    QPoint panel;
};
constexpr int TrayGap = 4;   // pixels between the bar and the panel when the bar had to give
TrayPlaces PlaceTrayWindows(const QSize &bar, const QSize &panel, const QRect &workArea);
