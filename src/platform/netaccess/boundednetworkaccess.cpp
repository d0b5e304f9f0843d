#include "boundednetworkaccess.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>

#include <cstring>
#include <limits>

#include <zlib.h>

Q_LOGGING_CATEGORY(lcNetAccess, "app.platform.netaccess", QtInfoMsg)

namespace {

// What the network thread may read ahead of the reader, and what is taken from it per step.
constexpr qint64 PieceBytes = 128 * 1024;
// What one inflation step may add to a body: between two checks of the cap it grows by no more.
constexpr qint64 InflateStepBytes = 64 * 1024;
// What a reader has read is dropped from the front of the body once it is this large.
constexpr qint64 CompactBytes = 1024 * 1024;

const auto CapAttribute = QNetworkRequest::Attribute(QNetworkRequest::User + 1);
const auto PassedCapAttribute = QNetworkRequest::Attribute(QNetworkRequest::User + 2);
// The attributes of a reply that Qt sets (all lie below this).
constexpr int QtAttributes = 64;

enum class Codec { None, Gzip, Deflate };

// An http(s) reply of Qt's, its body passed on to the reader a bounded piece at a time (inflated
// when the manager asked for compression), within the reader's read buffer and the cap.
class BoundedReply : public QNetworkReply {
public:
    BoundedReply(QNetworkReply *inner, const QNetworkRequest &request, QNetworkAccessManager::Operation operation,
                 qint64 maxBytes, bool mayInflate, QObject *parent)
        : QNetworkReply(parent), m_inner(inner), m_maxBytes(qMax<qint64>(1, maxBytes)), m_mayInflate(mayInflate)
    {
        setRequest(request);
        setOperation(operation);
        setUrl(inner->url());
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        // Owned by this reply, but no child of it or of the manager: the manager deletes every
        // reply among its children, grandchildren included, as it goes.
        inner->setParent(nullptr);
        // Qt's network thread then stops reading from the socket while this much waits here.
        inner->setReadBufferSize(PieceBytes);
        connect(inner, &QNetworkReply::metaDataChanged, this, [this] { onMetaData(); });
        connect(inner, &QIODevice::readyRead, this, [this] { pump(); });
        connect(inner, &QNetworkReply::errorOccurred, this, [this](NetworkError code) { onError(code); });
        connect(inner, &QNetworkReply::finished, this, [this] {
            m_innerFinished = true;
            pump();
        });
        connect(inner, &QNetworkReply::redirected, this, &QNetworkReply::redirected);
        connect(this, &QNetworkReply::redirectAllowed, inner, &QNetworkReply::redirectAllowed);
        connect(inner, &QNetworkReply::uploadProgress, this, &QNetworkReply::uploadProgress);
        connect(inner, &QNetworkReply::sslErrors, this, &QNetworkReply::sslErrors);
        connect(inner, &QNetworkReply::encrypted, this, &QNetworkReply::encrypted);
        connect(inner, &QNetworkReply::preSharedKeyAuthenticationRequired, this,
                &QNetworkReply::preSharedKeyAuthenticationRequired);
    }

    ~BoundedReply() override
    {
        if (m_inner) {
            m_inner->disconnect(this);
            delete m_inner.data();
        }
        if (m_inflaterReady)
            inflateEnd(&m_stream);
    }

    void abort() override
    {
        if (m_done)
            return;
        dropBody();
        if (m_inner && !m_innerFinished) {
            m_inner->abort();   // its error and its end reach this reply at once
            if (m_done)
                return;
        }
        if (error() == NoError)
            failWith(OperationCanceledError, QCoreApplication::translate("QNetworkReplyHttpImpl", "Operation canceled"));
        finish();
    }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return qint64(m_body.size()) - m_read + QNetworkReply::bytesAvailable(); }

    void setReadBufferSize(qint64 size) override
    {
        QNetworkReply::setReadBufferSize(size);
        schedulePump();
    }

