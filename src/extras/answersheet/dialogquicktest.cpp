/*
 * Builds a small modal-style question from a two-line notice and an Ok/Cancel box, whose signals
 * go straight to accept and reject, so the dialog does nothing itself beyond setting its result.
 */
#include "dialogquicktest.h"

#include <QDialogButtonBox>
#include <QLabel>

DialogQuickTest::DialogQuickTest(QWidget *parent) : QDialog(parent)
{
    setObjectName("DialogQuickTest");
    resize(300, 200);
    // The children have absolute positions and no layout, so they would not follow a larger
    // window; the maximum size keeps it from growing past them.
    setMaximumSize(300, 200);
    setWindowTitle(tr("Dialog"));
    setStyleSheet("background:rgb(61, 54, 59);");
    label = new QLabel(this);
    label->setObjectName("label");
    label->setGeometry(70, 40, 141, 71);
    label->setText(tr("<html><head/><body><p align=\"center\"><span style=\" font-size:11pt; font-weight:600; "
                      "color:#ffffff;\">结束答题</span></p><p align=\"center\"><span style=\" font-size:11pt; "
                      "font-weight:600; color:#ffffff;\">学生将强制关闭答题窗口</span></p></body></html>"));
    buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    buttonBox->setObjectName("buttonBox");
    buttonBox->setGeometry(70, 130, 151, 32);
    connect(buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}
