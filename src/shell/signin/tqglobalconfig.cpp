#include "shell/signin/tqglobalconfig.h"

#include "shell/signin/passwordstore.h"
#include "shell/signin/signinlog.h"

#include <platform/configfiles.h>
#include <shell/errorbox.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>

namespace {

// Where the native user-scope store of "TQ100"/"VAVAZID-IZARAZ-ODU" lives on this platform. It is
// opened by this path alone: QSettings would otherwise also read the organisation's and the
// system's fallback files, unchecked.
QString storePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/TQ100/VAVAZID-IZARAZ-ODU.conf");
}

} // namespace

TQGlobalConfig *TQGlobalConfig::Instance()
{
    static TQGlobalConfig instance;
    return &instance;
}

// QSettings reads its file as it is made, and an open() of a FIFO there waits for good. What is
// no file is refused unread: the teacher is told, and this run remembers in a file of its own
// that goes with it, so nothing reaches the refused path.
TQGlobalConfig::TQGlobalConfig()
{
    QString path = storePath();
    const std::string nativePath = QFile::encodeName(path).toStdString();
    const platform::FileAccess access = platform::CheckConfigFile(nativePath);
    if (access == platform::FileAccess::Refused || access == platform::FileAccess::Failed) {
        qCWarning(lcSignin) << "The remembered logins are kept for this run only:" << path << "cannot be used";
        m_scratch = std::make_unique<QTemporaryDir>();
        path = m_scratch->filePath(QStringLiteral("VAVAZID-IZARAZ-ODU.conf"));
        ConfigFileErrorBox(nativePath.c_str());
    }
    m_settings = new QSettings(path, QSettings::IniFormat, this);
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
