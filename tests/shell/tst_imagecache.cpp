// The picture cache against the stand-in server: one download per missing picture, the
// announcement on the GUI thread, files named by the URL's hash, and what stands in when a
// picture cannot be had.

#include <platform/imagecache/networklabel.h>
#include <platform/imagecache/tqimagehelper.h>

#include <compressedbodies.h>
#include <hostilereplies.h>
#include <nonfile.h>
#include <recorder.h>
#include <standinserver.h>
#include <testsupport.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QPainter>
#include <QPixmapCache>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

#include <sys/stat.h>

namespace {

// Answers every connection with one HTTP redirect to `target`.
class Redirector : public QTcpServer {
public:
    explicit Redirector(QByteArray target) : m_target(std::move(target))
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    socket->write("HTTP/1.1 302 Found\r\nLocation: " + m_target + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

private:
    QByteArray m_target;
};

QColor pixelOf(const QPixmap &pixmap, int x, int y) { return pixmap.toImage().pixelColor(x, y); }

// Far longer than a look-up takes on a loaded machine; a FIFO is released after it, so that a
// look-up blocked on one fails the case.
constexpr int NonFileBoundMs = 20000;
// The longest the GUI thread may be held.
constexpr double MaxPauseMs = 200;

int modeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// The announcements of the cache (QSignalSpy cannot record a QUrl& argument).
class Announced : public QObject {
public:
    Announced()
    {
        connect(TQImageHelper::GetInstance(), &TQImageHelper::UrlImageLoaded, this, [this](QUrl &url) {
            urls << url;
            threads << QThread::currentThread();
        }, Qt::DirectConnection);
    }
    bool wait(int count = 1) { return QTest::qWaitFor([&] { return urls.size() >= count; }, 10000); }
    QList<QUrl> urls;
    QList<QThread *> threads;
};

} // namespace

class TestImageCache : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void firstAskDownloadsOnceThenServesFromCache();
    void announcementIsOnGuiThreadWithTheUrl();
    void cacheFileIsHashOfFullUrl();
    void failedPictureGivesDefault_data();
    void failedPictureGivesDefault();
    void redirectKeepsScheme_data();
    void redirectKeepsScheme();
    void oversizedDownloadRefused();
    void compressedDownload_data();
    void compressedDownload();
    void unreadableCacheFileIsFetchedAgain();
    void cachePathByUrl();
    void cachePathIsAPrivateCopy_data();
    void cachePathIsAPrivateCopy();
    void privateCopiesAreBounded();
    void defaultImagePathIsAFile();
    void trimLogoShapes_data();
    void trimLogoShapes();
    void maskAndStatus();
    void labelShowsPictureAndIgnoresOtherUrls();
    void waitersOfOneUrlOnly();
    void largeCachedPictureIsDecodedOnAWorker_data();
    void largeCachedPictureIsDecodedOnAWorker();
    void cacheFileThatIsNoFileIsLeft_data();
    void cacheFileThatIsNoFileIsLeft();
    void oversizedCacheFileIsNotRead();

private:
    QUrl imageUrl(const QString &path) const { return QUrl(m_server->baseUrl() + path); }
    int getsOf(const QString &path) const { return m_server->recorder().requestsTo(path).size(); }

    std::unique_ptr<standin::StandinServer> m_server;
    std::unique_ptr<QTemporaryDir> m_cache;
};

void TestImageCache::initTestCase()
{
    m_server = std::make_unique<standin::StandinServer>(standin::StandinOptions{});
    QString error;
    QVERIFY2(m_server->start(&error), qPrintable(error));
}

void TestImageCache::init()
{
    // A fresh folder per test, so every test starts from an empty cache on disk.
    m_cache = std::make_unique<QTemporaryDir>();
    QVERIFY(m_cache->isValid());
    TQImageHelper::SetImageCachaPath(QDir(m_cache->path()));
    TQImageHelper::SetDownloadLimits(8 * 1024 * 1024, 30000);
    QPixmapCache::clear();
    m_server->recorder().clear();
}

