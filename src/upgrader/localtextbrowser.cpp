/*
 * Overrides how a document's images and style sheets load: "qrc" and ":/" names go to
 * QTextBrowser, any other name yields an empty QVariant.
 */
#include "upgrader/localtextbrowser.h"

#include <QUrl>

LocalTextBrowser::LocalTextBrowser(QWidget *parent) : QTextBrowser(parent)
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
}

QVariant LocalTextBrowser::loadResource(int type, const QUrl &name)
{
    if (name.scheme() == QLatin1String("qrc") || (name.scheme().isEmpty() && name.path().startsWith(':')))
        return QTextBrowser::loadResource(type, name);
    return QVariant();
}
