/*
 * Streams an HTTP reply into the destination file while hashing and counting it, and ends in a
 * hash check, an abort or a cancellation. doDownload opens the request and starts the timers;
 * httpReadyRead moves the data, and httpReqFinished follows a redirect or completes the file.
 * m_reply is the shared state: non-null means a transfer is under way, and handlers test it again
 * after any call that may have ended it. Failures found here go through dropReply, while errors
 * raised by the reply go through httpError and httpDone.
 */
#include "upgrader/httpdownloader.h"

#include "upgrader/upgraderlog.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkRequest>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <limits>

HttpDownloader::HttpDownloader(QObject *parent)
    : FileDownloader(QStringLiteral("http"), parent), m_manager(new QNetworkAccessManager(this)), m_deadline(new QTimer(this)),
      m_rateCheck(new QTimer(this))
{
    m_deadline->setSingleShot(true);
    connect(m_deadline, &QTimer::timeout, this, &HttpDownloader::onDeadline);
    connect(m_rateCheck, &QTimer::timeout, this, &HttpDownloader::onRateCheck);
    connect(m_manager, &QNetworkAccessManager::sslErrors, this, &HttpDownloader::onSslErrors);
    connect(m_manager, &QNetworkAccessManager::authenticationRequired, this, &HttpDownloader::onAuthenticationRequired);
    connect(m_manager, &QNetworkAccessManager::networkAccessibleChanged, this, &HttpDownloader::OnNetworkAccessibleChanged);
}

HttpDownloader::~HttpDownloader()
{
    // Disconnected first, because abort() emits signals that would otherwise reach slots of an
    // object being destroyed.
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

FileDownloader *HttpDownloader::createSameKind(QObject *parent) const { return new HttpDownloader(parent); }

void HttpDownloader::setMinimumRate(qint64 bytesPerSecond, int windowMs)
{
    // A negative rate becomes 0, which leaves the check off. The window is at least 1 ms, so the
    // timer never runs with a zero interval.
    m_minimumRate = std::max<qint64>(0, bytesPerSecond);
    m_rateCheck->setInterval(std::max(1, windowMs));
}

// For 10,000,000 bytes at 100,000 bytes per second: 100 seconds, so 60000 + 100000 = 160000 ms. A
// rate of zero or less cannot be divided by and gives the default; a negative size counts as 0.
int HttpDownloader::DeadlineForSize(qint64 bytes, qint64 bytesPerSecond)
{
    constexpr qint64 Slack = 60000;
    if (bytesPerSecond <= 0)
        return DefaultDeadlineMs;
    constexpr qint64 Longest = std::numeric_limits<int>::max();
    const qint64 seconds = std::max<qint64>(0, bytes) / bytesPerSecond;
    // Compared in seconds before multiplying, so the result cannot overflow int: from 2147424
    // seconds on, the largest int is returned.
    if (seconds > (Longest - Slack) / 1000)
        return int(Longest);
    return int(Slack + seconds * 1000);
}

// User name and password are cut out, since this text ends up in messages.
QString HttpDownloader::urlText() const { return url().toString(QUrl::RemoveUserInfo); }

void HttpDownloader::doDownload()
{
    // A repeated call during a transfer, or after the file was fetched, does nothing.
    if (isFetched() || m_reply)
        return;
    m_deadlineHit = false;
    m_cancelRequested = false;
    openRequest(url());
    // openRequest has already reported the failure, so no timer may be started for it.
    if (!m_reply)
        return;
    m_deadline->start(m_deadlineMs);
    if (m_minimumRate > 0)
        m_rateCheck->start();
    startStatsTimer();
}

void HttpDownloader::openRequest(const QUrl &target)
{
    resetHash();
    QNetworkRequest request(target);
    // Redirects are left to httpReqFinished, which asks redirectEnabled() and opens the
    // destination anew for each hop.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Named by us, so Qt never unpacks a compressed body behind the size checks.
    request.setRawHeader("Accept-Encoding", "identity");
    m_windowBytes = 0;
    m_reply = m_manager->get(request);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &HttpDownloader::onMetaData);
    connect(m_reply, &QNetworkReply::readyRead, this, &HttpDownloader::httpReadyRead);
    connect(m_reply, &QNetworkReply::downloadProgress, this, &HttpDownloader::httpReadProgress);
    connect(m_reply, &QNetworkReply::finished, this, &HttpDownloader::httpReqFinished);
    connect(m_reply, &QNetworkReply::errorOccurred, this, &HttpDownloader::httpError);

    QFile *file = openDestination();
    if (!file->isOpen()) {
        // Both texts are copied before dropReply closes the destination they come from.
        const QString error = file->errorString();
        const QString name = file->fileName();
        dropReply();
        reportAborted(tr("Cannot download %1: Could not create %2: %3").arg(urlText(), name, error));
    }
}

