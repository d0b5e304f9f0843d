/*
 * Computes window places from plain rectangles, apart from a few functions that ask Qt for the
 * current screens. FitIntoArea() is the base: FitToScreens() applies it to the screen a stored
 * window was on, and FreeSide() applies it to each place beside an anchor. PlaceBeside() tries the
 * anchor where it is, then moved by MadeRoom(), and last accepts the place that covers the least.
 * An empty area means no limit is known, and sizes and places then stay as they are.
 */
#include "widgets/screenfit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

QRect FitIntoArea(const QRect &stored, const QRect &area)
{
    if (area.isEmpty())
        return stored;
    // The size is capped first, so pulling in the right or bottom edge cannot push the opposite
    // edge out. In an area 1920 wide from 0, a window 400 wide at x = 1800 moves to x = 1520.
    QRect fitted(stored.topLeft(), stored.size().boundedTo(area.size()));
    if (fitted.right() > area.right())
        fitted.moveRight(area.right());
    if (fitted.bottom() > area.bottom())
        fitted.moveBottom(area.bottom());
    if (fitted.left() < area.left())
        fitted.moveLeft(area.left());
    if (fitted.top() < area.top())
        fitted.moveTop(area.top());
    return fitted;
}

namespace {

// The place beside `anchor` that hides none of it, trying its right, left, bottom and top in turn.
std::optional<QRect> FreeSide(const QRect &anchor, const QSize &size, const QRect &area, QRect *leastHiding)
{
    // QRect::right() and bottom() are the last pixels inside, so the + 1 makes the windows touch
    // without overlapping.
    const QRect sides[] = {
        QRect(QPoint(anchor.right() + 1, anchor.top()), size),
        QRect(QPoint(anchor.left() - size.width(), anchor.top()), size),
        QRect(QPoint(anchor.left(), anchor.bottom() + 1), size),
        QRect(QPoint(anchor.left(), anchor.top() - size.height()), size),
    };
    qint64 leastHidden = -1;
    for (const QRect &side : sides) {
        const QRect fitted = FitIntoArea(side, area);
        const QRect hidden = fitted & anchor;
        const qint64 hiddenArea = hidden.isEmpty() ? 0 : qint64(hidden.width()) * hidden.height();
        // A place that hides nothing but had to shrink the window does not count as free; it can
        // still become the least hiding one.
        if (hiddenArea == 0 && fitted.size() == size)
            return fitted;
        // On a tie the earlier side stays. The first side is either returned or recorded, so
        // leastHiding is set whenever nothing is returned.
        if (leastHidden < 0 || hiddenArea < leastHidden) {
            *leastHiding = fitted;
            leastHidden = hiddenArea;
        }
    }
    return std::nullopt;
}

// The anchor moved along one axis as little as it takes to leave `room` free before or after it.
QRect MadeRoom(const QRect &anchor, int room, const QRect &area, bool horizontal)
{
    const int start = horizontal ? anchor.left() : anchor.top();
    const int length = horizontal ? anchor.width() : anchor.height();
    const int areaStart = horizontal ? area.left() : area.top();
    const int areaEnd = areaStart + (horizontal ? area.width() : area.height());
    const int towardsStart = start + length + room - areaEnd;   // moved back, room after it
    const int towardsEnd = areaStart + room - start;            // moved on, room before it
    int shift = 0;
    // If either distance is zero or less, that side already has the room and the anchor stays. In
    // an area from 0 to 1000, an anchor at 300 of length 500 with room 400 would go back 200 or on
    // 100; it goes on to 400, leaving 0 to 400 free. The caller has checked that length and room
    // fit the area together.
    if (towardsStart > 0 && towardsEnd > 0)
        shift = towardsStart <= towardsEnd ? -towardsStart : towardsEnd;
    return horizontal ? anchor.translated(shift, 0) : anchor.translated(0, shift);
}

} // namespace

SidePlacement PlaceBeside(const QRect &anchor, const QSize &size, const QRect &area)
{
    QRect leastHiding;
    if (const std::optional<QRect> free = FreeSide(anchor, size, area, &leastHiding))
        return {anchor, *free};
    const QRect inside = FitIntoArea(anchor, area);
    // Side by side is tried before one above the other. The larger of the two extents across must
    // fit as well, or the window would be shrunk.
    for (const bool horizontal : {true, false}) {
        const bool fits = horizontal
            ? inside.width() + size.width() <= area.width() && qMax(inside.height(), size.height()) <= area.height()
            : inside.height() + size.height() <= area.height() && qMax(inside.width(), size.width()) <= area.width();
        if (!fits)
            continue;
        const QRect moved = MadeRoom(inside, horizontal ? size.width() : size.height(), area, horizontal);
        QRect unused;
        if (const std::optional<QRect> free = FreeSide(moved, size, area, &unused))
            return {moved, *free};
    }
    return {anchor, leastHiding};
}

std::optional<QRect> FitToScreens(const QRect &stored, const QVector<ScreenArea> &screens)
{
    for (const ScreenArea &screen : screens) {
        // The whole screen is tested, not its free area, so a corner under a task bar still finds
        // its screen.
        if (screen.geometry.contains(stored.topLeft()))
            return FitIntoArea(stored, screen.available);
    }
    return std::nullopt;
}

QVector<ScreenArea> CurrentScreens()
{
    QVector<ScreenArea> areas;
    QScreen *primary = QGuiApplication::primaryScreen();
    // The primary screen goes first because FreeAreaOf() for a point falls back to the first
    // entry.
    if (primary)
        areas.append({primary->geometry(), primary->availableGeometry()});
    for (QScreen *screen : QGuiApplication::screens()) {
        if (screen != primary)
            areas.append({screen->geometry(), screen->availableGeometry()});
    }
    return areas;
}

QRect FreeAreaOf(const QScreen *screen)
{
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QRect FreeAreaOf(const QWidget *near)
{
    const QWidget *window = near ? near->window() : nullptr;
    // A window has no handle until its native window is created; the null then selects the primary
    // screen.
    return FreeAreaOf(window && window->windowHandle() ? window->windowHandle()->screen() : nullptr);
}

QRect FreeAreaOf(const QPoint &point, const QVector<ScreenArea> &screens)
{
    for (const ScreenArea &screen : screens) {
        if (screen.geometry.contains(point))
            return screen.available;
    }
    return screens.isEmpty() ? QRect() : screens.first().available;
}

bool DragFollowsCursor(const QPoint &point, const QVector<ScreenArea> &screens)
{
    const QRect free = FreeAreaOf(point, screens);
    // bottom() is the last free row: with a free area 1040 high from 0, y = 1039 still follows and
    // 1040 does not.
    return free.isEmpty() || point.y() <= free.bottom();
}

QSize FitSizeToScreen(const QSize &stored, const QWidget *near)
{
    const QRect area = FreeAreaOf(near);
    return area.isValid() ? stored.boundedTo(area.size()) : stored;
}
