#include "shell/signin/tqglobalconfig.h"

#include "shell/signin/passwordstore.h"

#include <QFile>
#include <QSettings>

TQGlobalConfig *TQGlobalConfig::Instance()
{
    static TQGlobalConfig instance;
    return &instance;
}

TQGlobalConfig::TQGlobalConfig()
    : m_settings(new QSettings(QStringLiteral("TQ100"), QStringLiteral("VAVAZID-IZARAZ-ODU"), this))
{
}

TQGlobalConfig::~TQGlobalConfig() { sync(); }

void TQGlobalConfig::beginGroup(const QString &prefix) { m_settings->beginGroup(prefix); }
void TQGlobalConfig::endGroup() { m_settings->endGroup(); }
QString TQGlobalConfig::group() const { return m_settings->group(); }
int TQGlobalConfig::beginReadArray(const QString &prefix) { return m_settings->beginReadArray(prefix); }
void TQGlobalConfig::beginWriteArray(const QString &prefix, int size) { m_settings->beginWriteArray(prefix, size); }
void TQGlobalConfig::endArray() { m_settings->endArray(); }
void TQGlobalConfig::setArrayIndex(int i) { m_settings->setArrayIndex(i); }
void TQGlobalConfig::setValue(const QString &key, const QVariant &value) { m_settings->setValue(key, value); }
void TQGlobalConfig::remove(const QString &key) { m_settings->remove(key); }
QStringList TQGlobalConfig::childGroups() const { return m_settings->childGroups(); }
QString TQGlobalConfig::fileName() const { return m_settings->fileName(); }

QVariant TQGlobalConfig::value(const QString &key, const QVariant &defaultValue) const
{
    return m_settings->value(key, defaultValue);
}

void TQGlobalConfig::sync()
{
    m_settings->sync();
    // Replacing the file keeps the permissions of the one replaced, so setting them once sticks.
    if (QFile::exists(m_settings->fileName()))
        QFile::setPermissions(m_settings->fileName(), QFile::ReadOwner | QFile::WriteOwner);
}

PasswordStore *TQGlobalConfig::passwords()
{
    if (!m_passwords)
        m_passwords = createKeychainPasswordStore(QStringLiteral("VAVAZID-IZARAZ-ODU"));
    return m_passwords.get();
}

void TQGlobalConfig::SetPasswordStore(std::unique_ptr<PasswordStore> store) { m_passwords = std::move(store); }
