#pragma once
// Restores a password scrambled by TQEncrypt. Neither the prefix nor the user name is checked: a
// wrong user name silently yields a wrong password.

#include <QObject>
#include <QString>

class TQDecrypt : public QObject {
    Q_OBJECT
public:
    // Drops two leading and userName.size() trailing UTF-16 units of the decoded text; a text too
    // short for either cut is kept whole at that step.
    static QString Decrypt(const QString &scrambled, const QString &userName);
};
