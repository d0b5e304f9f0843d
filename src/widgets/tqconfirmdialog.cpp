/*
 * Builds the whole question once, in the constructor: the text label, then the button row, stacked
 * in the inherited content area. The answer travels through the accept() and reject() connections
 * the base class makes for the buttons.
 */
#include "widgets/tqconfirmdialog.h"

#include "ui_tqdialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TQConfirmDialog::TQConfirmDialog(const QString &title, const QString &text, QWidget *parent) : TQDialog(parent)
{
    ui->label_Title->setText(title);
    auto *label = new QLabel(text);
    label->setObjectName(QStringLiteral("content_label"));
    label->setAlignment(Qt::AlignCenter);
    auto *content = new QVBoxLayout(ui->widget_Container);
    content->addWidget(label);

    QPushButton *ok = CreateOkButton();
    QPushButton *cancel = CreateCancelButton();
    auto *row = new QHBoxLayout;
    row->setContentsMargins(5, 5, 5, 12);
    row->addStretch();
    row->addWidget(ok);
    row->addStretch();
    row->addWidget(cancel);
    row->addStretch();
    // The buttons have no parent until the row joins the container's layout here.
    content->addLayout(row);
}
