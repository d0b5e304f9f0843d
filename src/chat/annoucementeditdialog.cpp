/*
 * Builds the editor in code and keeps its counter, border and Save button in step with the text:
 * each edit runs on_plainTextEdit_textChanged, which measures the text and decides all three. The
 * widget passed in is disabled by the constructor and enabled again by the destructor, so it is
 * the dialog's deletion, not its closing, that releases it. Save and Cancel only set the dialog's
 * result; the caller then reads the text with ToPlainText.
 */
#include "chat/annoucementeditdialog.h"

#include "chat/chathtml.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

AnnoucementEditDialog::AnnoucementEditDialog(QWidget *lockedWidget, QWidget *parent)
    : QDialog(parent), locked(lockedWidget)
{
    setObjectName(QStringLiteral("AnnoucementEditDialog"));
    resize(353, 154);
    setWindowTitle(QString::fromUtf8("编辑公告"));
    auto *layout = new QVBoxLayout(this);
    plainTextEdit = new QPlainTextEdit(this);
    plainTextEdit->setObjectName(QStringLiteral("plainTextEdit"));
    plainTextEdit->setPlaceholderText(QString::fromUtf8("写点东西来通知学生们吧！"));
    layout->addWidget(plainTextEdit);
    auto *row = new QHBoxLayout;
    row->setSpacing(15);
    label_count = new QLabel(QStringLiteral("0/100"), this);
    label_count->setObjectName(QStringLiteral("label_count"));
    row->addWidget(label_count);
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    pushButton_cancel = new QPushButton(QString::fromUtf8("取消"), this);
    pushButton_cancel->setObjectName(QStringLiteral("pushButton_cancel"));
    row->addWidget(pushButton_cancel);
    pushButton_save = new QPushButton(QString::fromUtf8("保存公告"), this);
    pushButton_save->setObjectName(QStringLiteral("pushButton_save"));
    row->addWidget(pushButton_save);
    layout->addLayout(row);
    setStyleSheet(QStringLiteral(
        "QDialog#AnnoucementEditDialog { background: #373a41; border: 1px solid #666666; }\n"
        "QLabel#label_count { color: #eeeeee; }\n"
        "QPushButton#pushButton_cancel, QPushButton#pushButton_save { color: #eeeeee; background: transparent; border: none; }\n"
        "QPushButton#pushButton_cancel:disabled, QPushButton#pushButton_save:disabled { color: #aaaaaa; }\n"
        "QPlainTextEdit#plainTextEdit { color: #aaaaaa; background: #282627; border: 1px solid #666666; }\n"));
    // Slots are matched by object name, so the children must exist and be named by now; a renamed
    // child would leave its slot unconnected.
    QMetaObject::connectSlotsByName(this);

    plainTextEdit->setTabStopDistance(80);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::Tool);
    if (locked)
        locked->setEnabled(false);
    // The empty editor has emitted no change yet, so this call sets the first state: 0 bytes, Save
    // disabled.
    on_plainTextEdit_textChanged();
}

AnnoucementEditDialog::~AnnoucementEditDialog()
{
    // The QPointer is null if the widget was destroyed before the dialog, so this can't touch a
    // dead one.
    if (locked)
        locked->setEnabled(true);
}

void AnnoucementEditDialog::SetPlainText(const QString &text) { plainTextEdit->setPlainText(text); }
QString AnnoucementEditDialog::ToPlainText() const { return plainTextEdit->toPlainText(); }

void AnnoucementEditDialog::on_plainTextEdit_textChanged()
{
    const QString text = plainTextEdit->toPlainText();
    const int bytes = chathtml::Local8BitByteCount(text);
    // Rounds up, so any excess shows: 200 bytes give 100 and are accepted, 201 give 101 and are
    // refused.
    const int shown = (bytes + 1) / 2;
    if (bytes > ByteLimit) {
        label_count->setText(QStringLiteral("<font color='#b30000'>%1</font>/100").arg(shown));
        plainTextEdit->setStyleSheet(QStringLiteral("color: #aaaaaa; border: 1px solid #b30000; "));
        pushButton_save->setEnabled(false);
        return;
    }
    label_count->setText(QStringLiteral("%1/100").arg(shown));
    plainTextEdit->setStyleSheet(QStringLiteral("color: #aaaaaa; border: 1px solid #666666; "));
    // simplified() turns tabs and line breaks into spaces and trims the ends, so a text of just
    // these comes out empty. This works on a copy; the text to be saved keeps its white space.
    pushButton_save->setEnabled(bytes >= 1 && !text.simplified().remove(QLatin1Char(' ')).isEmpty());
}

void AnnoucementEditDialog::on_pushButton_cancel_clicked() { reject(); }
void AnnoucementEditDialog::on_pushButton_save_clicked() { accept(); }
