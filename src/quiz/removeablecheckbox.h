#pragma once
// An answer option of the quick-test page: a check box with a small delete button in its top right
// corner. The button hides the box (keeping its check mark) and then says so. GUI thread only.

#include <QCheckBox>

class QPushButton;

class RemoveableCheckBox : public QCheckBox {
    Q_OBJECT
public:
    RemoveableCheckBox(const QString &text, QWidget *parent = nullptr);

    void SetRemoveable(bool removeable);
    QPushButton *DeleteButton() const { return m_deleteButton; }

Q_SIGNALS:
    void Hided();

private:
    QPushButton *m_deleteButton;
};
