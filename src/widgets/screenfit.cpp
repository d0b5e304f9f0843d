#include "widgets/screenfit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

QRect FitIntoArea(const QRect &stored, const QRect &area)
{
    if (area.isEmpty())
        return stored;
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

std::optional<QRect> FitToScreens(const QRect &stored, const QVector<ScreenArea> &screens)
{
    for (const ScreenArea &screen : screens) {
        if (screen.geometry.contains(stored.topLeft()))
            return FitIntoArea(stored, screen.available);
    }
    return std::nullopt;
}

QVector<ScreenArea> CurrentScreens()
{
    QVector<ScreenArea> areas;
    QScreen *primary = QGuiApplication::primaryScreen();
    if (primary)
        areas.append({primary->geometry(), primary->availableGeometry()});
    for (QScreen *screen : QGuiApplication::screens()) {
        if (screen != primary)
            areas.append({screen->geometry(), screen->availableGeometry()});
    }
    return areas;
}

QRect FreeAreaOf(const QWidget *near)
{
    const QWidget *window = near ? near->window() : nullptr;
    QScreen *screen = window && window->windowHandle() ? window->windowHandle()->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QSize FitSizeToScreen(const QSize &stored, const QWidget *near)
{
    const QRect area = FreeAreaOf(near);
    return area.isValid() ? stored.boundedTo(area.size()) : stored;
}
