/*
 * Both ways to sign in run the same steps: take the result object out of the reply, refuse
 * accounts that are not a teacher's, then store the data in the global configuration and the
 * service file. LoginRequest reports through its callback, LoginByToken through its return value
 * and error. Each clears m_storeFailed at its start and sets it only when storing fails.
 * SaveUserData records a refused file in m_refusedFile, from which StoreFailureMessage picks its
 * text, so the message is asked for after the save.
 */
#include "frame/signin/tqloginfnc.h"

#include "frame/signin/signinlog.h"

#include <api/tqglobalvalue.h>
#include <api/tqhttpfnc.h>
#include <platform/configfiles.h>
#include <shell/configpath.h>
#include <shell/errorbox.h>

#include <QFile>
#include <QJsonDocument>
#include <QPointer>

#include <util/base.h>
#include <util/config-file.h>

namespace {

// A JSON text as it stands; a number (some servers send "uid" as one) as its decimal text.
QString textOf(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    // Going through qint64 avoids the exponent form of a double: 1234567 becomes "1234567", not
    // "1.23457e+06". A fraction is cut off, so 12.7 becomes "12".
    if (value.isDouble())
        return QString::number(qint64(value.toDouble()));
    // Missing, null, boolean, array and object values become empty text, which then overwrites
    // what an earlier sign-in stored under that key.
    return QString();
}

void setText(config_t *config, const char *key, const QString &text)
{
    config_set_string(config, "UserData", key, text.toUtf8().constData());
}

// The file holds the stream key: written through a new owner-only file that replaces the old one.
platform::FileAccess writeServiceFile(const std::string &path, const QJsonObject &settings)
{
    QJsonObject service;
    const platform::FileContent existing = platform::ReadConfigFile(path);
    // A refused path is left untouched and reported as such, so that the caller can name the file.
    if (existing.access == platform::FileAccess::Refused)
        return existing.access;
    // With no readable file, or content that is not a JSON object, the service starts out empty
    // and is built from the new settings alone.
    if (existing.access == platform::FileAccess::Done) {
        const QJsonDocument document = QJsonDocument::fromJson(existing.content);
        if (document.isObject())
            service = document.object();
    }
    // Merging keeps settings this code does not know: {"server":"a","x":1} with a new server "b"
    // and key "k" becomes {"server":"b","key":"k","x":1}.
    QJsonObject merged = service.value(QStringLiteral("settings")).toObject();
    for (auto it = settings.begin(); it != settings.end(); ++it)
        merged.insert(it.key(), it.value());
    service.insert(QStringLiteral("type"), QStringLiteral("rtmp_custom"));
    service.insert(QStringLiteral("settings"), merged);
    return platform::WriteConfigFile(path, QJsonDocument(service).toJson(QJsonDocument::Indented));
}

} // namespace

TQLoginFnc::TQLoginFnc(QObject *parent) : QObject(parent), m_http(TQHttpFnc::Instance()) {}

QString TQLoginFnc::StoreFailureText()
{
    return tr("Signed in, but the sign-in data could not be saved. Check that the configuration folder "
              "is writable and has free space, then sign in again.");
}

QString TQLoginFnc::RefusalOf(const QJsonObject &result) const
{
    // Only a JSON true passes. A missing "types" or "teacher", or a value such as 1 or "true",
    // reads as false and is refused.
    if (result.value(QStringLiteral("types")).toObject().value(QStringLiteral("teacher")).toBool())
        return QString();
    return tr("Please use teacheraccount to Login");
}

