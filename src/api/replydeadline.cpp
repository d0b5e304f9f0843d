#include "replydeadline.h"

#include "apilog.h"
#include "logredaction.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

namespace {

const char *const DeadlineProperty = "DeadlineMs";

} // namespace

QNetworkReply *PostWithDeadline(QNetworkAccessManager *manager, const QNetworkRequest &request, const QByteArray &body,
                                int deadlineMs)
{
    QNetworkReply *reply = manager->post(request, body);
    reply->setProperty("PostParams", body);
    reply->setProperty(DeadlineProperty, deadlineMs);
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
                            reply->property(DeadlineProperty).toInt());
}
