/*
 * Makes a network reply awaitable in place: Exec spins a nested loop that ends when the reply
 * succeeds, fails with no re-posts left, or is destroyed. The repeating timer aborts a slow reply,
 * and the abort comes back through onFinished as an ordinary error, so time-outs and network
 * failures share one retry path. The class does not connect onFinished itself; whoever creates the
 * wait has to route the finished signal to it before Exec.
 */
#include "eventloopwrap.h"

#include "apilog.h"
#include "replydeadline.h"

#include <QTimer>

EventLoopWrap::EventLoopWrap(QNetworkReply *reply, QObject *parent, int intervalMs)
    : QObject(parent), m_reply(reply), m_intervalMs(intervalMs)
{
    watch(reply);
}

void EventLoopWrap::watch(QNetworkReply *reply)
{
    // A client released during the wait takes its replies along; the wait must end then. Only
    // the awaited reply counts: replaced ones are deleted on purpose.
    if (reply)
        connect(reply, &QObject::destroyed, this, [this, reply] {
            if (reply == m_awaited)
                m_loop.quit();
        });
    // Set after connecting, and moved on at each re-post, so the destruction of a replaced reply
    // no longer matches and cannot end the wait.
    m_awaited = reply;
}

EventLoopWrap::~EventLoopWrap()
{
    if (m_reply)
        m_reply->deleteLater();
}

void EventLoopWrap::Exec()
{
    if (!m_reply)
        return;
    QTimer timer;
    timer.setInterval(m_intervalMs);
    connect(&timer, &QTimer::timeout, this, &EventLoopWrap::Timeout);
    timer.start();
    // A reply that finished before Exec will not signal again, so it is handled here. That may
    // re-post it, or call quit on a loop that is not running, which has no effect; hence the
    // second check before entering the loop.
    if (m_reply->isFinished())
        onFinished(m_reply);
    if (m_reply && !m_reply->isFinished())
        m_loop.exec();
}

QNetworkReply::NetworkError EventLoopWrap::Error() const
{
    return m_reply ? m_reply->error() : QNetworkReply::OperationCanceledError;
}

QString EventLoopWrap::ErrorString() const
{
    return m_reply ? m_reply->errorString() : QStringLiteral("the network client was released");
}

QByteArray EventLoopWrap::ReadAll() { return m_reply ? m_reply->readAll() : QByteArray(); }

void EventLoopWrap::Timeout()
{
    if (m_reply)
        m_reply->abort();
}

void EventLoopWrap::onFinished(QNetworkReply *_reply)
{
    if (!m_reply || _reply != m_reply)
        return;
    // Three re-posts make four attempts. With a silent server and 10000 ms, the ticks at 10, 20,
    // 30 and 40 s each abort one attempt, and the fourth ends the wait. The timer is not restarted
    // by a re-post, so a new attempt may get less than a full interval.
    if (m_reply->error() != QNetworkReply::NoError && m_times > 0) {
        --m_times;
        QNetworkReply *old = m_reply;
        QNetworkReply *again = RepostWithDeadline(old);
        m_reply = again;
        watch(again);
        // Deferred, because this slot may be running inside a signal of the old reply.
        old->deleteLater();
        qCWarning(lcApi) << "warning post times =" << m_times;
        return;
    }
    m_loop.quit();
}
