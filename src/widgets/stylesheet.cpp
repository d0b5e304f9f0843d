#include "widgets/stylesheet.h"

#include <QFile>
#include <QWidget>

void LoadStyleSheet(QWidget *widget, const QString &path)
{
    if (!widget)
        return;
    const QString file = path.isEmpty()
        ? QStringLiteral(":/qss/qss/%1.qss").arg(QLatin1String(widget->metaObject()->className()))
        : path;
    QString sheet;
    QFile f(file);
    if (f.open(QIODevice::ReadOnly))
        sheet = QString::fromUtf8(f.readAll());
    widget->setStyleSheet(sheet);
}