    void ignoreSslErrors() override
    {
        if (m_inner)
            m_inner->ignoreSslErrors();
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 count = qMin(maxSize, qint64(m_body.size()) - m_read);
        if (count <= 0)
            return m_done ? -1 : 0;
        std::memcpy(data, m_body.constData() + m_read, size_t(count));
        m_read += count;
        if (m_read == m_body.size()) {
            m_body.clear();
            m_read = 0;
        } else if (m_read >= CompactBytes && m_read * 2 >= m_body.size()) {
            m_body.remove(0, int(m_read));
            m_read = 0;
        }
        if (readBufferSize() > 0)
            schedulePump();   // room again for what waits
        return count;
    }

    void ignoreSslErrorsImplementation(const QList<QSslError> &errors) override
    {
        if (m_inner)
            m_inner->ignoreSslErrors(errors);
    }
    void setSslConfigurationImplementation(const QSslConfiguration &configuration) override
    {
        if (m_inner)
            m_inner->setSslConfiguration(configuration);
    }
    void sslConfigurationImplementation(QSslConfiguration &configuration) const override
    {
        if (m_inner)
            configuration = m_inner->sslConfiguration();
    }

private:
    // Room in the reader's read buffer (none set: no bound but the cap).
    qint64 room() const
    {
        const qint64 limit = readBufferSize();
        return limit > 0 ? limit - (qint64(m_body.size()) - m_read) : std::numeric_limits<qint64>::max();
    }

    void onMetaData()
    {
        setUrl(m_inner->url());
        const QByteArray encoding = m_inner->rawHeader("Content-Encoding").trimmed().toLower();
        m_codec = !m_mayInflate                                ? Codec::None
                  : encoding == "gzip" || encoding == "x-gzip" ? Codec::Gzip
                  : encoding == "deflate"                      ? Codec::Deflate
                                                               : Codec::None;
        // As Qt's own inflation: the length announced is the compressed one, kept apart.
        for (const RawHeaderPair &header : m_inner->rawHeaderPairs()) {
            if (m_codec == Codec::None || header.first.compare("Content-Length", Qt::CaseInsensitive) != 0)
                setRawHeader(header.first, header.second);
        }
        for (int i = 0; i < QtAttributes; ++i) {
            const auto attribute = QNetworkRequest::Attribute(i);
            const QVariant value = m_inner->attribute(attribute);
            if (value.isValid())
                setAttribute(attribute, value);
        }
        const QVariant announced = m_inner->header(QNetworkRequest::ContentLengthHeader);
        if (m_codec != Codec::None) {
            if (announced.isValid())
                setAttribute(QNetworkRequest::OriginalContentLengthAttribute, announced);
        } else if (announced.toLongLong() > m_maxBytes) {
            passCap();   // not waited for
            return;
        }
        emit metaDataChanged();
    }

    void onError(NetworkError code)
    {
        if (m_done || error() != NoError)
            return;
        failWith(code, m_inner->errorString());
    }

    void failWith(NetworkError code, const QString &text)
    {
        setError(code, text);
        const QPointer<BoundedReply> alive(this);
        emit errorOccurred(code);
        // Readers built against older Qt (the web engine) listen to the signal's former name.
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
        if (alive)
            emit QNetworkReply::error(code);
        QT_WARNING_POP
    }

    void schedulePump()
    {
        if (m_pumpQueued || m_done || !m_inner)
            return;
        m_pumpQueued = true;
        QMetaObject::invokeMethod(this, [this] { pump(); }, Qt::QueuedConnection);
    }

