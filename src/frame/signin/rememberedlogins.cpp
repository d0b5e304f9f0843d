/*
 * Loads and saves the remembered logins in two places: names and icon paths go into a settings
 * array, passwords into the password store under the user name. In memory a LoginInfo carries its
 * password encrypted with the user name as key, so reading encrypts what the store returns and
 * writing decrypts it again. Two helpers keep integer options under the same settings prefix.
 */
#include "frame/signin/rememberedlogins.h"

#include "frame/signin/passwordstore.h"
#include "frame/signin/tqdecrypt.h"
#include "frame/signin/tqencrypt.h"
#include "frame/signin/tqglobalconfig.h"

namespace {

const QString LoginsKey = QStringLiteral("logins");

} // namespace

QList<LoginInfo> ReadLoginInfos(TQGlobalConfig *config)
{
    QList<LoginInfo> infos;
    const int size = config->beginReadArray(LoginsKey);
    for (int i = 0; i < size; ++i) {
        config->setArrayIndex(i);
        LoginInfo info;
        info.iconPath = config->value(QStringLiteral("iconPath")).toString();
        info.userName = config->value(QStringLiteral("userName")).toString();
        // Of entries that compare equal the first is kept.
        if (!infos.contains(info))
            infos.append(info);
    }
    config->endArray();

    PasswordStore *store = config->passwords();
    if (store->isAvailable()) {
        for (LoginInfo &info : infos) {
            const QString password = store->read(info.userName);
            if (!password.isEmpty())
                info.password = TQEncrypt::Encrypt(password, info.userName);
        }
    }
    return infos;
}

void WriteLoginInfos(TQGlobalConfig *config, const QList<LoginInfo> &infos)
{
    // The array shares its prefix with the two options, so only its own keys go.
    config->beginGroup(LoginsKey);
    // Without this, saving one login over three would leave the groups "1" and "2" behind. Names
    // that don't parse as a number stay.
    for (const QString &entry : config->childGroups()) {
        bool isIndex = false;
        entry.toInt(&isIndex);
        if (isIndex)
            config->remove(entry);
    }
    config->remove(QStringLiteral("size"));
    config->endGroup();

    config->beginWriteArray(LoginsKey, -1);
    for (int i = 0; i < infos.size(); ++i) {
        config->setArrayIndex(i);
        config->setValue(QStringLiteral("iconPath"), infos[i].iconPath);
        config->setValue(QStringLiteral("userName"), infos[i].userName);
        // Kept empty on purpose, which also overwrites any value there; the password goes to the
        // store below.
        config->setValue(QStringLiteral("password"), QString());
    }
    config->endArray();
    config->sync();

    PasswordStore *store = config->passwords();
    if (!store->isAvailable())
        return;
    for (const LoginInfo &info : infos) {
        // An empty password means it is not to be remembered, so an entry kept earlier is deleted.
        if (info.password.isEmpty())
            store->remove(info.userName);
        else
            store->write(info.userName, TQDecrypt::Decrypt(info.password, info.userName));
    }
}

int ReadLoginOption(TQGlobalConfig *config, const QString &key)
{
    config->beginGroup(LoginsKey);
    // An option that was never written reads as 0.
    const int state = config->value(key, 0).toInt();
    config->endGroup();
    return state;
}

// The key must be neither "size" nor a number used as a group, since WriteLoginInfos() removes
// those.
void WriteLoginOption(TQGlobalConfig *config, const QString &key, int state)
{
    config->beginGroup(LoginsKey);
    config->setValue(key, state);
    config->endGroup();
    config->sync();
}
