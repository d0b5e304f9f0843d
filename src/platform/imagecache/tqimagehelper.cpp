#include "tqimagehelper.h"

#include <platform/configfiles.h>
#include <platform/netaccess/boundednetworkaccess.h>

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
#include <QStandardPaths>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>

#include <sys/stat.h>

Q_LOGGING_CATEGORY(lcImageCache, "app.platform.imagecache", QtInfoMsg)

namespace {

QPointer<TQImageHelper> g_instance;

constexpr int MaxSide = 4096;              // a larger picture is refused before it is decoded
constexpr qint64 RetryAfterMs = 60 * 1000; // a failed URL shows the default meanwhile
constexpr int MaxRedirects = 5;
// A cached file up to this many pixels is decoded on the spot (a few milliseconds); a larger one
// on a worker.
constexpr qint64 InlinePixels = 512 * 512;
constexpr int MinWaitersSwept = 1024;
// The cache folder lies in the user's configuration folder, so its files are read and written
// through that folder's guard: what is no file in a picture's place (a FIFO, whose open() would
// hold the GUI thread for good, a folder, a device) is neither read nor replaced, and a file
// larger than any picture this cache stores is not read into memory.
constexpr qint64 MaxCacheFileBytes = 8 * 1024 * 1024;
// Reading a file of megabytes takes tens of milliseconds: one larger than this is read on a
// worker. Its size, taken without opening it, only chooses the thread; the guarded read decides.
constexpr qint64 InlineFileBytes = 256 * 1024;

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

// What memory keeps of a picture: no side larger than callers show.
QImage forDisplay(const QImage &image)
{
    const int side = TQImageHelper::DisplaySide;
    if (image.width() <= side && image.height() <= side)
        return image;
    return image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// What tells one file in a path from another (its inode, size and time of change), taken without
// opening it; empty when nothing is there.
QString fileStamp(const QString &file)
{
    struct stat st;
    if (::stat(QFile::encodeName(file).constData(), &st) != 0)
        return {};
    return QStringLiteral("%1:%2:%3:%4.%5")
        .arg(st.st_dev)
        .arg(st.st_ino)
        .arg(st.st_size)
        .arg(st.st_ctim.tv_sec)
        .arg(st.st_ctim.tv_nsec);
}

platform::FileContent readCacheFile(const QString &file)
{
    return platform::ReadConfigFile(QFile::encodeName(file).toStdString(), MaxCacheFileBytes);
}

// The picture as a PNG file of the cache; false when it is not stored (logged by the guard).
bool storeCacheFile(const QString &file, const QImage &image)
{
    QByteArray png;
    QBuffer out(&png);
    if (!out.open(QIODevice::WriteOnly) || !image.save(&out, "PNG"))
        return false;
    if (png.size() > MaxCacheFileBytes) {
        qCWarning(lcImageCache) << "picture of" << png.size() << "bytes as PNG not stored:" << file;
        return false;
    }
    return platform::WriteConfigFile(QFile::encodeName(file).toStdString(), png) == platform::FileAccess::Done;
}

QPixmap placeholder()
{
    QPixmap pixmap(120, 120);
    pixmap.fill(QColor("#dddddd"));
    return pixmap;
}

} // namespace

// What a worker made of a download or of a cache file, handed to the GUI thread.
struct TQImageHelper::Decoded {
    QUrl url;
    QString key;
    QString file;
    QImage display;        // null: not a picture (of bounded size)
    bool fromFile = false; // read from the cache folder, not downloaded
    bool keepFile = false; // from the cache folder, but nothing there or no file: left as it is
    bool stored = false;   // a download written into the cache folder
};

TQImageHelper *TQImageHelper::GetInstance()
{
    if (!g_instance)
        g_instance = new TQImageHelper(QCoreApplication::instance());
    return g_instance;
}

TQImageHelper::TQImageHelper(QObject *parent)
    : QObject(parent), m_workers(new QThreadPool(this))
{
    m_network = new BoundedNetworkAccess(m_maxBytes, this);
    m_network->setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
    // Two at a time: a burst of large pictures neither starves the other threads nor holds many
    // decoded pictures in memory at once.
    m_workers->setMaxThreadCount(2);
}

TQImageHelper::~TQImageHelper()
{
    // Workers post their results to this object: none may still be running once it is gone.
    m_workers->clear();
    m_workers->waitForDone();
    // Replies die with the manager; their finished handlers must not run into a half-gone cache.
    for (QNetworkReply *reply : qAsConst(m_pending))
        reply->disconnect(this);
}

void TQImageHelper::SetDefaultImage(const QString &path)
{
    TQImageHelper *self = GetInstance();
    self->m_defaultPath = path;
    self->m_default = QPixmap(path);
    self->m_defaultCopy.reset();
    if (self->m_default.isNull() && !path.isEmpty())
        qCWarning(lcImageCache) << "default picture" << path << "cannot be read; a grey square stands in";
}

void TQImageHelper::SetImageCachaPath(const QDir &dir)
{
    TQImageHelper *self = GetInstance();
    self->m_cacheDir = dir;
    self->m_cacheDirSet = true;
    if (!dir.mkpath(QStringLiteral(".")))
        qCWarning(lcImageCache) << "cache folder" << dir.path() << "cannot be created";
}

void TQImageHelper::SetDownloadLimits(qint64 maxBytes, int deadlineMs)
{
    GetInstance()->m_maxBytes = maxBytes;
    GetInstance()->m_network->setMaxReplyBytes(maxBytes);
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

void TQImageHelper::WhenLoaded(const QUrl &url, QObject *context, std::function<void(QUrl &)> slot)
{
    TQImageHelper *self = GetInstance();
    if (self->m_waiters.size() >= qMax(MinWaitersSwept, 2 * self->m_waitersAfterSweep)) {
        // Waiters whose object is gone, for pictures that are slow to come.
        for (auto it = self->m_waiters.begin(); it != self->m_waiters.end();)
            it = it->context ? std::next(it) : self->m_waiters.erase(it);
        self->m_waitersAfterSweep = self->m_waiters.size();
    }
    self->m_waiters.insert(keyOf(url), Waiter{context, std::move(slot)});
}

QString TQImageHelper::GetCachePathByUrl(const QUrl &url)
{
    TQImageHelper *self = GetInstance();
    if (!isFetchable(url))
        return {};
    const QString key = keyOf(url);
    const QString file = CacheFileOf(url);
    const QString stamp = fileStamp(file);
    auto known = std::find_if(self->m_copies.begin(), self->m_copies.end(), [&key](const PictureCopy &copy) { return copy.key == key; });
    if (known != self->m_copies.end()) {
        // The latest asked for goes last; a copy of a file since replaced goes.
        std::rotate(known, known + 1, self->m_copies.end());
        if (self->m_copies.back().stamp == stamp && !stamp.isEmpty())
            return QFile::decodeName(self->m_copies.back().copy->path().c_str());
        self->m_copies.pop_back();
    }
    // Read from the descriptor the guard checked, and handed on as read: no reader opens the
    // cache file itself.
    platform::FileContent cached = readCacheFile(file);
    if (cached.access == platform::FileAccess::Done) {
        QBuffer buffer(&cached.content);
        buffer.open(QIODevice::ReadOnly);
        const bool picture = QImageReader(&buffer).canRead();
        buffer.close();
        if (picture) {
            PictureCopy made{key, stamp,
                             std::make_unique<platform::ConfigFileCopy>(QFile::encodeName(file).toStdString(), std::move(cached),
                                                                        MaxCacheFileBytes)};
            if (made.copy->path().empty())
                return {};   // no private folder (logged)
            if (int(self->m_copies.size()) >= MaxPictureCopies)
                self->m_copies.erase(self->m_copies.begin());
            self->m_copies.push_back(std::move(made));
            return QFile::decodeName(self->m_copies.back().copy->path().c_str());
        }
    }
    // Fetched (or put right) meanwhile; asked again once it has come.
    self->lookup(url, true);
    return {};
}

QPixmap TQImageHelper::lookup(const QUrl &url, bool download)
{
    if (!isFetchable(url))
        return GetDefaultImage();
    const QString key = keyOf(url);
    if (key == m_arrivedKey)
        return m_arrived;
    QPixmap pixmap;
    if (QPixmapCache::find(memoryKey(key), &pixmap))
        return pixmap;
    if (m_decoding.contains(key))
        return {};
    const QString file = cacheDir().filePath(key + QStringLiteral(".png"));
    if (QFileInfo(file).size() > InlineFileBytes) {
        startReadingFile(url, key, file, QByteArray());
        return {};
    }
    // Read from the descriptor the guard checked: no window in which a FIFO put in the file's
    // place could be opened.
    platform::FileContent cached = readCacheFile(file);
    if (cached.access == platform::FileAccess::Done) {
        QBuffer buffer(&cached.content);
        buffer.open(QIODevice::ReadOnly);
        const QSize size = QImageReader(&buffer).size();
        if (size.isValid() && qint64(size.width()) * size.height() > InlinePixels) {
            startReadingFile(url, key, file, cached.content);
            return {};
        }
        buffer.seek(0);
        const QImage image = decode(&buffer);
        if (!image.isNull()) {
            pixmap = QPixmap::fromImage(forDisplay(image));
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
    // The size cap is the network access's: it ends a reply whose picture, as read, passes it.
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

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QByteArray body;
    if (reply->error() == QNetworkReply::NoError && status == 200)
        body = reply->readAll();
    if (body.isEmpty()) {
        // The host and path are enough to find the fault; queries may carry signatures.
        qCWarning(lcImageCache) << "picture not loaded:" << url.toDisplayString(QUrl::RemoveQuery | QUrl::RemoveUserInfo)
                                << "status" << status << reply->errorString();
        m_failedAt.insert(key, QDateTime::currentMSecsSinceEpoch());
        announce(url, key);
        return;
    }
    // Decoding and re-encoding a large picture takes seconds: never on the GUI thread.
    m_decoding.insert(key);
    Decoded job;
    job.url = url;
    job.key = key;
    job.file = cacheDir().filePath(key + QStringLiteral(".png"));
    m_workers->start([this, job, body]() mutable {
        QBuffer buffer(&body);
        buffer.open(QIODevice::ReadOnly);
        const QImage image = decode(&buffer);
        if (!image.isNull()) {
            job.stored = storeCacheFile(job.file, image);
            job.display = forDisplay(image);
        }
        QMetaObject::invokeMethod(this, [this, job] { finishDecoding(job); }, Qt::QueuedConnection);
    });
}

void TQImageHelper::startReadingFile(const QUrl &url, const QString &key, const QString &file, QByteArray content)
{
    m_decoding.insert(key);
    Decoded job;
    job.url = url;
    job.key = key;
    job.file = file;
    job.fromFile = true;
    m_workers->start([this, job, content]() mutable {
        if (content.isNull()) {
            platform::FileContent cached = readCacheFile(job.file);
            job.keepFile = cached.access == platform::FileAccess::Missing || cached.access == platform::FileAccess::Refused;
            content = cached.content;
        }
        QBuffer in(&content);
        if (in.open(QIODevice::ReadOnly))
            job.display = forDisplay(decode(&in));
        QMetaObject::invokeMethod(this, [this, job] { finishDecoding(job); }, Qt::QueuedConnection);
    });
}

void TQImageHelper::finishDecoding(const Decoded &decoded)
{
    m_decoding.remove(decoded.key);
    if (decoded.display.isNull() && decoded.fromFile) {
        if (!decoded.keepFile) {
            qCWarning(lcImageCache) << "unreadable cache file removed:" << decoded.file;
            QFile::remove(decoded.file);
        }
        if (!m_pending.contains(decoded.key)) {
            startDownload(decoded.url, decoded.key);   // its waiters wait on for the download
            return;
        }
    }
    QPixmap pixmap;
    if (!decoded.display.isNull()) {
        pixmap = QPixmap::fromImage(decoded.display);
        QPixmapCache::insert(memoryKey(decoded.key), pixmap);
        if (!decoded.fromFile && !decoded.stored)
            qCWarning(lcImageCache) << "picture kept in memory only; cache folder not writable:" << decoded.file;
    } else if (!decoded.fromFile) {
        qCWarning(lcImageCache) << "picture not loaded:"
                                << decoded.url.toDisplayString(QUrl::RemoveQuery | QUrl::RemoveUserInfo) << "not a picture";
        m_failedAt.insert(decoded.key, QDateTime::currentMSecsSinceEpoch());
    }
    // The memory cache may drop the picture at once: those told now still get it.
    const QString arrivedKey = m_arrivedKey;
    const QPixmap arrived = m_arrived;
    m_arrivedKey = pixmap.isNull() ? QString() : decoded.key;
    m_arrived = pixmap;
    announce(decoded.url, decoded.key);
    m_arrivedKey = arrivedKey;
    m_arrived = arrived;
}

void TQImageHelper::announce(QUrl url, const QString &key)
{
    QList<Waiter> waiters = m_waiters.values(key);   // latest first
    m_waiters.remove(key);
    std::reverse(waiters.begin(), waiters.end());
    for (const Waiter &waiter : qAsConst(waiters)) {
        if (waiter.context)
            waiter.slot(url);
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
    if (!self->m_defaultCopy) {
        std::string name = "default.png";
        platform::FileContent content;
        if (!self->m_defaultPath.isEmpty() && !self->m_defaultPath.startsWith(QLatin1Char(':'))) {
            name = QFile::encodeName(self->m_defaultPath).toStdString();
            content = readCacheFile(self->m_defaultPath);
        }
        if (content.access != platform::FileAccess::Done) {
            // A resource (or the grey stand-in) is no file for readers outside Qt: its PNG.
            content.content.clear();
            QBuffer out(&content.content);
            if (!out.open(QIODevice::WriteOnly) || !GetDefaultImage().toImage().save(&out, "PNG"))
                return {};
            content.access = platform::FileAccess::Done;
        }
        self->m_defaultCopy = std::make_unique<platform::ConfigFileCopy>(name, std::move(content), MaxCacheFileBytes);
    }
    if (self->m_defaultCopy->path().empty()) {
        self->m_defaultCopy.reset();   // no private folder (logged): tried again next time
        return {};
    }
    return QFile::decodeName(self->m_defaultCopy->path().c_str());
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
