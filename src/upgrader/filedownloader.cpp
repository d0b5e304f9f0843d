/*
 * Holds what the downloaders share, while subclasses do the fetching through doDownload(),
 * onError() and onFetched(). A subclass passes its bytes to hashBytes() and its counts to
 * countBytes() and setProgressBytes(), and ends with finishWithHashCheck() or reportAborted(). The
 * statistics timer turns those counts into speed, status and progress signals, and a second timer
 * drives copyStep(). The state sits in FileDownloaderData, where the destination file, its name
 * and the fetched flag change together.
 */
#include "upgrader/filedownloader.h"

#include "upgrader/upgraderlog.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaObject>
#include <QStringList>
#include <QTemporaryFile>
#include <QTimerEvent>

#include <algorithm>

#include <openssl/evp.h>

namespace {

// The running SHA-1 of a transfer. OpenSSL's digest uses the processor's SHA instructions and is
// several times faster than QCryptographicHash's, which keeps the check off the download's pace.
class RunningSha1 {
public:
    RunningSha1() : m_context(EVP_MD_CTX_new()) { reset(); }
    ~RunningSha1() { EVP_MD_CTX_free(m_context); }
    RunningSha1(const RunningSha1 &) = delete;
    RunningSha1 &operator=(const RunningSha1 &) = delete;

    void reset()
    {
        // Initialising again drops the earlier input, so one context serves several transfers.
        EVP_DigestInit_ex(m_context, EVP_sha1(), nullptr);
        m_result.clear();
    }
    void addData(const char *data, qint64 length)
    {
        EVP_DigestUpdate(m_context, data, size_t(length));
        m_result.clear();
    }
    // The digest so far; the running state goes on.
    QByteArray result() const
    {
        if (m_result.isEmpty()) {
            // Finalising ends a context, so the digest is taken from a copy and addData() can go
            // on with the original. The result is cached until reset() or addData() clears it.
            EVP_MD_CTX *copy = EVP_MD_CTX_new();
            unsigned char digest[EVP_MAX_MD_SIZE];
            unsigned int length = 0;
            EVP_MD_CTX_copy_ex(copy, m_context);
            EVP_DigestFinal_ex(copy, digest, &length);
            EVP_MD_CTX_free(copy);
            m_result = QByteArray(reinterpret_cast<const char *>(digest), int(length));
        }
        return m_result;
    }

private:
    EVP_MD_CTX *m_context;
    mutable QByteArray m_result;
};

} // namespace

// The private state of one downloader. hashedBytes counts what went into the digest and decides
// the size check; bytesReceived is only what the subclass reports for the statistics.
class FileDownloaderData {
public:
    QUrl url;
    QString scheme;
    RunningSha1 hash;
    qint64 hashedBytes = 0;
    QByteArray expectedSha1;
    qint64 expectedSize = -1;
    QString errorText;
    bool autoRemoveDownloadedFile = true;
    bool redirectEnabled = false;
    QBasicTimer statsTimer;
    QBasicTimer copyTimer;
    // Must equal the interval given to the ring below, which scales bytes per interval to bytes
    // per second.
    int statsIntervalMs = 100;
    qint64 bytesReceived = 0;
    qint64 bytesToReceive = 0;
    qint64 bytesThisInterval = 0;
    SpeedRing ring{100};
    qint64 speed = 0;
    QAuthenticator authenticator;
    bool skipSslErrors = false;
    bool fetched = false;
    QString destinationName;
    QFile *destination = nullptr;   // a child of the downloader while a transfer writes it
};

