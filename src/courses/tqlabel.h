#pragma once
// A label that paints the lesson panel's current-section overlay (paint type 1) or the calendar's
// text for a day without lessons (paint type 2) over its own content. GUI thread only.

#include <QFont>
#include <QLabel>
#include <QString>

class TQLabel : public QLabel {
    Q_OBJECT
public:
    explicit TQLabel(QWidget *parent = nullptr);

    QString currentText;
    int paintType = 0;

    // The font, from 16 px down, in which the text fits the area whole: on one line down to 13 px,
    // then word-wrapped down to 10 px; when nothing fits, flags is -1 and the painter cuts the text
    // with "…".
    static QFont FitFont(const QString &text, const QSize &area, int *flags);

protected:
    void paintEvent(QPaintEvent *event) override;
};
