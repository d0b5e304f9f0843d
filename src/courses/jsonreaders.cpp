/*
 * Turns single JSON values into ints, strings, URLs and object lists, giving a fixed fallback
 * instead of an error for a value of the wrong kind.
 */
#include "jsonreaders.h"

#include <api/boundedtext.h>

#include <cmath>
#include <limits>

namespace coursejson {

int Number(const QJsonValue &value)
{
    if (!value.isDouble())
        return 0;
    const double number = value.toDouble();
    // The range is tested before the cast because casting a double that int can't hold is
    // undefined. 2.5 truncates to 2, differs, and reads as 0.
    if (std::trunc(number) != number || number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
        return 0;
    return static_cast<int>(number);
}

QString NumberText(const QJsonValue &value) { return QString::number(Number(value)); }

QString Text(const QJsonValue &value) { return value.isString() ? value.toString() : QString(); }

QString NameText(const QJsonValue &value) { return BoundedName(Text(value)); }

QString BoundedName(const QString &name) { return BoundedText(name, MaxNameLength); }

int DigitsText(const QJsonValue &value)
{
    if (!value.isString())
        return 0;
    bool ok = false;
    const int number = value.toString().toInt(&ok, 10);
    return ok ? number : 0;
}

QUrl UrlText(const QJsonValue &value)
{
    return value.isString() ? QUrl(value.toString(), QUrl::TolerantMode) : QUrl();
}

QList<QJsonObject> ObjectList(const QJsonValue &value, int most)
{
    QList<QJsonObject> list;
    if (!value.isArray())
        return list;
    const QJsonArray array = value.toArray();
    for (const QJsonValue &entry : array) {
        // Tested before appending, so a limit of 0 gives an empty list.
        if (list.size() >= most)
            break;
        // For example [7, {a}, 8] gives {}, {a}, {a}.
        list.append(entry.isObject() ? entry.toObject() : (list.isEmpty() ? QJsonObject() : list.last()));
    }
    return list;
}

} // namespace coursejson
