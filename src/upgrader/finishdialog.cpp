#include "upgrader/finishdialog.h"

#include "upgrader/installentry.h"
#include "upgrader/localtextbrowser.h"
#include "upgrader/upgraderlog.h"

#include <api/tqglobalvalue.h>

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

QString ReleaseNotesHtml(const QByteArray &body)
{
    QString text = QString::fromUtf8(body).toHtmlEscaped();
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace('\n', QLatin1String("<br/>"));
    // Notes written for a web page break their lines with the tag: a line break, not text.
    // Every other tag stays text.
    static const QRegularExpression lineBreakTag(QStringLiteral("&lt;\\s*br\\s*/?\\s*&gt;"),
                                                 QRegularExpression::CaseInsensitiveOption);
    text.replace(lineBreakTag, QStringLiteral("<br/>"));
    return text;
}

FinishDialog::FinishDialog(QWidget *parent)
    : QDialog(parent), m_manager(new QNetworkAccessManager(this)), m_deadline(new QTimer(this))
{
    setWindowTitle(tr("Dialog"));
    resize(430, 326);
    BannerOptions options;
    options.background = QStringLiteral(":/upgrade/images/upgrader/bg_finish.png");
    options.imageHeight = 152;
    options.imageMargins = QMargins(9, 12, 18, 6);
    m_form = BuildBannerForm(this, options,
                             QStringLiteral("#pushButton_detail { background: transparent; color: #068bc4;"
                                            " font-size: 12px; border: none; }\n"
                                            "#textBrowser { background: white; color: #666666; font-size: 14px;"
                                            " border: none; }\n"));
    auto *panelLayout = new QVBoxLayout(m_form.widget_panel);
    m_textBrowser = AddNotesBrowser(m_form.widget_panel, panelLayout);
    auto *row = new QHBoxLayout;
    row->addStretch();
    m_pushButton_detail = new QPushButton(QString::fromUtf8("查看更多>"), m_form.widget_panel);
    m_pushButton_detail->setObjectName(QStringLiteral("pushButton_detail"));
    row->addWidget(m_pushButton_detail);
    panelLayout->addLayout(row);
    connect(m_pushButton_detail, &QPushButton::clicked, this, &FinishDialog::on_pushButton_detail_clicked);

    const QUrl url(QStringLiteral("%1/logs/%2.txt")
                       .arg(TQGlobalValue::GetVersionInfoHostUrl(), QCoreApplication::applicationVersion()),
                   QUrl::TolerantMode);
    QNetworkReply *reply = m_manager->get(QNetworkRequest(url));
    connect(reply, &QNetworkReply::finished, this, &FinishDialog::GetVersionInfo);
    connect(reply, &QNetworkReply::errorOccurred, this, &FinishDialog::GetVersionInfoError);
    QPointer<QNetworkReply> pending(reply);
    m_deadline->setSingleShot(true);
    connect(m_deadline, &QTimer::timeout, this, [pending] {
        if (pending)
            pending->abort();
    });
    m_deadline->start(NotesDeadlineMs);
}

void FinishDialog::on_pushButton_detail_clicked()
{
    emit ShowVersionInfo();
    accept();
}

void FinishDialog::GetVersionInfo()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    m_deadline->stop();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() == QNetworkReply::NoError && status == 200)
        m_textBrowser->setHtml(ReleaseNotesHtml(reply->readAll()));
    else if (reply->error() == QNetworkReply::NoError)
        m_textBrowser->setPlainText(tr("The release notes are not available (HTTP status %1).").arg(status));
    // a failed reply keeps the error text its error handler put up
    reply->deleteLater();
}

void FinishDialog::GetVersionInfoError()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    m_textBrowser->setPlainText(reply->errorString());
}

bool ShowUpgradeInfoOnce(QWidget *parent, const std::function<void()> &showVersionTab)
{
    if (!InstallEntry::Upgraded())
        return false;
    FinishDialog dialog(parent);
    QObject::connect(&dialog, &FinishDialog::ShowVersionInfo, &dialog, [showVersionTab] {
        if (showVersionTab)
            showVersionTab();
    });
    dialog.exec();
    InstallEntry::SetUpgraded(false);
    return true;
}