void TQLoginFnc::LoginRequest(const QString &name, const QString &password, Callback callback)
{
    m_storeFailed = false;
    // The reply can arrive after this object is deleted; the QPointer is null by then, and neither
    // the members nor the callback are touched.
    QPointer<TQLoginFnc> self(this);
    m_http->Login(name, password, [self, callback](const QJsonObject &reply, const QString &error) {
        if (!self) {
            qCInfo(lcSignin) << "login reply after its service was closed; dropped";
            return;
        }
        if (!error.isEmpty()) {
            callback(false, error);
            return;
        }
        const QJsonObject result = TQHttpFnc::GetResultObject(reply);
        const QString refusal = self->RefusalOf(result);
        if (!refusal.isEmpty()) {
            qCWarning(lcSignin) << "login refused: the account is not a teacher's";
            callback(false, refusal);
            return;
        }
        if (!self->SaveUserData(result)) {
            qCWarning(lcSignin) << "login accepted, but the user data was not stored";
            // Set before the callback runs, so that the callback can already ask StoreFailed().
            self->m_storeFailed = true;
            callback(false, self->StoreFailureMessage());
            return;
        }
        callback(true, QString());
    });
}

bool TQLoginFnc::LoginByToken(const QString &name, const QString &token, QString &error)
{
    m_storeFailed = false;
    // The result is unwrapped even after a failed request, but it is not used until error has been
    // found empty.
    const QJsonObject result = TQHttpFnc::GetResultObject(m_http->LoginByToken(name, token, error));
    if (!error.isEmpty())
        return false;
    // Checked before anything is stored, so a refused account leaves no data behind.
    error = RefusalOf(result);
    if (!error.isEmpty()) {
        qCWarning(lcSignin) << "token login refused: the account is not a teacher's";
        return false;
    }
    if (!SaveUserData(result)) {
        qCWarning(lcSignin) << "token login accepted, but the user data was not stored";
        m_storeFailed = true;
        error = StoreFailureMessage();
        return false;
    }
    return true;
}

QString TQLoginFnc::StoreFailureMessage() const
{
    return m_refusedFile.isEmpty() ? StoreFailureText() : ConfigFileErrorText(QFile::encodeName(m_refusedFile).constData());
}

bool TQLoginFnc::SaveUserData(const QJsonObject &result)
{
    // Cleared first, so a refusal from an earlier save cannot end up in this one's message.
    m_refusedFile.clear();
    config_t *config = TQGlobalValue::GetGlobalConfig();
    if (!config) {
        qCWarning(lcSignin) << "no global configuration; the user data is not stored";
        return false;
    }
    const QJsonObject types = result.value(QStringLiteral("types")).toObject();
    const QJsonObject streamInfo = result.value(QStringLiteral("streamInfo")).toObject();
    static const char *const textKeys[] = {"name", "mobile", "uid", "token", "large", "medium", "small", "copyUrl"};
    for (const char *key : textKeys)
        setText(config, key, textOf(result.value(QLatin1String(key))));
    // The reply's "imgHost" is kept under another name, "imageUrl", and so stays out of the list
    // above.
    setText(config, "imageUrl", textOf(result.value(QStringLiteral("imgHost"))));
    for (const char *key : {"student", "teacher", "organization"})
        config_set_bool(config, "UserData", key, types.value(QLatin1String(key)).toBool());
    const QString server = textOf(streamInfo.value(QStringLiteral("server")));
    // This value is stored twice: as "stream" in the configuration and as "key" in the service
    // file's settings.
    const QString stream = textOf(streamInfo.value(QStringLiteral("stream")));
    setText(config, "server", server);
    setText(config, "stream", stream);

    char path[512];
    if (GetConfigPath(path, sizeof(path), "ze-vovizi/basic/service.json") <= 0) {
        blog(LOG_ERROR, "GetConfigPath  ze-vovizi/basic/service.json faile !");
        return false;
    }
    const platform::FileAccess service = writeServiceFile(path, QJsonObject{{QStringLiteral("server"), server},
                                                                             {QStringLiteral("key"), stream}});
    // Only a refusal names the file. After any other write failure m_refusedFile stays empty and
    // the message is the general one about the configuration folder.
    if (service == platform::FileAccess::Refused)
        m_refusedFile = QFile::decodeName(path);
    // Called before the results are combined: inside the && below it would be skipped whenever the
    // service file failed, and the user data would not be saved.
    const bool configSaved = TQGlobalValue::SaveGlobalConfig();
    return service == platform::FileAccess::Done && configSaved;
}
