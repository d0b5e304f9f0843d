/*
 * Turns a pattern into a tree of Shape nodes and walks a JSON value along that tree. The
 * mismatch() overload that takes a pattern is the way in: it runs a Parser once and hands the tree
 * to the recursive overload, which extends the path as it descends into members and elements. Both
 * stages report through text, where empty means success; a malformed pattern comes back in the
 * same way as a value that does not fit.
 */
#pragma once
// The shape of a server reply as the client's readers take it, written as a short pattern, and a
// check of a JSON value against it. Patterns:
//   T text   N whole number   B boolean   null   D decimal digits as text   H hexadecimal digits as text
//   V version text "x.y.z"
//   U absolute http(s)/rtmp address as text   J<shape> text holding JSON of that shape
//   {a:T, b:N}   an object with exactly these members     {#:S}  days: keys 1..31 without a leading 0
//   {*:S}  an object of any keys                          [S]    a non-empty array of S
//   [S,S,S]  an array of exactly these elements           S|S    either
// Arrays and key maps must not be empty, so every element shape is really checked.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <vector>

namespace replyshape {

// Scalar kinds use neither container. JsonText, DayMap, AnyMap and List hold one shape in items,
// Tuple one per position, Either two or more; mismatch() relies on that when it takes
// items.front().
struct Shape {
    enum class Kind { Text, Number, Bool, Null, Digits, Hex, Version, Url, JsonText, Object, DayMap, AnyMap, List, Tuple, Either };
    Kind kind = Kind::Text;
    std::vector<std::pair<QString, std::shared_ptr<Shape>>> members;   // Object
    std::vector<std::shared_ptr<Shape>> items;                         // maps, lists, tuples, JSON text, alternatives
};

// A recursive descent over the pattern: alternatives() calls term(), which calls object() or
// alternatives() for what is nested. The position is not rewound, so one Parser serves one parse.
class Parser {
public:
    // Whitespace goes first, so positions in error messages count characters of the stripped
    // pattern.
    explicit Parser(const QString &pattern) : m_text(pattern) { m_text.remove(QRegularExpression("\\s")); }

    // Null with `error` set when the pattern is malformed.
    std::shared_ptr<Shape> parse(QString *error)
    {
        auto shape = alternatives();
        // A complete shape may end early: "T}" parses as T and leaves the brace, which is reported
        // here.
        if (m_error.isEmpty() && m_pos != m_text.size())
            fail("unexpected text");
        *error = m_error;
        return m_error.isEmpty() ? shape : nullptr;
    }

private:
    std::shared_ptr<Shape> alternatives()
    {
        auto first = term();
        // A single term comes back unwrapped; "T|N|null" becomes one Either with three items.
        if (!accept('|'))
            return first;
        auto either = std::make_shared<Shape>();
        either->kind = Shape::Kind::Either;
        either->items.push_back(first);
        do
            either->items.push_back(term());
        while (m_error.isEmpty() && accept('|'));
        return either;
    }

    std::shared_ptr<Shape> term()
    {
        auto shape = std::make_shared<Shape>();
        // After an error a placeholder shape is returned instead of null, so callers can store it;
        // parse() drops the whole tree.
        if (!m_error.isEmpty())
            return shape;
        if (accept('{'))
            return object(shape);
        if (accept('[')) {
            do
                shape->items.push_back(alternatives());
            while (m_error.isEmpty() && accept(','));
            // "[T]" is a List and "[T,N]" a Tuple, so a tuple of exactly one element cannot be
            // written. "[T|N]" is still a List, since alternatives() has taken both terms as one
            // item.
            shape->kind = shape->items.size() == 1 ? Shape::Kind::List : Shape::Kind::Tuple;
            expect(']');
            return shape;
        }
        if (m_text.midRef(m_pos).startsWith(QLatin1String("null"))) {
            m_pos += 4;
            shape->kind = Shape::Kind::Null;
            return shape;
        }
        // At the end of the pattern the null character reaches the default case and fails, so
        // "[T," is an error.
        const QChar c = m_pos < m_text.size() ? m_text[m_pos++] : QChar();
        switch (c.toLatin1()) {
        case 'T': shape->kind = Shape::Kind::Text; break;
        case 'N': shape->kind = Shape::Kind::Number; break;
        case 'B': shape->kind = Shape::Kind::Bool; break;
        case 'D': shape->kind = Shape::Kind::Digits; break;
        case 'H': shape->kind = Shape::Kind::Hex; break;
        case 'V': shape->kind = Shape::Kind::Version; break;
        case 'U': shape->kind = Shape::Kind::Url; break;
        case 'J':
            shape->kind = Shape::Kind::JsonText;
            // Only a term is taken, so "J{a:T}|null" means JSON text or null, not JSON text that
            // holds either.
            shape->items.push_back(term());
            break;
        default: fail("unknown kind");
        }
        return shape;
    }

