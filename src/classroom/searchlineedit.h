#pragma once
// The student list's filter field: Escape empties it. GUI thread only.

#include <QLineEdit>

class SearchLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit SearchLineEdit(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
