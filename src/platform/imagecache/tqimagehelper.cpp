#include "tqimagehelper.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

Q_LOGGING_CATEGORY(lcImageCache, "app.platform.imagecache", QtInfoMsg)

namespace {

QPointer<TQImageHelper> g_instance;

constexpr int MaxSide = 4096;              // a larger picture is refused before it is decoded
constexpr qint64 RetryAfterMs = 60 * 1000; // a failed URL shows the default meanwhile
constexpr int MaxRedirects = 5;

QString keyOf(const QUrl &url)
{
    return QString::fromLatin1(QCryptographicHash::hash(url.toEncoded(), QCryptographicHash::Sha1).toHex());
}

QString memoryKey(const QString &key) { return QStringLiteral("tqimagehelper/") + key; }

bool isFetchable(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// Decodes a picture of bounded dimensions; a null image otherwise.
QImage decode(QIODevice *device)
{
    QImageReader reader(device);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > MaxSide || size.height() > MaxSide))
        return {};
    QImage image = reader.read();
    if (image.width() > MaxSide || image.height() > MaxSide)
        return {};
    return image;
}

QPixmap placeholder()
{
    QPixmap pixmap(120, 120);
    pixmap.fill(QColor("#dddddd"));
    return pixmap;
}

} // namespace

TQImageHelper *TQImageHelper::GetInstance()
{
    if (!g_instance)
        g_instance = new TQImageHelper(QCoreApplication::instance());
    return g_instance;
}

TQImageHelper::TQImageHelper(QObject *parent)
    : QObject(parent), m_network(new QNetworkAccessManager(this))
{
    m_network->setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
}

TQImageHelper::~TQImageHelper()
{
    // Replies die with the manager; their finished handlers must not run into a half-gone cache.
    for (QNetworkReply *reply : qAsConst(m_pending))
        reply->disconnect(this);
}

void TQImageHelper::SetDefaultImage(const QString &path)
{
    TQImageHelper *self = GetInstance();
    self->m_defaultPath = path;
    self->m_default = QPixmap(path);
    self->m_defaultFile.clear();
    if (self->m_default.isNull() && !path.isEmpty())
        qCWarning(lcImageCache) << "default picture" << path << "cannot be read; a grey square stands in";
}

void TQImageHelper::SetImageCachaPath(const QDir &dir)
{
    TQImageHelper *self = GetInstance();
    self->m_cacheDir = dir;
    self->m_cacheDirSet = true;
    self->m_defaultFile.clear();
    if (!dir.mkpath(QStringLiteral(".")))
        qCWarning(lcImageCache) << "cache folder" << dir.path() << "cannot be created";
}

void TQImageHelper::SetDownloadLimits(qint64 maxBytes, int deadlineMs)
{
    GetInstance()->m_maxBytes = maxBytes;
    GetInstance()->m_deadlineMs = deadlineMs;
}

QDir TQImageHelper::cacheDir() const
{
    if (m_cacheDirSet)
        return m_cacheDir;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/ze-vovizi/cache"));
}

QString TQImageHelper::CacheFileOf(const QUrl &url)
{
    return GetInstance()->cacheDir().filePath(keyOf(url) + QStringLiteral(".png"));
}

QPixmap TQImageHelper::GetCatchLogoByUrl(const QUrl &url, bool download)
{
    return GetInstance()->lookup(url, download);
}

QString TQImageHelper::GetCachePathByUrl(const QUrl &url)
{
    TQImageHelper *self = GetInstance();
    if (!isFetchable(url))
        return {};
    self->lookup(url, true);
    const QString file = CacheFileOf(url);
    return QFileInfo(file).isFile() ? file : QString();
}

QPixmap TQImageHelper::lookup(const QUrl &url, bool download)
{
    if (!isFetchable(url))
        return GetDefaultImage();
    const QString key = keyOf(url);
    QPixmap pixmap;
    if (QPixmapCache::find(memoryKey(key), &pixmap))
        return pixmap;
    const QString file = cacheDir().filePath(key + QStringLiteral(".png"));
    if (QFileInfo(file).isFile()) {
        QFile in(file);
        QImage image;
        if (in.open(QIODevice::ReadOnly))
            image = decode(&in);
        if (!image.isNull()) {
            pixmap = QPixmap::fromImage(image);
            QPixmapCache::insert(memoryKey(key), pixmap);
            return pixmap;
        }
        qCWarning(lcImageCache) << "unreadable cache file removed:" << file;
        QFile::remove(file);
    }
    const auto failed = m_failedAt.constFind(key);
    if (failed != m_failedAt.constEnd()) {
        if (QDateTime::currentMSecsSinceEpoch() - failed.value() < RetryAfterMs)
            return GetDefaultImage();
        m_failedAt.erase(failed);
    }
    if (download && !m_pending.contains(key))
        startDownload(url, key);
    return {};
}

void TQImageHelper::startDownload(const QUrl &url, const QString &key)
{
    QNetworkRequest request(url);
    request.setMaximumRedirectsAllowed(MaxRedirects);
    QNetworkReply *reply = m_network->get(request);
    reply->setProperty("imageUrl", url);
    reply->setProperty("imageKey", key);
    m_pending.insert(key, reply);

    const QString scheme = url.scheme().toLower();
    connect(reply, &QNetworkReply::redirected, this, [reply, scheme](const QUrl &target) {
        // A redirect keeps the scheme: no downgrade to http, no jump to file: or another protocol.
        if (target.scheme().toLower() == scheme && !target.host().isEmpty())
            emit reply->redirectAllowed();
        else
            reply->abort();
    });
    const qint64 maxBytes = m_maxBytes;
    auto checkSize = [reply, maxBytes](qint64 received, qint64 total) {
        if (received > maxBytes || total > maxBytes)
            reply->abort();
    };
    connect(reply, &QNetworkReply::downloadProgress, this, checkSize);
    connect(reply, &QNetworkReply::metaDataChanged, this, [reply, maxBytes] {
        if (reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > maxBytes)
            reply->abort();
    });
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
    deadline->start(m_deadlineMs);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finishDownload(reply); });
}

