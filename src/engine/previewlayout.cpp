/*
 * Scales the canvas to the largest size that fits the window with its aspect kept, then centres
 * it.
 */
#include "engine/previewlayout.h"

#include <QWidget>

PreviewFit FitBaseIntoWindow(int baseCX, int baseCY, int windowCX, int windowCY)
{
    PreviewFit fit;
    // An empty canvas or window yields the all-zero fit, which also keeps zero out of the
    // divisions below.
    if (baseCX <= 0 || baseCY <= 0 || windowCX <= 0 || windowCY <= 0)
        return fit;
    const double baseAspect = double(baseCX) / double(baseCY);
    const double windowAspect = double(windowCX) / double(windowCY);
    int newCX, newCY;
    if (windowAspect > baseAspect) {
        fit.scale = float(windowCY) / float(baseCY);
        newCX = int(double(windowCY) * baseAspect);
        newCY = windowCY;
    } else {
        // A 1920x1080 canvas in a 1000x1000 window is limited by width: 1000x562, y = 500 - 281 =
        // 219.
        fit.scale = float(windowCX) / float(baseCX);
        newCX = windowCX;
        newCY = int(double(windowCX) / baseAspect);
    }
    fit.x = windowCX / 2 - newCX / 2;
    fit.y = windowCY / 2 - newCY / 2;
    return fit;
}

QSize DevicePixelSize(const QWidget *widget)
{
    const qreal ratio = widget->devicePixelRatioF();
    return QSize(int(widget->width() * ratio), int(widget->height() * ratio));
}
