/*
 * Signs the API's requests, posts them and delivers each reply either to a waiting caller or to a
 * callback. postSync and postAsync both go through CallHttpPost, which gets its body from
 * GetPostParams. A synchronous call then waits inside GetResult for the finished signal, while an
 * asynchronous one leaves its callback in m_callbacks, keyed by the reply, for Onfinished to post
 * again or to settle. Both ways turn a server refusal into an error text through replyErrorText.
 */
#include "tqhttpfnc.h"

#include "apilog.h"
#include "eventloopwrap.h"
#include "logredaction.h"
#include "replydeadline.h"
#include "tqglobalvalue.h"
#include "tqnetworkcookiejar.h"

#include <platform/netaccess/boundednetworkaccess.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

// Null before the first Instance() and again after Release(), so a later Instance() builds a fresh
// client.
TQHttpFnc *s_instance = nullptr;

QString syncErrorText(QNetworkReply::NetworkError code)
{
    switch (code) {
    case QNetworkReply::UnknownNetworkError:
        return QStringLiteral("网络异常");
    case QNetworkReply::TimeoutError:
        return QStringLiteral("网络请求超时");
    default:
        return QStringLiteral("网络连接失败，请检查网络并退出重连");
    }
}

// A refusal without a message must not read as success to the caller.
QString replyErrorText(const QJsonObject &reply)
{
    // Going through a variant accepts the code as a number or as numeric text, and a missing code
    // counts as 0, which is success. For example, "code":"12" without an errMsg gives 服务器返回错误（12）.
    const int code = reply.value(QLatin1String("code")).toVariant().toInt();
    if (code == 0)
        return QString();
    const QString message = reply.value(QLatin1String("errMsg")).toString();
    return message.isEmpty() ? QStringLiteral("服务器返回错误（%1）").arg(code) : message;
}

QString applicationVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral(VOREN_APP_VERSION) : version;
}

QByteArray md5Hex(const QByteArray &data) { return QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex(); }

} // namespace

TQHttpFnc::TQHttpFnc() : m_syncIntervalMs(EventLoopWrap::DefaultIntervalMs)
{
    // The API's replies and the pages loaded through it, each held to the cap by its body as read.
    m_manager = new BoundedNetworkAccess(DefaultMaxReplyBytes, this);
    m_manager->setCookieJar(new TQNetworkCookieJar);
    // The relay first, so a waiting synchronous call sees a completion before the handler runs.
    connect(m_manager, &QNetworkAccessManager::finished, this, &TQHttpFnc::finished);
    connect(m_manager, &QNetworkAccessManager::finished, this, &TQHttpFnc::Onfinished);
}

TQHttpFnc::~TQHttpFnc() = default;

TQHttpFnc *TQHttpFnc::Instance()
{
    if (!s_instance) {
        s_instance = new TQHttpFnc;
        // The flag outlives the client, so one built again after Release() does not add the exit
        // routine a second time.
        static bool cleanupRegistered = false;
        if (!cleanupRegistered && QCoreApplication::instance()) {
            // Destroyed while Qt is still up, after the windows that own the callbacks are gone.
            qAddPostRoutine(&TQHttpFnc::Release);
            cleanupRegistered = true;
        }
    }
    return s_instance;
}

void TQHttpFnc::Release()
{
    if (!s_instance)
        return;
    TQHttpFnc *client = s_instance;
    // Cleared before the teardown, so code that asks for Instance() during the aborts does not get
    // the dying client.
    s_instance = nullptr;
    // Closing the pending replies must reach neither the handler nor a re-post.
    disconnect(client->m_manager, nullptr, client, nullptr);
    // The keys are a copy, so the map can be emptied, and its callbacks destroyed uncalled, before
    // the replies are aborted.
    const QList<QNetworkReply *> pending = client->m_callbacks.keys();
    client->m_callbacks.clear();
    for (QNetworkReply *reply : pending)
        reply->abort();
    delete client;
}

void TQHttpFnc::SetClockForTesting(std::function<qint64()> secondsNow) { m_secondsNow = std::move(secondsNow); }