void TestImageCache::firstAskDownloadsOnceThenServesFromCache()
{
    const QUrl url = imageUrl("/images/course/101.png");
    Announced loaded;
    QVERIFY(TQImageHelper::GetCatchLogoByUrl(url, true).isNull());
    QVERIFY(TQImageHelper::GetCatchLogoByUrl(url, true).isNull());   // still waiting: no second download
    QVERIFY(loaded.wait());
    QCOMPARE(getsOf("/images/course/101.png"), 1);

    const QPixmap picture = TQImageHelper::GetCatchLogoByUrl(url, true);
    QCOMPARE(picture.size(), QSize(260, 150));
    QTest::qWait(0);
    QCOMPARE(loaded.urls.size(), 1);
    QCOMPARE(getsOf("/images/course/101.png"), 1);
    QCOMPARE(modeOf(TQImageHelper::CacheFileOf(url)), 0600);   // stored owner-only

    // From the file alone (memory cache dropped), still without a connection.
    QPixmapCache::clear();
    QCOMPARE(TQImageHelper::GetCatchLogoByUrl(url, true).size(), QSize(260, 150));
    QCOMPARE(getsOf("/images/course/101.png"), 1);
}

void TestImageCache::announcementIsOnGuiThreadWithTheUrl()
{
    const QUrl url = imageUrl("/images/course/102.png");
    Announced loaded;
    QVERIFY(TQImageHelper::GetCatchLogoByUrl(url, true).isNull());
    QVERIFY(loaded.wait());
    QCOMPARE(loaded.urls, QList<QUrl>{url});
    QCOMPARE(loaded.threads.first(), qApp->thread());
}

void TestImageCache::cacheFileIsHashOfFullUrl()
{
    // Two URLs that differ only in the query are two files, each named by the hash of the whole URL.
    const QUrl first = imageUrl("/images/course/103.png?v=1");
    const QUrl second = imageUrl("/images/course/103.png?v=2");
    Announced loaded;
    TQImageHelper::GetCatchLogoByUrl(first, true);
    TQImageHelper::GetCatchLogoByUrl(second, true);
    QVERIFY(loaded.wait(2));
    for (const QUrl &url : {first, second}) {
        const QString expected = QDir(m_cache->path()).filePath(
            QString::fromLatin1(QCryptographicHash::hash(url.toEncoded(), QCryptographicHash::Sha1).toHex()) + ".png");
        QCOMPARE(TQImageHelper::CacheFileOf(url), expected);
        QVERIFY2(QFileInfo(expected).isFile(), qPrintable(expected));
    }
    QCOMPARE(QDir(m_cache->path()).entryList(QDir::Files).size(), 2);
}

void TestImageCache::failedPictureGivesDefault_data()
{
    QTest::addColumn<QString>("url");   // {base} = the stand-in's address
    QTest::addColumn<bool>("downloads");
    QTest::newRow("missing on the server") << "{base}/images/course/none.png" << true;
    QTest::newRow("not a picture") << "{base}/files/pc/version_info.json" << true;
    QTest::newRow("relative address") << "/images/course/101.png" << false;
    QTest::newRow("file scheme") << "file:///etc/hostname" << false;
    QTest::newRow("resource") << "qrc:/anything.png" << false;
    QTest::newRow("empty") << "" << false;
}

void TestImageCache::failedPictureGivesDefault()
{
    QFETCH(QString, url);
    QFETCH(bool, downloads);
    QPixmap red(16, 16);
    red.fill(Qt::red);
    const QString defaultFile = QDir(m_cache->path()).filePath("default-red.png");
    QVERIFY(red.save(defaultFile));
    TQImageHelper::SetDefaultImage(defaultFile);

    const QUrl address(url.replace("{base}", m_server->baseUrl()));
    Announced loaded;
    const QPixmap first = TQImageHelper::GetCatchLogoByUrl(address, true);
    if (downloads) {
        QVERIFY(first.isNull());
        QVERIFY(loaded.wait());
        QCOMPARE(loaded.urls, QList<QUrl>{address});
    }
    const QPixmap shown = TQImageHelper::GetCatchLogoByUrl(address, true);
    QCOMPARE(shown.size(), QSize(16, 16));
    QCOMPARE(pixelOf(shown, 8, 8), QColor(Qt::red));
    // Nothing lands in the cache folder but the default picture itself.
    QCOMPARE(QDir(m_cache->path()).entryList(QDir::Files), QStringList{"default-red.png"});
    // A failed URL is not fetched again at once (no request storm from a painting list).
    const int requests = m_server->recorder().requests().size();
    TQImageHelper::GetCatchLogoByUrl(address, true);
    QCOMPARE(m_server->recorder().requests().size(), requests);
    TQImageHelper::SetDefaultImage(QString());
}

