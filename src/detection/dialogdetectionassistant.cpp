/*
 * Hosts the checks as pages of one stacked widget and moves between them, either one at a time
 * from the button bar or as a chain from system to speaker that ends on a combined report. Detect
 * makes the moves into a check: it stops the page being left, switches, and starts the new one. In
 * the chain a page's next signal reaches OnNext, which calls Detect for the following index. The
 * page index ties stack, buttons and page map together, so the order of insertion matters. A frame
 * dialog at the end embeds the assistant and deletes it on closing.
 */
#include "detection/dialogdetectionassistant.h"

#include "detection/detectioncomponent.h"
#include "detection/pageinterface.h"
#include "detection/widgetcameradetection.h"
#include "detection/widgeteverydetection.h"
#include "detection/widgetmicdetection.h"
#include "detection/widgetnetdetection.h"
#include "detection/widgetspeakerdetection.h"
#include "detection/widgetsystemdetection.h"

#include <engine/camera/cameramanage.h>
#include <widgets/stylesheet.h>
#include <widgets/tqdialogform.h>

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

DialogDetectionAssistant::DialogDetectionAssistant(QWidget *parent) : QDialog(parent)
{
    // Must exist before the AddPage calls below, which register their buttons in it.
    buttonGroup = new QButtonGroup(this);
    // Creates the widgets that the rest of the constructor uses, and puts the report page into the
    // stack as its first entry.
    BuildForm();
    LoadStyleSheet(this, QStringLiteral(":/qss/qss/detection/DialogDetectionAssistant.qss"));
    for (QTextBrowser *browser : {textBrowserNetSpeed, textBrowserDevice, textBrowserSystem})
        browser->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (QLabel *label : {labelDevice, labelSystem, labelNetSpeed})
        label->setAlignment(Qt::AlignCenter);
    setMouseTracking(true);

    startPage = new WidgetEveryDetection(nullptr);
    // Going in at 0 pushes the report page to 1, and each AddPage then inserts just before the
    // report. The final order is 0 start, 1 system, 2 network, 3 microphone, 4 camera, 5 speaker,
    // 6 report. OnNext has the check numbers written into its switch, so a change of order here
    // must be repeated there.
    stackedWidget->insertWidget(0, startPage);
    connect(startPage->pushButtonEveryDetection, &QPushButton::clicked, this, &DialogDetectionAssistant::EveryDetection);
    connect(pushButtonFirstPage, &QPushButton::clicked, this, &DialogDetectionAssistant::BackFirstDetect);
    connect(pushButtonReDetect, &QPushButton::clicked, this, &DialogDetectionAssistant::ReDetectOneKey);

    AddPage(new WidgetSystemDetection(nullptr));
    AddPage(new WidgetNetDetection(nullptr));
    AddPage(new WidgetMicDetection(nullptr));
    AddPage(new WidgetCameraDetection(nullptr));
    AddPage(new WidgetSpeakerDetection(nullptr));
    // The report page entered the empty stack first and so became current, and later insertions
    // before it do not change that. Without this call the dialog would open on an empty report.
    stackedWidget->setCurrentIndex(0);

    connect(buttonGroup, QOverload<int>::of(&QButtonGroup::buttonClicked), this,
            QOverload<int>::of(&DialogDetectionAssistant::Detect));
    connect(pushButtonBackReDectect, &QPushButton::clicked, this, &DialogDetectionAssistant::Back);
    pushButtonBackReDectect->hide();
    pushButtonFirstPage->hide();
    pushButtonSendReport->hide();

    cameraStates.clear();
    // Notes each camera's state before any check has been started, so that the destructor can
    // restore it.
    CameraManage *cameras = CameraManage::instance();
    for (const QString &id : cameras->cameraIdList())
        cameraStates.append({id, cameras->activateState(id)});
}

// Reopens the cameras recorded as active (state 1) when the assistant was built; the others are
// not touched.
DialogDetectionAssistant::~DialogDetectionAssistant()
{
    CameraManage *cameras = CameraManage::instance();
    for (const CameraState &state : cameraStates)
        if (state.activate == 1)
            cameras->openCamera(state.id);
}

