/*
 * Keeps a label's whole text and elide mode in dynamic properties of the label, since text()
 * itself holds only the shortened form. SetElidedText() stores both, and the event filter has
 * Elide() cut the text anew from them when the label's size, font or style changes.
 */
#include "widgets/elidedlabel.h"

#include <QEvent>
#include <QLabel>
#include <QVariant>

namespace {

const char FullTextProperty[] = "elidedFullText";
const char ModeProperty[] = "elidedMode";

void Elide(QLabel *label)
{
    const QString full = label->property(FullTextProperty).toString();
    const auto mode = Qt::TextElideMode(label->property(ModeProperty).toInt());
    const int margins = label->contentsMargins().left() + label->contentsMargins().right() + 2 * label->margin();
    const QString shown = label->fontMetrics().elidedText(full, mode, qMax(0, label->width() - margins));
    // Setting a text makes the label ask for a new layout, so an unchanged one is left alone.
    if (label->text() != shown)
        label->setText(shown);
    label->setToolTip(shown == full ? QString() : full);
}

class Elider : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::FontChange
            || event->type() == QEvent::StyleChange)
            Elide(static_cast<QLabel *>(watched));
        return false;
    }
};

} // namespace

void SetElidedText(QLabel *label, const QString &text, Qt::TextElideMode mode)
{
    if (!label)
        return;
    if (!label->findChild<Elider *>(QString(), Qt::FindDirectChildrenOnly)) {
        // The label is the filter's parent and deletes it with itself.
        label->installEventFilter(new Elider(label));
        label->setTextFormat(Qt::PlainText);
        label->setMinimumWidth(1);   // the layout gives it what is left, not the whole text
    }
    // Elide() reads both properties, so they are set first.
    label->setProperty(FullTextProperty, text);
    label->setProperty(ModeProperty, int(mode));
    Elide(label);
}
