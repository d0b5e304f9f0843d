#pragma once
// The class-break button of the lecture window's head row. Its text is the break state that the
// window's style sheet and the break logic read ("recess" / "continue"). GUI thread only.

#include <QPushButton>

class PushButtonRecess : public QPushButton {
    Q_OBJECT
public:
    explicit PushButtonRecess(QWidget *parent = nullptr);
};
