#pragma once
// One synchronous wait for a reply: a nested event loop cut by a repeating timer, with up to three
// re-posts of the same body. GUI thread only.

#include <QEventLoop>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>

class EventLoopWrap : public QObject {
    Q_OBJECT
public:
    static constexpr int DefaultIntervalMs = 10000;

    EventLoopWrap(QNetworkReply *reply, QObject *parent, int intervalMs = DefaultIntervalMs);
    ~EventLoopWrap() override;   // schedules the awaited reply for deletion

    void Exec();   // blocks in a nested loop until the awaited reply is done for good
    QNetworkReply::NetworkError Error() const;
    QString ErrorString() const;
    QByteArray ReadAll();

public Q_SLOTS:
    void Timeout();
    void onFinished(QNetworkReply *_reply);

private:
    void watch(QNetworkReply *reply);

    QPointer<QNetworkReply> m_reply;   // replaced on every re-post; null when the manager went away
    QNetworkReply *m_awaited = nullptr;   // the same, for comparison after it is gone
    int m_times = 3;
    QEventLoop m_loop;
    int m_intervalMs;
};
