#pragma once
// The lesson calendar's date panel: the day number, the weekday, the day's lesson count and a link
// back to today, painted over a read-only text edit. GUI thread only.

#include <QString>
#include <QTextEdit>

struct ClickBackToday {
    bool clicked = false;   // true from the panel's first mouse press on
};

class OBSTextEdit : public QTextEdit {
    Q_OBJECT
public:
    explicit OBSTextEdit(QWidget *parent = nullptr);

    void SetCourseCount(const QString &count) { courseCount = count; }
    QString GetCourseCount() const { return courseCount; }

    QString courseCount;
    QString countSuffix;
    QString weekDay;
    QString dayNumber;
    ClickBackToday backToTodayInfo;

signals:
    void BackToToday(ClickBackToday &backToTodayInfo);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
};
