#pragma once
// The channel's received replies on their way from the socket's worker thread to the GUI thread,
// oldest first. The worker puts each reply in as it is parsed; the GUI thread takes them out at
// its own pace. However many pile up while the GUI thread is busy elsewhere, reading them costs it
// one notice and constant time a reply. Either thread.
//
// The inbox is bounded: a server sending faster than the GUI thread reads (a flood of large
// frames) makes the worker wait before it puts the next reply in, so it stops reading its socket
// and the sender is held back by the connection itself. What waits here is thus at most about one
// largest frame (a parsed reply holds a few times its text), not every frame of the flood.

#include "channelprotocol.h"

#include <QPair>
#include <QString>

#include <condition_variable>
#include <deque>
#include <mutex>

class ReplyInbox {
public:
    using Reply = QPair<QString, JsonReply>;   // the text as received (may be left empty) and its parse

    // A Put waits while the replies waiting weigh this many characters of text, or are this many.
    // A reply is let in alone whatever its weight, so the largest frame the socket takes passes
    // (and waits alone).
    static constexpr qint64 MaxWaitingChars = 2 * 1024 * 1024;
    static constexpr int MaxWaitingReplies = 1024;

    // Puts a reply in, whose text was `chars` characters long; when the inbox is full it first waits
    // until the reader takes one or the inbox is closed (a closed inbox drops the reply). True when
    // the inbox was empty: the reader has to be told. Blocks: the socket's thread only.
    bool Put(Reply reply, qint64 chars);
    // Waits as Put would, without putting anything in: the socket's thread parses a reply only
    // once there is room for it, so a parse never waits beside its text. False once closed.
    bool WaitForRoom();
    // The oldest reply; false when there is none.
    bool Take(Reply &reply);
    bool IsEmpty() const;
    // Drops what waits and lets a waiting Put return, for good: nobody reads this inbox any more.
    void Close();
    qint64 WaitingChars() const;

private:
    bool full() const;   // with m_mutex held

    mutable std::mutex m_mutex;   // guards the members below
    std::condition_variable m_taken;
    std::deque<QPair<Reply, qint64>> m_replies;
    qint64 m_chars = 0;
    bool m_closed = false;
};
