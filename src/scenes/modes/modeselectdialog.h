#pragma once
// The frameless dialog in which the teacher picks a lecture mode when none is stored: four picture
// buttons and a close button. A choice accepts the dialog and leaves the mode's key; the close
// button rejects it. GUI thread only.

#include <QDialog>
#include <QString>

class QAbstractButton;
namespace Ui {
class ModeSelectDialog;
}

// The keys under which the lecture window registers and stores its modes.
constexpr const char *CameraModeKey = "CAMERA_MODE";
constexpr const char *ScreenShareModeKey = "SCREEN_SHARE_MODE";
constexpr const char *WindowModeKey = "WINDOW_MODE";
constexpr const char *DocumentModeKey = "DOCUMENT_MODE";

class ModeSelectDialog : public QDialog {
    Q_OBJECT
public:
    explicit ModeSelectDialog(QWidget *parent = nullptr);
    ~ModeSelectDialog() override;

    QString SelectedMode() const { return selectedMode; }   // empty until a mode button is clicked

private Q_SLOTS:
    void buttonPressed(QAbstractButton *button);
    void on_pushButton_close_clicked();

private:
    Ui::ModeSelectDialog *ui;
    QString selectedMode;
};
