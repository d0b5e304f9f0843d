#pragma once
// A combo box with the cyan focus glow of TQLogoLineEdit and a plain list view as its pop-up,
// which is kept 3 pixels narrower than the field. GUI thread only.

#include <QComboBox>

class TQComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TQComboBox(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