// Ends the transfer silently: the reply is disconnected before abort(), so neither httpError nor
// httpReqFinished runs for it. Reporting is left to the caller. Afterwards m_reply is null, and
// that stops the read loop and the late handlers.
void HttpDownloader::dropReply()
{
    m_deadline->stop();
    m_rateCheck->stop();
    stopStatsTimer();   // a dropped transfer reports nothing more
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    closeDestination();
    resetHash();
}

void HttpDownloader::httpReadyRead()
{
    QFile *file = destination();
    if (!m_reply || !file)
        return;
    thread_local QByteArray buffer(262144, Qt::Uninitialized);   // fewer, larger steps keep up with loopback rates
    while (m_reply && m_reply->bytesAvailable() > 0) {
        const qint64 n = m_reply->read(buffer.data(), buffer.size());
        if (n <= 0)
            break;
        qint64 written = 0;
        // write() may take fewer bytes than offered, so the rest is offered again until the whole
        // block is stored.
        while (written < n) {
            const qint64 w = file->write(buffer.constData() + written, n - written);
            if (w < 0) {
                const QString error = file->errorString();
                const QString name = file->fileName();
                dropReply();
                reportAborted(tr("Cannot download %1: Writing to file '%2' failed: %3").arg(urlText(), name, error));
                return;
            }
            written += w;
        }
        countBytes(n);
        hashBytes(buffer.constData(), n);
        m_windowBytes += n;
        // Checked after the block is counted, and for any status. With a cap of 1000 bytes, a
        // total of 1000 passes and 1001 ends the transfer.
        if (m_maxBytes >= 0 && hashedByteCount() > m_maxBytes) {
            giveUp(tr("Cannot download %1: it is larger than %2.").arg(urlText(), formatByteSize(m_maxBytes, 2)));
            return;
        }
        const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Limited to success replies, because the body of a redirect or an error page is not the
        // file whose size was promised.
        if (status >= 200 && status < 300 && exceedsExpectedSize()) {
            // More than the list promised: stop now instead of filling the disk.
            dropReply();
            onError();
            reportAborted(tr("Cryptographic hashes do not match."));
            return;
        }
    }
}

void HttpDownloader::httpReadProgress(qlonglong done, qlonglong total)
{
    // The body of a redirect that will be followed is not the file, so its progress is not passed
    // on.
    if (m_reply && redirectEnabled() && m_reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl().isValid())
        return;
    setProgressBytes(done, total);
    emit downloadProgress(progressRatio(done, total));
}

void HttpDownloader::httpReqFinished()
{
    const QUrl target = m_reply ? m_reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl() : QUrl();
    if (redirectEnabled() && target.isValid()) {
        // Resolved while the reply still exists, because dropReply clears it. A relative target
        // works too: "/b/x.bin" answered for "/a/x.bin" stays on the same host.
        const QUrl next = m_reply->url().resolved(target);
        dropReply();
        // The destination is opened again by the next request.
        openRequest(next);
        if (m_reply) {
            // dropReply stopped both timers, so they are started again for the new request.
            m_deadline->start(m_deadlineMs);
            if (m_minimumRate > 0)
                m_rateCheck->start();
        }
        return;
    }
    if (!m_reply || m_reply->error() != QNetworkReply::NoError)
        return;   // the error handler ends the transfer
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Status 0 means that the reply carries no HTTP status; it is let through to the hash check.
    if (status != 0 && (status < 200 || status > 299)) {
        // A redirect that is not followed is no file either.
        dropReply();
        onError();
        reportAborted(tr("Cannot download %1: the server answered %2.").arg(urlText()).arg(status));
        return;
    }
    // Takes what is still buffered. This can itself end the transfer, on a write error or a size
    // limit, hence the test that follows.
    httpReadyRead();
    if (!m_reply)
        return;
    m_deadline->stop();
    m_rateCheck->stop();
    destination()->flush();
    // m_reply is cleared before the hash check, so code run from there no longer finds a transfer
    // under way.
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    reply->deleteLater();
    finishWithHashCheck();
}

