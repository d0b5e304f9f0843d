#pragma once
// Where a window opens from a geometry stored in an earlier run: the screens may have changed since
// (a laptop without its large monitor), and a window larger than its screen, or beside it, hides its
// own title-bar buttons. GUI thread only.

#include <QRect>
#include <QSize>
#include <QVector>

#include <optional>

class QScreen;
class QWidget;

struct ScreenArea {
    QRect geometry;    // the whole screen
    QRect available;   // without docks and task bars
};

// `stored` moved and shrunk into `area` as little as it takes: a size larger than the area becomes
// the area's, a place that leaves part of the window outside is moved in.
QRect FitIntoArea(const QRect &stored, const QRect &area);

// `stored` fitted to the free area of the screen that holds its top-left corner; nothing when no
// screen does (the caller then opens on the primary screen, screens.first()).
std::optional<QRect> FitToScreens(const QRect &stored, const QVector<ScreenArea> &screens);

// Where a window of `size` opens beside `anchor`, a window it must not hide, inside `area`: to the
// anchor's right, else to its left, else below it, else above it, each moved along that side as far
// as the area takes. When none of them is free but the area holds both windows side by side (or one
// above the other), the anchor moves over as little as it takes to make room. Otherwise the window
// takes the place beside that hides the least of the anchor, fitted into the area.
struct SidePlacement {
    QRect anchor;   // where the anchor stays or goes
    QRect window;
};
SidePlacement PlaceBeside(const QRect &anchor, const QSize &size, const QRect &area);

// The application's screens, primary first.
QVector<ScreenArea> CurrentScreens();

// The free area (without docks and task bars) of `screen`, of the primary one when it is null
// (QGuiApplication::screenAt() outside every screen, a window not shown yet); empty without any screen.
QRect FreeAreaOf(const QScreen *screen);

// The free area of the screen `near`'s window is on (the primary one when it has none yet).
QRect FreeAreaOf(const QWidget *near);

// The free area of the screen among `screens` (primary first) whose whole area holds `point`; the
// primary one's when none does (a point in a gap between screens); empty without any screen.
QRect FreeAreaOf(const QPoint &point, const QVector<ScreenArea> &screens);

// Whether a window dragged by its title bar follows the cursor to `point` (global): not below the free
// area of the screen the cursor is on, where the title bar would go under a task bar, out of reach.
bool DragFollowsCursor(const QPoint &point, const QVector<ScreenArea> &screens);

// A stored size capped to the free area of the screen `near` is on (the primary one when it has none yet).
QSize FitSizeToScreen(const QSize &stored, const QWidget *near);