// Creates the whole form: the back buttons above the page stack, the button bar below it, and the
// report page. It is meant to run once, before anything touches the member widgets, as it assigns
// them without looking at earlier values.
void DialogDetectionAssistant::BuildForm()
{
    setObjectName(QStringLiteral("DialogDetectionAssistant"));
    setWindowTitle(tr("Dialog"));
    setFixedSize(646, 455);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    widgetContainer = new QWidget(this);
    widgetContainer->setObjectName(QStringLiteral("widgetContainer"));
    auto *containerLayout = new QVBoxLayout(widgetContainer);
    containerLayout->setSpacing(0);
    containerLayout->setContentsMargins(0, 0, 0, 0);
    auto *backRow = new QHBoxLayout;
    backRow->setSpacing(0);
    backRow->setContentsMargins(10, 15, 0, 0);
    pushButtonBackReDectect = new QPushButton(tr("< Back to the check"), widgetContainer);
    pushButtonBackReDectect->setObjectName(QStringLiteral("pushButtonBackReDectect"));
    pushButtonBackReDectect->setFlat(true);
    backRow->addWidget(pushButtonBackReDectect);
    pushButtonFirstPage = new QPushButton(tr("< Back to the start"), widgetContainer);
    pushButtonFirstPage->setObjectName(QStringLiteral("pushButtonFirstPage"));
    pushButtonFirstPage->setFlat(true);
    backRow->addWidget(pushButtonFirstPage);
    backRow->addStretch();
    containerLayout->addLayout(backRow);
    stackedWidget = new QStackedWidget(widgetContainer);
    stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
    containerLayout->addWidget(stackedWidget);
    layout->addWidget(widgetContainer);

    widgetButtonContainer = new QWidget(this);
    widgetButtonContainer->setObjectName(QStringLiteral("widgetButtonContainer"));
    auto *buttonRow = new QHBoxLayout(widgetButtonContainer);
    buttonRow->setSpacing(0);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    // Left empty here; AddPage fills it with one button per check, and the stretch after it keeps
    // them to the left.
    horizontalLayout_5 = new QHBoxLayout;
    horizontalLayout_5->setSpacing(0);
    buttonRow->addLayout(horizontalLayout_5);
    buttonRow->addStretch();
    layout->addWidget(widgetButtonContainer);

    pageReport = new QWidget;
    pageReport->setObjectName(QStringLiteral("pageReport"));
    auto *reportLayout = new QVBoxLayout(pageReport);
    auto *widget = new QWidget(pageReport);
    widget->setObjectName(QStringLiteral("widget"));
    auto *widgetLayout = new QVBoxLayout(widget);
    widgetLayout->setSpacing(0);
    widgetLayout->setContentsMargins(0, 0, 0, 0);
    auto *titleRow = new QHBoxLayout;
    titleRow->addStretch();
    labelPicture = new QLabel(widget);
    labelPicture->setObjectName(QStringLiteral("labelPicture"));
    labelPicture->setMinimumSize(28, 28);
    labelPicture->setMaximumSize(30, 30);
    titleRow->addWidget(labelPicture);
    labelDetectionComplete = new QLabel(tr("detection Complete"), widget);
    labelDetectionComplete->setObjectName(QStringLiteral("labelDetectionComplete"));
    labelDetectionComplete->setMinimumHeight(28);
    titleRow->addWidget(labelDetectionComplete);
    titleRow->addStretch();
    widgetLayout->addLayout(titleRow);
    auto *widgetReport = new QWidget(widget);
    widgetReport->setObjectName(QStringLiteral("widgetReport"));
    widgetReport->setMinimumHeight(300);
    auto *sections = new QVBoxLayout(widgetReport);
    sections->setSpacing(0);
    sections->setContentsMargins(40, 0, 0, 0);
    // Adds a caption and a text box to the report and returns both, so that std::tie can store
    // them in their members. The widgets belong to widgetReport.
    auto section = [widgetReport, sections](const char *labelName, const QString &caption, const char *browserName) {
        auto *label = new QLabel(caption, widgetReport);
        label->setObjectName(QString::fromLatin1(labelName));
        label->setMinimumHeight(20);
        label->setMaximumWidth(60);
        sections->addWidget(label);
        auto *browser = new QTextBrowser(widgetReport);
        browser->setObjectName(QString::fromLatin1(browserName));
        sections->addWidget(browser);
        return std::make_pair(label, browser);
    };
    std::tie(labelNetSpeed, textBrowserNetSpeed) = section("labelNetSpeed", tr("netspeed"), "textBrowserNetSpeed");
    textBrowserNetSpeed->setFixedHeight(65);
    // The constructor turns the horizontal scroll bar off, so a line wider than the box runs out
    // of view instead of wrapping and needing more than the fixed height.
    textBrowserNetSpeed->setLineWrapMode(QTextEdit::NoWrap);
    std::tie(labelDevice, textBrowserDevice) = section("labelDevice", tr("device"), "textBrowserDevice");
    textBrowserDevice->setMinimumHeight(50);
    std::tie(labelSystem, textBrowserSystem) = section("labelSystem", tr("system"), "textBrowserSystem");
    textBrowserSystem->setMinimumHeight(50);
    widgetLayout->addWidget(widgetReport);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(16);
    buttons->addStretch();
    pushButtonReDetect = new QPushButton(tr("ReDetect"), widget);
    pushButtonReDetect->setObjectName(QStringLiteral("pushButtonReDetect"));
    pushButtonReDetect->setFlat(true);
    pushButtonReDetect->setMinimumSize(120, 35);
    buttons->addWidget(pushButtonReDetect);
    pushButtonSendReport = new QPushButton(tr("There is some questions ? Send report"), widget);
    pushButtonSendReport->setObjectName(QStringLiteral("pushButtonSendReport"));
    pushButtonSendReport->setFlat(true);
    buttons->addWidget(pushButtonSendReport);
    buttons->addStretch();
    widgetLayout->addLayout(buttons);
    reportLayout->addWidget(widget);
    reportLayout->addSpacing(20);
    stackedWidget->addWidget(pageReport);
}

