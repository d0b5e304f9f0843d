#include "upgrader/resourcefiledownloader.h"

#include <QFileInfo>
#include <QTimerEvent>

ResourceFileDownloader::ResourceFileDownloader(QObject *parent) : FileDownloader(QStringLiteral("resource"), parent) {}

bool ResourceFileDownloader::isSourceAvailable() const
{
    const QFileInfo info(localPathOfUrl(url()));
    return info.exists() && info.isReadable();
}

FileDownloader *ResourceFileDownloader::createSameKind(QObject *parent) const { return new ResourceFileDownloader(parent); }

void ResourceFileDownloader::cancelDownload()
{
    if (m_copyTimerId == -1)
        return;
    killTimer(m_copyTimerId);
    m_copyTimerId = -1;
    reportCanceled();
}

void ResourceFileDownloader::doDownload()
{
    if (m_fetched || m_copyTimerId != -1)
        return;
    resetHash();
    QUrl fileUrl = url();
    fileUrl.setScheme(QStringLiteral("file"));
    m_resource.setFileName(QStringLiteral(":%1").arg(fileUrl.toLocalFile()));
    emit downloadStarted();
    emit downloadProgress(0.0);
    m_resource.open(QIODevice::ReadOnly);
    m_copyTimerId = startTimer(0);
}

void ResourceFileDownloader::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_copyTimerId) {
        readStep();
        return;
    }
    FileDownloader::timerEvent(event);
}

void ResourceFileDownloader::readStep()
{
    if (!m_resource.isOpen()) {
        const QString message =
            tr("Could not read resource file \"%1\". Reason:").arg(m_resource.fileName()) + m_resource.errorString();
        onError();
        killTimer(m_copyTimerId);   // the id stays set, so this object does not start again
        emit downloadProgress(1.0);
        reportAborted(message);
        return;
    }
    char buffer[32768];
    const qint64 n = m_resource.read(buffer, sizeof(buffer));
    if (n <= 0) {
        killTimer(m_copyTimerId);
        m_copyTimerId = -1;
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
    m_fetched = false;
    stopStatsTimer();
    m_resource.setFileName(QString());
}

void ResourceFileDownloader::onFetched()
{
    m_resource.close();
    m_fetched = true;
    stopStatsTimer();
}
