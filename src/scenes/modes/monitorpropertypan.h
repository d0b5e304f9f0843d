#pragma once
// The monitor choice panel of MonitorPropertyDlg: a label and the list of screens. GUI thread only.

#include <QWidget>

class QComboBox;
namespace Ui {
class MonitorPropertyPan;
}

class MonitorPropertyPan : public QWidget {
    Q_OBJECT
public:
    explicit MonitorPropertyPan(QWidget *parent = nullptr);
    ~MonitorPropertyPan() override;

    QComboBox *comboBox() const;   // the dialog fills and watches it

private:
    Ui::MonitorPropertyPan *ui;
};
