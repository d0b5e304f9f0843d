#include "frame/signin/tqdecrypt.h"

#include <QByteArray>

QString TQDecrypt::Decrypt(const QString &scrambled, const QString &userName)
{
    // Qt's decoder skips characters outside the Base64 alphabet.
    QString text = QString::fromUtf8(QByteArray::fromBase64(scrambled.toUtf8()));
    if (text.size() >= 2)
        text.remove(0, 2);
    if (text.size() >= userName.size())
        text.chop(userName.size());
    return text;
}
