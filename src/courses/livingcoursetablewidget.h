#pragma once
// The section list of the course detail page: striped rows and, in the third column, the painted
// "Entry" and "Continue" buttons of the lessons the teacher can enter now. The buttons are no
// widgets; a press repaints the table at once and the cell whose button lies under the pointer
// reports its lesson, which the table hands on once the repaint is over. GUI thread only.

#include <QItemDelegate>
#include <QPoint>
#include <QPointer>
#include <QTableWidget>

class LivingCourseTableWidgetItem;

class LivingCourseTableWidget : public QTableWidget {
    Q_OBJECT
public:
    // Item data roles the detail page sets on a lesson's state cell.
    static constexpr int EntryRole = 551;
    static constexpr int ContinueRole = 552;
    static constexpr int PlanIdRole = 600;

    explicit LivingCourseTableWidget(QWidget *parent = nullptr);

    bool IsPressed() const { return m_pressed; }
    void ClearPressed() { m_pressed = false; }
    // Where the pointer is over the viewport; null while it is outside.
    bool HasPointer() const { return m_hasPointer; }
    QPoint PointerPos() const { return m_pointer; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool m_pressed = false;
    bool m_hasPointer = false;
    QPoint m_pointer;
};

class LivingCourseTableWidgetItem : public QItemDelegate {
    Q_OBJECT
public:
    explicit LivingCourseTableWidgetItem(QObject *parent = nullptr);
    void SetTable(LivingCourseTableWidget *table) { m_table = table; }

    // The 60 x 24 button rectangle centred in a cell (one pixel more in an odd dimension).
    static QRect ButtonRect(const QRect &cell);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Called by the table after the repaint of a press: emits the lesson noted during that paint.
    void EmitPressed();

signals:
    void wenttoclassroom(int i);

private:
    void PaintOddRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;

    QPointer<LivingCourseTableWidget> m_table;
    mutable bool m_hasPressedPlan = false;
    mutable int m_pressedPlan = 0;
};