void TestImageCache::redirectKeepsScheme_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("followed");
    QTest::newRow("same scheme") << "{base}/images/course/104.png" << true;
    QTest::newRow("to https") << "https://127.0.0.1:{port}/images/course/104.png" << false;
    QTest::newRow("to file") << "file:///etc/hostname" << false;
}

void TestImageCache::redirectKeepsScheme()
{
    QFETCH(QString, target);
    QFETCH(bool, followed);
    target.replace("{base}", m_server->baseUrl()).replace("{port}", QString::number(m_server->httpPort()));
    Redirector redirector(target.toUtf8());
    QVERIFY(redirector.listen(QHostAddress::LocalHost));
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/moved.png").arg(redirector.serverPort()));

    Announced loaded;
    QVERIFY(TQImageHelper::GetCatchLogoByUrl(url, true).isNull());
    QVERIFY(loaded.wait());
    QCOMPARE(getsOf("/images/course/104.png"), followed ? 1 : 0);
    const QPixmap shown = TQImageHelper::GetCatchLogoByUrl(url, true);
    QCOMPARE(shown.size(), followed ? QSize(260, 150) : TQImageHelper::GetDefaultImage().size());
    QCOMPARE(QFileInfo(TQImageHelper::CacheFileOf(url)).isFile(), followed);
}

void TestImageCache::oversizedDownloadRefused()
{
    TQImageHelper::SetDownloadLimits(100, 30000);   // the course picture is larger than that
    const QUrl url = imageUrl("/images/course/101.png?cap");
    Announced loaded;
    QVERIFY(TQImageHelper::GetCatchLogoByUrl(url, true).isNull());
    QVERIFY(loaded.wait());
    QVERIFY(!QFileInfo(TQImageHelper::CacheFileOf(url)).exists());
    QCOMPARE(TQImageHelper::GetCatchLogoByUrl(url, true).size(), TQImageHelper::GetDefaultImage().size());
}

void TestImageCache::unreadableCacheFileIsFetchedAgain()
{
    const QUrl url = imageUrl("/images/course/102.png?broken");
    QFile file(TQImageHelper::CacheFileOf(url));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    Announced loaded;
    QVERIFY(TQImageHelper::GetCatchLogoByUrl(url, true).isNull());
    QVERIFY(loaded.wait());
    QCOMPARE(TQImageHelper::GetCatchLogoByUrl(url, true).size(), QSize(260, 150));
}

// The file of a cached picture that readers of files get: a private copy, owner-only in the
// process's own folder of copies, never the cache file itself.
void TestImageCache::cachePathByUrl()
{
    const QUrl url = imageUrl("/images/avatar/30001-large.png");
    Announced loaded;
    QCOMPARE(TQImageHelper::GetCachePathByUrl(url), QString());   // not cached yet: asking starts the download
    QVERIFY(loaded.wait());
    const QString path = TQImageHelper::GetCachePathByUrl(url);
    QVERIFY2(path.contains("/voren-config-") && !path.startsWith(m_cache->path()), qPrintable(path));
    QCOMPARE(QFileInfo(path).fileName(), QFileInfo(TQImageHelper::CacheFileOf(url)).fileName());
    QCOMPARE(modeOf(path), 0600);
    QCOMPARE(testsupport::readFile(path), testsupport::readFile(TQImageHelper::CacheFileOf(url)));
    QVERIFY(!QImage(path).isNull());
    QCOMPARE(TQImageHelper::GetCachePathByUrl(url), path);   // one copy per picture
    QCOMPARE(TQImageHelper::GetCachePathByUrl(QUrl("file:///etc/hostname")), QString());
}

void TestImageCache::cachePathIsAPrivateCopy_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("lone fifo") << "lone fifo";
    QTest::newRow("huge file") << "huge file";
    QTest::newRow("dangling link") << "dangling link";
}

