#pragma once
// The class-break button of the lecture window's head row. Its text is the break state that the
// window's style sheet and the break logic read ("recess" / "continue"); it always fits its text.
// GUI thread only.

#include <QPushButton>

class PushButtonRecess : public QPushButton {
    Q_OBJECT
public:
    explicit PushButtonRecess(QWidget *parent = nullptr);

Q_SIGNALS:
    void enter();
    void leave();

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};
