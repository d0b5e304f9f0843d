#pragma once
// Base of the five check pages and their contract with the wizard: a two-page stack (the check
// view the page builds its form into, and its single-check result page), the button's icon and
// text, Start/Stop, the report fragment, and `next` when a check of a one-key run is done.
// GUI thread only.

#include <QStackedWidget>

class DetectionReport;

class PageInterface : public QStackedWidget {
    Q_OBJECT
public:
    explicit PageInterface(QWidget *parent = nullptr);

    void SetIndex(int i) { index = i; }
    int Index() const { return index; }
    void ShowReport(int type, QString html);

    int index = -1;
    QWidget *checkView;
    DetectionReport *report;
    bool ignoreCompletion = false;

Q_SIGNALS:
    void next(int index);

public Q_SLOTS:
    virtual QString IconPath() { return QString(""); }
    virtual QString ButtonText() { return QString(""); }
    virtual void Start(bool self) { Q_UNUSED(self); }
    virtual void Stop(bool self) { Q_UNUSED(self); }
    virtual QString ReportHtml() { return QString(); }
    virtual void Redetection();
};

// The one-paragraph report line of the device pages, filled with its four values.
QString DeviceReportLine(const QString &caption, bool normal, const QString &normalText, const QString &missingText);
