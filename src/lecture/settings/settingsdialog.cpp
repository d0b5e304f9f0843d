/*
 * Puts a tabbed panel of four pages into the dialog's container and routes figures from outside to
 * the pages that show them. The constructor creates all the pages before it adds the first one,
 * because adding a page already triggers CurrentPageChanged, which needs the monitor page. After
 * that the current tab decides whether the monitor page's timer runs, while the other figures are
 * passed on whichever tab is shown.
 */
#include "lecture/settings/settingsdialog.h"

#include "lecture/settings/encodingsettingpage.h"
#include "lecture/settings/monitorsettingpage.h"
#include "lecture/settings/noisegatesettingpage.h"
#include "lecture/settings/noisesuppresssettingpage.h"
#include "lecture/settings/settingform_p.h"
#include "lecture/settings/settingpanel.h"

#include <widgets/tqdialogform.h>

#include <QVBoxLayout>

SettingsDialog::SettingsDialog(OBSSource &microphone, OBSSource &, QWidget *parent) : TQDialog(parent)
{
    setWindowTitle(QString::fromUtf8("设置"));
    panel = new SettingPanel(nullptr);
    // A widget accepts a new layout only when it has none, so the existing one has to go first.
    delete ui->widget_Container->layout();
    auto *layout = new QVBoxLayout(ui->widget_Container);
    layout->setObjectName(QStringLiteral("verticalLayout_2"));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    // The layout gives the panel, created without a parent, its place in the container's widget
    // tree.
    layout->addWidget(panel);
    // Connected before the pages exist: the first page's arrival finds no monitor page.
    connect(panel, &SettingPanel::CurrentPageChanged, this, &SettingsDialog::CurrentPageChanged);

    ui->label_Title->setText(tr("ClassSetting"));
    ui->label_Title->setStyleSheet(
        QString::fromUtf8("font:15px \"微软雅黑\";background-color:#e5e5e5;color:#333333;"));
    ui->widget_menu->setStyleSheet(QStringLiteral("QWidget{background-color: #e5e5e5; border-bottom: 1px solid #dddddd;}"));
    // The detection dialogs' white cross is for their dark title bars; on this light one it would
    // all but vanish.
    ui->btnMenu_Close->setStyleSheet(QStringLiteral(
        "#btnMenu_Close{background-image: url(:/lecture/tq_lecture/class/setting_close_dark.png);background-repeat: "
        "no-repeat;background-position: center;}#btnMenu_Close:hover{background-image: "
        "url(:/tq_images/close_h.png);background-color: #3995de;}"));

    // The pages start without a parent; the panel's stack adopts them in AddPage.
    noiseGatePage = new NoiseGateSettingPage(microphone, nullptr);
    noiseSuppressPage = new NoiseSuppressSettingPage(microphone, nullptr);
    encodingPage = new EncodingSettingPage(nullptr);
    monitorPage = new MonitorSettingPage(nullptr);
    // The order of these calls is the order of the tabs, and the first page is the one shown at
    // opening. Its arrival calls StartTimer(false), as it is not the monitor page.
    panel->AddPage(QString::fromUtf8("声音"), noiseGatePage);
    panel->AddPage(QString::fromUtf8("噪声抑制"), noiseSuppressPage);
    panel->AddPage(QString::fromUtf8("编码"), encodingPage);
    panel->AddPage(QString::fromUtf8("监控"), monitorPage);
    // Connected after both pages are built, so only rate changes made from here on reach the
    // monitor page.
    connect(encodingPage, &EncodingSettingPage::RenderRateChanged, monitorPage, &MonitorSettingPage::OnRenderRateChanged);
    // The casts give the list a single element type, without which the loop could not deduce one.
    for (QWidget *page : {static_cast<QWidget *>(noiseGatePage), static_cast<QWidget *>(noiseSuppressPage),
                          static_cast<QWidget *>(encodingPage), static_cast<QWidget *>(monitorPage)})
        settingform::GrowToTexts(page);
}

void SettingsDialog::OnAudioDeviceVolumeLevelChanged(float level)
{
    if (noiseGatePage)
        noiseGatePage->OnAudioDeviceVolumeLevelChanged(level);
}

void SettingsDialog::UpdateStatus()
{
    // Not tied to the current tab, unlike the timer: the page gets each tick even while it is
    // hidden.
    if (monitorPage)
        monitorPage->UpdateStatus();
}

void SettingsDialog::UpdateCPUUsage(double d)
{
    if (monitorPage)
        monitorPage->UpdateCPUUsage(d);
}

void SettingsDialog::CurrentPageChanged(QWidget *page)
{
    // Leaving the monitor tab for another passes false and entering it passes true; a null page
    // also counts as leaving.
    if (monitorPage)
        monitorPage->StartTimer(page == monitorPage);
}
