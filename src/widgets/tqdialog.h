#pragma once
// Base of the client's dialogs: a frameless window with a dark title bar (title and close button)
// above a white content area, "widget_Container", that subclasses fill or that takes a ready
// content widget. The close button and Escape reject. GUI thread only.

#include <QDialog>

class QPushButton;
class Ui_TQDialog;

class TQDialog : public QDialog {
    Q_OBJECT
public:
    explicit TQDialog(QWidget *parent = nullptr);
    ~TQDialog() override;

    void SetTitle(const QString &title);
    // Replaces the content area's layout (not its widgets) with one holding content.
    void SetContentWidget(QWidget *content);
    // Parentless 85 x 30 buttons wired to accept() / reject(); the layout they are put in gives
    // them their parent.
    QPushButton *CreateOkButton();
    QPushButton *CreateCancelButton();

    void setVisible(bool visible) override;

protected:
    Ui_TQDialog *ui;   // the form (widgets/tqdialogform.h); subclasses fill ui->widget_Container
};
