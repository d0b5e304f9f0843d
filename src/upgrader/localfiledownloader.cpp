/*
 * Copies one block per copyStep call, hashing as it goes, so the event loop runs between blocks.
 * doDownload opens source and destination before starting the steps; they end in the hash check,
 * an abort or a cancellation. m_source exists only between doDownload and onError or onFetched.
 */
#include "upgrader/localfiledownloader.h"

#include <QFile>
#include <QFileInfo>

LocalFileDownloader::LocalFileDownloader(QObject *parent) : FileDownloader(QStringLiteral("file"), parent) {}

bool LocalFileDownloader::isSourceAvailable() const
{
    const QFileInfo info(url().toLocalFile());
    return info.exists() && info.isReadable();
}

FileDownloader *LocalFileDownloader::createSameKind(QObject *parent) const { return new LocalFileDownloader(parent); }

void LocalFileDownloader::cancelDownload()
{
    // Without running steps there is nothing to cancel, and no cancellation is reported.
    if (!copyStepsRunning())
        return;
    stopCopySteps();
    onError();
    reportCanceled();
}

void LocalFileDownloader::doDownload()
{
    if (isFetched() || copyStepsRunning())
        return;
    resetHash();
    const QString sourcePath = url().toLocalFile();
    m_source = new QFile(sourcePath, this);
    if (!m_source->open(QIODevice::ReadOnly)) {
        onError();
        reportAborted(tr("Cannot open source file '%1' for reading.").arg(QFileInfo(sourcePath).fileName()));
        return;
    }
    QFile *file = openDestination();
    if (!file->isOpen()) {
        // Built before onError, which discards the destination file whose name it uses.
        const QString message =
            tr("Cannot open destination file '%1' for writing.").arg(QFileInfo(file->fileName()).fileName());
        onError();
        reportAborted(message);
        return;
    }
    startStatsTimer();
    startCopySteps();
    emit downloadStarted();
    emit downloadProgress(0.0);
}

void LocalFileDownloader::copyStep()
{
    QFile *file = destination();
    if (!m_source || !file)
        return;
    char buffer[32768];
    const qint64 n = m_source->read(buffer, sizeof(buffer));
    if (n <= 0) {
        file->flush();
        stopCopySteps();
        finishWithHashCheck();
        return;
    }
    qint64 written = 0;
    // A write may be partial, so the loop continues from the bytes already stored.
    while (written < n) {
        const qint64 w = file->write(buffer + written, n - written);
        if (w < 0) {
            stopCopySteps();
            const QString message = tr("Writing to %1 failed: %2").arg(file->fileName(), file->errorString());
            onError();
            reportAborted(message);
            return;
        }
        written += w;
    }
    countBytes(n);
    hashBytes(buffer, n);
    setProgressBytes(m_source->pos(), m_source->size());
    emit downloadProgress(progressRatio(m_source->pos(), m_source->size()));
    // Tested after every block, so an oversized source is stopped at most one block beyond the
    // expected size.
    if (exceedsExpectedSize()) {
        stopCopySteps();
        onError();
        reportAborted(tr("Cryptographic hashes do not match."));
    }
}

void LocalFileDownloader::onError()
{
    discardDestination();
    // Closes the source as well. The null pointer makes a late copyStep return and lets doDownload
    // open a new source.
    delete m_source;
    m_source = nullptr;
    stopStatsTimer();
}

void LocalFileDownloader::onFetched()
{
    // The counterpart of onError: the destination is kept, while the source is released in the
    // same way.
    keepDestination();
    delete m_source;
    m_source = nullptr;
    stopStatsTimer();
}
