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

    // The font, from 16 px down, in which the text fits the area whole (word-wrapped where it must);
    // below 10 px it is not made smaller, and the painter cuts the text with "…" instead.
    static QFont FitFont(const QString &text, const QSize &area, int *flags);

protected:
    void paintEvent(QPaintEvent *event) override;
};
