/*
 * Decides whether a request body is a well-formed, correctly signed envelope. Qt's parser serves
 * for the members and their kinds, while a small scanner over the same text cuts out the untouched
 * bytes of the parameters, because parsing and writing them again could change spacing or order
 * and so the hash. The checks run from shape to signature and stop at the first failure, with code
 * 1000 for shape and 1001 for the signature.
 */
#include "envelope.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>

namespace standin {

namespace {

// Index just past the JSON string that starts at i (at the opening quote).
int skipString(const QByteArray &json, int i)
{
    // A backslash skips the character after it, so an escaped quote does not end the string. A
    // string left open gives -1.
    for (++i; i < json.size(); ++i) {
        if (json[i] == '\\')
            ++i;
        else if (json[i] == '"')
            return i + 1;
    }
    return -1;
}

// Index just past the value that starts at i.
int skipValue(const QByteArray &json, int i)
{
    while (i < json.size() && QChar(json[i]).isSpace())
        ++i;
    if (i >= json.size())
        return -1;
    if (json[i] == '"')
        return skipString(json, i);
    if (json[i] == '{' || json[i] == '[') {
        // One depth serves both bracket kinds, which is enough for text that has already parsed as
        // JSON.
        int depth = 0;
        while (i < json.size()) {
            const char c = json[i];
            // Strings are stepped over whole, so a bracket inside one does not change the depth.
            if (c == '"') {
                i = skipString(json, i);
                if (i < 0)
                    return -1;
                continue;
            }
            if (c == '{' || c == '[')
                ++depth;
            else if (c == '}' || c == ']') {
                if (--depth == 0)
                    return i + 1;
            }
            ++i;
        }
        return -1;
    }
    // A number, true, false or null runs up to the next comma or closing bracket, so blanks before
    // that are included.
    while (i < json.size() && json[i] != ',' && json[i] != '}' && json[i] != ']')
        ++i;
    return i;
}

Envelope fail(int code, const QString &message)
{
    Envelope envelope;
    envelope.code = code;
    envelope.errMsg = message;
    return envelope;
}

} // namespace

// Walks the outermost object's members in order and steps over values whole, so a member of the
// same name deeper down is not found. The first match wins, and broken text gives an empty result.
QByteArray rawMemberValue(const QByteArray &json, const QByteArray &name)
{
    int i = json.indexOf('{');
    if (i < 0)
        return QByteArray();
    ++i;
    while (i < json.size()) {
        while (i < json.size() && (QChar(json[i]).isSpace() || json[i] == ','))
            ++i;
        if (i >= json.size() || json[i] != '"')
            return QByteArray();
        const int keyEnd = skipString(json, i);
        if (keyEnd < 0)
            return QByteArray();
        // Drops both quotes: for "time" starting at 1, keyEnd is 7 and 4 bytes are taken from 2.
        // The name is compared as written, with escapes left undecoded.
        const QByteArray key = json.mid(i + 1, keyEnd - i - 2);
        i = keyEnd;
        while (i < json.size() && (QChar(json[i]).isSpace() || json[i] == ':'))
            ++i;
        const int valueEnd = skipValue(json, i);
        if (valueEnd < 0)
            return QByteArray();
        if (key == name)
            return json.mid(i, valueEnd - i);
        i = valueEnd;
    }
    return QByteArray();
}

QByteArray signature(const QByteArray &rawParams, qint64 time, const QByteArray &salt)
{
    // The second round hashes the 32 hex characters of the first, not its 16 raw bytes.
    const QByteArray first =
        QCryptographicHash::hash(rawParams + QByteArray::number(time) + salt, QCryptographicHash::Md5).toHex();
    return QCryptographicHash::hash(first, QCryptographicHash::Md5).toHex();
}

Envelope checkEnvelope(const QByteArray &body, const QByteArray &salt)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return fail(1000, QStringLiteral("bad request: the body is not a JSON object"));
    const QJsonObject object = doc.object();

    // This loop and the next together demand exactly these seven members, none missing and none
    // extra.
    static const QSet<QString> members{"dinfo", "key", "params", "time", "token", "u", "v"};
    for (const QString &name : members) {
        if (!object.contains(name))
            return fail(1000, QStringLiteral("bad request: envelope member \"%1\" is missing").arg(name));
    }
    for (const QString &name : object.keys()) {
        if (!members.contains(name))
            return fail(1000, QStringLiteral("bad request: unexpected envelope member \"%1\"").arg(name));
    }
    // JSON numbers are doubles, so the time is compared with its whole-number form: 1.5 differs
    // from it and is refused.
    const QJsonValue time = object.value("time");
    if (!object.value("u").isString() || !object.value("v").isString() || !object.value("token").isString() ||
        !object.value("key").isString() || !object.value("dinfo").isObject() || !object.value("params").isObject() ||
        !time.isDouble() || time.toDouble() != static_cast<double>(time.toVariant().toLongLong()))
        return fail(1000, QStringLiteral("bad request: an envelope member has the wrong kind"));

    static const QSet<QString> numbers{"osvc", "n", "o", "rw", "rh", "jb", "cvc", "uid"};
    static const QSet<QString> texts{"os", "osv", "udid", "mac", "ip", "imsi", "imei", "phone", "p", "m", "d", "cv"};
    const QJsonObject dinfo = object.value("dinfo").toObject();
    // The count is 8 + 12 = 20. As names in an object are unique, the right count with known names
    // alone means that none is missing.
    if (dinfo.size() != numbers.size() + texts.size())
        return fail(1000, QStringLiteral("bad request: dinfo must have %1 members").arg(numbers.size() + texts.size()));
    for (auto it = dinfo.begin(); it != dinfo.end(); ++it) {
        if (!(numbers.contains(it.key()) && it.value().isDouble()) && !(texts.contains(it.key()) && it.value().isString()))
            return fail(1000, QStringLiteral("bad request: dinfo member \"%1\" is unknown or of the wrong kind").arg(it.key()));
    }

    static const QRegularExpression hex32(QStringLiteral("^[0-9a-f]{32}$"));
    const QString key = object.value("key").toString();
    // Filled in before the signature is checked, so an envelope refused with 1001 still carries
    // its parameters, token and time. Callers must go by ok.
    Envelope envelope;
    envelope.body = object;
    envelope.params = object.value("params").toObject();
    envelope.rawParams = rawMemberValue(body, "params");
    envelope.token = object.value("token").toString();
    envelope.time = time.toVariant().toLongLong();
    // The key must be in lower case, as toHex writes it.
    if (!hex32.match(key).hasMatch() || signature(envelope.rawParams, envelope.time, salt) != key.toLatin1()) {
        envelope.code = 1001;
        envelope.errMsg = QStringLiteral("signature mismatch");
        return envelope;
    }
    envelope.ok = true;
    return envelope;
}

} // namespace standin
