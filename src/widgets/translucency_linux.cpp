/*
 * Takes the test hook's answer first, then goes by the platform, and asks X11 about a compositor
 * only on xcb.
 */
#include "widgets/translucency.h"

#include <platform/testhooks.h>

#include <QGuiApplication>
#include <QX11Info>

bool TranslucentWindowsShown()
{
    if (const std::optional<bool> forced = testhooks::CompositorShown())
        return *forced;
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return true;   // offscreen and Wayland surfaces keep their alpha
    return QX11Info::isCompositingManagerRunning();
}
