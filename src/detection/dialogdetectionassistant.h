#pragma once
// The detection assistant: a start page, five check pages (system, network, microphone, camera,
// speaker) reached singly from a row of page buttons or all in a row (the one-key run), and a final
// report. It notes which cameras were active when it was built and opens them again when it goes,
// since the camera check closes them. GUI thread only.

#include <widgets/tqdialog.h>

#include <QDialog>
#include <QMap>
#include <QString>

class PageInterface;
class QButtonGroup;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTextBrowser;
class WidgetEveryDetection;

struct CameraState {
    QString id;
    int activate = -1;
};

class DialogDetectionAssistant : public QDialog {
    Q_OBJECT
public:
    explicit DialogDetectionAssistant(QWidget *parent = nullptr);
    ~DialogDetectionAssistant() override;

    int AddPage(PageInterface *page);
    PageInterface *Page(int index) const { return pages.value(index); }
    const QList<CameraState> &CameraStates() const { return cameraStates; }

    QWidget *widgetContainer;
    QPushButton *pushButtonBackReDectect;
    QPushButton *pushButtonFirstPage;
    QStackedWidget *stackedWidget;
    QWidget *widgetButtonContainer;
    QHBoxLayout *horizontalLayout_5;
    QWidget *pageReport;
    QLabel *labelPicture;
    QLabel *labelDetectionComplete;
    QLabel *labelNetSpeed;
    QTextBrowser *textBrowserNetSpeed;
    QLabel *labelDevice;
    QTextBrowser *textBrowserDevice;
    QLabel *labelSystem;
    QTextBrowser *textBrowserSystem;
    QPushButton *pushButtonReDetect;
    QPushButton *pushButtonSendReport;
    WidgetEveryDetection *startPage;
    QButtonGroup *buttonGroup;

public Q_SLOTS:
    void EveryDetection();
    void Detect(int i, bool self);
    void Detect(int i) { Detect(i, false); }
    void ReDetectOneKey() { EveryDetection(); }
    void Back();
    void OnNext(int index);
    void BackFirstDetect();

private:
    void BuildForm();

    QMap<int, PageInterface *> pages;
    QList<CameraState> cameraStates;
};

class DialogDetectionAssistantFromTQDialog : public TQDialog {
    Q_OBJECT
public:
    explicit DialogDetectionAssistantFromTQDialog(QWidget *parent = nullptr);
    DialogDetectionAssistant *Wizard() const { return wizard; }

public Q_SLOTS:
    void Close();

private:
    DialogDetectionAssistant *wizard;
};
