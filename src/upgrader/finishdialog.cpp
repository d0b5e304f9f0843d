/*
 * Fetches the release notes for the running version as plain text and shows them in the finished
 * dialog, or shows why they are missing. ReleaseNotesRequest builds the request, ReadReleaseNotes
 * turns the reply into a ReleaseNotes value, and the dialog keeps that value in m_notes before
 * GetVersionInfo displays it. Only a successful body takes the detour over a worker thread;
 * refusals and errors are delivered straight from the finished handler. ShowUpgradeInfoOnce wraps
 * the dialog in a modal call governed by the install entry's flag.
 */
#include "upgrader/finishdialog.h"

#include "upgrader/installentry.h"
#include "upgrader/localtextbrowser.h"
#include "upgrader/upgraderlog.h"

#include <api/tqglobalvalue.h>
#include <platform/netaccess/boundednetworkaccess.h>

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QThreadPool>
#include <QVBoxLayout>

#include <memory>

#include <functional>

// Escapes first, so the tags added afterwards are the only live markup. "a<BR>b\r\nc" becomes
// "a&lt;BR&gt;b\r\nc", then "a&lt;BR&gt;b<br/>c", and finally "a<br/>b<br/>c".
QString ReleaseNotesHtml(const QByteArray &body)
{
    QString text = QString::fromUtf8(body).toHtmlEscaped();
    // A CRLF pair is folded before the next step, so no stray carriage return is left in front of
    // the inserted tag.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace('\n', QLatin1String("<br/>"));
    // Notes written for a web page break their lines with the tag: a line break, not text.
    // Every other tag stays text.
    static const QRegularExpression lineBreakTag(QStringLiteral("&lt;\\s*br\\s*/?\\s*&gt;"),
                                                 QRegularExpression::CaseInsensitiveOption);
    text.replace(lineBreakTag, QStringLiteral("<br/>"));
    return text;
}

QNetworkRequest ReleaseNotesRequest(const QUrl &url, int deadlineMs)
{
    QNetworkRequest request(url);
    // Named by us, so no one unpacks a compressed body behind the cap.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setTransferTimeout(deadlineMs);
    BoundedNetworkAccess::SetReplyCap(request, MaxReleaseNotesBytes);
    return request;
}

void ReadReleaseNotes(QNetworkReply *reply, QObject *context, std::function<void(const ReleaseNotes &)> shown)
{
    // Shared by both handlers below: the header check writes the reason and the finished handler
    // reads it. An empty string means nothing was refused.
    auto refusal = std::make_shared<QString>();
    const auto refuse = [reply, refusal](const QString &why) {
        // The first reason is kept, and it is stored before abort(), which can run the finished
        // handler before it returns.
        if (refusal->isEmpty())
            *refusal = why;
        reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, refuse] {
        const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
        if (!encoding.isEmpty() && encoding != "identity")
            refuse(QCoreApplication::translate("ReleaseNotes", "The release notes were sent compressed (%1) and are not shown.")
                       .arg(QString::fromLatin1(encoding)));
    });
    const QString tooLong =
        QCoreApplication::translate("ReleaseNotes", "The release notes are longer than %1 bytes and are not shown.")
            .arg(MaxReleaseNotesBytes);
    // The connection's context covers only the finished signal. The guard covers the later trip
    // through the worker, during which the context may be destroyed.
    QPointer<QObject> guard(context);
    // Mutable, because the guard and the callback are moved out of this lambda into the worker
    // task.
    QObject::connect(reply, &QNetworkReply::finished, context, [reply, refusal, tooLong, guard, shown = std::move(shown)]() mutable {
        reply->deleteLater();
        ReleaseNotes notes;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // The order matters: an aborted reply also carries an error, so the specific reasons are
        // tested before the general error text.
        if (!refusal->isEmpty()) {
            notes.text = *refusal;
        } else if (BoundedNetworkAccess::PassedCap(reply)) {
            notes.text = tooLong;   // ended as it passed the cap
        } else if (reply->error() != QNetworkReply::NoError) {
            notes.text = reply->errorString();
        } else if (status != 200) {
            // Reached by replies without a network error, such as a 204. A 404 already counts as
            // an error in Qt and takes the branch above.
            notes.outcome = ReleaseNotes::Outcome::NoNotes;
            notes.status = status;
        } else {
            // One byte more than the limit is requested, to tell a body of exactly 262144 bytes,
            // which is shown, from a longer one.
            const QByteArray body = reply->read(MaxReleaseNotesBytes + 1);
            if (body.size() > MaxReleaseNotesBytes) {
                notes.text = tooLong;
            } else {
                // The conversion runs on a worker; only the finished text comes back to this thread.
                QThreadPool::globalInstance()->start([body, guard = std::move(guard), shown = std::move(shown)]() mutable {
                    ReleaseNotes converted;
                    converted.outcome = ReleaseNotes::Outcome::Notes;
                    converted.text = ReleaseNotesHtml(body);
                    // Posted to qApp because the context may be gone by now. The worker only
                    // passes the guard along; it is tested on the GUI thread.
                    QMetaObject::invokeMethod(
                        qApp,
                        [converted = std::move(converted), guard = std::move(guard), shown = std::move(shown)] {
                            if (guard)
                                shown(converted);
                        },
                        Qt::QueuedConnection);
                });
                // The callback now belongs to the worker task, so the direct call below must not
                // be reached.
                return;
            }
        }
        if (guard)
            shown(notes);
    });
}

