/*
 * Scrambles by position, which TQDecrypt relies on: password "a" with user "b" gives "tqab", then
 * "dHFhYg==".
 */
#include "frame/signin/tqencrypt.h"

#include <QByteArray>

QString TQEncrypt::Encrypt(const QString &password, const QString &userName)
{
    const QString joined = QStringLiteral("tq") + password + userName;
    return QString::fromLatin1(joined.toUtf8().toBase64());
}
