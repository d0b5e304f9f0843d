#pragma once
// Shows a crash text, lets the user copy it, and ends the process at once on "Exit". GUI thread.

#include <QDialog>

class QPlainTextEdit;

class OBSCrashReport : public QDialog {
    Q_OBJECT
public:
    OBSCrashReport(QWidget *parent, const char *text);

public Q_SLOTS:
    void ExitClicked();
    void CopyClicked();

private:
    QPlainTextEdit *textBox;
};
