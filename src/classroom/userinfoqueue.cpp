#include "userinfoqueue.h"

#include <QHash>
#include <QList>
#include <QQueue>

struct UserInfoQueue::State {
    Fetcher fetch;
    QQueue<int> queued;
    QHash<int, QList<Done>> waiting;   // every uid queued or out, with whoever waits for it
    int inFlight = 0;
    bool pumping = false;

    static void pump(const std::shared_ptr<State> &state);
};

// A fetcher may answer before it returns (an error found at once), so the answer's own pump only
// marks the work and this loop goes on: no recursion however many answer that way.
void UserInfoQueue::State::pump(const std::shared_ptr<State> &state)
{
    if (state->pumping)
        return;
    state->pumping = true;
    while (state->inFlight < MaxInFlight && !state->queued.isEmpty()) {
        const int uid = state->queued.dequeue();
        ++state->inFlight;
        const std::weak_ptr<State> weak = state;
        state->fetch(QString::number(uid), [weak, uid](const QJsonObject &reply, const QString &error) {
            const std::shared_ptr<State> self = weak.lock();
            if (!self)
                return;
            --self->inFlight;
            const QList<Done> waiters = self->waiting.take(uid);
            for (const Done &done : waiters)
                done(reply, error);
            pump(self);
        });
    }
    state->pumping = false;
}

UserInfoQueue::UserInfoQueue() : m_state(std::make_shared<State>()) {}

UserInfoQueue::~UserInfoQueue() = default;

void UserInfoQueue::SetFetcher(Fetcher fetcher) { m_state->fetch = std::move(fetcher); }

void UserInfoQueue::Request(int uid, Done done)
{
    const auto it = m_state->waiting.find(uid);
    if (it != m_state->waiting.end()) {
        it->append(std::move(done));
        return;
    }
    m_state->waiting.insert(uid, {std::move(done)});
    m_state->queued.enqueue(uid);
    State::pump(m_state);
}

void UserInfoQueue::DropQueued()
{
    for (int uid : qAsConst(m_state->queued))
        m_state->waiting.remove(uid);
    m_state->queued.clear();
}

int UserInfoQueue::InFlight() const { return m_state->inFlight; }
int UserInfoQueue::Queued() const { return m_state->queued.size(); }
