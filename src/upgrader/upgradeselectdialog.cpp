/*
 * Offers an optional upgrade and takes it by itself when the countdown runs out. The constructor
 * lays two buttons into a banner form and starts a repeating timer, and Tick counts down to the
 * same slot a click on the upgrade button uses. The ignore and close buttons both reject, so a
 * caller has to read QuitRequested after exec to tell them apart.
 */
#include "upgrader/upgradeselectdialog.h"

#include "upgrader/upgradeinfodialog.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

UpgradeSelectDialog::UpgradeSelectDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(tr("Dialog"));
    setFixedSize(499, 328);
    BannerOptions options;
    options.background = QStringLiteral(":/upgrade/images/upgrader/bg_select.png");
    options.imageMargins = QMargins(9, 12, 18, 9);
    options.spacerHeight = 164;
    options.versionText = QString::fromUtf8("[-.-.-] 新版本上线");
    options.panelHeight = 94;
    m_form = BuildBannerForm(this, options,
                             QStringLiteral("#pushButton_upgrade { background: #00c47c; color: white; font-size: 14px;"
                                            " padding: 10px 22px; border: none; border-radius: 3px; }\n"
                                            "#pushButton_ignore { background: transparent; color: #444444;"
                                            " font-size: 12px; border: none; }\n"));
    auto *panelLayout = new QHBoxLayout(m_form.widget_panel);
    panelLayout->setSpacing(15);
    // This expanding spacer and its twin after the buttons share the spare width, which keeps the
    // pair centred.
    panelLayout->addItem(new QSpacerItem(116, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_pushButton_upgrade = new QPushButton(QString::fromUtf8("立即升级(8s)"), m_form.widget_panel);
    m_pushButton_upgrade->setObjectName(QStringLiteral("pushButton_upgrade"));
    m_pushButton_ignore = new QPushButton(QString::fromUtf8("下次升级"), m_form.widget_panel);
    m_pushButton_ignore->setObjectName(QStringLiteral("pushButton_ignore"));
    panelLayout->addWidget(m_pushButton_upgrade);
    panelLayout->addWidget(m_pushButton_ignore);
    panelLayout->addItem(new QSpacerItem(116, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    // The form's reject comes first (made by the banner), then the quit request.
    connect(m_form.pushButton_close, &QPushButton::clicked, this, &UpgradeSelectDialog::on_pushButton_close_clicked);
    connect(m_pushButton_upgrade, &QPushButton::clicked, this, &UpgradeSelectDialog::on_pushButton_upgrade_clicked);
    connect(m_pushButton_ignore, &QPushButton::clicked, this, &UpgradeSelectDialog::on_pushButton_ignore_clicked);

    m_timer = new QTimer(this);
    // Uses the same interval as the forced dialog, so the test setting shortens both countdowns.
    m_timer->setInterval(UpgradeInfoDialog::TickIntervalMs());
    connect(m_timer, &QTimer::timeout, this, &UpgradeSelectDialog::Tick);
    m_timer->start();
}

// Replaces the placeholder heading: "2.5.0" is shown as "[2.5.0] 新版本上线".
void UpgradeSelectDialog::SetVersion(const QString &version)
{
    m_form.label_version->setText(QString::fromUtf8("[%1] 新版本上线").arg(version));
}

void UpgradeSelectDialog::on_pushButton_upgrade_clicked() { accept(); }
void UpgradeSelectDialog::on_pushButton_ignore_clicked() { reject(); }
// The banner's reject has already run, but exec returns only after this slot is done, so the
// caller sees the flag set.
void UpgradeSelectDialog::on_pushButton_close_clicked()
{
    m_quitRequested = true;
    QCoreApplication::quit();
}

// The first tick shows 7 and the eighth reaches 0, about eight seconds at the normal interval.
// Stopping the timer at 0 matters: one more decrement would wrap the unsigned counter to 255.
void UpgradeSelectDialog::Tick()
{
    --m_countdown;
    m_pushButton_upgrade->setText(QString::fromUtf8("立刻升级(%1s)").arg(m_countdown));
    if (m_countdown == 0) {
        m_timer->stop();
        on_pushButton_upgrade_clicked();
    }
}
