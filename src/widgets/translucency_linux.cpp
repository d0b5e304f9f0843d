#include "widgets/translucency.h"

#include <QGuiApplication>
#include <QX11Info>

bool TranslucentWindowsShown()
{
    if (qEnvironmentVariableIsSet("VOREN_TEST_COMPOSITOR"))
        return qEnvironmentVariableIntValue("VOREN_TEST_COMPOSITOR") != 0;
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return true;   // offscreen and Wayland surfaces keep their alpha
    return QX11Info::isCompositingManagerRunning();
}