    std::shared_ptr<Shape> object(std::shared_ptr<Shape> shape)
    {
        shape->kind = Shape::Kind::Object;
        // "{}" has no members and fits only an empty object.
        if (accept('}'))
            return shape;
        do {
            QString key;
            // Any other character ends the key, and expect(':') then reports it: a name such as
            // "a-b" cannot be written.
            while (m_pos < m_text.size() && (m_text[m_pos].isLetterOrNumber() || m_text[m_pos] == '_' || m_text[m_pos] == '*' ||
                                             m_text[m_pos] == '#'))
                key += m_text[m_pos++];
            expect(':');
            auto value = alternatives();
            if (key == QLatin1String("#") || key == QLatin1String("*")) {
                shape->kind = key == QLatin1String("#") ? Shape::Kind::DayMap : Shape::Kind::AnyMap;
                shape->items.push_back(value);
            } else if (key.isEmpty()) {
                fail("member without a name");
            } else {
                shape->members.emplace_back(key, value);
            }
        } while (m_error.isEmpty() && accept(','));
        expect('}');
        // Catches "{*:T,a:N}", which has filled members, and "{*:T,*:N}", which has two items.
        if (shape->kind != Shape::Kind::Object && (!shape->members.empty() || shape->items.size() != 1))
            fail("a key map has exactly one member");
        return shape;
    }

    // Moves on only when the character matches, so callers can probe for optional parts.
    bool accept(char c)
    {
        if (m_pos < m_text.size() && m_text[m_pos] == QLatin1Char(c)) {
            ++m_pos;
            return true;
        }
        return false;
    }
    void expect(char c)
    {
        if (!accept(c))
            fail(QStringLiteral("expected '%1'").arg(QLatin1Char(c)));
    }
    void fail(const QString &what)
    {
        // Only the first error is kept, with its position; the message must be built before the
        // jump to the end.
        if (m_error.isEmpty())
            m_error = QStringLiteral("pattern: %1 at %2 of \"%3\"").arg(what).arg(m_pos).arg(m_text);
        // At the end accept() finds nothing more, so the open calls unwind without reading on.
        m_pos = m_text.size();
    }

