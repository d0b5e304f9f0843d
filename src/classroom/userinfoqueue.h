#pragma once
// The roster store's look-ups of people's basic information (name, avatar, telephone), as a queue
// the GUI thread never waits on: one look-up per uid at a time (a second request for a uid whose
// look-up is out only waits for its answer), and at most MaxInFlight out at once, the rest sent
// in the order asked as answers come back. A class that thousands of unknown visitors join at once
// thus costs a few requests at a time, not thousands made and answered in one burst.
// GUI thread only; answers that come after the queue is gone are dropped.

#include <api/tqhttpfnc.h>

#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>

class UserInfoQueue {
public:
    // Asks the server for a user's basic information ("realName", "thumbMed", "mobile").
    using Fetcher = std::function<void(const QString &uid, TQHttpFnc::Callback callback)>;
    using Done = std::function<void(const QJsonObject &reply, const QString &error)>;
    static constexpr int MaxInFlight = 6;

    UserInfoQueue();
    ~UserInfoQueue();
    UserInfoQueue(const UserInfoQueue &) = delete;
    UserInfoQueue &operator=(const UserInfoQueue &) = delete;

    void SetFetcher(Fetcher fetcher);
    void Request(int uid, Done done);
    // Forgets the look-ups not sent yet (a new roster replaces the people they were for); those
    // out are still answered.
    void DropQueued();

    int InFlight() const;
    int Queued() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};
