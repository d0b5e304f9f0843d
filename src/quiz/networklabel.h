#pragma once
// A label that shows the picture found at a web address, through the process-wide image cache:
// at once when the cache holds it, otherwise once it has been downloaded. Only http and https
// addresses are fetched; any other address leaves the label empty. GUI thread only.

#include <QLabel>
#include <QUrl>

class NetworkLabel : public QLabel {
    Q_OBJECT
public:
    explicit NetworkLabel(QWidget *parent = nullptr);

    void SetUrl(const QUrl &url);
    QUrl Url() const { return m_url; }

private:
    void OnImageLoaded(const QUrl &url);
    void ShowPicture(const QPixmap &picture);

    QUrl m_url;
    QMetaObject::Connection m_waiting;
};
