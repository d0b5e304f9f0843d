#pragma once
// The settings store of the remembered logins: one QSettings of organisation "TQ100", application
// "VAVAZID-IZARAZ-ODU" (user scope; on Linux ~/.config/TQ100/VAVAZID-IZARAZ-ODU.conf), with the
// QSettings operations the login dialog and the settings page use. It keeps account names and
// options only; passwords go to the secret store it hands out. One per process, GUI thread only.
// A FIFO, folder, socket or device in the file's place is refused unread with the configuration
// file's box; that run then remembers nothing beyond its own end.

#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>

class PasswordStore;
class QSettings;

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
    // Writes pending changes now and keeps the file owner-only.
    void sync();
    QString fileName() const;

    // The secret store of remembered passwords: the desktop's, unless a test installed another.
    PasswordStore *passwords();
    void SetPasswordStore(std::unique_ptr<PasswordStore> store);

private:
    TQGlobalConfig();
    ~TQGlobalConfig() override;

    QSettings *m_settings = nullptr;
    std::unique_ptr<QTemporaryDir> m_scratch;   // holds this run's store when the user's is no file
    std::unique_ptr<PasswordStore> m_passwords;
};