QString formatByteSize(qint64 size, int precision)
{
    // Built at the first call, so the unit names keep the language that was active then.
    static const QStringList units = {
        QCoreApplication::translate("Utility", "B"),  QCoreApplication::translate("Utility", "KB"),
        QCoreApplication::translate("Utility", "MB"), QCoreApplication::translate("Utility", "GB"),
        QCoreApplication::translate("Utility", "TB"), QCoreApplication::translate("Utility", "PB"),
        QCoreApplication::translate("Utility", "EB"), QCoreApplication::translate("Utility", "ZB"),
        QCoreApplication::translate("Utility", "YB")};
    double value = double(size);
    int unit = 0;
    // Stops at the last unit even if the value is still 1024 or more. 1536 is divided once and,
    // with two decimals, gives "1.50 KB".
    while (value >= 1024.0 && unit + 1 < units.size()) {
        value /= 1024.0;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(QString::number(value, 'f', precision), units.at(unit));
}

bool isLocalFileUrl(const QUrl &url)
{
    return url.scheme().isEmpty() || url.scheme().toLower() == QLatin1String("file");
}

QString localPathOfUrl(const QUrl &url)
{
    if (isLocalFileUrl(url))
        return url.toLocalFile();
    QString text = url.toString();
    // Cuts the eight letters of "resource" but keeps the colon, so "resource:/a/b" becomes
    // ":/a/b", the form in which QFile opens a resource.
    if (url.scheme() == QLatin1String("resource"))
        text = text.mid(8);
    return text;
}

// Reads from the device's current position, through a 1 MiB buffer that each thread keeps between
// calls. A read error ends the loop just as the end of the data does, and the digest then covers
// what was read.
QByteArray hashDevice(QIODevice *device, QCryptographicHash::Algorithm algorithm)
{
    Q_ASSERT_X(device, "hashDevice", "device");
    thread_local QByteArray buffer(1048576, Qt::Uninitialized);
    QCryptographicHash hash(algorithm);
    for (;;) {
        const qint64 n = device->read(buffer.data(), buffer.size());
        if (n <= 0)
            break;
        hash.addData(buffer.constData(), int(n));
    }
    return hash.result();
}

// An empty array means the file could not be opened; an empty file still gives a full digest.
QByteArray hashFile(const QString &path, QCryptographicHash::Algorithm algorithm)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return hashDevice(&file, algorithm);
}

// The 51st interval overwrites the first slot. Until 50 are filled, the mean is taken over the
// closed ones only, so the start is not diluted by zeros. Ten intervals of 1024 bytes at 100 ms
// give a mean of 1024, times 10: 10240 bytes per second.
qint64 SpeedRing::close(qint64 bytes)
{
    m_samples[m_sampleCount % Slots] = bytes;
    ++m_sampleCount;
    const int n = int(std::min<quint32>(m_sampleCount, Slots));
    qint64 sum = 0;
    for (int i = 0; i < n; ++i)
        sum += m_samples[i];
    return qint64(double(sum / n) * (1000.0 / m_intervalMs));
}

FileDownloader::FileDownloader(const QString &scheme, QObject *parent)
    : QObject(parent), d(std::make_unique<FileDownloaderData>())
{
    d->scheme = scheme;
}

FileDownloader::~FileDownloader()
{
    // Removes the file only if it was fetched and auto-removal is still on; a caller that wants to
    // keep it must turn that off before deleting the downloader.
    if (d->autoRemoveDownloadedFile && d->fetched && !d->destinationName.isEmpty())
        QFile::remove(d->destinationName);
}

bool FileDownloader::isFetched() const { return d->fetched; }
void FileDownloader::setFetched(bool fetched) { d->fetched = fetched; }
QString FileDownloader::targetFileName() const { return d->destinationName; }
void FileDownloader::setTargetFileName(const QString &name) { d->destinationName = name; }

// Ownership goes to this object as the parent. A named target is truncated, so a transfer starts
// from an empty file.
QFile *FileDownloader::openDestination()
{
    if (d->destinationName.isEmpty()) {
        auto *temporary = new QTemporaryFile(this);
        temporary->open();
        d->destination = temporary;
    } else {
        d->destination = new QFile(d->destinationName, this);
        d->destination->open(QIODevice::ReadWrite | QIODevice::Truncate);
    }
    return d->destination;
}

QFile *FileDownloader::destination() const { return d->destination; }

void FileDownloader::closeDestination()
{
    if (!d->destination)
        return;
    d->destination->close();
    // Deleted from the event loop, so a caller that still holds the pointer on its stack can
    // return first.
    d->destination->deleteLater();
    d->destination = nullptr;
}

void FileDownloader::keepDestination()
{
    d->fetched = true;
    if (!d->destination)
        return;
    // The name is read before the close lets the object go, and a temporary file must lose its
    // auto-removal first or it would vanish with its object.
    d->destinationName = d->destination->fileName();
    if (auto *temporary = qobject_cast<QTemporaryFile *>(d->destination))
        temporary->setAutoRemove(false);
    closeDestination();
}

void FileDownloader::discardDestination()
{
    d->fetched = false;
    // A later transfer on this object goes to a temporary file unless the target name is set
    // again.
    d->destinationName.clear();
    closeDestination();
}