void TQImageHelper::finishDownload(QNetworkReply *reply)
{
    reply->deleteLater();
    QUrl url = reply->property("imageUrl").toUrl();
    const QString key = reply->property("imageKey").toString();
    m_pending.remove(key);

    QImage image;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() == QNetworkReply::NoError && status == 200) {
        QByteArray body = reply->readAll();
        if (body.size() <= m_maxBytes) {
            QBuffer buffer(&body);
            buffer.open(QIODevice::ReadOnly);
            image = decode(&buffer);
        }
    }
    bool stored = false;
    if (!image.isNull()) {
        const QDir dir = cacheDir();
        dir.mkpath(QStringLiteral("."));
        QSaveFile out(dir.filePath(key + QStringLiteral(".png")));
        stored = out.open(QIODevice::WriteOnly) && image.save(&out, "PNG") && out.commit();
        QPixmapCache::insert(memoryKey(key), QPixmap::fromImage(image));
        if (!stored)
            qCWarning(lcImageCache) << "picture kept in memory only; cache folder not writable:" << dir.path();
    }
    if (image.isNull()) {
        // The host and path are enough to find the fault; queries may carry signatures.
        qCWarning(lcImageCache) << "picture not loaded:" << url.toDisplayString(QUrl::RemoveQuery | QUrl::RemoveUserInfo)
                                << "status" << status << reply->errorString();
        m_failedAt.insert(key, QDateTime::currentMSecsSinceEpoch());
    }
    emit UrlImageLoaded(url);
}

QPixmap TQImageHelper::GetDefaultImage()
{
    TQImageHelper *self = GetInstance();
    if (self->m_default.isNull())
        self->m_default = placeholder();
    return self->m_default;
}

QString TQImageHelper::GetDefaultImagePath()
{
    TQImageHelper *self = GetInstance();
    if (!self->m_defaultPath.isEmpty() && !self->m_defaultPath.startsWith(QLatin1Char(':')) &&
        QFileInfo(self->m_defaultPath).isFile())
        return QFileInfo(self->m_defaultPath).absoluteFilePath();
    if (!self->m_defaultFile.isEmpty() && QFileInfo(self->m_defaultFile).isFile())
        return self->m_defaultFile;
    // A resource (or the grey stand-in) is not a file for readers outside Qt: write it out once.
    const QDir dir = self->cacheDir();
    dir.mkpath(QStringLiteral("."));
    const QString name = QStringLiteral("default-%1.png")
        .arg(QString::fromLatin1(QCryptographicHash::hash(self->m_defaultPath.toUtf8(), QCryptographicHash::Sha1).toHex()));
    QSaveFile out(dir.filePath(name));
    if (!(out.open(QIODevice::WriteOnly) && GetDefaultImage().toImage().save(&out, "PNG") && out.commit())) {
        qCWarning(lcImageCache) << "default picture cannot be written into" << dir.path();
        return {};
    }
    self->m_defaultFile = dir.filePath(name);
    return self->m_defaultFile;
}

QPixmap TQImageHelper::TrimLogo(const QPixmap &logo, int shape, int size, QColor border)
{
    if (size <= 0)
        return {};
    QPixmap result(size, size);
    result.fill(Qt::transparent);
    if (logo.isNull())
        return result;
    const QPixmap filled = logo.scaled(size, size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    const QRect source((filled.width() - size) / 2, (filled.height() - size) / 2, size, size);

    QPainterPath clip;
    const QRectF area(0, 0, size, size);
    if (shape == 1)
        clip.addEllipse(area);
    else if (shape == 2)
        clip.addRoundedRect(area, size / 6.0, size / 6.0);
    else
        clip.addRect(area);

    QPainter painter(&result);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.setClipPath(clip);
    painter.drawPixmap(QRect(0, 0, size, size), filled, source);
    painter.setClipping(false);
    if (border.isValid() && border.alpha() > 0) {
        painter.setPen(QPen(border, 1));
        painter.setBrush(Qt::NoBrush);
        const QRectF ring = area.adjusted(0.5, 0.5, -0.5, -0.5);
        if (shape == 1)
            painter.drawEllipse(ring);
        else if (shape == 2)
            painter.drawRoundedRect(ring, size / 6.0, size / 6.0);
        else
            painter.drawRect(ring);
    }
    return result;
}

void TQImageHelper::AddMask(QPixmap &logo, const QPixmap &mask)
{
    if (logo.isNull() || mask.isNull())
        return;
    QPainter painter(&logo);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(logo.rect(), mask);
}

void TQImageHelper::AddStatus(QPixmap &logo, const QPixmap &status)
{
    if (logo.isNull() || status.isNull())
        return;
    const QSize room(logo.width() / 2, logo.height() / 2);
    const QSize badge = status.width() <= room.width() && status.height() <= room.height()
        ? status.size() : status.size().scaled(room, Qt::KeepAspectRatio);
    QPainter painter(&logo);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(QRect(QPoint(logo.width() - badge.width(), logo.height() - badge.height()), badge), status);
}
