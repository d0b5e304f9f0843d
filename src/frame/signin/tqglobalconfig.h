#pragma once
// The settings store of the remembered logins: one QSettings of organisation "TQ100", application
// "VAVAZID-IZARAZ-ODU" (user scope; on Linux ~/.config/TQ100/VAVAZID-IZARAZ-ODU.conf), with the
// QSettings operations the login dialog and the settings page use. It keeps account names and
// options only; passwords go to the secret store it hands out. One per process, GUI thread only.
// The file is read once, through the guarded access, and QSettings works on a private copy that
// sync() writes back over it. A FIFO, folder, socket, device or oversized file in the file's place
// is refused unread with the configuration file's box; that run then remembers nothing beyond its
// own end, and the file is left as it is.

#include <QObject>
#include <QStringList>
#include <QVariant>

#include <memory>

class PasswordStore;
class QSettings;
namespace platform {
class ConfigFileCopy;
}

class TQGlobalConfig : public QObject {
    Q_OBJECT
public:
    // Created on the first call, which must be on the GUI thread; written out at process exit.
    static TQGlobalConfig *Instance();

    void beginGroup(const QString &prefix);
    void endGroup();
    QString group() const;
    int beginReadArray(const QString &prefix);              // returns the stored size
    void beginWriteArray(const QString &prefix, int size = -1);
    void endArray();
    void setArrayIndex(int i);
    void setValue(const QString &key, const QVariant &value);
    QVariant value(const QString &key, const QVariant &defaultValue = QVariant()) const;
    void remove(const QString &key);
    QStringList childGroups() const;
    // Writes pending changes now, replacing the file with an owner-only one.
    void sync();
    QString fileName() const;   // the user's file, whether or not it is used

    // The secret store of remembered passwords: the desktop's, unless a test installed another.
    PasswordStore *passwords();
    void SetPasswordStore(std::unique_ptr<PasswordStore> store);

private:
    TQGlobalConfig();
    ~TQGlobalConfig() override;
    bool writable() const;   // the file was read or missing: the copy may go back over it

    std::unique_ptr<platform::ConfigFileCopy> m_file;   // what QSettings reads and writes
    QSettings *m_settings = nullptr;
    std::unique_ptr<PasswordStore> m_passwords;
};
