#pragma once
// Reads a resource of the program ("resource" URLs) through the hash; nothing is written.
// Thread of creation only.

#include "upgrader/filedownloader.h"

#include <QFile>

class ResourceFileDownloader : public FileDownloader {
    Q_OBJECT
public:
    explicit ResourceFileDownloader(QObject *parent = nullptr);

    bool isSourceAvailable() const override;
    bool isFetched() const override { return m_fetched; }
    QString targetFileName() const override { return m_resource.fileName(); }
    void setTargetFileName(const QString &) override {}
    FileDownloader *createSameKind(QObject *parent) const override;

public Q_SLOTS:
    void cancelDownload() override;
    void doDownload() override;

protected:
    void onError() override;
    void onFetched() override;
    void timerEvent(QTimerEvent *event) override;

private:
    void readStep();

    int m_copyTimerId = -1;
    QFile m_resource;
    bool m_fetched = false;
};
