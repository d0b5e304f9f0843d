#pragma once
// Copies a local file ("file" URLs) in 32 KiB steps from the event loop. Thread of creation only.

#include "upgrader/filedownloader.h"

class QFile;

class LocalFileDownloader : public FileDownloader {
    Q_OBJECT
public:
    explicit LocalFileDownloader(QObject *parent = nullptr);
    ~LocalFileDownloader() override;

    bool isSourceAvailable() const override;
    bool isFetched() const override { return m_fetched; }
    QString targetFileName() const override { return m_destinationName; }
    void setTargetFileName(const QString &name) override { m_destinationName = name; }
    FileDownloader *createSameKind(QObject *parent) const override;

public Q_SLOTS:
    void cancelDownload() override;
    void doDownload() override;

protected:
    void onError() override;
    void onFetched() override;
    void timerEvent(QTimerEvent *event) override;

private:
    void copyStep();

    QFile *m_source = nullptr;
    QFile *m_destination = nullptr;
    QString m_destinationName;
    bool m_fetched = false;
    int m_copyTimerId = -1;
};
