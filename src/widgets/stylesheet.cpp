#include "widgets/stylesheet.h"

#include <QFile>
#include <QHash>
#include <QWidget>

void LoadStyleSheet(QWidget *widget, const QString &path)
{
    if (!widget)
        return;
    const QString file = path.isEmpty()
        ? QStringLiteral(":/qss/qss/%1.qss").arg(QLatin1String(widget->metaObject()->className()))
        : path;
    // A list builds a panel per row, each with the same sheet: a sheet of the bundle, which does
    // not change while the program runs, is read once. Other files are read at every call.
    static QHash<QString, QString> bundled;
    const bool inBundle = file.startsWith(QLatin1Char(':'));
    if (inBundle) {
        const auto known = bundled.constFind(file);
        if (known != bundled.cend()) {
            widget->setStyleSheet(*known);
            return;
        }
    }
    QString sheet;
    QFile f(file);
    if (f.open(QIODevice::ReadOnly)) {
        sheet = QString::fromUtf8(f.readAll());
        if (inBundle)
            bundled.insert(file, sheet);
    }
    widget->setStyleSheet(sheet);
}
