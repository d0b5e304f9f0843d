#pragma once
// Shared by the course tests that show widgets: the resource bundle, the fonts the style sheets
// name, the stand-in server and a private picture cache.

#include "coursestest.h"

#include <platform/fonts.h>
#include <platform/imagecache/tqimagehelper.h>
#include <vorenresources.h>

#include <QTemporaryDir>

namespace coursestest {

inline bool StartWidgetTest(Server &server, const QTemporaryDir &cache, QString *error)
{
    InitVorenResources();
    InstallFontSubstitutions();
    if (!cache.isValid()) {
        *error = QStringLiteral("no temporary folder for the picture cache");
        return false;
    }
    TQImageHelper::SetImageCachaPath(QDir(cache.path()));
    return server.start(error);
}

} // namespace coursestest
