/*
 * Paints a calendar cell as a stack of layers in fixed order: plain text, other month, hover,
 * selection, today, lesson dot. Each layer after the first tests its own condition from the item's
 * roles, the style option or the cursor position, and where several hold, the later one is drawn
 * on top. The event filter keeps the hover layer current by repainting the table on pointer
 * events. Set tableWidget before calling InstallTableEventFilter, which does nothing without it.
 */
#include "painttablewidgetitem.h"

#include <QCursor>
#include <QEvent>
#include <QPainter>
#include <QTableWidget>

void PaintTableWidgetItem::InstallTableEventFilter()
{
    if (tableWidget)
        tableWidget->installEventFilter(this);
}

void PaintTableWidgetItem::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QRect r = option.rect;
    const QString text = index.data(Qt::DisplayRole).toString();
    const QPoint centre(r.left() + r.width() / 2, r.top() + r.height() / 2);

    painter->save();
    painter->drawText(r, Qt::AlignCenter, text);
    painter->restore();

    if (index.data(OtherMonthRole).toBool()) {
        painter->save();
        painter->fillRect(r, Qt::white);
        painter->setPen(QColor("#d6d6d6"));
        painter->drawText(r, Qt::AlignCenter, text);
        painter->restore();
    }
    // The cursor is read at paint time and mapped to viewport coordinates, the system option.rect
    // uses, so no hover state is stored.
    if (tableWidget && r.contains(tableWidget->viewport()->mapFromGlobal(QCursor::pos()))) {
        painter->save();
        painter->fillRect(r, Qt::white);
        painter->setPen(Qt::red);
        painter->drawText(r, Qt::AlignCenter, text);
        painter->restore();
    }
    if (option.state & QStyle::State_Selected) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor("#fe7043"));
        painter->drawEllipse(QRect(centre.x() - 10, centre.y() - 10, 20, 20));
        painter->setPen(Qt::white);
        painter->drawText(r, Qt::AlignCenter, text);
        painter->restore();
    }
    if (index.data(TodayRole).toBool()) {
        painter->save();
        painter->fillRect(r, Qt::white);
        painter->setPen(Qt::black);
        painter->drawText(r, Qt::AlignCenter, todayText);
        painter->restore();
    }
    if (index.data(HasCourseRole).toBool()) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QColor("#fe7043"));
        painter->setBrush(QColor("#fe7043"));
        // In a 60 by 40 cell at the origin the centre is (30, 20), so the dot sits at (50, 15).
        painter->drawEllipse(QPoint(centre.x() + 20, centre.y() - 5), 3, 3);
        painter->restore();
    }
}

bool PaintTableWidgetItem::eventFilter(QObject *watched, QEvent *event)
{
    const bool handled = QItemDelegate::eventFilter(watched, event);
    if (tableWidget) {
        switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::Enter:
        case QEvent::Leave:
        case QEvent::HoverMove:
            // The whole viewport is redrawn, because the cell the pointer has left must lose its
            // mark too.
            tableWidget->viewport()->repaint();
            break;
        default:
            break;
        }
    }
    return handled;
}
