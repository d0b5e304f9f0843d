/*
 * Creates a config in a temporary directory and makes it the global one until the object is
 * destroyed. Tests fill it through set(), pointAt() and signIn() and read it back through get()
 * and has(), which work on the open config; fileText() reads the file on disk instead.
 */
#pragma once
// A private global.ini for one test, installed as the client's global configuration.

#include <api/tqglobalvalue.h>

#include <QFile>
#include <QTemporaryDir>

#include <util/config-file.h>

class TempGlobalIni {
public:
    TempGlobalIni()
    {
        m_path = m_dir.filePath("global.ini");
        // CONFIG_OPEN_ALWAYS is needed because the new directory holds no file yet.
        config_open(&m_config, QFile::encodeName(m_path).constData(), CONFIG_OPEN_ALWAYS);
        TQGlobalValue::SetGlobalConfig(m_config);
    }
    ~TempGlobalIni()
    {
        // Cleared only if still ours, so a config installed since then stays in place.
        if (TQGlobalValue::GetGlobalConfig() == m_config)
            TQGlobalValue::SetGlobalConfig(nullptr);
        // Closed here, before the member m_dir is destroyed and removes the directory.
        config_close(m_config);
    }
    TempGlobalIni(const TempGlobalIni &) = delete;
    TempGlobalIni &operator=(const TempGlobalIni &) = delete;

    config_t *config() const { return m_config; }
    QString path() const { return m_path; }
    QString dir() const { return m_dir.path(); }

    void set(const char *section, const char *key, const QString &value)
    {
        config_set_string(m_config, section, key, value.toUtf8().constData());
    }
    QString get(const char *section, const char *key) const
    {
        // A key without a value gives a null QString.
        const char *value = config_get_string(m_config, section, key);
        return value ? QString::fromUtf8(value) : QString();
    }
    bool has(const char *section, const char *key) const { return config_has_user_value(m_config, section, key); }
    QByteArray fileText() const
    {
        QFile file(m_path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Points the client at a stand-in server on this machine, signed in as `token`/`uid`.
    void pointAt(const QString &hostUrl, quint16 wsPort, const QString &salt)
    {
        set("HttpUrl", "http", "http://");
        set("HttpUrl", "HostUrl", hostUrl);
        set("HttpUrl", "wsPort", QString::number(wsPort));
        set("HttpParameters", "Md5Salt", salt);
    }
    // pointAt() does not write these keys, so a signed-in test needs both calls.
    void signIn(const QString &token, const QString &uid)
    {
        set("UserData", "token", token);
        set("UserData", "uid", uid);
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
    config_t *m_config = nullptr;
};
