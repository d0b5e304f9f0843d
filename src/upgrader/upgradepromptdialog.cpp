/*
 * Shows a version record with its download links and lets the user go on only if the running
 * version meets the record's minimum. The constructor builds the whole form in code inside the
 * container of the TQDialog base, then fills it from its own copy of the record. CheckVersion is
 * the stand-alone way in: it asks the server, reports a failure in a message box, and opens the
 * dialog only if the client is not the latest. UpgradeManager opens the same dialog with a record
 * taken from its manifest.
 */
#include "upgrader/upgradepromptdialog.h"

#include "upgrader/localtextbrowser.h"
#include "upgrader/upgradeinfodialog.h"
#include "upgrader/upgraderlog.h"

#include <api/tqhttpfnc.h>
#include <widgets/stylesheet.h>
#include <widgets/tqdialogform.h>
#include <widgets/tqmessagebox.h>

#include <QCoreApplication>
#include <QFormLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QTextDocument>
#include <QVBoxLayout>

static QString versionText(int major, int minor, int patch)
{
    return QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(patch);
}

// The number counts the links kept so far, not the position in the input: an ftp address followed
// by two https ones gives links numbered 1 and 2. With no usable address the result is empty.
QString UpgradePromptDialog::LinksHtml(const QList<QUrl> &urls)
{
    QStringList links;
    for (const QUrl &url : urls) {
        const QString scheme = url.scheme().toLower();
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
            continue;
        // The quote would end the attribute: encode it like the other delimiters.
        QString href = url.toString(QUrl::FullyEncoded).toHtmlEscaped();
        href.replace(QLatin1Char('\''), QLatin1String("%27"));
        links << QStringLiteral("<a href='%1'>%2%3</a>")
                     .arg(href, QCoreApplication::translate("UpgradePromptDialog", "Download", "link"),
                          QString::number(links.size() + 1));
    }
    return links.join(QStringLiteral("<br/>"));
}

// The container comes from the base class, whose constructor has already run when m_form is
// created as the container's child.
UpgradePromptDialog::UpgradePromptDialog(const TQVersionInfo &info, QWidget *parent)
    : TQDialog(parent), m_info(info), m_form(new QWidget(ui->widget_Container))
{
    m_form->setObjectName(QStringLiteral("UpgradePromptForm"));
    m_form->resize(393, 349);
    m_form->setMinimumSize(393, 339);
    auto *formLayout = new QFormLayout(m_form);
    formLayout->setObjectName(QStringLiteral("formLayout"));
    formLayout->setContentsMargins(12, 12, 12, 15);

    auto label = [this](const char *name, const QString &text) {
        auto *l = new QLabel(text, m_form);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    m_textBrowser_info = new LocalTextBrowser(m_form);
    m_textBrowser_info->setObjectName(QStringLiteral("textBrowser_info"));
    // The version texts here and in the next two labels are placeholders; the constructor
    // overwrites them from the record before it returns.
    m_label_current_version = label("label_current_version", QStringLiteral("1.0.0"));
    m_label_min_version = label("label_min_version", QStringLiteral("1.0.0"));
    m_label_latease_version = label("label_latease_version", QStringLiteral("1.2.3"));
    m_label_links = label("label_links", QString());
    m_label_links->setTextFormat(Qt::RichText);
    m_label_links->setOpenExternalLinks(true);
    m_pushButton_OK = new QPushButton(tr("Igonre"), m_form);
    m_pushButton_OK->setObjectName(QStringLiteral("pushButton_OK"));
    // Stays off until the last step of the constructor compares the running version with the
    // minimum.
    m_pushButton_OK->setEnabled(false);
    m_pushButton_OK->setMinimumHeight(35);
    formLayout->addRow(label("label_5", tr("Version description")), m_textBrowser_info);
    formLayout->addRow(label("label", tr("Current version")), m_label_current_version);
    formLayout->addRow(label("label_2", tr("Minimum Version Require")), m_label_min_version);
    formLayout->addRow(label("label_3", tr("Latest version")), m_label_latease_version);
    formLayout->addRow(label("label_6", tr("Down")), m_label_links);
    formLayout->addRow(QString(), m_pushButton_OK);
    auto *containerLayout = new QVBoxLayout(ui->widget_Container);
    containerLayout->setContentsMargins(0, 0, 0, 0);
    containerLayout->addWidget(m_form);
    ui->widget_Container->setWindowTitle(tr("UpdatePrompt"));
    LoadStyleSheet(ui->widget_Container, QStringLiteral(":/qss/qss/UpgradePromptDialog.qss"));
    connect(m_pushButton_OK, &QPushButton::clicked, this, &UpgradePromptDialog::on_pushButton_OK_clicked);

    // One set of variables serves three reads, each overwriting the one before, so every label
    // must be set before the next read.
    int major, minor, patch;
    m_info.GetVersion(major, minor, patch);
    m_label_latease_version->setText(versionText(major, minor, patch));
    m_info.GetMinVersion(major, minor, patch);
    m_label_min_version->setText(versionText(major, minor, patch));
    // Has to be the last of the three reads: the enabling of the button below passes these same
    // numbers as the running version.
    m_info.GetCurrentVersion(major, minor, patch);
    m_label_current_version->setText(versionText(major, minor, patch));
    const QString links = LinksHtml(m_info.GetDownloadUrls());
    m_label_links->setText(links);
    // Shares the length limit of UpgradeInfoDialog, so an oversized description cannot hold up the
    // layout here either.
    m_textBrowser_info->setText(UpgradeInfoDialog::ShownDescription(m_info.GetDescription()));
    m_pushButton_OK->setEnabled(!m_info.IsBelowMinVersion(major, minor, patch));
    qCDebug(lcUpgrader) << links;
}

UpgradePromptDialog::~UpgradePromptDialog() = default;

void UpgradePromptDialog::on_pushButton_OK_clicked() { accept(); }

// Returns false both when the request fails and when the dialog is closed, so a caller cannot tell
// the two apart. A latest client gets true without seeing a window.
bool CheckVersion(QObject *waiting)
{
    // Missing or non-numeric parts become 0, so "2.5" is sent as 2, 5, 0.
    const QStringList parts = QCoreApplication::applicationVersion().split('.');
    QString error;
    const QJsonObject reply =
        TQHttpFnc::Instance()->GetVersionInfo(parts.value(0).toInt(), parts.value(1).toInt(), parts.value(2).toInt(), error);
    const QJsonObject result = TQHttpFnc::GetResultObject(reply);
    // Scheduled for deletion as soon as the request is over, ahead of the warning and the prompt,
    // and on failure as well as success.
    if (waiting)
        waiting->deleteLater();
    if (!error.isEmpty()) {
        // The label shows plain text as it stands; only a text it would take for markup is converted.
        TQMessageBox::warning(nullptr, QString::fromUtf8("版本信息获取失败!"),
                              Qt::mightBeRichText(error) ? Qt::convertFromPlainText(error) : error, TQMessageBox::Ok,
                              TQMessageBox::Ok);
        return false;
    }
    const TQVersionInfo info = ParseVersionInfo(QJsonDocument(result));
    if (info.IsLatest())
        return true;
    UpgradePromptDialog dialog(info, nullptr);
    return dialog.exec() == QDialog::Accepted;
}
