/*
 * Turns a press on a painted button into a lesson signal and gives the buttons their hover look.
 * The table records the pointer position and a pressed flag, then repaints at once; in that pass
 * the delegate compares the pointer with the button of each cell it paints and stores the plan id
 * of the one hit. After the pass the table calls EmitPressed, which sends the stored id. The
 * delegate must be the table's item delegate and must know the table through SetTable, otherwise
 * it sees neither pointer nor press.
 */
#include "livingcoursetablewidget.h"

#include <QMouseEvent>
#include <QPainter>

LivingCourseTableWidget::LivingCourseTableWidget(QWidget *parent) : QTableWidget(parent)
{
    // Without tracking, Qt sends move events only while a mouse button is held, and the hover
    // colour could not follow the pointer.
    setMouseTracking(true);
}

void LivingCourseTableWidget::mousePressEvent(QMouseEvent *event)
{
    m_pointer = event->pos();
    m_hasPointer = true;
    m_pressed = true;
    // repaint() paints before it returns, whereas update() would only queue the paint and the flag
    // would be gone by then. The reset below keeps a press that hit no button from being taken up
    // by a later paint.
    viewport()->repaint();
    m_pressed = false;
    // Handed on only now: a slot that opens a lesson must not run inside the paint pass.
    if (auto *delegate = qobject_cast<LivingCourseTableWidgetItem *>(itemDelegate()))
        delegate->EmitPressed();
    QTableWidget::mousePressEvent(event);
}

void LivingCourseTableWidget::mouseMoveEvent(QMouseEvent *event)
{
    m_pointer = event->pos();
    m_hasPointer = true;
    viewport()->update();
}

void LivingCourseTableWidget::leaveEvent(QEvent *event)
{
    m_hasPointer = false;
    viewport()->update();
    QTableWidget::leaveEvent(event);
}

LivingCourseTableWidgetItem::LivingCourseTableWidgetItem(QObject *parent) : QItemDelegate(parent) {}

QRect LivingCourseTableWidgetItem::ButtonRect(const QRect &cell)
{
    // A 200 x 48 cell gives dx 70 and dy 12, which leaves 60 x 24. In a cell narrower than 60 dx
    // is negative, so the button keeps its width and reaches past the cell's sides.
    const int dx = cell.width() / 2 - 30;
    const int dy = cell.height() / 2 - 12;
    return cell.adjusted(dx, dy, -dx, -dy);
}

void LivingCourseTableWidgetItem::PaintOddRow(QPainter *painter, const QStyleOptionViewItem &option,
                                              const QModelIndex &index) const
{
    const QRect cell = option.rect;
    painter->save();
    painter->setBrush(QColor("#ffffff"));
    painter->setPen(QColor("#ffffff"));
    painter->drawRect(cell);
    painter->setBrush(QColor("#fafafa"));
    painter->setPen(Qt::NoPen);
    painter->drawRect(cell);
    painter->setPen(QColor("#333333"));
    const QString text = index.data(Qt::DisplayRole).toString();
    switch (index.column()) {
    case 0:
        painter->drawText(cell, Qt::AlignCenter, text);
        break;
    case 1:
        painter->drawText(cell.adjusted(30, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
        break;
    case 2:
        // A cell with either role gets its caption from paint(), so drawing the text here too
        // would put two captions on top of each other.
        if (!index.data(LivingCourseTableWidget::ContinueRole).toBool() &&
            !index.data(LivingCourseTableWidget::EntryRole).toBool()) {
            painter->setPen(QColor("#666666"));
            painter->drawText(cell, Qt::AlignCenter, text);
        }
        break;
    default:
        break;
    }
    painter->restore();
}

void LivingCourseTableWidgetItem::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                        const QModelIndex &index) const
{
    const QRect cell = option.rect;
    if (index.row() % 2 == 0)
        QItemDelegate::paint(painter, option, index);
    else
        PaintOddRow(painter, option, index);

    const QRect button = ButtonRect(cell);
    const bool over = m_table && m_table->HasPointer() && button.contains(m_table->PointerPos());
    const QString text = index.data(Qt::DisplayRole).toString();
    // The first button hit uses up the press, so a cell with both roles notes its lesson only
    // once. The noted members are mutable because paint() is const.
    const auto notePress = [&] {
        if (m_table && m_table->IsPressed()) {
            m_table->ClearPressed();
            m_hasPressedPlan = true;
            m_pressedPlan = index.data(LivingCourseTableWidget::PlanIdRole).toInt();
        }
    };

    if (index.data(LivingCourseTableWidget::EntryRole).toBool()) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QColor fill(over ? "#32b1e8" : "#01a2e5");
        painter->setBrush(fill);
        painter->setPen(fill);
        painter->drawRoundedRect(button, 3, 3, Qt::AbsoluteSize);
        painter->setPen(QColor("#ffffff"));
        painter->drawText(button, Qt::AlignCenter, text);
        painter->restore();
        if (over)
            notePress();
    }
    if (index.data(LivingCourseTableWidget::ContinueRole).toBool()) {
        painter->save();
        painter->setPen(QColor("#0285cc"));
        painter->drawText(button, Qt::AlignCenter, tr("Continue"));
        painter->restore();
        if (over)
            notePress();
    }
    if (index.column() == 1) {
        painter->save();
        painter->setBrush(QColor("#ffffff"));
        painter->setPen(QColor("#ffffff"));
        painter->drawRect(cell);
        painter->setPen(QColor("#333333"));
        painter->drawText(cell.adjusted(30, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
        painter->restore();
    }
}

void LivingCourseTableWidgetItem::EmitPressed()
{
    if (!m_hasPressedPlan)
        return;
    // Cleared before the emit, so a slot that leads back here cannot send the same lesson twice.
    m_hasPressedPlan = false;
    emit wenttoclassroom(m_pressedPlan);
}
