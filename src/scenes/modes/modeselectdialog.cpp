/*
 * Turns a click on one of the picture buttons into a mode key and closes the dialog. The button
 * group reports the clicks to buttonPressed, and the caller reads the key after acceptance.
 */
#include "scenes/modes/modeselectdialog.h"

#include "ui_modeselectdialog.h"

#include <widgets/stylesheet.h>
#include <widgets/tqframelesshelper.h>

ModeSelectDialog::ModeSelectDialog(QWidget *parent) : QDialog(parent), ui(new Ui::ModeSelectDialog)
{
    ui->setupUi(this);   // also connects on_pushButton_close_clicked by its name
    LoadStyleSheet(this, QStringLiteral(":/qss/qss/multiple-modes-select/ModeSelectDialog.qss"));
    // Changing the flags hides a widget that is already shown, so this is done during
    // construction.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    new TQFramelessHelper(this);
    connect(ui->buttonGroup, QOverload<QAbstractButton *>::of(&QButtonGroup::buttonClicked), this,
            &ModeSelectDialog::buttonPressed);
}

ModeSelectDialog::~ModeSelectDialog() { delete ui; }

void ModeSelectDialog::buttonPressed(QAbstractButton *button)
{
    if (button == ui->pushButton_camera)
        selectedMode = QString::fromLatin1(CameraModeKey);
    else if (button == ui->pushButton_screen)
        selectedMode = QString::fromLatin1(ScreenShareModeKey);
    else if (button == ui->pushButton_window)
        selectedMode = QString::fromLatin1(WindowModeKey);
    else if (button == ui->pushButton_document)
        selectedMode = QString::fromLatin1(DocumentModeKey);
    // Called after the key is stored, so SelectedMode is ready when the dialog ends.
    accept();
}

void ModeSelectDialog::on_pushButton_close_clicked() { reject(); }
