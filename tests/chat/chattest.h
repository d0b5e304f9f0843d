#pragma once
// Shared by the chat room's tests: the room as the lecture window makes it, and reading the chat
// page's DOM through its own script engine.

#include <lessonservices.h>

#include <chat/emotionhelper.h>
#include <chat/tqchatroom.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>
#include <QVariant>
#include <QWebFrame>
#include <QWebPage>
#include <QtTest>

#include <memory>

namespace chattest {

// A chat room with the lesson's services of the process, as the lecture window makes it.
inline std::unique_ptr<TQChatRoom> MakeRoom()
{
    LessonContext lesson = testsupport::RosterLesson();
    lesson.emotions = EmotionHelper::Instance();
    return std::make_unique<TQChatRoom>(lesson);
}

// "<function>(<text as a JSON string literal>)", the literal also escaping U+2028 and U+2029,
// which end a line inside a script: a page function called from a test with any text.
inline QString ScriptCall(const QString &function, const QString &argument)
{
    // An array of one string gives the literal with JSON's escapes; the brackets go.
    QString literal = QString::fromUtf8(QJsonDocument(QJsonArray{argument}).toJson(QJsonDocument::Compact));
    literal = literal.mid(1, literal.size() - 2);
    literal.replace(QChar(0x2028), QLatin1String("\\u2028"));
    literal.replace(QChar(0x2029), QLatin1String("\\u2029"));
    return function + QLatin1Char('(') + literal + QLatin1Char(')');
}

inline QVariant Eval(TQChatRoom &room, const QString &script)
{
    return room.Page()->mainFrame()->evaluateJavaScript(script);
}

// The template and jQuery are in: the page's functions can run.
inline bool PageReady(TQChatRoom &room)
{
    return Eval(room, "typeof $ === 'function' && typeof appendMessages === 'function' && "
                      "document.getElementById('message-list') !== null")
        .toBool();
}

inline int NodeCount(TQChatRoom &room)
{
    return Eval(room, "document.getElementById('message-list').childNodes.length").toInt();
}

// Ids of the list's element children, in order.
inline QStringList RowIds(TQChatRoom &room)
{
    return Eval(room, "Array.prototype.map.call(document.getElementById('message-list').children, "
                      "function (e) { return e.id; }).join(',')")
        .toString()
        .split(',', Qt::SkipEmptyParts);
}

inline QString TextOf(TQChatRoom &room, const QString &selector)
{
    return Eval(room, QStringLiteral("(function () { var e = document.querySelector(%1); return e ? e.textContent : null; })()")
                          .arg(QStringLiteral("'%1'").arg(selector)))
        .toString();
}

inline bool Exists(TQChatRoom &room, const QString &selector)
{
    return Eval(room, QStringLiteral("document.querySelector('%1') !== null").arg(selector)).toBool();
}

// Set by any script that managed to run from a message.
inline bool CanaryTouched(TQChatRoom &room) { return Eval(room, "typeof window.canary !== 'undefined'").toBool(); }

} // namespace chattest
