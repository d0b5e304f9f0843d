#pragma once
// Shared by the course tests that show widgets: the resource bundle, the fonts the style sheets
// name, the stand-in server and a private picture cache.

#include "coursestest.h"

#include <platform/fonts.h>
#include <platform/imagecache/tqimagehelper.h>
#include <vorenresources.h>

#include <QTemporaryDir>
#include <QWidget>

namespace coursestest {

inline bool StartWidgetTest(Server &server, const QTemporaryDir &cache, QString *error, const QString &fixturesDir = QString())
{
    InitVorenResources();
    InstallFontSubstitutions();
    if (!cache.isValid()) {
        *error = QStringLiteral("no temporary folder for the picture cache");
        return false;
    }
    TQImageHelper::SetImageCachaPath(QDir(cache.path()));
    return server.start(error, fixturesDir);
}

// Whether the display shows the widget as it paints itself now: most of a grid of sample points of
// its own rendering match the screen (for screenshots taken once a page switch has been painted).
inline bool ShownOnScreen(const QImage &screen, QWidget *widget)
{
    const QImage own = widget->grab().toImage();
    const QPoint origin = widget->mapToGlobal(QPoint(0, 0));
    int same = 0, total = 0;
    for (int y = own.height() / 12; y < own.height(); y += own.height() / 6 + 1)
        for (int x = own.width() / 12; x < own.width(); x += own.width() / 6 + 1) {
            const QPoint at = origin + QPoint(x, y);
            if (!screen.rect().contains(at))
                continue;
            const QColor a = own.pixelColor(x, y), b = screen.pixelColor(at);
            ++total;
            same += qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue()) < 24;
        }
    return total > 0 && same * 10 >= total * 9;
}

} // namespace coursestest