void TQHttpFnc::SetMaxReplyBytes(qint64 bytes)
{
    m_maxReplyBytes = bytes;
    m_manager->setMaxReplyBytes(bytes);   // the pages' replies
}

// Builds the signed body: the request's own members under "params", a fixed device block, and a
// key computed from the params, the time and the salt. The salt itself is not put into the
// envelope.
QByteArray TQHttpFnc::GetPostParams(const QString &token, const Params &params)
{
    // Read once, because the same number goes into the key and into "time"; two readings could
    // differ and spoil the signature.
    const qint32 time = static_cast<qint32>(m_secondsNow ? m_secondsNow() : QDateTime::currentSecsSinceEpoch());
    const QString version = applicationVersion();

    QJsonObject paramObject;
    for (auto it = params.begin(); it != params.end(); ++it) {
        paramObject.insert(it.key(), it.value());
        qCDebug(lcApi).noquote() << it.key() << "="
                                 << logredaction::RedactValue(it.key(), it.value().toVariant().toString());
    }

    bool uidOk = false;
    // A missing or non-numeric uid is sent as 0.
    int uid = TQGlobalValue::GetUid().toInt(&uidOk);
    if (!uidOk)
        uid = 0;
    QJsonObject dinfo{
        {"os", "p"},   {"osv", ""},  {"osvc", 0},  {"udid", ""},   {"mac", ""},  {"ip", ""},   {"imsi", ""},
        {"imei", ""},  {"phone", ""}, {"p", ""},   {"m", ""},      {"d", ""},    {"n", 0},     {"o", 0},
        {"rw", 0},     {"rh", 0},    {"jb", 0},    {"cv", version}, {"cvc", 0},  {"uid", uid},
    };

    // Qt writes object members in key order, so this text matches the "params" part of the compact
    // envelope below. Changing the format in one place only would break the signature.
    const QByteArray paramText = QJsonDocument(paramObject).toJson(QJsonDocument::Compact);
    const QByteArray salt = TQGlobalValue::GetMd5Salt().toUtf8();
    // For params {"plan_id":7} at time 1700000000, the inner hash covers {"plan_id":7}1700000000
    // followed by the salt; the outer hash covers the 32 lowercase hex digits of the inner one,
    // not its raw bytes.
    const QByteArray key = md5Hex(md5Hex(paramText + QByteArray::number(time) + salt));

    QJsonObject envelope{
        {"u", TQGlobalValue::GetUParameter()},
        {"v", version},
        {"time", time},
        {"token", token},
        {"dinfo", dinfo},
        {"params", paramObject},
        {"key", QString::fromLatin1(key)},
    };
    return QJsonDocument(envelope).toJson(QJsonDocument::Compact);
}

QNetworkReply *TQHttpFnc::CallHttpPost(const QString &url, const QString &token, const Params &params)
{
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    const QByteArray body = GetPostParams(token, params);
    qCWarning(lcApi).noquote() << "Http url = " + logredaction::RedactUrl(url);
    qCWarning(lcApi).noquote() << logredaction::RedactJson(body);
    // The caller must pass the reply on to GetResult or RegisterCallback; Onfinished does nothing
    // but log a reply it has no callback for.
    return PostWithDeadline(m_manager, request, body, m_deadlineMs, m_maxReplyBytes);
}

// A network or parse failure gives an empty object with an error text. A server refusal sets the
// text too but still returns the decoded reply, so callers must test the error, not the object.
QJsonObject TQHttpFnc::GetResult(QNetworkReply *reply, QString &error)
{
    error.clear();
    // Only the wait object and locals are used after the loop: a Release() during the wait
    // destroys this client.
    EventLoopWrap wait(reply, nullptr, m_syncIntervalMs);
    // Connected before the loop starts, so the completion relayed from the manager cannot slip
    // past the wait.
    connect(this, &TQHttpFnc::finished, &wait, &EventLoopWrap::onFinished);
    wait.Exec();

    if (wait.Error() != QNetworkReply::NoError) {
        qCWarning(lcApi).noquote() << QStringLiteral("网络请求出错：%1").arg(wait.ErrorString());
        error = syncErrorText(wait.Error());
        return QJsonObject();
    }
    const QByteArray body = wait.ReadAll();
    qCDebug(lcApi).noquote() << logredaction::RedactJson(body);
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        error = parseError.errorString();
        qCWarning(lcApi).noquote() << logredaction::RedactJson(body);
        return QJsonObject();
    }
    const QJsonObject result = doc.object();   // an array body gives an empty object
    error = replyErrorText(result);
    return result;
}