// Adds a check with its button and returns its index. The stack takes ownership of the page, and
// the button becomes a child of the bar through the layout.
int DialogDetectionAssistant::AddPage(PageInterface *page)
{
    auto *button = new DetectionPushButton;
    button->setIcon(QIcon(page->IconPath()));
    button->setText(page->ButtonText());
    button->setFixedHeight(52);
    button->setMinimumWidth(129);
    button->setCheckable(true);
    horizontalLayout_5->addWidget(button);
    // Inserts just before the last entry, the report. The first check finds two entries, start and
    // report, and gets index 1; the fifth finds six and gets 5.
    const int index = stackedWidget->insertWidget(stackedWidget->count() - 1, page);
    page->SetIndex(index);
    // The button's id equals the page index, so a click hands Detect the page to open.
    buttonGroup->addButton(button, index);
    connect(page, &PageInterface::next, this, &DialogDetectionAssistant::OnNext);
    pages.insert(index, page);
    return index;
}

// Moves to page i. self is true when the chain moves on and false when the user picked the page;
// it is passed on to the page's Stop and Start. Only a user's choice brings up the way back to the
// start here, as the chain's callers show it themselves.
void DialogDetectionAssistant::Detect(int i, bool self)
{
    if (!self) {
        pushButtonFirstPage->show();
        // A single check started from its button reports its own result again.
        if (PageInterface *page = pages.value(i))
            page->ignoreCompletion = false;
    }
    const int current = stackedWidget->currentIndex();
    // Choosing the page already shown neither stops nor restarts it.
    if (i == current)
        return;
    // The start page and the report are not in the map, so value gives null for them and they are
    // neither stopped nor started. The old check is stopped before the new one starts, so the two
    // do not overlap.
    if (PageInterface *page = pages.value(current))
        page->Stop(self);
    stackedWidget->setCurrentIndex(i);
    if (PageInterface *page = pages.value(i))
        page->Start(self);
}

void DialogDetectionAssistant::EveryDetection()
{
    // Undoes the flag that BackFirstDetect sets on the system and network checks, so that an
    // earlier return to the start does not affect this run.
    for (int i : {1, 2})
        if (PageInterface *page = pages.value(i))
            page->ignoreCompletion = false;
    // With the bar hidden, no other check can be picked while the chain runs.
    widgetButtonContainer->hide();
    pushButtonFirstPage->show();
    Detect(1, true);
}

