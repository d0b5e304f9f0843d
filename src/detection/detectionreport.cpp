/*
 * Builds the result page of a single check in code and fills it on request. The constructor lays
 * out title, result text and buttons, and applies the style sheet once they all exist and have
 * their object names. SetReport is the usual way in: it sets the title through SetTitle, then
 * replaces the text.
 */
#include "detection/detectionreport.h"

#include <widgets/stylesheet.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

DetectionReport::DetectionReport(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("DetectionReport"));
    resize(636, 366);
    auto *layout = new QVBoxLayout(this);
    layout->addItem(new QSpacerItem(20, 60, QSizePolicy::Minimum, QSizePolicy::Preferred));

    auto *title = new QHBoxLayout;
    title->addStretch();
    labelComplete = new QLabel(this);
    labelComplete->setObjectName(QStringLiteral("labelComplete"));
    labelComplete->setFixedSize(30, 30);
    title->addWidget(labelComplete);
    labelCompleteDesc = new QLabel(this);
    labelCompleteDesc->setObjectName(QStringLiteral("labelCompleteDesc"));
    labelCompleteDesc->setMinimumHeight(30);
    title->addWidget(labelCompleteDesc);
    title->addStretch();
    layout->addLayout(title);

    auto *result = new QHBoxLayout;
    result->setContentsMargins(0, 0, 0, 35);
    result->addStretch();
    textBrowserDetectionInfo = new QLabel(this);
    textBrowserDetectionInfo->setObjectName(QStringLiteral("textBrowserDetectionInfo"));
    textBrowserDetectionInfo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Qt decides for each string whether it is rich text, so report rows with markup are rendered
    // and a plain message is shown as it is.
    textBrowserDetectionInfo->setTextFormat(Qt::AutoText);
    result->addWidget(textBrowserDetectionInfo);
    result->addStretch();
    layout->addLayout(result);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 50);
    buttons->addStretch();
    pushButtonReDetect = new QPushButton(tr("ReDetection"), this);
    pushButtonReDetect->setObjectName(QStringLiteral("pushButtonReDetect"));
    pushButtonReDetect->setMinimumSize(100, 35);
    buttons->addWidget(pushButtonReDetect);
    pushButtonSendReport = new QPushButton(tr("Send report"), this);
    pushButtonSendReport->setObjectName(QStringLiteral("pushButtonSendReport"));
    pushButtonSendReport->setMinimumWidth(200);
    buttons->addWidget(pushButtonSendReport);
    buttons->addStretch();
    layout->addLayout(buttons);

    LoadStyleSheet(this, QStringLiteral(":/qss/qss/detection/DetectionReport.qss"));
    // An explicit hide outlasts showing the page, so the button stays out of sight until show is
    // called on it.
    pushButtonSendReport->hide();
}

// An unknown type returns early and keeps the previous title and picture; SetReport still replaces
// the text below them. The picture is first set here, so the page has none until a known type
// arrives.
void DetectionReport::SetTitle(int type)
{
    if (type == 0)
        labelCompleteDesc->setText(tr("net detection complete"));
    else if (type == 1)
        labelCompleteDesc->setText(tr("system detection complete"));
    else
        return;
    labelComplete->setStyleSheet(QStringLiteral("image: url(:/detection/images/detection/detectionfinished.png)"));
}

void DetectionReport::SetReport(int type, QString text)
{
    SetTitle(type);
    textBrowserDetectionInfo->setText(text);
}
