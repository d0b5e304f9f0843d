#pragma once
// The minutes field of the class-break box: text centred; Return and keypad Enter are announced
// (once each press) before the field handles the key as usual. GUI thread only.

#include <QLineEdit>

class LineEditRecess : public QLineEdit {
    Q_OBJECT
public:
    explicit LineEditRecess(QWidget *parent = nullptr);

Q_SIGNALS:
    void key_enter_pressed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
