#pragma once
// The network access of a web page that shows pictures named by others (the chat's avatars): its
// http(s) picture requests are answered from the picture cache, which fetches with a size cap and
// a deadline and refuses, decodes and scales pictures on its workers by their header. The page
// itself then decodes only a small picture on the GUI thread: at most maxSide pixels on a side.
// A picture the cache cannot load is answered with the cache's default picture. Other http(s)
// operations are refused; requests of other schemes (qrc:) go on as usual. GUI thread only.

#include <QNetworkAccessManager>

class PictureCacheAccess : public QNetworkAccessManager {
    Q_OBJECT
public:
    explicit PictureCacheAccess(int maxSide, QObject *parent = nullptr);

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request, QIODevice *outgoingData) override;

private:
    const int m_maxSide;
};
