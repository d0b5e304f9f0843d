/*
 * Makes one HTTPS request on a thread of its own. run() waits for the previous thread, sets up
 * libcurl, transfers and emits Result with either the reply or an error text. The abort flag is
 * checked during the wait and through the progress callback; an aborted run emits nothing.
 */
#include "engine/remotetextthread.h"

#include <shell/obsapp.h>

#include <QStringList>

#include <curl/curl.h>

#include <memory>
#include <utility>

namespace {
// Called by libcurl about once a second even while nothing arrives: a non-zero answer ends the transfer.
int StopWhenAborted(void *thread, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<const RemoteTextThread *>(thread)->Aborted() ? 1 : 0;
}

// A short count ends the transfer (CURLE_WRITE_ERROR): so does a reply that would pass the cap.
size_t AppendReply(char *data, size_t size, size_t count, void *reply)
{
    auto *text = static_cast<std::string *>(reply);
    const size_t total = size * count;
    // Subtracting from the cap avoids an overflowing sum, and the text never exceeds the cap, so
    // the difference cannot wrap. With a cap of 100 and 90 held, 10 bytes pass and 11 are refused.
    if (total > RemoteTextThread::MaxReplyBytes - text->size())
        return 0;
    text->append(data, total);
    return total;
}

std::string VersionText()
{
    OBSApp *app = GetApp();
    return app ? app->GetVersionText() : std::string();
}
} // namespace

RemoteTextThread::RemoteTextThread(std::string url, std::string contentType, std::string postData)
    : m_url(std::move(url)), m_contentType(std::move(contentType)), m_postData(std::move(postData))
{
}

QStringList RemoteTextThread::HeaderLines() const
{
    QStringList lines{QString::fromStdString("User-Agent: obs-basic " + VersionText())};
    if (!m_contentType.empty())
        lines << QString::fromStdString("Content-Type: " + m_contentType);
    return lines;
}

void RemoteTextThread::run()
{
    // On this thread, never the caller's; an abort ends the wait too.
    while (m_previous && !m_previous->wait(100))
        if (m_aborted)
            return;
    // Catches an abort that came before the start or just as the wait ended.
    if (m_aborted)
        return;
    struct curl_slist *headers = nullptr;
    // curl_slist_append copies the text, so the temporary may go.
    for (const QString &line : HeaderLines())
        headers = curl_slist_append(headers, line.toUtf8().constData());
    // Declared before the handle and so freed after it, as libcurl does not copy the header list.
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerList(headers, curl_slist_free_all);
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl)
        return;

    char error[CURL_ERROR_SIZE] = {};
    std::string reply;
    curl_easy_setopt(curl.get(), CURLOPT_URL, m_url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, AppendReply);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &reply);
    // TLS only, verified, and never an endless wait.
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl.get(), CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, ConnectTimeoutS);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, TransferTimeoutS);
    // Keeps libcurl from using signals for timeouts, which do not suit a threaded program.
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_XFERINFOFUNCTION, StopWhenAborted);
    curl_easy_setopt(curl.get(), CURLOPT_XFERINFODATA, this);
    // Without this libcurl would not call the progress callback, and an abort would go unnoticed.
    curl_easy_setopt(curl.get(), CURLOPT_NOPROGRESS, 0L);
    if (!m_caFile.empty())
        curl_easy_setopt(curl.get(), CURLOPT_CAINFO, m_caFile.c_str());
    // Setting the fields turns the request into a POST. libcurl keeps only the pointer, so
    // m_postData must stay unchanged until the transfer ends; the explicit size lets it contain
    // zero bytes.
    if (!m_postData.empty()) {
        curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, m_postData.c_str());
        curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE, long(m_postData.size()));
    }

    const CURLcode code = curl_easy_perform(curl.get());
    // Tested before the code, since an aborted transfer also returns an error.
    if (m_aborted)
        return;
    if (code == CURLE_WRITE_ERROR) {
        emit Result(QString(), QStringLiteral("the reply is larger than %1 bytes").arg(MaxReplyBytes));
    } else if (code != CURLE_OK) {
        // libcurl may leave the buffer empty; the general text for the code then stands in.
        const QString text = error[0] ? QString::fromUtf8(error) : QString::fromUtf8(curl_easy_strerror(code));
        emit Result(QString(), text);
    } else {
        emit Result(QString::fromUtf8(reply.data(), int(reply.size())), QString());
    }
}
