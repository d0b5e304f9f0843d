/*
 * Posts a request with a size cap and a timer that aborts the reply if it has not finished in
 * time. The body and both limits travel on the reply as dynamic properties, which lets
 * RepostWithDeadline repeat the post from the reply alone.
 */
#include "replydeadline.h"

#include "apilog.h"
#include "logredaction.h"

#include <platform/netaccess/boundednetworkaccess.h>

#include <QNetworkReply>
#include <QTimer>

namespace {

const char *const DeadlineProperty = "DeadlineMs";
const char *const MaxBytesProperty = "MaxReplyBytes";

} // namespace

QNetworkReply *PostWithDeadline(BoundedNetworkAccess *manager, const QNetworkRequest &request, const QByteArray &body,
                                int deadlineMs, qint64 maxReplyBytes)
{
    // The caller's request is const, so the cap is set on a copy.
    QNetworkRequest capped(request);
    BoundedNetworkAccess::SetReplyCap(capped, maxReplyBytes);
    QNetworkReply *reply = manager->post(capped, body);
    reply->setProperty("PostParams", body);
    reply->setProperty(DeadlineProperty, deadlineMs);
    reply->setProperty(MaxBytesProperty, maxReplyBytes);
    // A child of the reply: it goes when the reply goes.
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply, [reply] {
        if (reply->isFinished())
            return;
        qCWarning(lcApi).noquote() << "request deadline passed: " + logredaction::RedactUrl(reply->url().toString());
        reply->abort();
    });
    // A finished reply may live on until its owner deletes it, so the timer is stopped rather than
    // left to fire on it.
    QObject::connect(reply, &QNetworkReply::finished, deadline, &QTimer::stop);
    deadline->start(deadlineMs);
    return reply;
}

// Expects a reply made by PostWithDeadline whose manager is still there: on another reply the
// properties would read as an empty body and zero limits. The new reply gets the full deadline
// again, and the old one is left for the caller to delete.
QNetworkReply *RepostWithDeadline(QNetworkReply *reply)
{
    return PostWithDeadline(qobject_cast<BoundedNetworkAccess *>(reply->manager()), reply->request(),
                            reply->property("PostParams").toByteArray(), reply->property(DeadlineProperty).toInt(),
                            reply->property(MaxBytesProperty).toLongLong());
}
