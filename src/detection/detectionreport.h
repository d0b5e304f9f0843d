#pragma once
// The result page of a single system or network check: a title with the "finished" picture, the
// result rows as rich text and a re-detect button. GUI thread only.

#include <QWidget>

class QLabel;
class QPushButton;

class DetectionReport : public QWidget {
    Q_OBJECT
public:
    explicit DetectionReport(QWidget *parent = nullptr);
    void SetReport(int type, QString text);   // type 0 network, 1 system
    void SetTitle(int type);

    QLabel *labelComplete;
    QLabel *labelCompleteDesc;
    QLabel *textBrowserDetectionInfo;
    QPushButton *pushButtonReDetect;
    QPushButton *pushButtonSendReport;
};
