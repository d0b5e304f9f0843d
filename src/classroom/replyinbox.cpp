#include "replyinbox.h"

#include <utility>

bool ReplyInbox::Put(Reply reply)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_replies.push_back(std::move(reply));
    return m_replies.size() == 1;
}

bool ReplyInbox::Take(Reply &reply)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_replies.empty())
        return false;
    reply = std::move(m_replies.front());
    m_replies.pop_front();
    return true;
}

bool ReplyInbox::IsEmpty() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_replies.empty();
}
