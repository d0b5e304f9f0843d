#pragma once
// What the hand-built forms of the settings pages share: most of their widgets sit at fixed places.

#include <QAbstractButton>
#include <QLabel>
#include <QLayout>
#include <QRect>
#include <QString>
#include <QWidget>

#include <climits>

namespace settingform {

template <typename T>
T *Placed(QWidget *parent, const char *name, const QRect &geometry)
{
    T *widget = new T(parent);
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(geometry);
    return widget;
}

constexpr int TextGap = 8;   // between a placed text and the box placed to its right

// The nearest left edge of a sibling placed to the right of `widget` on its row; INT_MAX for none.
inline int NextOnRow(const QWidget *widget)
{
    int next = INT_MAX;
    const QRect place = widget->geometry();
    const QWidget *parent = widget->parentWidget();
    if (!parent)
        return next;
    for (const QWidget *sibling : parent->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        const QRect other = sibling->geometry();
        if (sibling == widget || sibling->isHidden() || other.left() <= place.left())
            continue;
        if (other.top() <= place.bottom() && other.bottom() >= place.top())
            next = qMin(next, other.left());
    }
    return next;
}

// The fixed places were measured with another platform's fonts: a placed text that needs more room
// than its place gets it, rightwards and downwards, from its font's metrics. A text that would then
// reach the box placed beside it moves left instead, keeping a gap. Called once the page sits in
// its dialog, whose style sheets set the fonts.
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
        QSize size = widget->size().expandedTo(widget->sizeHint()).boundedTo(widget->maximumSize());
        const int next = NextOnRow(widget);
        QPoint place = widget->pos();
        if (next != INT_MAX) {
            // A label's place may be wider than its text: it gives up that spare room first.
            if (label && place.x() + size.width() + TextGap > next)
                size.setWidth(qMax(label->sizeHint().width(), next - TextGap - place.x()));
            const int over = place.x() + size.width() + TextGap - next;
            if (over > 0)
                place.setX(qMax(0, place.x() - over));
        }
        widget->setGeometry(QRect(place, size));
    }
}

} // namespace settingform