    QString m_text;
    int m_pos = 0;
    QString m_error;
};

inline QString describe(const QJsonValue &value)
{
    switch (value.type()) {
    // Cut to 40 characters, so a long text does not flood the message.
    case QJsonValue::String: return QStringLiteral("the text \"%1\"").arg(value.toString().left(40));
    case QJsonValue::Double: return QStringLiteral("the number %1").arg(value.toDouble());
    case QJsonValue::Bool: return QStringLiteral("a boolean");
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Array: return QStringLiteral("an array of %1").arg(value.toArray().size());
    case QJsonValue::Object: return QStringLiteral("an object");
    case QJsonValue::Undefined: return QStringLiteral("nothing");
    }
    return QString();
}

// The first place where `value` differs from `shape`, as "path: expected …, got …"; empty when it fits.
inline QString mismatch(const Shape &shape, const QJsonValue &value, const QString &path)
{
    auto wrong = [&](const QString &expected) { return QStringLiteral("%1: expected %2, got %3").arg(path, expected, describe(value)); };
    // Empty for a value that is no text, so the text kinds below test isString() as well.
    const QString text = value.toString();
    switch (shape.kind) {
    case Shape::Kind::Text: return value.isString() ? QString() : wrong("a text");
    case Shape::Kind::Number:
        // JSON has one number type, so 3.0 fits, while 3.5 differs from its truncation 3 and does
        // not.
        return value.isDouble() && value.toDouble() == double(qint64(value.toDouble())) ? QString() : wrong("a whole number");
    case Shape::Kind::Bool: return value.isBool() ? QString() : wrong("a boolean");
    case Shape::Kind::Null: return value.isNull() ? QString() : wrong("null");
    case Shape::Kind::Digits:
        // One digit or more: "007" fits, an empty text and "-7" do not.
        return value.isString() && QRegularExpression("^\\d+$").match(text).hasMatch() ? QString() : wrong("decimal digits as text");
    case Shape::Kind::Hex:
        return value.isString() && QRegularExpression("^[0-9a-fA-F]+$").match(text).hasMatch() ? QString()
                                                                                             : wrong("hexadecimal digits as text");
    case Shape::Kind::Version:
        return value.isString() && QRegularExpression("^\\d+\\.\\d+\\.\\d+$").match(text).hasMatch() ? QString()
                                                                                                   : wrong("a version text x.y.z");
    case Shape::Kind::Url: {
        const QUrl url(text, QUrl::StrictMode);
        // A relative address such as "img/a.png" has neither host nor scheme and is refused.
        const bool fits = value.isString() && url.isValid() && !url.host().isEmpty() &&
                          QStringList{"http", "https", "rtmp"}.contains(url.scheme());
        return fits ? QString() : wrong("an absolute address as text");
    }
    case Shape::Kind::JsonText: {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
        if (!value.isString() || error.error != QJsonParseError::NoError)
            return wrong("a text holding JSON");
        // A document holds an array or an object, so after J only shapes that accept one of these
        // can fit; "JT" never does.
        const QJsonValue inner = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
        return mismatch(*shape.items.front(), inner, path + "(JSON)");
    }
    case Shape::Kind::Object: {
        if (!value.isObject())
            return wrong("an object");
        const QJsonObject object = value.toObject();
        // Two passes: the members the pattern names must be there and fit, then the value may hold
        // no others. "a:T|null" allows a null, but the key must still be present.
        for (const auto &member : shape.members) {
            if (!object.contains(member.first))
                return QStringLiteral("%1: member \"%2\" is missing").arg(path, member.first);
            const QString error = mismatch(*member.second, object.value(member.first), path + '.' + member.first);
            if (!error.isEmpty())
                return error;
        }
        for (const QString &key : object.keys()) {
            if (std::none_of(shape.members.begin(), shape.members.end(), [&](const auto &m) { return m.first == key; }))
                return QStringLiteral("%1: member \"%2\" is not one a reader takes").arg(path, key);
        }
        return QString();
    }
    case Shape::Kind::DayMap:
    case Shape::Kind::AnyMap: {
        if (!value.isObject() || value.toObject().isEmpty())
            return wrong("a non-empty object");
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            const int day = it.key().toInt();
            // Converting back rejects odd spellings: "05" becomes "5" and "x" becomes "0", neither
            // equal to its key. "0" and "32" survive that and fail on the range.
            if (shape.kind == Shape::Kind::DayMap && (QString::number(day) != it.key() || day < 1 || day > 31))
                return QStringLiteral("%1: key \"%2\" is not a day of the month").arg(path, it.key());
            const QString error = mismatch(*shape.items.front(), it.value(), path + '.' + it.key());
            if (!error.isEmpty())
                return error;
        }
        return QString();
    }
    case Shape::Kind::List:
    case Shape::Kind::Tuple: {
        const QJsonArray array = value.toArray();
        if (!value.isArray() || array.isEmpty())
            return wrong("a non-empty array");
        // Checked before the loop, which indexes shape.items by position for a tuple.
        if (shape.kind == Shape::Kind::Tuple && array.size() != int(shape.items.size()))
            return wrong(QStringLiteral("an array of %1").arg(shape.items.size()));
        for (int i = 0; i < array.size(); ++i) {
            const Shape &item = shape.kind == Shape::Kind::List ? *shape.items.front() : *shape.items[size_t(i)];
            const QString error = mismatch(item, array[i], QStringLiteral("%1[%2]").arg(path).arg(i));
            if (!error.isEmpty())
                return error;
        }
        return QString();
    }
    case Shape::Kind::Either: {
        QStringList errors;
        // The first alternative that fits settles it; if none does, the reasons are joined in
        // pattern order.
        for (const auto &alternative : shape.items) {
            const QString error = mismatch(*alternative, value, path);
            if (error.isEmpty())
                return QString();
            errors << error;
        }
        return errors.join(QStringLiteral(" / "));
    }
    }
    return QString();
}

// Checks `value` against the pattern; the error names the first difference (or a bad pattern).
inline QString mismatch(const QString &pattern, const QJsonValue &value, const QString &path = QStringLiteral("reply"))
{
    QString error;
    const auto shape = Parser(pattern).parse(&error);
    // A bad pattern returns its parse error, so a mistake in a test's pattern cannot pass as a
    // match.
    return shape ? mismatch(*shape, value, path) : error;
}

} // namespace replyshape
