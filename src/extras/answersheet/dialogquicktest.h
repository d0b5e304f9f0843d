#pragma once
// Asks the teacher to confirm the end of a quick test; the caller reads the result. GUI thread.

#include <QDialog>

class QDialogButtonBox;
class QLabel;

class DialogQuickTest : public QDialog {
    Q_OBJECT
public:
    explicit DialogQuickTest(QWidget *parent = nullptr);

private:
    QDialogButtonBox *buttonBox;
    QLabel *label;
};
