#include "frame/signin/tqglobalconfig.h"

#include "frame/signin/passwordstore.h"
#include "frame/signin/signinlog.h"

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

// QSettings reads its file as it is made and again whenever it changed, and an open() of a FIFO
// there waits for good: it works on the guard's private copy instead. What is no file is refused
// unread: the teacher is told, and this run remembers in its copy alone, which goes with it.
TQGlobalConfig::TQGlobalConfig()
{
    const QString path = storePath();
    const std::string nativePath = QFile::encodeName(path).toStdString();
    m_file = std::make_unique<platform::ConfigFileCopy>(nativePath);
    const platform::FileAccess access = m_file->access();
    if (access == platform::FileAccess::Refused || access == platform::FileAccess::Failed) {
        qCWarning(lcSignin) << "The remembered logins are kept for this run only:" << path << "cannot be used";
        ConfigFileErrorBox(nativePath.c_str());
    }
    // Without a copy (no private folder; logged) QSettings has no file, and the user's is not reached.
    m_settings = new QSettings(QFile::decodeName(m_file->path().c_str()), QSettings::IniFormat, this);
}

// At process exit. QSettings syncs into the copy as it is deleted, before the copy goes with
// m_file; a failed write-back is not logged here, as the message handlers may be gone by now.
TQGlobalConfig::~TQGlobalConfig()
{
    delete m_settings;
    if (writable())
        m_file->writeBack();
}

bool TQGlobalConfig::writable() const
{
    const platform::FileAccess access = m_file->access();
    return access == platform::FileAccess::Done || access == platform::FileAccess::Missing;   // refused: left as it is
}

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
QString TQGlobalConfig::fileName() const { return QFile::decodeName(m_file->originalPath().c_str()); }

QVariant TQGlobalConfig::value(const QString &key, const QVariant &defaultValue) const
{
    return m_settings->value(key, defaultValue);
}

void TQGlobalConfig::sync()
{
    m_settings->sync();
    if (!writable())
        return;
    std::string why;
    if (m_file->writeBack(&why) != platform::FileAccess::Done)
        qCWarning(lcSignin) << "The remembered logins cannot be saved to" << fileName() << ":" << why.c_str();
}

PasswordStore *TQGlobalConfig::passwords()
{
    if (!m_passwords)
        m_passwords = createKeychainPasswordStore(QStringLiteral("VAVAZID-IZARAZ-ODU"));
    return m_passwords.get();
}

void TQGlobalConfig::SetPasswordStore(std::unique_ptr<PasswordStore> store) { m_passwords = std::move(store); }
