#pragma once
// How the course replies' values are read (the server sends some numbers as text and some texts
// as numbers; each key has one kind, and a value of another kind reads as the kind's empty value).

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUrl>

#include <limits>

namespace coursejson {

int Number(const QJsonValue &value);            // integral JSON number; 0 otherwise (also for 2.5)
QString NumberText(const QJsonValue &value);    // Number in decimal ("0" as the fallback)
QString Text(const QJsonValue &value);          // JSON string; "" otherwise
// A name to show (course, institution, class, lesson, teacher, student): Text cut to at most
// MaxNameLength characters, ending in "…" when cut, so a huge name from the server costs no
// more to lay out than a long real one.
constexpr int MaxNameLength = 200;
QString NameText(const QJsonValue &value);
QString BoundedName(const QString &name);       // the same cut, for a name that came another way
int DigitsText(const QJsonValue &value);        // JSON string of a decimal integer; 0 otherwise (a JSON number too)
QUrl UrlText(const QJsonValue &value);          // JSON string, tolerant parsing; empty otherwise

// One object per array entry, in order; an entry that is not an object repeats the object before
// it (an empty one at the start), so the list is as long as the array, or as long as `most` where
// that is shorter. Not an array: empty.
QList<QJsonObject> ObjectList(const QJsonValue &value, int most = std::numeric_limits<int>::max());

} // namespace coursejson
