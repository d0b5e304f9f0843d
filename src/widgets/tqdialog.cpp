#include "widgets/tqdialog.h"

#include "widgets/stylesheet.h"
#include "widgets/tqframelesshelper.h"

#include "ui_tqdialog.h"

#include <QPushButton>
#include <QVBoxLayout>

TQDialog::TQDialog(QWidget *parent) : QDialog(parent), ui(new Ui_TQDialog)
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    ui->setupUi(this);
    // Taken while this is still a TQDialog: every dialog starts from the TQDialog sheet, and a
    // subclass that wants its own loads it afterwards.
    LoadStyleSheet(this);
    ui->btnMenu_Max->setVisible(false);
    ui->btnMenu_Min->setVisible(false);
    connect(ui->btnMenu_Close, &QPushButton::clicked, this, &QDialog::reject);
    new TQFramelessHelper(this);
}

TQDialog::~TQDialog() { delete ui; }

void TQDialog::setVisible(bool visible)
{
    // Qt makes a window's native window before the layout first gives the window its content's
    // minimum size; made at the form's small size, the window manager may keep that size and the
    // content is cut. The window grows to its content before it is made.
    if (visible && !testAttribute(Qt::WA_WState_Created)) {
        ensurePolished();
        if (QLayout *top = layout())
            top->activate();
    }
    QDialog::setVisible(visible);
}

void TQDialog::SetTitle(const QString &title) { ui->label_Title->setText(title); }

void TQDialog::SetContentWidget(QWidget *content)
{
    delete ui->widget_Container->layout();
    auto *layout = new QVBoxLayout;
    layout->addWidget(content);
    ui->widget_Container->setLayout(layout);
}

QPushButton *TQDialog::CreateOkButton()
{
    auto *button = new QPushButton(tr("Ensure"));
    button->setObjectName(QStringLiteral("pushButton_OK"));
    button->setFixedSize(85, 30);
    connect(button, &QPushButton::clicked, this, &QDialog::accept);
    return button;
}

QPushButton *TQDialog::CreateCancelButton()
{
    auto *button = new QPushButton(tr("Cancel"));
    button->setObjectName(QStringLiteral("pushButton_Cancel"));
    button->setFixedSize(85, 30);
    connect(button, &QPushButton::clicked, this, &QDialog::reject);
    return button;
}
