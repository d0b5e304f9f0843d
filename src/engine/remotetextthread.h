#pragma once
// A worker thread for one text request over HTTPS (the update check and the log upload): a GET, or a
// POST when there is post data; the reply text or the transfer's error arrives through Result. The
// peer's certificate is always verified, and the transfer has connect and overall time limits and
// a size cap.

#include <QThread>

#include <atomic>

#include <string>

class RemoteTextThread : public QThread {
    Q_OBJECT
public:
    static constexpr long ConnectTimeoutS = 10;
    static constexpr long TransferTimeoutS = 60;
    // Far above a feed or an upload's answer (a few KB): a longer reply ends the transfer as it
    // passes this, with an error. Bodies come as sent: none is asked for compressed or inflated.
    static constexpr size_t MaxReplyBytes = 4 * 1024 * 1024;

    RemoteTextThread(std::string url, std::string contentType = std::string(), std::string postData = std::string());

    // A CA bundle to verify the peer with instead of the system's (a self-hosted endpoint).
    void SetCaFile(std::string path) { m_caFile = std::move(path); }
    // A transfer of the same kind that must end before this one sends; it must outlive this run.
    void SetPrevious(QThread *previous) { m_previous = previous; }
    // Header lines of the request, in order: User-Agent, then Content-Type when one is given.
    QStringList HeaderLines() const;
    // Gives the transfer up within about a second, also while it waits for the previous one or
    // connects; an aborted transfer reports no Result. Any thread.
    void Abort() { m_aborted = true; }
    bool Aborted() const { return m_aborted; }

Q_SIGNALS:
    void Result(const QString &text, const QString &error);

protected:
    void run() override;

private:
    std::string m_url;
    std::string m_contentType;
    std::string m_postData;
    std::string m_caFile;
    QThread *m_previous = nullptr;
    std::atomic<bool> m_aborted{false};
};
