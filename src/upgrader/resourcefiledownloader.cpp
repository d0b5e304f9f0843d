/*
 * Feeds a program resource through the base class's hash in blocks of up to 32 KiB. doDownload()
 * opens it and starts the steps, copyStep() reads one block per call, and when no more data comes
 * finishWithHashCheck() takes over. A failed open sets m_stuck, which blocks doDownload() until
 * cancelDownload() clears it.
 */
#include "upgrader/resourcefiledownloader.h"

#include <QFileInfo>

ResourceFileDownloader::ResourceFileDownloader(QObject *parent) : FileDownloader(QStringLiteral("resource"), parent) {}

bool ResourceFileDownloader::isSourceAvailable() const
{
    const QFileInfo info(localPathOfUrl(url()));
    return info.exists() && info.isReadable();
}

FileDownloader *ResourceFileDownloader::createSameKind(QObject *parent) const { return new ResourceFileDownloader(parent); }

void ResourceFileDownloader::cancelDownload()
{
    if (!copyStepsRunning() && !m_stuck)
        return;
    stopCopySteps();
    m_stuck = false;
    reportCanceled();
}

void ResourceFileDownloader::doDownload()
{
    if (isFetched() || copyStepsRunning() || m_stuck)
        return;
    resetHash();
    QUrl fileUrl = url();
    fileUrl.setScheme(QStringLiteral("file"));
    m_resource.setFileName(QStringLiteral(":%1").arg(fileUrl.toLocalFile()));
    emit downloadStarted();
    emit downloadProgress(0.0);
    // A failed open is left to the first copyStep(), which finds the resource closed and reports
    // it.
    m_resource.open(QIODevice::ReadOnly);
    startCopySteps();
}

void ResourceFileDownloader::copyStep()
{
    if (!m_resource.isOpen()) {
        // Built before onError(), which clears the file name the message needs.
        const QString message =
            tr("Could not read resource file \"%1\". Reason:").arg(m_resource.fileName()) + m_resource.errorString();
        onError();
        stopCopySteps();
        m_stuck = true;
        emit downloadProgress(1.0);
        reportAborted(message);
        return;
    }
    char buffer[32768];
    const qint64 n = m_resource.read(buffer, sizeof(buffer));
    if (n <= 0) {
        stopCopySteps();
        finishWithHashCheck();
        return;
    }
    countBytes(n);
    hashBytes(buffer, n);
    setProgressBytes(m_resource.pos(), m_resource.size());
    emit downloadProgress(progressRatio(m_resource.pos(), m_resource.size()));
}

void ResourceFileDownloader::onError()
{
    m_resource.close();
    setFetched(false);
    stopStatsTimer();
    m_resource.setFileName(QString());
}

void ResourceFileDownloader::onFetched()
{
    m_resource.close();
    setFetched(true);
    stopStatsTimer();
}
