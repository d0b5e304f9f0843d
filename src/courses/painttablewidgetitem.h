#pragma once
// The lesson calendar's day-cell painter: grey days of other months, the hover mark, the selection
// circle, today's mark and a dot for days with lessons (item data roles 500, 501, 502, each true).
// GUI thread only.

#include <QItemDelegate>
#include <QPointer>
#include <QString>

class QTableWidget;

class PaintTableWidgetItem : public QItemDelegate {
public:
    static constexpr int TodayRole = 500;
    static constexpr int HasCourseRole = 501;
    static constexpr int OtherMonthRole = 502;

    PaintTableWidgetItem() = default;

    // Makes this the event filter of `tableWidget`, so pointer moves repaint the hover mark.
    void InstallTableEventFilter();
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    QString todayText;
    QPointer<QTableWidget> tableWidget;
};
