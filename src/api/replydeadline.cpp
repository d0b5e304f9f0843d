#include "replydeadline.h"

#include "apilog.h"
#include "logredaction.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

namespace {

const char *const DeadlineProperty = "DeadlineMs";
const char *const MaxBytesProperty = "MaxReplyBytes";

} // namespace

QNetworkReply *PostWithDeadline(QNetworkAccessManager *manager, const QNetworkRequest &request, const QByteArray &body,
                                int deadlineMs, qint64 maxReplyBytes)
{
    QNetworkReply *reply = manager->post(request, body);
    reply->setProperty("PostParams", body);
    reply->setProperty(DeadlineProperty, deadlineMs);
    reply->setProperty(MaxBytesProperty, maxReplyBytes);
    // The network thread holds back what does not fit the read buffer, and each arrival is
    // measured (progress reports are throttled and may come only with the end).
    reply->setReadBufferSize(maxReplyBytes + 1);
    auto cutIfTooLarge = [reply, maxReplyBytes] {
        const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
        if (reply->isFinished() || (reply->bytesAvailable() <= maxReplyBytes && announced.toLongLong() <= maxReplyBytes))
            return;
        qCWarning(lcApi).noquote() << QStringLiteral("reply larger than %1 bytes: ").arg(maxReplyBytes) +
                                          logredaction::RedactUrl(reply->url().toString());
        reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, cutIfTooLarge);
    QObject::connect(reply, &QIODevice::readyRead, reply, cutIfTooLarge);
    // A child of the reply: it goes when the reply goes.
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply, [reply] {
        if (reply->isFinished())
            return;
        qCWarning(lcApi).noquote() << "request deadline passed: " + logredaction::RedactUrl(reply->url().toString());
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, deadline, &QTimer::stop);
    deadline->start(deadlineMs);
    return reply;
}

QNetworkReply *RepostWithDeadline(QNetworkReply *reply)
{
    return PostWithDeadline(reply->manager(), reply->request(), reply->property("PostParams").toByteArray(),
                            reply->property(DeadlineProperty).toInt(), reply->property(MaxBytesProperty).toLongLong());
}
