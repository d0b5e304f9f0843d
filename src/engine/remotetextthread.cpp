#include "engine/remotetextthread.h"

#include <utility>

RemoteTextThread::RemoteTextThread(std::string url, std::string contentType, std::string postData)
    : m_url(std::move(url)), m_contentType(std::move(contentType)), m_postData(std::move(postData))
{
}
