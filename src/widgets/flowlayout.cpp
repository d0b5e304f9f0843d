/*
 * Lays items out in rows and breaks a row at the right margin. PlaceItems() serves both questions
 * Qt asks: heightForWidth() uses it to measure on a rectangle of zero height, and setGeometry()
 * uses it to move the items, so both break the rows alike for the same width. The layout owns the
 * items in m_items until takeAt() hands one out.
 */
#include "widgets/flowlayout.h"

#include <QApplication>
#include <QWidget>

FlowLayout::FlowLayout(QWidget *parent, int margin, int hSpacing, int vSpacing)
    : QLayout(parent), m_hSpace(hSpacing), m_vSpace(vSpacing)
{
    setContentsMargins(margin, margin, margin, margin);
}

FlowLayout::FlowLayout(int margin, int hSpacing, int vSpacing) : m_hSpace(hSpacing), m_vSpace(vSpacing)
{
    setContentsMargins(margin, margin, margin, margin);
}

FlowLayout::~FlowLayout()
{
    // takeAt() removes the item from the list before it is deleted, and its null for an empty list
    // ends the loop.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

int FlowLayout::ColumnGap() const
{
    // A spacing of 0 counts as set; only a negative one asks the style.
    return m_hSpace >= 0 ? m_hSpace : StyleSpacing(QStyle::PM_LayoutHorizontalSpacing);
}

int FlowLayout::RowGap() const
{
    return m_vSpace >= 0 ? m_vSpace : StyleSpacing(QStyle::PM_LayoutVerticalSpacing);
}

void FlowLayout::addItem(QLayoutItem *item) { m_items.append(item); }

int FlowLayout::count() const { return m_items.size(); }

// value() gives null outside the list, which is how loops over a layout's items find the end.
QLayoutItem *FlowLayout::itemAt(int index) const { return m_items.value(index); }

QLayoutItem *FlowLayout::takeAt(int index)
{
    if (index >= 0 && index < m_items.size())
        return m_items.takeAt(index);
    return nullptr;
}

Qt::Orientations FlowLayout::expandingDirections() const { return {}; }

bool FlowLayout::hasHeightForWidth() const { return true; }

int FlowLayout::heightForWidth(int width) const { return PlaceItems(QRect(0, 0, width, 0), true); }

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    PlaceItems(rect, false);
}

QSize FlowLayout::sizeHint() const { return minimumSize(); }

QSize FlowLayout::minimumSize() const
{
    QSize size;
    // Width and height may come from different items: 80x20 and 50x30 give 80x30.
    for (const QLayoutItem *item : m_items)
        size = size.expandedTo(item->minimumSize());
    size += QSize(2 * margin(), 2 * margin());
    return size;
}

int FlowLayout::StyleSpacing(QStyle::PixelMetric metric) const
{
    QObject *parentObject = parent();
    // With -1, PlaceItems() falls back to the style's layoutSpacing().
    if (!parentObject)
        return -1;
    if (parentObject->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(parentObject);
        return widget->style()->pixelMetric(metric, nullptr, widget);
    }
    return static_cast<QLayout *>(parentObject)->spacing();
}

int FlowLayout::PlaceItems(const QRect &rect, bool testOnly) const
{
    int left, top, right, bottom;
    getContentsMargins(&left, &top, &right, &bottom);
    const QRect effective = rect.adjusted(left, top, -right, -bottom);
    const int rightEdge = effective.x() + effective.width() - 1;
    int x = effective.x();
    int y = effective.y();
    int rowHeight = 0;

    for (QLayoutItem *item : m_items) {
        // Items that are no widget (spacers, nested layouts) ask the style of the layout's widget.
        const QWidget *widget = item->widget() ? item->widget() : parentWidget();
        const QStyle *style = widget ? widget->style() : QApplication::style();
        int spaceX = ColumnGap();
        if (spaceX == -1)
            spaceX = style->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton, Qt::Horizontal);
        int spaceY = RowGap();
        if (spaceY == -1)
            spaceY = style->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton, Qt::Vertical);

        const QSize hint = item->sizeHint();
        int nextX = x + hint.width() + spaceX;
        // In 200 pixels with gaps of 10, two items 90 wide and 30 high end at 190; a third would
        // end at 290, so it starts a row at y = 30 + 10. While rowHeight is 0 nothing wraps, so a
        // too wide item does not leave an empty row above it.
        if (x + hint.width() > rightEdge && rowHeight > 0) {
            x = effective.x();
            y = y + rowHeight + spaceY;
            nextX = x + hint.width() + spaceX;
            rowHeight = 0;
        }
        if (!testOnly)
            item->setGeometry(QRect(QPoint(x, y), hint));
        x = nextX;
        rowHeight = qMax(rowHeight, hint.height());
    }
    return y + rowHeight - rect.y() + bottom;
}
