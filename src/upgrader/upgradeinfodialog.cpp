/*
 * Shows the new version and its notes, and accepts itself when a countdown ends or the button is
 * pressed. Tick() lowers the counter and rewrites the button text; both ways out meet in
 * on_pushButton_upgrade_clicked().
 */
#include "upgrader/upgradeinfodialog.h"

#include "upgrader/localtextbrowser.h"

#include <platform/testhooks.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

// The countdown counts ticks, so its "s" means seconds only while this gives 1000 ms.
int UpgradeInfoDialog::TickIntervalMs() { return testhooks::UpgradeTickMs(1000); }

UpgradeInfoDialog::UpgradeInfoDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(tr("Dialog"));
    setFixedSize(428, 324);
    BannerOptions options;
    options.background = QStringLiteral(":/upgrade/images/upgrader/bg_prompt.png");
    options.imageHeight = 152;
    options.imageMargins = QMargins(9, 12, 18, 6);
    options.versionText = QString::fromUtf8("升级版本：V-.-.-");
    m_form = BuildBannerForm(this, options,
                             QStringLiteral("#pushButton_upgrade { background: #00c47c; color: white; font-size: 14px;"
                                            " padding: 10px 22px; border: none; border-radius: 3px; }\n"
                                            "#textBrowser { background: white; color: #666666; font-size: 14px;"
                                            " border: none; }\n"));
    auto *panelLayout = new QVBoxLayout(m_form.widget_panel);
    m_textBrowser = AddNotesBrowser(m_form.widget_panel, panelLayout);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    // The 8 is fixed text until the first Tick(), so it has to agree with the start value of
    // m_countdown.
    m_pushButton_upgrade = new QPushButton(QString::fromUtf8("立即升级(8s)"), m_form.widget_panel);
    // The style sheet above finds the button by this name.
    m_pushButton_upgrade->setObjectName(QStringLiteral("pushButton_upgrade"));
    buttonRow->addWidget(m_pushButton_upgrade);
    buttonRow->addStretch();
    panelLayout->addLayout(buttonRow);
    connect(m_pushButton_upgrade, &QPushButton::clicked, this, &UpgradeInfoDialog::on_pushButton_upgrade_clicked);

    m_timer = new QTimer(this);
    m_timer->setInterval(TickIntervalMs());
    connect(m_timer, &QTimer::timeout, this, &UpgradeInfoDialog::Tick);
    // Counting starts with construction, not with showing, and needs a running event loop.
    m_timer->start();
}

void UpgradeInfoDialog::SetVersion(const QString &version)
{
    m_form.label_version->setText(QString::fromUtf8("升级版本：V%1").arg(version));
}

QString UpgradeInfoDialog::ShownDescription(const QString &description)
{
    // The limit counts UTF-16 units; a cut text can be one unit longer than it because of the
    // added ellipsis.
    if (description.size() <= MaxShownDescription)
        return description;
    int length = MaxShownDescription;
    // With a limit of 10, a high surrogate at index 9 would lose its other half, so 9 units are
    // kept before the ellipsis.
    if (description.at(length - 1).isHighSurrogate())
        --length;   // never half a character
    return description.left(length) + QChar(0x2026);
}

void UpgradeInfoDialog::SetDescription(const QString &description) { m_textBrowser->setHtml(ShownDescription(description)); }

void UpgradeInfoDialog::on_pushButton_upgrade_clicked() { accept(); }

void UpgradeInfoDialog::Tick()
{
    --m_countdown;
    m_pushButton_upgrade->setText(QString::fromUtf8("立刻升级(%1s)").arg(m_countdown));
    if (m_countdown == 0) {
        m_timer->stop();   // a dialog that outlives its run must not count below zero
        on_pushButton_upgrade_clicked();
    }
}