// Continues the chain after check number index. When the last check reports, the results of all
// pages are gathered first, and the step to the next index then lands on the report.
void DialogDetectionAssistant::OnNext(int index)
{
    // With seven entries this is index 5, the speaker check, whose successor 6 is the report page.
    if (index == stackedWidget->count() - 2) {
        pushButtonFirstPage->show();
        pushButtonBackReDectect->hide();
        QString speaker, camera, mic;
        for (auto it = pages.constBegin(); it != pages.constEnd(); ++it) {
            const QString html = it.value()->ReportHtml();
            switch (it.key()) {
            case 1: textBrowserSystem->setHtml(html); break;
            case 2: textBrowserNetSpeed->setHtml(html); break;
            case 3: mic = html; break;
            case 4: camera = html; break;
            case 5: speaker = html; break;
            default: break;
            }
        }
        // The device parts are held back until here because they are shown in another order than
        // the pages have: speaker, camera, microphone.
        textBrowserDevice->setHtml(speaker + camera + mic);
    }
    Detect(index + 1, true);
}

void DialogDetectionAssistant::BackFirstDetect()
{
    // Leaving the check that runs: a microphone loop-back or a camera must not go on unseen.
    if (PageInterface *page = pages.value(stackedWidget->currentIndex()))
        page->Stop(false);
    // Switches directly instead of through Detect, as the running page was stopped above and the
    // start page has nothing to start.
    stackedWidget->setCurrentIndex(0);
    widgetButtonContainer->show();
    pushButtonFirstPage->hide();
    pushButtonBackReDectect->hide();
    // Stays set until EveryDetection clears it for both, or Detect for the single check that the
    // user picks.
    for (int i : {1, 2})
        if (PageInterface *page = pages.value(i))
            page->ignoreCompletion = true;
}

void DialogDetectionAssistant::Back()
{
    // Stops the page on view and starts nothing, as index 0 is not in the map. It also shows
    // pushButtonFirstPage, so the hiding below has to come after it.
    Detect(0, false);
    widgetButtonContainer->show();
    pushButtonFirstPage->hide();
    pushButtonBackReDectect->hide();
}

DialogDetectionAssistantFromTQDialog::DialogDetectionAssistantFromTQDialog(QWidget *parent) : TQDialog(parent)
{
    // Deleted on every close (the close button, Esc, a reject), so the cameras come back.
    setAttribute(Qt::WA_DeleteOnClose);
    // Any way of finishing the dialog ends in Close, as does the title bar's close button
    // connected below.
    connect(this, &QDialog::finished, this, &DialogDetectionAssistantFromTQDialog::Close);
    wizard = new DialogDetectionAssistant(this);
    auto *layout = new QVBoxLayout(ui->widget_Container);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    // Adding the wizard to the layout makes it a child of the container, which drops its dialog
    // window flag: it appears inside the frame rather than as a window of its own.
    layout->addWidget(wizard);
    // Esc with the focus inside reaches the wizard, a dialog of its own, which would only hide
    // itself and leave this frame empty and modal: it closes the frame instead.
    connect(wizard, &QDialog::finished, this, &QDialog::reject);
    ui->label_Title->setText(tr("DeviceDetection"));
    ui->label_Title->setStyleSheet(QStringLiteral("font: 15px \"Microsoft YaHei\";background-color: #4c4c4c; color: #ffffff;"));
    ui->widget_menu->setStyleSheet(QStringLiteral("QWidget{background-color: #4c4c4c; border-bottom: 1px solid #4c4c4c;}"));
    ui->btnMenu_Close->setStyleSheet(QStringLiteral(
        "#btnMenu_Close{background-image: url(:/lecture/tq_lecture/class/setting_close.png);background-repeat: "
        "no-repeat;background-position: center;}#btnMenu_Close:hover{background-image: "
        "url(:/tq_images/close_h.png);background-color: #3995de;}"));
    ui->widget_Container->setStyleSheet(QStringLiteral("border:0px solid #ff0000;"));
    connect(ui->btnMenu_Close, &QPushButton::clicked, this, &DialogDetectionAssistantFromTQDialog::Close);
    setModal(true);
}

// Deletion waits for the event loop, because this can run inside a signal from the close button or
// the wizard, both destroyed with the frame. Closing may get here more than once, and repeated
// requests still delete the object once. The wizard's destructor then reopens the cameras.
void DialogDetectionAssistantFromTQDialog::Close() { deleteLater(); }
