#pragma once
// What the hand-built forms of the settings pages share: most of their widgets sit at fixed places.

#include <QRect>
#include <QString>
#include <QWidget>

namespace settingform {

template <typename T>
T *Placed(QWidget *parent, const char *name, const QRect &geometry)
{
    T *widget = new T(parent);
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(geometry);
    return widget;
}

} // namespace settingform