QUrl FileDownloader::url() const { return d->url; }
void FileDownloader::setUrl(const QUrl &url) { d->url = url; }
QString FileDownloader::scheme() const { return d->scheme; }
void FileDownloader::setScheme(const QString &scheme) { d->scheme = scheme; }
bool FileDownloader::autoRemoveDownloadedFile() const { return d->autoRemoveDownloadedFile; }
void FileDownloader::setAutoRemoveDownloadedFile(bool remove) { d->autoRemoveDownloadedFile = remove; }
QByteArray FileDownloader::expectedSha1() const { return d->expectedSha1; }
void FileDownloader::setExpectedSha1(const QByteArray &digest) { d->expectedSha1 = digest; }
qint64 FileDownloader::expectedSize() const { return d->expectedSize; }
void FileDownloader::setExpectedSize(qint64 bytes) { d->expectedSize = bytes; }
QByteArray FileDownloader::computedSha1() const { return d->hash.result(); }
QString FileDownloader::errorText() const { return d->errorText; }
bool FileDownloader::redirectEnabled() const { return d->redirectEnabled; }
void FileDownloader::setRedirectEnabled(bool enabled) { d->redirectEnabled = enabled; }
bool FileDownloader::skipSslErrors() const { return d->skipSslErrors; }
void FileDownloader::setSkipSslErrors(bool skip) { d->skipSslErrors = skip; }
QAuthenticator FileDownloader::authenticator() const { return d->authenticator; }

void FileDownloader::setAuthenticator(const QAuthenticator &authenticator)
{
    // An equal authenticator is not announced again, but a null stored one lets the first call
    // through.
    if (!d->authenticator.isNull() && d->authenticator == authenticator)
        return;
    d->authenticator = authenticator;
    emit authenticatorChanged(authenticator);
}

// Called by name, so doDownload() must remain a slot. The queued call is dropped if the downloader
// is deleted first.
void FileDownloader::beginDownload() { QMetaObject::invokeMethod(this, "doDownload", Qt::QueuedConnection); }

void FileDownloader::cancelDownload() {}

double FileDownloader::progressRatio(qint64 done, qint64 total) { return total == 0 ? 0.0 : double(done) / double(total); }

QString FileDownloader::statusText(qint64 bytesReceived, qint64 bytesToReceive, qint64 speed)
{
    QString text;
    if (bytesToReceive > 0) {
        QString received = formatByteSize(bytesReceived, 2);
        const QString total = formatByteSize(bytesToReceive, 2);
        // The unit with its leading space, such as " GB". It is cut from the received size when
        // both agree, giving "1.50 of 3.00 GB"; otherwise both units stay, as in "500.00 MB of
        // 3.00 GB".
        const QString unit = total.mid(total.indexOf(' '));
        if (received.endsWith(unit))
            received.chop(unit.size());
        text = tr("%1 of %2").arg(received, total);
    } else if (bytesReceived > 0) {
        text = tr("%1 downloaded.").arg(formatByteSize(bytesReceived, 2));
    }
    text += ' ' + tr("(%1/sec)").arg(formatByteSize(speed, 2));
    if (bytesToReceive > 0 && speed > 0) {
        // Whole seconds, split so that each part excludes the larger ones: 90061 gives 1 day, 1
        // hour (25 - 24), 1 minute (1501 - 1440 - 60) and 1 second.
        const qint64 t = (bytesToReceive - bytesReceived) / speed;
        const int days = int(t / 86400);
        const int hours = int(t / 3600 - qint64(days) * 24);
        const int minutes = int(t / 60 - qint64(days) * 1440 - qint64(hours) * 60);
        const int seconds = int(t % 60);
        const QString dayText = days > 0 ? tr("%n day(s), ", nullptr, days) : QString();
        const QString hourText = hours > 0 ? tr("%n hour(s), ", nullptr, hours) : QString();
        const QString minuteText = minutes > 0 ? tr("%n minute(s)", nullptr, minutes) : QString();
        // Seconds appear only when there is no minute part, and at least 1 is shown, so a transfer
        // about to end does not read zero.
        const QString secondText = minuteText.isEmpty() ? tr("%n second(s)", nullptr, std::max(seconds, 1)) : QString();
        text += tr(" - %1%2%3%4 remaining.").arg(dayText, hourText, minuteText, secondText);
    } else {
        text += tr(" - unknown time remaining.");
    }
    return text;
}

