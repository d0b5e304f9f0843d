/*
 * Switches a check page between its two stacked views, the check form at index 0 and the report at
 * index 1, and fills the HTML line that device pages report with; the re-detect button on the
 * report leads back to index 0.
 */
#include "detection/pageinterface.h"

#include "detection/detectionreport.h"

#include <QPushButton>

PageInterface::PageInterface(QWidget *parent) : QStackedWidget(parent)
{
    checkView = new QWidget(this);
    report = new DetectionReport(this);
    addWidget(checkView);
    addWidget(report);
    setCurrentIndex(0);
    connect(report->pushButtonReDetect, &QPushButton::clicked, this, &PageInterface::Redetection);
}

void PageInterface::ShowReport(int type, QString html)
{
    report->SetReport(type, html);
    setCurrentIndex(1);
}

void PageInterface::Redetection() { setCurrentIndex(0); }

QString DeviceReportLine(const QString &caption, bool normal, const QString &normalText, const QString &missingText)
{
    // Each arg fills the lowest marker left, so the values must not hold text such as %3
    // themselves.
    return QStringLiteral(" <p > < span style = \"font-family : Microsoft YaHei; color:#000000;font-size:14px\">%1</span>"
                          "<img src = %2 /><span style = \"font-family:Microsoft YaHei;%3;font-size:14px\">%4</span></p>")
        .arg(caption)
        .arg(normal ? QStringLiteral(":/detection/images/detection/normal.png")
                    : QStringLiteral(":/detection/images/detection/uninform.png"))
        .arg(normal ? QStringLiteral("color:#888888") : QStringLiteral("color:#b40d0d"))
        .arg(normal ? normalText : missingText);
}
