#pragma once
// The upgrader's progress bar: a background picture with the foreground picture's left part drawn
// over the filled width. Range 0 to 100. GUI thread only.

#include <QProgressBar>

class ProgressBar : public QProgressBar {
    Q_OBJECT
public:
    explicit ProgressBar(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
