#pragma once
// The one picture cache of the client (the maker's utility library names it TQImageHelper):
// avatars, course and lesson pictures and question pictures fetched by URL into a cache folder,
// one file per URL named by the SHA-1 of the full URL, and announced when they arrive.
// Only http and https addresses are fetched; TLS errors are never ignored, a redirect must keep
// its scheme, a download has an overall deadline and a size cap, and what arrives must decode as
// a picture of bounded dimensions before it is stored (re-encoded as PNG, owner-only, through the
// configuration folder's guard, as the cache folder lies in it).
// Decoding, storing and scaling run on worker threads; what they make is handed back to the GUI
// thread, and in memory a picture is kept no larger than DisplaySide on either side (callers show
// pictures smaller than that).
// GUI thread only: every static call goes to the one instance, a child of the application object.

#include <QColor>
#include <QDir>
#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

namespace platform {
class ConfigFileCopy;
}

class BoundedNetworkAccess;
class QNetworkReply;
class QThreadPool;

class TQImageHelper : public QObject {
    Q_OBJECT
public:
    // The cache object; created on the first call, owned by the application object.
    static TQImageHelper *GetInstance();

    // A picture (file or resource path) shown for a URL that cannot be fetched or failed to load,
    // and for avatars without one. Until it is set, a plain grey square stands in.
    static void SetDefaultImage(const QString &path);
    // The folder of the cached files, created when missing. Until it is set, "ze-vovizi/cache"
    // under the user's configuration folder.
    static void SetImageCachaPath(const QDir &dir);

    // The largest side of a picture as GetCatchLogoByUrl gives it (larger ones are scaled down,
    // keeping their proportions).
    static constexpr int DisplaySide = 1024;

    // The cached picture of a URL, or a null pixmap while it is not in the cache; with `download`
    // true a missing picture is fetched once and `UrlImageLoaded` follows. A URL that is not
    // http(s) and a URL whose download failed (for a minute) give the default picture at once.
    // A large picture in the cache folder that is not in memory is read on a worker: null at
    // first, then `UrlImageLoaded`. Never blocks on more than a small picture's reading and
    // decoding; what is no file in a picture's place is not opened.
    static QPixmap GetCatchLogoByUrl(const QUrl &url, bool download);
    // Calls `slot` once, on the GUI thread, when the picture of `url` has been loaded (or has
    // failed), just before `UrlImageLoaded`; unlike that signal it reaches only the waiters of
    // this URL. Nothing is called once `context` is gone.
    static void WhenLoaded(const QUrl &url, QObject *context, std::function<void(QUrl &)> slot);
    // The local file of a cached picture, or an empty text while there is none (a download is
    // then started, as above). The file is a private copy of the cached one, for readers that open
    // it by its path (a text browser, the student video's icon): read once through the cache
    // folder's guard, a picture by its header, owner-only in the process's folder of copies, so
    // nothing put in the cache file's place afterwards reaches them. One copy per URL (made again
    // when the cache file was replaced), kept for the latest MaxPictureCopies URLs asked for and
    // removed with the cache (or the process). Reads the file, at most 8 MiB, on the calling thread.
    static QString GetCachePathByUrl(const QUrl &url);
    static constexpr int MaxPictureCopies = 64;
    // Where the picture of a URL is (or would be) kept: <cache folder>/<sha1 of the URL>.png.
    static QString CacheFileOf(const QUrl &url);

    static QPixmap GetDefaultImage();
    // The default picture as a local file for readers that take a file name: a private copy as
    // above, of the default's file or of the picture (a resource, the grey square) as PNG; empty
    // when no copy can be made.
    static QString GetDefaultImagePath();

    // The avatar shaped for a list: `shape` 1 a circle, 2 a rounded square, others a square;
    // `size` x `size` pixels, the picture cropped to fill it, with a 1-pixel ring in `border`
    // (none when the colour is transparent or invalid).
    static QPixmap TrimLogo(const QPixmap &logo, int shape, int size, QColor border);
    // Lays `mask` over the whole avatar (scaled to it).
    static void AddMask(QPixmap &logo, const QPixmap &mask);
    // Lays a status badge into the avatar's bottom-right corner, at half its size at most.
    static void AddStatus(QPixmap &logo, const QPixmap &status);

    // Test seam: the size cap of one download in bytes (default 8 MiB) and its overall deadline.
    static void SetDownloadLimits(qint64 maxBytes, int deadlineMs);

signals:
    // A download of this URL has finished (stored, or failed and the default stands in).
    void UrlImageLoaded(QUrl &url);

private:
    explicit TQImageHelper(QObject *parent);
    ~TQImageHelper() override;

    struct Decoded;
    struct Waiter {
        QPointer<QObject> context;
        std::function<void(QUrl &)> slot;
    };

    QPixmap lookup(const QUrl &url, bool download);
    void startDownload(const QUrl &url, const QString &key);
    void finishDownload(QNetworkReply *reply);
    // Decodes a cache file on a worker: its content, or (null) what the worker reads.
    void startReadingFile(const QUrl &url, const QString &key, const QString &file, QByteArray content);
    void finishDecoding(const Decoded &decoded);
    void announce(QUrl url, const QString &key);
    QDir cacheDir() const;

    BoundedNetworkAccess *m_network = nullptr;   // every download held to m_maxBytes as read
    QDir m_cacheDir;
    bool m_cacheDirSet = false;
    QString m_defaultPath;
    QPixmap m_default;
    std::unique_ptr<platform::ConfigFileCopy> m_defaultCopy;   // for GetDefaultImagePath
    // A private copy GetCachePathByUrl handed out, of the file the stamp names.
    struct PictureCopy {
        QString key;
        QString stamp;
        std::unique_ptr<platform::ConfigFileCopy> copy;
    };
    std::vector<PictureCopy> m_copies;   // the latest asked for last
    QHash<QString, QNetworkReply *> m_pending;   // by cache key: one download per URL at a time
    QHash<QString, qint64> m_failedAt;           // by cache key: when its download failed (ms since epoch)
    QSet<QString> m_decoding;                    // by cache key: on a worker now
    QMultiHash<QString, Waiter> m_waiters;       // by cache key
    int m_waitersAfterSweep = 0;
    QString m_arrivedKey;                        // the picture being announced, while it is
    QPixmap m_arrived;
    QThreadPool *m_workers;                      // decoding, storing and scaling; waited for on destruction
    qint64 m_maxBytes = 8 * 1024 * 1024;
    int m_deadlineMs = 30000;
};
