#pragma once
// What the hand-built forms of the settings pages share: most of their widgets sit at fixed places.

#include <QAbstractButton>
#include <QLabel>
#include <QLayout>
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

// The fixed places were measured with another platform's fonts: a placed text that needs more room
// than its place gets it, rightwards and downwards, from its font's metrics. Called once the page
// sits in its dialog, whose style sheets set the fonts.
inline void GrowToTexts(QWidget *page)
{
    for (QWidget *widget : page->findChildren<QWidget *>()) {
        auto *label = qobject_cast<QLabel *>(widget);
        auto *button = qobject_cast<QAbstractButton *>(widget);
        const bool text = (label && !label->wordWrap() && !label->text().isEmpty()) || (button && !button->text().isEmpty());
        const QWidget *parent = widget->parentWidget();
        if (!text || (parent && parent->layout() && parent->layout()->indexOf(widget) >= 0))
            continue;   // laid out widgets get their room from their layout
        widget->ensurePolished();
        widget->resize(widget->size().expandedTo(widget->sizeHint()).boundedTo(widget->maximumSize()));
    }
}

} // namespace settingform
