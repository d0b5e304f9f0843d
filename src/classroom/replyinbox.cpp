/*
 * Passes replies between two threads through a queue guarded by one mutex, with a condition
 * variable that holds the writer back while the queue is full.
 */
#include "replyinbox.h"

#include <utility>

bool ReplyInbox::full() const
{
    // The limit is tested before a reply is added, so the total may pass it by one reply:
    // 2,000,000 waiting characters still admit 500,000 more, and the next Put waits.
    return !m_replies.empty() && (m_chars >= MaxWaitingChars || m_replies.size() >= size_t(MaxWaitingReplies));
}

bool ReplyInbox::Put(Reply reply, qint64 chars)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_taken.wait(lock, [this] { return m_closed || !full(); });
    if (m_closed)
        return false;
    m_replies.emplace_back(std::move(reply), chars);
    m_chars += chars;
    // Only the step from empty to one reply asks for a notice, so the reader must keep taking
    // until Take returns false.
    return m_replies.size() == 1;
}

bool ReplyInbox::WaitForRoom()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_taken.wait(lock, [this] { return m_closed || !full(); });
    return !m_closed;
}

bool ReplyInbox::Take(Reply &reply)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_replies.empty())
            return false;
        reply = std::move(m_replies.front().first);
        m_chars -= m_replies.front().second;
        m_replies.pop_front();
    }
    m_taken.notify_all();
    return true;
}

bool ReplyInbox::IsEmpty() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_replies.empty();
}

void ReplyInbox::Close()
{
    // Declared outside the locked block so that a long queue is destroyed after the mutex is
    // released.
    std::deque<QPair<Reply, qint64>> dropped;   // freed outside the lock
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closed = true;
        dropped.swap(m_replies);
        m_chars = 0;
    }
    m_taken.notify_all();
}

qint64 ReplyInbox::WaitingChars() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_chars;
}
