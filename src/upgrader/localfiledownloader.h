#pragma once
// Copies a local file ("file" URLs) in 32 KiB steps from the event loop. Thread of creation only.

#include "upgrader/filedownloader.h"

class QFile;

class LocalFileDownloader : public FileDownloader {
    Q_OBJECT
public:
    explicit LocalFileDownloader(QObject *parent = nullptr);

    bool isSourceAvailable() const override;
    FileDownloader *createSameKind(QObject *parent) const override;

public Q_SLOTS:
    void cancelDownload() override;
    void doDownload() override;

protected:
    void onError() override;
    void onFetched() override;
    void copyStep() override;

private:
    QFile *m_source = nullptr;
};
