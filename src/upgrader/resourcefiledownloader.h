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
    QString targetFileName() const override { return m_resource.fileName(); }
    void setTargetFileName(const QString &) override {}
    FileDownloader *createSameKind(QObject *parent) const override;

public Q_SLOTS:
    void cancelDownload() override;
    void doDownload() override;

protected:
    void onError() override;
    void onFetched() override;
    void copyStep() override;

private:
    QFile m_resource;
    bool m_stuck = false;   // the resource could not be opened: no new start until a cancel
};