    // Moves what Qt holds into the body, inflating it, as far as the read buffer has room;
    // tells the reader, and ends the reply once Qt's has ended and all of it has been moved.
    void pump()
    {
        m_pumpQueued = false;
        if (m_done || !m_inner)
            return;
        const QPointer<BoundedReply> alive(this);
        const qint64 before = m_delivered;
        bool more = m_inner->isOpen();   // an aborted reply of Qt's holds nothing more
        while (more && room() > 0)
            more = m_codec == Codec::None ? movePiece() : inflateStep();
        if (!alive || m_done)
            return;
        if (m_delivered > before) {
            emit readyRead();
            if (!alive || m_done)
                return;
            const qint64 total = m_codec == Codec::None ? header(QNetworkRequest::ContentLengthHeader).toLongLong() : 0;
            emit downloadProgress(m_delivered, total > 0 ? total : -1);
            if (!alive || m_done)
                return;
        }
        if (m_innerFinished)
            finishWhenMoved();
    }

    // One piece as sent; false when nothing more is there now (or the reply ended).
    bool movePiece()
    {
        const QByteArray piece = m_inner->read(qMin(PieceBytes, room()));
        return !piece.isEmpty() && append(piece.constData(), piece.size());
    }

    // One step of inflation; false when it waits for more of the body (or the reply ended).
    bool inflateStep()
    {
        if (m_inPos >= m_in.size() || (!m_inflaterReady && m_in.size() - m_inPos < 2)) {
            const QByteArray next = m_inner->read(PieceBytes);
            if (next.isEmpty())
                return m_streamEnded ? false : startWithWhatCame();
            m_in = m_inPos < m_in.size() ? m_in.mid(int(m_inPos)) + next : next;
            m_inPos = 0;
        }
        if (m_streamEnded) {
            m_inPos = m_in.size();   // what follows the stream is not part of the body
            return true;
        }
        if (!m_inflaterReady && !startInflater())
            return false;
        if (m_out.size() < InflateStepBytes)
            m_out.resize(int(InflateStepBytes));
        const qint64 space = qMin(InflateStepBytes, room());
        m_stream.next_in = reinterpret_cast<Bytef *>(m_in.data() + m_inPos);
        m_stream.avail_in = uInt(m_in.size() - m_inPos);
        m_stream.next_out = reinterpret_cast<Bytef *>(m_out.data());
        m_stream.avail_out = uInt(space);
        const int result = ::inflate(&m_stream, Z_NO_FLUSH);
        const qint64 consumed = qint64(m_in.size()) - m_inPos - m_stream.avail_in;
        m_inPos += consumed;
        const qint64 produced = space - m_stream.avail_out;
        if (result == Z_STREAM_END) {
            m_streamEnded = true;
        } else if ((result != Z_OK && result != Z_BUF_ERROR) || (produced == 0 && consumed == 0)) {
            damaged();   // no step forward with input and room at hand: not a stream
            return false;
        }
        return produced == 0 || append(m_out.constData(), produced);
    }

    // The body's first bytes name a zlib stream or a bare deflate one (servers send both as
    // "deflate"); with fewer than two of them at the end, they are read as they are.
    bool startWithWhatCame()
    {
        if (m_inflaterReady || !m_innerFinished || m_inPos >= m_in.size())
            return false;
        return startInflater();
    }

    bool startInflater()
    {
        int windowBits = 15 + 16;   // gzip
        if (m_codec == Codec::Deflate) {
            const auto first = uchar(m_in.at(int(m_inPos)));
            const auto second = m_in.size() - m_inPos > 1 ? uchar(m_in.at(int(m_inPos) + 1)) : 0;
            const bool zlibHeader = (first & 0x0f) == Z_DEFLATED && (first * 256 + second) % 31 == 0;
            windowBits = zlibHeader ? 15 : -15;
        }
        m_stream = z_stream();
        if (inflateInit2(&m_stream, windowBits) != Z_OK) {
            damaged();
            return false;
        }
        m_inflaterReady = true;
        return true;
    }

    void damaged()
    {
        qCWarning(lcNetAccess).noquote() << "compressed reply body cannot be read:" << where();
        dropBody();
        if (m_inner && !m_innerFinished) {
            m_inner->disconnect(this);
            m_inner->abort();
        }
        failWith(ProtocolFailure, QCoreApplication::translate("BoundedNetworkAccess", "The compressed reply is damaged."));
        finish();
    }

