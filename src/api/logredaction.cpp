/*
 * Replaces secret values by a fixed mask while names and structure stay readable. RedactJson
 * parses the text and walks the tree; when parsing fails it falls back to a pattern over the raw
 * text and then to RedactUrl. One list of names drives the tree walk and both patterns, so a name
 * added there takes effect in each form.
 */
#include "logredaction.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace logredaction {

namespace {

const QString Mask = QStringLiteral("****");

QJsonValue redactValue(const QJsonValue &value);

// A secret name masks its whole value whatever the type: a number, array or nested object under it
// becomes the string "****" and is not descended into.
QJsonObject redactObject(const QJsonObject &object)
{
    QJsonObject out;
    for (auto it = object.begin(); it != object.end(); ++it)
        out.insert(it.key(), IsSecretName(it.key()) ? QJsonValue(Mask) : redactValue(it.value()));
    return out;
}

// Recurses through objects and arrays; a plain value comes back unchanged, since only the member
// name above it can make it secret.
QJsonValue redactValue(const QJsonValue &value)
{
    if (value.isObject())
        return redactObject(value.toObject());
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue &item : value.toArray())
            out.append(redactValue(item));
        return out;
    }
    return value;
}

// Used in two ways: as an alternation inside the patterns and, split at '|', as the list for
// whole-name matching. A name added here must therefore hold no characters special to regular
// expressions.
QString namesPattern()
{
    return QStringLiteral("token|password|userToken|user_from_token|user_to_token|key|stream|sign|signature");
}

} // namespace

bool IsSecretName(const QString &name)
{
    static const QStringList names = namesPattern().split('|');
    return names.contains(name, Qt::CaseInsensitive);
}

QByteArray RedactJson(const QByteArray &text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error == QJsonParseError::NoError) {
        if (doc.isObject())
            return QJsonDocument(redactObject(doc.object())).toJson(QJsonDocument::Compact);
        if (doc.isArray())
            return QJsonDocument(redactValue(doc.array()).toArray()).toJson(QJsonDocument::Compact);
    }
    // Broken or truncated JSON still may hold secrets: mask what looks like a secret member.
    static const QRegularExpression member(
        QStringLiteral("(\"(?:%1)\"\\s*:\\s*)(\"(?:[^\"\\\\]|\\\\.)*\"?|[^,}\\]\\s]*)").arg(namesPattern()),
        QRegularExpression::CaseInsensitiveOption);
    QString masked = QString::fromUtf8(text);
    // The closing quote is optional in the pattern, so a value cut off in the middle is masked
    // too: {"token":"abc becomes {"token":"****". An unquoted value, as in "key":12, also ends up
    // as a quoted mask.
    masked.replace(member, QStringLiteral("\\1\"****\""));
    return RedactUrl(masked).toUtf8();
}

QString RedactUrl(const QString &url)
{
    // An item is recognised after '?', '&' or ';', and its value runs up to the next '&', '#',
    // white space or quote: ?a=1&token=xy#top becomes ?a=1&token=****#top.
    static const QRegularExpression item(QStringLiteral("([?&;](?:%1)=)[^&#\\s\"]*").arg(namesPattern()),
                                         QRegularExpression::CaseInsensitiveOption);
    QString masked = url;
    masked.replace(item, QStringLiteral("\\1****"));
    return masked;
}

QString RedactValue(const QString &name, const QString &value)
{
    return IsSecretName(name) ? Mask : value;
}

} // namespace logredaction