// What is put in the cache file's place after its path was handed out never reaches the reader
// that opens the path later (the student video's icon is read on the source's own thread, the
// question's picture when the browser lays it out): the reader opens its copy, which holds the
// picture as the guard read it.
void TestImageCache::cachePathIsAPrivateCopy()
{
    QFETCH(QString, kind);
    const QUrl url = imageUrl("/images/course/101.png?replaced-after");
    Announced loaded;
    QVERIFY(TQImageHelper::GetCatchLogoByUrl(url, true).isNull());
    QVERIFY(loaded.wait());
    const QString path = TQImageHelper::GetCachePathByUrl(url);
    QVERIFY(!path.isEmpty());
    const QString cacheFile = TQImageHelper::CacheFileOf(url);
    QVERIFY(QFile::remove(cacheFile));
    testsupport::NonFile nonFile(kind, cacheFile, NonFileBoundMs);
    QVERIFY(nonFile.isValid());
    QElapsedTimer clock;
    clock.start();
    const QImage read(path);   // as a reader of files opens it
    QVERIFY2(clock.elapsed() < NonFileBoundMs, "the reader waited on what is in the cache file's place");
    QCOMPARE(read.size(), QSize(260, 150));
    QVERIFY2(nonFile.returnedInTime(), "the reader opened the cache file");
    QVERIFY2(nonFile.untouched(), "read, written or replaced");
}

// Each URL asked for has a copy, for the latest MaxPictureCopies URLs: a lesson of many speakers
// and pictures does not fill the runtime folder (it is memory).
void TestImageCache::privateCopiesAreBounded()
{
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::green);
    QStringList paths;
    const int count = TQImageHelper::MaxPictureCopies + 3;
    for (int i = 0; i < count; ++i) {
        const QUrl url = imageUrl(QString("/images/not-on-the-server/%1.png").arg(i));
        QVERIFY(picture.save(TQImageHelper::CacheFileOf(url), "PNG"));
        paths << TQImageHelper::GetCachePathByUrl(url);
        QVERIFY(QFileInfo(paths.last()).isFile());
    }
    // The three asked for first went; every later one is there.
    for (int i = 0; i < count; ++i)
        QCOMPARE(QFileInfo::exists(paths.at(i)), i >= 3);
    QCOMPARE(getsOf("/images/not-on-the-server/0.png"), 0);
}

// A resource default is given to readers outside Qt as a private copy of its picture; so is the
// grey stand-in, and so is a default that is a file.
void TestImageCache::defaultImagePathIsAFile()
{
    TQImageHelper::SetDefaultImage(QString());
    const QString path = TQImageHelper::GetDefaultImagePath();
    QVERIFY2(path.contains("/voren-config-") && !path.startsWith(m_cache->path()), qPrintable(path));
    QCOMPARE(modeOf(path), 0600);
    QCOMPARE(QImage(path).size(), TQImageHelper::GetDefaultImage().size());
    QVERIFY(!TQImageHelper::GetDefaultImage().isNull());
    QVERIFY(QDir(m_cache->path()).entryList(QDir::Files).isEmpty());   // nothing written into the user's folder

    QPixmap red(16, 16);
    red.fill(Qt::red);
    const QString defaultFile = QDir(m_cache->path()).filePath("default-red.png");
    QVERIFY(red.save(defaultFile));
    TQImageHelper::SetDefaultImage(defaultFile);
    const QString copy = TQImageHelper::GetDefaultImagePath();
    QVERIFY(copy != defaultFile);
    QCOMPARE(testsupport::readFile(copy), testsupport::readFile(defaultFile));
    TQImageHelper::SetDefaultImage(QString());
}

// A picture sent compressed is inflated as it arrives and held to the download cap by its
// inflated size; a bomb (a few hundred KB inflating to 256 MiB) ends at the cap, the default
// stands in, and the client's memory never holds it.
void TestImageCache::compressedDownload_data()
{
    QTest::addColumn<int>("packing");   // -1: not compressed
    QTest::addColumn<bool>("bomb");
    QTest::addColumn<qint64>("announced");   // -2: the body's size on the wire
    QTest::newRow("gzip picture") << int(standin::Packing::Gzip) << false << qint64(-2);
    QTest::newRow("deflate picture") << int(standin::Packing::Zlib) << false << qint64(-2);
    QTest::newRow("gzip bomb") << int(standin::Packing::Gzip) << true << qint64(-2);
    QTest::newRow("deflate bomb") << int(standin::Packing::Zlib) << true << qint64(-2);
    QTest::newRow("bare deflate bomb, no length") << int(standin::Packing::RawDeflate) << true << qint64(-1);
    QTest::newRow("plain, announced short, endless") << -1 << true << qint64(0);
}

