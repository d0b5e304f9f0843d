#pragma once
// A scroll area that only scrolls vertically: its content is never wider than the area. GUI thread.

#include <QScrollArea>

class VScrollArea : public QScrollArea {
    Q_OBJECT
public:
    explicit VScrollArea(QWidget *parent = nullptr);

protected:
    void resizeEvent(QResizeEvent *event) override;
};
