#pragma once
// The answer progress bar of a quick test: three steps ("老师出题", "学生答题", "公布答案"), each a
// caption over a line with a numbered circle; the current step is green, the others grey.
// GUI thread only.

#include <QWidget>

class QLabel;

class ProgressItem : public QWidget {
    Q_OBJECT
public:
    explicit ProgressItem(QWidget *parent = nullptr);

    void SetActive(bool active);
    void SetInfo(const QString &text, int number);

    QLabel *label;         // the caption
    QWidget *widget_line;  // the line under the circle
    QLabel *label_no;      // the circle
};

class ProgressLine : public QWidget {
    Q_OBJECT
public:
    explicit ProgressLine(QWidget *parent = nullptr);

    void SetStep(int step);   // 0, 1 or 2 makes that step current; other values change nothing

    ProgressItem *widget_status1;
    ProgressItem *widget_status2;
    ProgressItem *widget_status3;
};
