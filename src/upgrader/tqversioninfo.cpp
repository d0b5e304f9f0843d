/*
 * Turns the JSON version record into a TQVersionInfo and compares versions in two separate ways.
 * ParseVersionInfo() starts from the defaults, 1.1.1 and empty lists, and overwrites a field of
 * the record only when its JSON type fits. IsBelowMinVersion() weighs integer parts, while
 * CompareVersion() works on texts and joins their padded digits.
 */
#include "upgrader/tqversioninfo.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

TQVersionInfo::TQVersionInfo() : m_version{1, 1, 1}, m_minVersion{1, 1, 1}, m_currentVersion{1, 1, 1} {}

void TQVersionInfo::GetVersion(int &major, int &minor, int &patch) const
{
    major = m_version[0];
    minor = m_version[1];
    patch = m_version[2];
}

void TQVersionInfo::GetMinVersion(int &major, int &minor, int &patch) const
{
    major = m_minVersion[0];
    minor = m_minVersion[1];
    patch = m_minVersion[2];
}

void TQVersionInfo::GetCurrentVersion(int &major, int &minor, int &patch) const
{
    major = m_currentVersion[0];
    minor = m_currentVersion[1];
    patch = m_currentVersion[2];
}

bool TQVersionInfo::IsBelowMinVersion(int major, int minor, int patch) const
{
    // The server's parts are any int: the weighted sum needs 64 bits.
    const qint64 value = qint64(major) * 100000 + qint64(minor) * 1000 + patch;
    // A minimum of 1.2.0 gives 102000; 1.1.9 gives 101009 and lies below, 1.2.0 itself does not.
    const qint64 minimum = qint64(m_minVersion[0]) * 100000 + qint64(m_minVersion[1]) * 1000 + m_minVersion[2];
    return value < minimum;
}

bool TQVersionInfo::IsLatest() const
{
    // Plain equality, not order: a running version above the record's gives false too.
    return m_version[0] == m_currentVersion[0] && m_version[1] == m_currentVersion[1] &&
           m_version[2] == m_currentVersion[2];
}

static void readTriple(const QJsonValue &value, int triple[3])
{
    // Without an array the triple keeps its old value; a short array such as ["2", "1"] gives 2,
    // 1, 0.
    if (!value.isArray())
        return;
    const QJsonArray parts = value.toArray();
    for (int i = 0; i < 3; ++i)
        triple[i] = parts.at(i).toString().toInt();   // a number element or a missing one reads as 0
}

TQVersionInfo ParseVersionInfo(const QJsonDocument &document)
{
    TQVersionInfo info;
    // Filled before the document is looked at, so an unusable record still carries the running
    // version; missing parts become 0.
    const QStringList parts = QCoreApplication::applicationVersion().split('.');
    for (int i = 0; i < 3; ++i)
        info.m_currentVersion[i] = parts.value(i).toInt();

    if (!document.isObject() || !document.object().value("windows").isObject())
        return info;
    const QJsonObject windows = document.object().value("windows").toObject();
    readTriple(windows.value("version"), info.m_version);
    if (windows.value("download").isArray()) {
        for (const QJsonValue &element : windows.value("download").toArray()) {
            const QUrl url(element.toString().trimmed(), QUrl::TolerantMode);
            if (url.isValid())
                info.m_download.append(url);
        }
    }
    if (windows.value("description").isString())
        info.m_description = windows.value("description").toString();
    readTriple(windows.value("min_version"), info.m_minVersion);
    if (windows.value("dependency").isObject()) {
        const QJsonObject dependency = windows.value("dependency").toObject();
        for (auto it = dependency.begin(); it != dependency.end(); ++it) {
            if (!it.value().isArray())
                continue;
            QList<QUrl> urls;
            // Unlike the download list, this one keeps invalid URLs, so a key's list is as long as
            // its array.
            for (const QJsonValue &element : it.value().toArray())
                urls.append(QUrl(element.toString().trimmed(), QUrl::TolerantMode));
            info.m_dependency.insert(it.key(), urls);
        }
    }
    return info;
}

static qint64 versionNumber(const QString &text)
{
    const QStringList parts = text.split('.');
    QString digits;
    // "1.2.3" becomes 001002003, read as 1002003, and "1.10" becomes 1010000, so 1.10 ranks above
    // 1.2.3.
    for (int i = 0; i < 3; ++i)
        digits += parts.value(i).rightJustified(3, '0');
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok);
    // Text that is not a number, or is too long for 64 bits, counts as 0, the same as "0.0.0".
    return ok ? value : 0;
}

qint64 CompareVersion(const QString &first, const QString &second)
{
    return versionNumber(first) - versionNumber(second);
}

bool IsVersionText(const QString &text)
{
    // Parts of at most three digits: exactly the texts CompareVersion compares part by part.
    static const QRegularExpression form(QStringLiteral("^[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}$"));
    return form.match(text).hasMatch();
}