FinishDialog::FinishDialog(QWidget *parent)
    : QDialog(parent), m_manager(new BoundedNetworkAccess(MaxReleaseNotesBytes, this))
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

    // Version 1.2.3 gives the path "/logs/1.2.3.txt" below the configured host.
    const QUrl url(QStringLiteral("%1/logs/%2.txt")
                       .arg(TQGlobalValue::GetVersionInfoHostUrl(), QCoreApplication::applicationVersion()),
                   QUrl::TolerantMode);
    QNetworkReply *reply = m_manager->get(ReleaseNotesRequest(url, NotesDeadlineMs));
    // Shows the raw error at once; the result delivered after the reply has finished then replaces
    // it.
    connect(reply, &QNetworkReply::errorOccurred, this, &FinishDialog::GetVersionInfoError);
    // GetVersionInfo takes no argument and reads m_notes, so the result is stored first.
    ReadReleaseNotes(reply, this, [this](const ReleaseNotes &notes) {
        m_notes = notes;
        GetVersionInfo();
    });
}

// The notes as read (capped, converted off this thread), once the reply has ended.
void FinishDialog::GetVersionInfo()
{
    // Only text that went through ReleaseNotesHtml is set as HTML. Error texts are set as plain
    // text, so markup in them is not interpreted.
    if (m_notes.outcome == ReleaseNotes::Outcome::Notes)
        m_textBrowser->setHtml(m_notes.text);
    else if (m_notes.outcome == ReleaseNotes::Outcome::NoNotes)
        m_textBrowser->setPlainText(tr("The release notes are not available (HTTP status %1).").arg(m_notes.status));
    else
        m_textBrowser->setPlainText(m_notes.text);
}

void FinishDialog::GetVersionInfoError()
{
    // Relies on sender(), so a direct call, outside a signal from a reply, changes nothing.
    if (auto *reply = qobject_cast<QNetworkReply *>(sender()))
        m_textBrowser->setPlainText(reply->errorString());
}

void FinishDialog::on_pushButton_detail_clicked()
{
    // Emitted before accept(), so a directly connected owner switches its view while the dialog's
    // modal loop is still running.
    emit ShowVersionInfo();
    accept();
}

bool ShowUpgradeInfoOnce(QWidget *parent, const std::function<void()> &showVersionTab)
{
    if (!InstallEntry::Upgraded())
        return false;
    FinishDialog dialog(parent);
    // The wrapper lets callers pass an empty function, which would throw if it were called.
    QObject::connect(&dialog, &FinishDialog::ShowVersionInfo, &dialog, [showVersionTab] {
        if (showVersionTab)
            showVersionTab();
    });
    dialog.exec();
    // Cleared only after the dialog has closed, whichever way it was closed. If the process ends
    // while it is open, the next start shows it again.
    InstallEntry::SetUpgraded(false);
    return true;
}