void HttpDownloader::httpError(QNetworkReply::NetworkError code)
{
    qCDebug(lcUpgrader) << "Netowrk error" << code;
    // During a cancellation abort() arrives here too; cancelDownload calls httpDone itself, so the
    // end is reported once.
    if (!m_cancelRequested)
        httpDone(true);
}

void HttpDownloader::httpDone(bool error)
{
    if (!error)
        return;
    QString text;
    if (m_reply) {
        // Read before the reply is let go; used only when neither a cancellation nor the deadline
        // explains the end.
        text = m_reply->errorString();
        m_reply->disconnect(this);
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    m_deadline->stop();
    m_rateCheck->stop();
    onError();
    if (m_cancelRequested) {
        m_cancelRequested = false;
        reportCanceled();
    } else if (m_deadlineHit) {
        reportAborted(tr("Cannot download %1: the transfer did not end within %2 seconds.")
                          .arg(urlText())
                          .arg((m_deadlineMs + 999) / 1000));
    } else {
        reportAborted(text);
    }
}

void HttpDownloader::cancelDownload()
{
    m_cancelRequested = true;
    if (m_reply) {
        m_reply->abort();
        httpDone(true);
    }
}

void HttpDownloader::onDeadline()
{
    if (!m_reply)
        return;
    qCWarning(lcUpgrader) << "Transfer deadline reached:" << url().toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
    // Set before abort(), whose error signal normally runs httpDone at once and clears m_reply.
    // The call below covers the case where it did not.
    m_deadlineHit = true;
    m_reply->abort();   // the error handler reports it
    if (m_reply)
        httpDone(true);
}

void HttpDownloader::giveUp(const QString &text)
{
    qCWarning(lcUpgrader).noquote() << text;
    dropReply();
    onError();
    reportAborted(text);
}

void HttpDownloader::onMetaData()
{
    if (!m_reply)
        return;
    const QByteArray encoding = m_reply->rawHeader("Content-Encoding").trimmed().toLower();
    if (!encoding.isEmpty() && encoding != "identity") {
        giveUp(tr("Cannot download %1: the server sent it encoded as \"%2\", which is refused.")
                   .arg(urlText(), QString::fromLatin1(encoding)));
        return;
    }
    // A body announced larger than the cap is not waited for.
    const qint64 announced = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (m_maxBytes >= 0 && announced > m_maxBytes && status >= 200 && status < 300)
        giveUp(tr("Cannot download %1: it is larger than %2.").arg(urlText(), formatByteSize(m_maxBytes, 2)));
}

void HttpDownloader::onRateCheck()
{
    if (!m_reply)
        return;
    // At 1000 bytes per second and a 15000 ms window, 15000 bytes are needed; 14999 end the
    // transfer. The counter restarts at each tick, so windows follow one another without
    // overlapping.
    const qint64 least = m_minimumRate * m_rateCheck->interval() / 1000;
    const qint64 arrived = m_windowBytes;
    m_windowBytes = 0;
    if (arrived >= least)
        return;
    giveUp(tr("Cannot download %1: less than %2 arrived in %3 seconds.")
               .arg(urlText(), formatByteSize(least, 2))
               .arg((m_rateCheck->interval() + 999) / 1000));
}

void HttpDownloader::onSslErrors(QNetworkReply *reply, const QList<QSslError> &errors)
{
    QStringList texts;
    for (const QSslError &error : errors)
        texts << error.errorString();
    qCDebug(lcUpgrader) << texts.join(", ");
    // Certificate errors end the transfer (with the reply's error), whatever the command line says.
    if (skipSslErrors())
        reply->ignoreSslErrors();
}

// Supplies no credentials, so a server that insists on them ends the reply with an authentication
// error.
void HttpDownloader::onAuthenticationRequired(QNetworkReply *, QAuthenticator *) {}

void HttpDownloader::OnNetworkAccessibleChanged(QNetworkAccessManager::NetworkAccessibility accessible)
{
    qCDebug(lcUpgrader) << QString(30, '#') << accessible;
}

void HttpDownloader::onError()
{
    discardDestination();
    stopStatsTimer();
    // The query is removed as well as the user info, so parameters in the address do not reach the
    // log.
    qCWarning(lcUpgrader) << "onError:" << url().toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
}

void HttpDownloader::onFetched()
{
    keepDestination();
    stopStatsTimer();
}
