/*
 * Builds a dialog around one text box: the constructor fills it with the crash text, and the two
 * buttons either copy the box's content to the clipboard or end the process. Closing the window in
 * another way only closes the dialog.
 */
#include "crashreport.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdlib>

OBSCrashReport::OBSCrashReport(QWidget *parent, const char *text) : QDialog(parent)
{
    auto *copyButton = new QPushButton(tr("Copy crash log"));
    copyButton->setObjectName("copyButton");
    auto *exitButton = new QPushButton(tr("Exit"));
    exitButton->setObjectName("exitButton");
    textBox = new QPlainTextEdit;
    // fromUtf8 makes its own copy, so the caller's buffer may go once the constructor returns.
    textBox->setPlainText(QString::fromUtf8(text));
    textBox->setLineWrapMode(QPlainTextEdit::NoWrap);
    textBox->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    auto *buttonLayout = new QHBoxLayout;
    buttonLayout->addWidget(copyButton);
    buttonLayout->addWidget(exitButton);
    auto *mainLayout = new QVBoxLayout;
    mainLayout->addWidget(textBox);
    mainLayout->addItem(buttonLayout);
    setLayout(mainLayout);

    connect(copyButton, &QPushButton::clicked, this, &OBSCrashReport::CopyClicked);
    connect(exitButton, &QPushButton::clicked, this, &OBSCrashReport::ExitClicked);
    resize(800, 600);
    setWindowTitle(tr("Oops, OBS has crashed!"));
}

// After a crash nothing is worth unwinding for: end the process here.
void OBSCrashReport::ExitClicked() { exit(-1); }

// Takes the whole text, whatever part is selected.
void OBSCrashReport::CopyClicked() { QApplication::clipboard()->setText(textBox->toPlainText()); }
