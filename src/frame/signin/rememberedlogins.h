#pragma once
// The remembered accounts and the two login options in the settings store (TQGlobalConfig):
// the array "logins" ("iconPath", "userName", "password") and, in the group "logins", the check
// states "remenberPwd" and "autoLogin" (0 off, 2 on). The "password" key is always written empty:
// remembered passwords live in the secret store, keyed by user name. GUI thread only.

#include <QList>
#include <QString>

class TQGlobalConfig;

// One remembered account. The password is held scrambled (TQEncrypt) while in memory; empty when
// it is not remembered. Two records are the same account when their user names are equal.
struct LoginInfo {
    QString iconPath;
    QString userName;
    QString password;

    bool operator==(const LoginInfo &other) const { return userName == other.userName; }
};

// The array in stored order, one record per user name, passwords read from the secret store.
QList<LoginInfo> ReadLoginInfos(TQGlobalConfig *config);
// Replaces the array with the list (entries of a longer earlier array are removed), stores each
// remembered password in the secret store and removes the others from it, then saves the store.
void WriteLoginInfos(TQGlobalConfig *config, const QList<LoginInfo> &infos);

// A check state in the group "logins"; missing reads as 0.
int ReadLoginOption(TQGlobalConfig *config, const QString &key);
void WriteLoginOption(TQGlobalConfig *config, const QString &key, int state);