    // Counts the bytes before they are kept; false once they pass the cap (the reply has ended).
    bool append(const char *data, qint64 size)
    {
        m_delivered += size;
        if (m_delivered > m_maxBytes) {
            passCap();
            return false;
        }
        m_body.append(data, int(size));
        return true;
    }

    void passCap()
    {
        qCWarning(lcNetAccess).noquote() << QStringLiteral("reply larger than %1 bytes ended:").arg(m_maxBytes) << where();
        setAttribute(PassedCapAttribute, true);
        abort();
    }

    void finishWhenMoved()
    {
        if (m_done)
            return;
        if (error() == NoError) {
            const bool waiting = m_inner->bytesAvailable() > 0 || (m_codec != Codec::None && !m_streamEnded && m_inPos < m_in.size());
            if (waiting)
                return;   // the reader makes room first
            if (m_inflaterReady && !m_streamEnded) {
                damaged();   // the compressed body stops short
                return;
            }
        }
        finish();
    }

    void finish()
    {
        if (m_done)
            return;
        m_done = true;
        setFinished(true);
        const QPointer<BoundedReply> alive(this);
        emit readChannelFinished();
        if (alive)
            emit finished();
    }

    void dropBody()
    {
        m_body.clear();
        m_read = 0;
        m_in.clear();
        m_inPos = 0;
    }

    // Host and path: queries may carry signatures.
    QString where() const { return url().toDisplayString(QUrl::RemoveQuery | QUrl::RemoveUserInfo); }

    QPointer<QNetworkReply> m_inner;   // owned
    const qint64 m_maxBytes;
    const bool m_mayInflate;   // the request asked for compression on the reader's behalf
    Codec m_codec = Codec::None;
    QByteArray m_body;   // for the reader, from m_read on
    qint64 m_read = 0;
    qint64 m_delivered = 0;   // the body's size so far, what the reader has read included
    QByteArray m_in;   // compressed bytes taken from Qt, from m_inPos on
    qint64 m_inPos = 0;
    QByteArray m_out;
    z_stream m_stream = z_stream();
    bool m_inflaterReady = false;
    bool m_streamEnded = false;
    bool m_innerFinished = false;
    bool m_pumpQueued = false;
    bool m_done = false;
};

} // namespace

BoundedNetworkAccess::BoundedNetworkAccess(qint64 maxReplyBytes, QObject *parent)
    : QNetworkAccessManager(parent), m_maxReplyBytes(qMax<qint64>(1, maxReplyBytes))
{
}

void BoundedNetworkAccess::setMaxReplyBytes(qint64 bytes) { m_maxReplyBytes = qMax<qint64>(1, bytes); }

void BoundedNetworkAccess::SetReplyCap(QNetworkRequest &request, qint64 bytes) { request.setAttribute(CapAttribute, bytes); }

bool BoundedNetworkAccess::PassedCap(const QNetworkReply *reply)
{
    return reply && reply->attribute(PassedCapAttribute).toBool();
}

QNetworkReply *BoundedNetworkAccess::createRequest(Operation operation, const QNetworkRequest &request, QIODevice *outgoingData)
{
    const QString scheme = request.url().scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return QNetworkAccessManager::createRequest(operation, request, outgoingData);
    // Named here, so Qt leaves the body as it comes; inflated by the reply as it is read.
    QNetworkRequest sent(request);
    const bool mayInflate = !request.hasRawHeader("Accept-Encoding");
    if (mayInflate)
        sent.setRawHeader("Accept-Encoding", "gzip, deflate");
    const QVariant cap = request.attribute(CapAttribute);
    const qint64 maxBytes = cap.isValid() ? cap.toLongLong() : m_maxReplyBytes;
    QNetworkReply *inner = QNetworkAccessManager::createRequest(operation, sent, outgoingData);
    return new BoundedReply(inner, request, operation, maxBytes, mayInflate, this);
}
