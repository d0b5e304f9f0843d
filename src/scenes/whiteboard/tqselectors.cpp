/*
 * Builds the colour, shape and pen-width choosers from one template and paints their items by
 * hand. BuildColumn() makes an item per value, puts it in the selector's layout and button group,
 * and routes the group's toggles to the selector's ButtonToggled(). That slot casts the button
 * back to its item type, stores the item's value and emits it. The items share hover tracking from
 * their base class, and each paints its own content first and the hover frame last.
 */
#include "scenes/whiteboard/tqselectors.h"

#include <QButtonGroup>
#include <QPainter>
#include <QVBoxLayout>

namespace {
const char *const SelectorStyle = "background-color: #2e2e3a; border: 1px solid #4d4a5d;";

// Item is named by the caller, while Selector and Value are deduced from the arguments. Item needs
// a constructor taking (value, parent), and Selector a ButtonToggled slot with the group's
// signature. Items, layout and group all have the selector as parent and are deleted with it.
template <typename Item, typename Selector, typename Value>
void BuildColumn(Selector *selector, const QList<Value> &values, bool margin)
{
    selector->setStyleSheet(QString::fromLatin1(SelectorStyle));
    auto *layout = new QVBoxLayout(selector);
    layout->setSpacing(5);
    // Without the margin the layout keeps the default margins of the style, not zero.
    if (margin)
        layout->setContentsMargins(3, 3, 3, 3);
    auto *group = new QButtonGroup(selector);
    group->setExclusive(true);
    for (const Value &value : values) {
        auto *item = new Item(value, selector);
        group->addButton(item);
        layout->addWidget(item);
    }
    // Connected after the items are added, and no item is checked here, so building a selector
    // emits nothing and no value appears preselected.
    QObject::connect(group, QOverload<QAbstractButton *, bool>::of(&QButtonGroup::buttonToggled), selector,
                     &Selector::ButtonToggled);
}
} // namespace

QString ShapePixmapPath(int shape)
{
    switch (shape) {
    case 0: return QStringLiteral(":/lecture/tq_lecture/class/roundness.png");
    case 1: return QStringLiteral(":/lecture/tq_lecture/class/rectangle.png");
    case 2: return QStringLiteral(":/lecture/tq_lecture/class/rightTriangle.png");
    case 3: return QStringLiteral(":/lecture/tq_lecture/class/IsoscelesTriangle.png");
    case 4: return QStringLiteral(":/lecture/tq_lecture/class/line.png");
    default: return QString();
    }
}

TQSelectorItemBase::TQSelectorItemBase(QWidget *parent) : QPushButton(parent)
{
    setCheckable(true);
    setAttribute(Qt::WA_Hover);
}

// The button's own drawing is replaced in the item classes, so hover is tracked here and each
// change must ask for a repaint.
void TQSelectorItemBase::enterEvent(QEvent *event)
{
    hover = true;
    update();
    QPushButton::enterEvent(event);
}

void TQSelectorItemBase::leaveEvent(QEvent *event)
{
    hover = false;
    update();
    QPushButton::leaveEvent(event);
}

void TQSelectorItemBase::PaintHoverFrame(QPainter &painter)
{
    if (!hover)
        return;
    painter.setPen(QColor(QStringLiteral("#494955")));
    painter.setBrush(Qt::NoBrush);
    // A one-pixel outline is drawn one pixel beyond a rectangle's width and height, so the
    // rectangle is shrunk by one: a 22-pixel item gets its frame on pixels 0 to 21.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

TQColorSelectorItem::TQColorSelectorItem(const QColor &c, QWidget *parent) : TQSelectorItemBase(parent), color(c)
{
    setFixedSize(22, 22);
}

void TQColorSelectorItem::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The 14-pixel swatch leaves 4 pixels on each side of the 22-pixel item, which keeps it clear
    // of the hover frame.
    painter.fillRect(QRect(4, 4, 14, 14), color);
    PaintHoverFrame(painter);
}

TQShapeSelectorItem::TQShapeSelectorItem(GEOMETRY s, QWidget *parent)
    : TQSelectorItemBase(parent), shape(s), pixmap(ShapePixmapPath(s))
{
    setFixedSize(26, 26);
}

void TQShapeSelectorItem::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // A shape number without a picture gives a null pixmap; the item then shows only its hover
    // frame but can still be chosen.
    if (!pixmap.isNull())
        painter.drawPixmap(QRect(2, 3, 20, 20), pixmap);
    PaintHoverFrame(painter);
}

TQPenWidthSelectorItem::TQPenWidthSelectorItem(int w, QWidget *parent) : TQSelectorItemBase(parent), penWidth(w)
{
    setFixedSize(22, 22);
    setToolTip(tr("%1px").arg(w));
}

void TQPenWidthSelectorItem::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen width serves as the dot's radius: width 3 gives a 6-pixel dot starting at (22 - 6) /
    // 2 = 8. Width 11 fills the item, and anything larger is clipped.
    const int diameter = 2 * penWidth;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(QStringLiteral("#eeeeee")));
    painter.drawEllipse(QRect((width() - diameter) / 2, (height() - diameter) / 2, diameter, diameter));
    PaintHoverFrame(painter);
}

TQColorSelector::TQColorSelector(const QColor &c, const QList<QColor> &colors, QWidget *parent)
    : QWidget(parent), current(c)
{
    BuildColumn<TQColorSelectorItem>(this, colors, true);
}

// The checked flag is not looked at. Choosing another item toggles two buttons, first the released
// one and then the new one, so the value stored last is the new item's.
void TQColorSelector::ButtonToggled(QAbstractButton *button, bool)
{
    if (auto *item = qobject_cast<TQColorSelectorItem *>(button)) {
        selected = item->Color();
        emit ColorSelected(selected);
    }
}

TQShapeSelector::TQShapeSelector(const QList<GEOMETRY> &shapes, QWidget *parent) : QWidget(parent)
{
    BuildColumn<TQShapeSelectorItem>(this, shapes, true);
}

void TQShapeSelector::ButtonToggled(QAbstractButton *button, bool)
{
    if (auto *item = qobject_cast<TQShapeSelectorItem *>(button)) {
        shape = item->Shape();
        emit ShapeSelected(shape);
    }
}

TQPenWidthSelector::TQPenWidthSelector(int current, const QList<int> &widths, QWidget *parent)
    : QWidget(parent), width(current)
{
    BuildColumn<TQPenWidthSelectorItem>(this, widths, false);
}

void TQPenWidthSelector::ButtonToggled(QAbstractButton *button, bool)
{
    if (auto *item = qobject_cast<TQPenWidthSelectorItem *>(button)) {
        width = item->Width();
        emit WidthSelected(width);
    }
}
