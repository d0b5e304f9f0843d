/*
 * Answers http and https requests from the picture cache and leaves other schemes to the base
 * class. A reply starts from the event loop, looks its picture up, and either serves it as PNG or
 * waits for the cache's notice and looks again. Success and failure both end in finish, and m_done
 * lets only one of them be reported.
 */
#include "picturecacheaccess.h"

#include "tqimagehelper.h"

#include <QBuffer>
#include <QImage>
#include <QNetworkReply>
#include <QPixmap>
#include <QPointer>
#include <QTimer>

#include <cstring>

namespace {

// How often a reply asks the cache again after being told its picture is in: a large cached
// picture dropped from memory is read once more on a worker.
constexpr int MaxLookUps = 3;

// A reply made here, without a connection: the picture as PNG, or an error.
class CachedPictureReply : public QNetworkReply {
public:
    CachedPictureReply(const QNetworkRequest &request, QNetworkAccessManager::Operation operation, int maxSide, QObject *parent)
        : QNetworkReply(parent), m_maxSide(maxSide)
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(operation);
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        // Answered from the event loop: whoever asked connects to the reply once it is returned.
        if (operation == QNetworkAccessManager::GetOperation)
            QTimer::singleShot(0, this, [this] { lookUp(); });
        else
            QTimer::singleShot(0, this, [this] { fail(OperationNotImplementedError, QStringLiteral("only pictures are read")); });
    }

    void abort() override { fail(OperationCanceledError, QStringLiteral("cancelled")); }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_body.size() - m_read + QNetworkReply::bytesAvailable(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 count = qMin(maxSize, qint64(m_body.size()) - m_read);
        // Before the outcome is known 0 means "nothing yet"; afterwards -1 marks the end of the
        // data.
        if (count <= 0)
            return m_done ? -1 : 0;
        std::memcpy(data, m_body.constData() + m_read, size_t(count));
        m_read += count;
        return count;
    }

private:
    void lookUp()
    {
        // The reply may have been aborted while the timer or the cache's notice was still pending.
        if (m_done)
            return;
        const QPixmap picture = TQImageHelper::GetCatchLogoByUrl(url(), true);
        if (!picture.isNull()) {
            serve(picture);
            return;
        }
        // With a limit of 3, the first three empty look-ups each wait for another notice; the
        // fourth raises the count to 4 and fails.
        if (++m_lookUps > MaxLookUps) {
            fail(ContentNotFoundError, QStringLiteral("picture not available"));
            return;
        }
        TQImageHelper::WhenLoaded(url(), this, [this](QUrl &) { lookUp(); });
    }

    void serve(const QPixmap &picture)
    {
        QImage image = picture.toImage();
        // Only larger pictures are scaled, with their proportions kept: at a limit of 100, 400x200
        // becomes 100x50, while 80x60 stays as it is.
        if (image.width() > m_maxSide || image.height() > m_maxSide)
            image = image.scaled(m_maxSide, m_maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QBuffer buffer(&m_body);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG")) {
            fail(UnknownContentError, QStringLiteral("picture not encoded"));
            return;
        }
        setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("image/png"));
        setHeader(QNetworkRequest::ContentLengthHeader, m_body.size());
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, 200);
        setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, QByteArray("OK"));
        // Set before any signal goes out, so a slot that calls abort() cannot turn a served
        // picture into an error.
        m_done = true;
        // A slot may delete the reply during any of these signals; the pointer then turns null and
        // the remaining steps are skipped.
        const QPointer<CachedPictureReply> alive(this);
        emit metaDataChanged();
        if (alive)
            emit downloadProgress(m_body.size(), m_body.size());
        if (alive)
            emit readyRead();
        if (alive)
            finish();
    }

    void fail(NetworkError code, const QString &text)
    {
        // An abort after the outcome does nothing, so finished is not emitted twice.
        if (m_done)
            return;
        m_done = true;
        setError(code, text);
        const QPointer<CachedPictureReply> alive(this);
        emit errorOccurred(code);
        // Readers built against older Qt listen to the signal's former name.
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
        if (alive)
            emit error(code);
        QT_WARNING_POP
        if (alive)
            finish();
    }

    void finish()
    {
        // Marked first, so that slots connected to finished already see isFinished() as true.
        setFinished(true);
        emit finished();
    }

    const int m_maxSide;
    QByteArray m_body;
    qint64 m_read = 0;
    int m_lookUps = 0;
    bool m_done = false;
};

} // namespace

PictureCacheAccess::PictureCacheAccess(int maxSide, QObject *parent) : QNetworkAccessManager(parent), m_maxSide(maxSide) {}

QNetworkReply *PictureCacheAccess::createRequest(Operation operation, const QNetworkRequest &request, QIODevice *outgoingData)
{
    const QString scheme = request.url().scheme().toLower();
    // Operations other than GET come here too: the reply fails them itself, and their outgoing
    // data is not read.
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return new CachedPictureReply(request, operation, m_maxSide, this);
    return QNetworkAccessManager::createRequest(operation, request, outgoingData);
}
