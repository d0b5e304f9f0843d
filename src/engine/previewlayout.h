#pragma once
// The aspect-preserving fit of the canvas into a window, in pixels.

#include <QSize>

class QWidget;

struct PreviewFit {
    int x = 0;
    int y = 0;
    float scale = 0.0f;
};

PreviewFit FitBaseIntoWindow(int baseCX, int baseCY, int windowCX, int windowCY);
// Widget size in device pixels.
QSize DevicePixelSize(const QWidget *widget);
