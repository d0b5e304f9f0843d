#pragma once
// A worker thread for a text request (the update check and the log upload). Nothing starts one in
// this program; the engine only waits for it at close when it exists.

#include <QThread>

#include <string>

class RemoteTextThread : public QThread {
    Q_OBJECT
public:
    RemoteTextThread(std::string url, std::string contentType = std::string(), std::string postData = std::string());

Q_SIGNALS:
    void Result(const QString &text, const QString &error);

private:
    std::string m_url;
    std::string m_contentType;
    std::string m_postData;
};
