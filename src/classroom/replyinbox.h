#pragma once
// The channel's received replies on their way from the socket's worker thread to the GUI thread,
// oldest first. The worker puts each reply in as it is parsed; the GUI thread takes them out at
// its own pace. However many pile up while the GUI thread is busy elsewhere, reading them costs it
// one notice and constant time a reply. Either thread.

#include "channelprotocol.h"

#include <QPair>
#include <QString>

#include <deque>
#include <mutex>

class ReplyInbox {
public:
    using Reply = QPair<QString, JsonReply>;   // the text as received and its parse

    // True when the inbox was empty: the reader has to be told.
    bool Put(Reply reply);
    // The oldest reply; false when there is none.
    bool Take(Reply &reply);
    bool IsEmpty() const;

private:
    mutable std::mutex m_mutex;
    std::deque<Reply> m_replies;
};
