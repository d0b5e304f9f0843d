#pragma once
// The network access of every reader of server replies (the API and the pages it loads, the
// picture cache, the release notes): each http(s) reply it hands out is held to a cap by the size
// of the body as the reader gets it, and is read in bounded pieces as it arrives.
// Qt's own layer asks for compressed bodies when a request names no encoding and inflates all
// that has arrived in one go on its network thread, before any reader's check: a few MB of a
// compressed reply became GB there. Here the request names the encodings itself, so Qt passes the
// body on as sent; it is inflated a piece at a time as the reader drains it, and counted as it
// grows. A reply past its cap is aborted (the reader sees the error of an aborted reply,
// OperationCanceledError) and logged; PassedCap tells the two apart. A request that names an
// Accept-Encoding of its own gets the body as sent (as from Qt), held to the cap all the same.
// Replies of other schemes (file:, qrc:) are Qt's own. GUI thread only (the manager's thread).

#include <QNetworkAccessManager>

class QNetworkRequest;

class BoundedNetworkAccess : public QNetworkAccessManager {
    Q_OBJECT
public:
    // The cap of replies whose request names none, in bytes (at least 1).
    explicit BoundedNetworkAccess(qint64 maxReplyBytes, QObject *parent = nullptr);

    // For requests made from now on.
    void setMaxReplyBytes(qint64 bytes);
    qint64 maxReplyBytes() const { return m_maxReplyBytes; }

    // A cap of the request's own, instead of the manager's; it travels with the request, so a
    // reply posted again keeps it.
    static void SetReplyCap(QNetworkRequest &request, qint64 bytes);
    // Whether the reply was ended because its body passed its cap.
    static bool PassedCap(const QNetworkReply *reply);

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request, QIODevice *outgoingData) override;

private:
    qint64 m_maxReplyBytes;
};