// Serves both timers: the copy timer runs one step, and the statistics timer publishes. Other
// timers go to the base class.
void FileDownloader::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == d->copyTimer.timerId()) {
        copyStep();
        return;
    }
    if (event->timerId() != d->statsTimer.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    // Comes first because the status line and the remaining time use the speed computed here.
    publishSpeed();
    publishStatus();
    publishProgress();
    publishRemainingTime();
}

// A zero interval fires whenever the loop has handled its other events, so each copyStep() should
// be short to keep the thread responsive.
void FileDownloader::startCopySteps() { d->copyTimer.start(0, Qt::CoarseTimer, this); }
void FileDownloader::stopCopySteps() { d->copyTimer.stop(); }
bool FileDownloader::copyStepsRunning() const { return d->copyTimer.isActive(); }

void FileDownloader::reportCanceled()
{
    emit downloadCanceled();
    emit downloadStatus(tr("Download canceled."));
}

void FileDownloader::reportAborted(const QString &text)
{
    // The timer stops first, so no statistics line overwrites the error text, and the text is
    // stored before the signals so that their receivers can read it.
    stopStatsTimer();
    d->errorText = text;
    emit downloadStatus(text);
    emit downloadAborted(text);
}

// Called once the data is complete. A negative size or an empty digest switches off its own check.
// onFetched() or onError() runs before the signals, so receivers find the destination already
// settled. A receiver must not delete the downloader directly, since another signal follows.
void FileDownloader::finishWithHashCheck()
{
    const bool sizeGood = d->expectedSize < 0 || d->hashedBytes == d->expectedSize;
    const bool digestGood = d->expectedSha1.isEmpty() || d->expectedSha1 == d->hash.result();
    if (sizeGood && digestGood) {
        onFetched();
        emit downloadCompleted();
        emit downloadStatus(tr("Download finished."));
        return;
    }
    qCWarning(lcUpgrader) << "Download of" << d->url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery)
                          << "does not match: bytes" << d->hashedBytes << "expected" << d->expectedSize;
    onError();
    reportAborted(tr("Cryptographic hashes do not match."));
}

void FileDownloader::startStatsTimer()
{
    // A repeated start leaves the running interval alone instead of beginning it anew.
    if (!d->statsTimer.isActive())
        d->statsTimer.start(d->statsIntervalMs, this);
}

void FileDownloader::stopStatsTimer() { d->statsTimer.stop(); }
int FileDownloader::statsTimerId() const { return d->statsTimer.timerId(); }
void FileDownloader::countBytes(qint64 n) { d->bytesThisInterval += n; }

void FileDownloader::setProgressBytes(qint64 received, qint64 total)
{
    d->bytesReceived = received;
    d->bytesToReceive = total;
}

void FileDownloader::hashBytes(const QByteArray &bytes) { hashBytes(bytes.constData(), bytes.size()); }

void FileDownloader::hashBytes(const char *data, qint64 length)
{
    d->hash.addData(data, length);
    d->hashedBytes += length;
}

// Digest and byte count are reset together; a count left from an earlier attempt would fail the
// size check.
void FileDownloader::resetHash()
{
    d->hash.reset();
    d->hashedBytes = 0;
}

qint64 FileDownloader::hashedByteCount() const { return d->hashedBytes; }

// Lets a subclass stop as soon as too much has arrived, without waiting for the final check.
// Exactly the expected size is not too much.
bool FileDownloader::exceedsExpectedSize() const { return d->expectedSize >= 0 && d->hashedBytes > d->expectedSize; }

void FileDownloader::publishSpeed()
{
    // Intervals without bytes are closed too, so after a stall the speed falls to 0 within 50
    // ticks, about 5 seconds.
    d->speed = d->ring.close(d->bytesThisInterval);
    d->bytesThisInterval = 0;
    emit downloadSpeed(d->speed);
}

void FileDownloader::publishStatus() { emit downloadStatus(statusText(d->bytesReceived, d->bytesToReceive, d->speed)); }

// The casts select the overload with byte counts rather than the ratio.
void FileDownloader::publishProgress() { emit downloadProgress(qlonglong(d->bytesReceived), qlonglong(d->bytesToReceive)); }

void FileDownloader::publishRemainingTime()
{
    // With 3000 bytes expected, 1000 received and 500 per second this reports 4; an unknown total
    // or no speed reports -1.
    if (d->bytesToReceive > 0 && d->speed > 0)
        emit estimatedDownloadTime(int((d->bytesToReceive - d->bytesReceived) / d->speed));
    else
        emit estimatedDownloadTime(-1);
}