void TestImageCache::compressedDownload()
{
    QFETCH(int, packing);
    QFETCH(bool, bomb);
    QFETCH(qint64, announced);
    TQImageHelper::SetDownloadLimits(1024 * 1024, 30000);
    QImage picture(260, 150, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QByteArray png;
    QBuffer out(&png);
    QVERIFY(out.open(QIODevice::WriteOnly) && picture.save(&out, "PNG"));
    testsupport::BodyServer server;
    testsupport::BodyServer::Body body;
    if (packing < 0) {
        body.data = png;   // the picture again and again, announced as half of it
        body.endless = true;
        body.chunkBytes = 64 * 1024;
        announced = png.size() / 2;
    } else {
        const auto packingKind = standin::Packing(packing);
        body.data = bomb ? standin::compressedBomb(qint64(256) * 1024 * 1024, packingKind) : standin::packed(png, packingKind);
        body.headers = standin::encodingHeader(packingKind);
    }
    body.announced = announced;
    server.serve("/avatar.png", body);
    const QUrl url(server.base() + "/avatar.png");

    QVERIFY(testsupport::resetPeakResident());
    const double before = testsupport::residentMib();
    Announced loaded;
    QVERIFY(TQImageHelper::GetCatchLogoByUrl(url, true).isNull());
    QVERIFY(loaded.wait());
    const double grownMib = testsupport::peakResidentMib() - before;
    qInfo("peak resident memory grew by %.1f MiB", grownMib);
    const QPixmap shown = TQImageHelper::GetCatchLogoByUrl(url, true);
    if (bomb) {
        QCOMPARE(shown.size(), TQImageHelper::GetDefaultImage().size());
        QVERIFY(!QFileInfo::exists(TQImageHelper::CacheFileOf(url)));
    } else {
        QCOMPARE(shown.size(), QSize(260, 150));
        QCOMPARE(pixelOf(shown, 130, 75), QColor(Qt::blue));
    }
    QCOMPARE(server.requested, QStringList{"/avatar.png"});
    // The cap, its pieces and the sanitizer's quarantine of 32 MB; a bomb inflated whole takes
    // 256 MB at once.
    QVERIFY2(grownMib < 96, qPrintable(QString("peak resident memory grew by %1 MiB").arg(grownMib)));
}

void TestImageCache::trimLogoShapes_data()
{
    QTest::addColumn<int>("shape");
    QTest::addColumn<bool>("cornerTransparent");
    QTest::newRow("circle") << 1 << true;
    QTest::newRow("rounded square") << 2 << true;
    QTest::newRow("square") << 0 << false;
}

void TestImageCache::trimLogoShapes()
{
    QFETCH(int, shape);
    QFETCH(bool, cornerTransparent);
    QPixmap wide(120, 60);   // cropped to fill: the middle of a wide picture
    wide.fill(Qt::blue);
    QPainter(&wide).fillRect(0, 0, 30, 60, Qt::green);
    const QPixmap logo = TQImageHelper::TrimLogo(wide, shape, 30, QColor("#ffffff"));
    QCOMPARE(logo.size(), QSize(30, 30));
    QCOMPARE(pixelOf(logo, 15, 15), QColor(Qt::blue));
    const QColor ring = pixelOf(logo, 15, 0);   // the white ring (antialiased)
    QVERIFY2(ring.red() > 200 && ring.green() > 200 && ring.alpha() > 200, qPrintable(ring.name(QColor::HexArgb)));
    QCOMPARE(pixelOf(logo, 0, 0).alpha() == 0, cornerTransparent);
    QVERIFY(pixelOf(logo, 2, 15).green() < 50);           // the green left edge was cropped away
}

void TestImageCache::maskAndStatus()
{
    QPixmap logo(40, 40);
    logo.fill(Qt::blue);
    QPixmap mask(10, 10);
    mask.fill(QColor(255, 0, 0, 255));
    TQImageHelper::AddMask(logo, mask);
    QCOMPARE(pixelOf(logo, 0, 0), QColor(Qt::red));
    QCOMPARE(pixelOf(logo, 39, 39), QColor(Qt::red));

    QPixmap avatar(40, 40);
    avatar.fill(Qt::blue);
    QPixmap badge(100, 100);   // larger than the avatar: shrunk into its corner quarter
    badge.fill(Qt::green);
    TQImageHelper::AddStatus(avatar, badge);
    QCOMPARE(pixelOf(avatar, 39, 39), QColor(Qt::green));
    QCOMPARE(pixelOf(avatar, 20, 20), QColor(Qt::green));
    QCOMPARE(pixelOf(avatar, 19, 19), QColor(Qt::blue));
    QCOMPARE(pixelOf(avatar, 0, 39), QColor(Qt::blue));
}

void TestImageCache::labelShowsPictureAndIgnoresOtherUrls()
{
    NetworkLabel label;
    label.resize(130, 75);
    const QUrl url = imageUrl("/images/course/104.png");
    label.SetUrl(url);
    QVERIFY(label.GetPicture().isNull());
    QUrl other = imageUrl("/images/course/elsewhere.png");
    emit TQImageHelper::GetInstance()->UrlImageLoaded(other);   // another picture's news changes nothing
    QVERIFY(label.GetPicture().isNull());
    QTRY_VERIFY_WITH_TIMEOUT(!label.GetPicture().isNull(), 10000);
    QCOMPARE(label.pixmap(Qt::ReturnByValue).size(), QSize(130, 75));

    TQNetworkLabelImage cached;   // the second name; a cached picture shows at once
    cached.SetUrl(url);
    QCOMPARE(cached.GetPicture().size(), QSize(260, 150));
    QCOMPARE(getsOf("/images/course/104.png"), 1);
}

// A waiter hears of its own picture only, once, in the order of asking, and not after its object
// is gone; the picture is there when it is told.
void TestImageCache::waitersOfOneUrlOnly()
{
    const QUrl first = imageUrl("/images/course/101.png?waiters");
    const QUrl second = imageUrl("/images/course/102.png?waiters");
    QStringList heard;
    QObject owner;
    auto *gone = new QObject;
    QList<QSize> sizes;
    auto listen = [&](const QUrl &url, QObject *context, const QString &name) {
        TQImageHelper::WhenLoaded(url, context, [&heard, &sizes, name](QUrl &loaded) {
            heard << name + " " + loaded.query();
            sizes << TQImageHelper::GetCatchLogoByUrl(loaded, true).size();
        });
    };
    QVERIFY(TQImageHelper::GetCatchLogoByUrl(first, true).isNull());
    listen(first, &owner, "a");
    listen(first, gone, "gone");
    listen(first, &owner, "b");
    listen(second, &owner, "other");
    delete gone;
    Announced loaded;
    QVERIFY(loaded.wait());
    QCOMPARE(loaded.urls, QList<QUrl>{first});
    QCOMPARE(heard, (QStringList{"a waiters", "b waiters"}));
    QCOMPARE(sizes, (QList<QSize>{QSize(260, 150), QSize(260, 150)}));
    // Told once: the same picture fetched again reaches nobody; the other address's waiter
    // hears of its own.
    QPixmapCache::clear();
    QVERIFY(QFile::remove(TQImageHelper::CacheFileOf(first)));
    QVERIFY(TQImageHelper::GetCatchLogoByUrl(first, true).isNull());
    QVERIFY(loaded.wait(2));
    QCOMPARE(heard, (QStringList{"a waiters", "b waiters"}));
    QVERIFY(TQImageHelper::GetCatchLogoByUrl(second, true).isNull());
    QVERIFY(loaded.wait(3));
    QCOMPARE(heard, (QStringList{"a waiters", "b waiters", "other waiters"}));
}

QTEST_MAIN(TestImageCache)
#include "tst_imagecache.moc"

// A cached picture larger than what is decoded on the spot comes from the file through a worker,
// without a download.
void TestImageCache::largeCachedPictureIsDecodedOnAWorker_data()
{
    QTest::addColumn<bool>("noise");
    QTest::newRow("many pixels in a small file") << false;
    QTest::newRow("a file of megabytes") << true;
}

void TestImageCache::largeCachedPictureIsDecodedOnAWorker()
{
    QFETCH(bool, noise);
    const QUrl url = imageUrl("/images/not-on-the-server.png");
    QImage picture(1000, 800, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    quint32 seed = 1;
    for (int y = 0; noise && y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if ((x - 500) * (x - 500) + (y - 400) * (y - 400) > 100) {
                seed = seed * 1664525u + 1013904223u;
                picture.setPixel(x, y, seed >> 8);
            }
    const QString path = TQImageHelper::CacheFileOf(url);
    QVERIFY(picture.save(path, "PNG"));
    QVERIFY(noise == (QFileInfo(path).size() > 1024 * 1024));
    Announced loaded;
    const double cpuBefore = testsupport::threadCpuMs();
    QVERIFY(TQImageHelper::GetCatchLogoByUrl(url, true).isNull());
    const double heldMs = testsupport::threadCpuMs() - cpuBefore;
    QVERIFY2(heldMs < MaxPauseMs, qPrintable(QString::number(heldMs)));
    const QString copy = TQImageHelper::GetCachePathByUrl(url);   // a picture: readers may have it meanwhile
    QCOMPARE(testsupport::readFile(copy), testsupport::readFile(path));
    QVERIFY(loaded.wait());
    const QPixmap shown = TQImageHelper::GetCatchLogoByUrl(url, true);
    QCOMPARE(shown.size(), QSize(1000, 800));
    QCOMPARE(pixelOf(shown, 500, 400), QColor(Qt::blue));
    QCOMPARE(TQImageHelper::GetCachePathByUrl(url), copy);
    QCOMPARE(getsOf("/images/not-on-the-server.png"), 0);
}

// What is no file in a cached picture's place is neither opened (a FIFO's open() would hold the
// GUI thread for good) nor replaced: the picture is fetched and kept in memory only.
void TestImageCache::cacheFileThatIsNoFileIsLeft_data()
{
    QTest::addColumn<QString>("kind");
    for (const QString &kind : testsupport::nonFileKinds())
        QTest::newRow(qPrintable(kind)) << kind;
}

void TestImageCache::cacheFileThatIsNoFileIsLeft()
{
    QFETCH(QString, kind);
    const QUrl url = imageUrl("/images/course/103.png?in-place-of-the-file");
    testsupport::NonFile nonFile(kind, TQImageHelper::CacheFileOf(url), NonFileBoundMs);
    QVERIFY(nonFile.isValid());
    Announced loaded;
    const double cpuBefore = testsupport::threadCpuMs();
    QVERIFY(TQImageHelper::GetCatchLogoByUrl(url, true).isNull());
    const double heldMs = testsupport::threadCpuMs() - cpuBefore;
    QVERIFY2(heldMs < MaxPauseMs, qPrintable(QString::number(heldMs)));
    QVERIFY(loaded.wait());
    QCOMPARE(TQImageHelper::GetCatchLogoByUrl(url, true).size(), QSize(260, 150));   // from memory
    // Out of memory, the file is looked at again (and the picture fetched again): still no file.
    QPixmapCache::clear();
    QCOMPARE(TQImageHelper::GetCachePathByUrl(url), QString());
    QVERIFY(loaded.wait(2));
    QVERIFY2(nonFile.returnedInTime(), "a look-up waited on the file");
    QVERIFY2(nonFile.untouched(), "read, written or replaced");
    QCOMPARE(getsOf("/images/course/103.png"), 2);
}

// A cache file far larger than any picture the cache stores (a sparse 2 GB file) is not read: no
// memory taken, no pause. The picture is fetched and kept in memory; the file, refused, is left
// as it is.
void TestImageCache::oversizedCacheFileIsNotRead()
{
    const QUrl url = imageUrl("/images/course/104.png?oversized");
    const QString path = TQImageHelper::CacheFileOf(url);
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(2LL * 1024 * 1024 * 1024));
    }
    Announced loaded;
    const double memoryBefore = testsupport::residentMib();
    const double cpuBefore = testsupport::threadCpuMs();
    QVERIFY(TQImageHelper::GetCatchLogoByUrl(url, true).isNull());
    QCOMPARE(TQImageHelper::GetCachePathByUrl(url), QString());
    const double heldMs = testsupport::threadCpuMs() - cpuBefore;
    const double grownMib = testsupport::residentMib() - memoryBefore;
    qInfo("peak resident memory grew by %.1f MiB", grownMib);
    qInfo("held the GUI thread %.1f ms, grew by %.1f MiB", heldMs, grownMib);
    QVERIFY2(heldMs < MaxPauseMs, qPrintable(QString::number(heldMs)));
    QVERIFY2(grownMib < 64, qPrintable(QString::number(grownMib)));
    QVERIFY(loaded.wait());
    QCOMPARE(TQImageHelper::GetCatchLogoByUrl(url, true).size(), QSize(260, 150));
    QCOMPARE(getsOf("/images/course/104.png"), 1);
    QCOMPARE(QFileInfo(path).size(), 2LL * 1024 * 1024 * 1024);
}
