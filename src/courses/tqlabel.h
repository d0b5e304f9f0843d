#pragma once
// A label that paints the lesson panel's current-section overlay (paint type 1) or the calendar's
// text for a day without lessons (paint type 2) over its own content. GUI thread only.

#include <QLabel>
#include <QString>

class TQLabel : public QLabel {
    Q_OBJECT
public:
    explicit TQLabel(QWidget *parent = nullptr);

    QString currentText;
    int paintType = 0;

protected:
    void paintEvent(QPaintEvent *event) override;
};
