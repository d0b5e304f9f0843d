#pragma once
// The version record document ({"windows": {...}}) in memory, and the comparison rules of version
// texts. Plain values, any thread.

#include <QJsonDocument>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>

class TQVersionInfo {
public:
    TQVersionInfo();

    void GetVersion(int &major, int &minor, int &patch) const;
    void GetMinVersion(int &major, int &minor, int &patch) const;
    void GetCurrentVersion(int &major, int &minor, int &patch) const;
    QList<QUrl> GetDownloadUrls() const { return m_download; }
    QString GetDescription() const { return m_description; }
    QMap<QString, QList<QUrl>> GetDependency() const { return m_dependency; }

    // The running version (a, b, c) lies below the record's minimum. Weights 100000 and 1000, so a
    // minor part of 100 or more reaches into the next major.
    bool IsBelowMinVersion(int major, int minor, int patch) const;
    bool IsLatest() const;

private:
    friend TQVersionInfo ParseVersionInfo(const QJsonDocument &document);

    int m_version[3];
    int m_minVersion[3];
    int m_currentVersion[3];
    QList<QUrl> m_download;
    QString m_description;
    QMap<QString, QList<QUrl>> m_dependency;
};

// Never fails: what cannot be read keeps its default. The current version is the application's.
TQVersionInfo ParseVersionInfo(const QJsonDocument &document);

// Negative, 0 or positive as first is below, equal to or above second. Each of the three parts is
// right-aligned in three digits and the digits read as one number, so parts of up to three digits
// compare part by part (a longer part shifts the rest: 1.1000.0 is above 2.0.0). A text that does
// not have three parts counts its missing parts as 0 and ignores extra ones; IsVersionText tells
// such texts apart before they are compared.
qint64 CompareVersion(const QString &first, const QString &second);

// Three decimal parts of one to three digits joined by ".", as the application version is written;
// CompareVersion orders any two such texts part by part.
bool IsVersionText(const QString &text);
