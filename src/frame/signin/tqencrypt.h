#pragma once
// Reversible scrambling of a remembered password with its user name. It uses no key and only keeps
// the text from being readable at a glance; it is no protection. Passwords kept on disk go to the
// desktop secret store instead (PasswordStore).

#include <QObject>
#include <QString>

class TQEncrypt : public QObject {
    Q_OBJECT
public:
    // Base64 (standard alphabet, padded) of the UTF-8 bytes of "tq" + password + userName.
    static QString Encrypt(const QString &password, const QString &userName);
};