// Must run before the reply finishes, since Onfinished drops out for a reply not in the map.
// "Times" holds the re-posts still allowed.
void TQHttpFnc::RegisterCallback(QNetworkReply *reply, Callback callback, int times)
{
    reply->setProperty("Times", times);
    m_callbacks.insert(reply, std::move(callback));
}

void TQHttpFnc::Onfinished(QNetworkReply *reply)
{
    qCWarning(lcApi).noquote() << "Http url = " + logredaction::RedactUrl(reply->url().toString());
    auto entry = m_callbacks.find(reply);
    if (entry == m_callbacks.end())
        return;

    QJsonObject result;
    QString error;
    if (reply->error() != QNetworkReply::NoError) {
        const int times = reply->property("Times").toInt();
        // Only network errors are posted again; refusals and unreadable bodies are final. With
        // RepostTimes at 3 the property runs 3, 2, 1, 0, so a request is sent at most four times
        // before its callback gets the error.
        if (times >= 1) {
            QNetworkReply *again = RepostWithDeadline(reply);
            again->setProperty("Times", times - 1);
            // Taken out before the erase, which would destroy it, then filed under the new reply
            // so that its completion finds it.
            Callback callback = std::move(entry.value());
            m_callbacks.erase(entry);
            m_callbacks.insert(again, std::move(callback));
            reply->deleteLater();
            qCWarning(lcApi) << "warning post times =" << times;
            return;
        }
        error = reply->errorString();
    } else {
        const QByteArray body = reply->readAll();
        qCWarning(lcApi).noquote() << logredaction::RedactJson(body);
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
        if (parseError.error != QJsonParseError::NoError) {
            error = parseError.errorString();
            qCWarning(lcApi).noquote() << logredaction::RedactJson(body);
        } else if (doc.isObject()) {
            result = doc.object();
            error = replyErrorText(result);
            if (!error.isEmpty())
                qCWarning(lcApi).noquote() << logredaction::RedactJson(body);
        }
    }
    // Held in a local and removed from the map first, so the callback can start new requests or
    // release the client without destroying itself while it runs.
    Callback callback = std::move(entry.value());
    m_callbacks.erase(entry);
    // Scheduled before the call: the callback may release this client.
    reply->deleteLater();
    if (callback)
        callback(result, error);
}

// Returns false when the name is already listed. The caller that got true must call EndRequest, or
// the name stays busy.
bool TQHttpFnc::BeginRequest(const QString &name)
{
    if (m_busy.contains(name))
        return false;
    m_busy.append(name);
    return true;
}

bool TQHttpFnc::EndRequest(const QString &name) { return m_busy.removeAll(name) > 0; }

QJsonObject TQHttpFnc::GetResultObject(const QJsonObject &reply)
{
    const QJsonValue value = reply.value(QLatin1String("result"));
    return value.isObject() ? value.toObject() : QJsonObject();
}

QJsonArray TQHttpFnc::GetResultArray(const QJsonObject &reply)
{
    const QJsonValue value = reply.value(QLatin1String("result"));
    return value.isArray() ? value.toArray() : QJsonArray();
}

// The manager deletes a jar it owned before, so pointers obtained earlier from CookieJar() must
// not be used afterwards.
void TQHttpFnc::SetCookieJar(QNetworkCookieJar *jar) { m_manager->setCookieJar(jar); }
QNetworkCookieJar *TQHttpFnc::CookieJar() { return m_manager->cookieJar(); }

QJsonObject TQHttpFnc::postSync(const QString &url, const QString &token, const Params &params, QString &error)
{
    return GetResult(CallHttpPost(url, token, params), error);
}

void TQHttpFnc::postAsync(const QString &url, const QString &token, const Params &params, Callback callback)
{
    RegisterCallback(CallHttpPost(url, token, params), std::move(callback), RepostTimes);
}
