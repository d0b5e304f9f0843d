#pragma once
// The class start/stop button's four states and what the stream's stop reports tell the teacher:
// plain functions, so the lecture window only applies them. GUI thread (texts are translated).

#include <QJsonObject>
#include <QString>

#include <functional>

// A text of the lecture window, translated in its context ("TQLectureView").
QString LectureText(const char *text);
// A text from outside (a server's message) for a box that renders rich text: shown as it stands,
// never as markup.
QString PlainBoxText(const QString &text);

enum class ClassButtonState { NotStarted, Starting, Running, Ending };

struct ClassButtonLook {
    QString status;   // the button's "status" property: "start_class", "starting_class", "end_class", "ending_class"
    bool enabled = true;
    QString text;     // translated; the window's style sheet picks the look by it
};
ClassButtonLook LookOf(ClassButtonState state);

// What a stream stop report shows.
struct StreamStopNotice {
    enum class Kind {
        None,          // no box
        Information,   // a box with OK
        AskEndClass,   // OK/Cancel: OK ends the class on the server
    };
    Kind kind = Kind::None;
    QString title;
    QString text;
};
// The media engine's texts by key (its locale's "Output.ConnectFail.*"), as the application loaded them.
using EngineTexts = std::function<QString(const char *key)>;
// code: libobs's output stop code. A stop the teacher asked for (endingRequested) is silent.
StreamStopNotice StopNoticeFor(int code, bool endingRequested, const EngineTexts &texts);

// The speaking student's pull address, "<url>/<stream>?token=<token>&planid=<planId>", from the
// play-stream reply's result. It carries the teacher's token: log it only through
// logredaction::RedactUrl.
QString MakePullAddress(const QJsonObject &result, const QString &token, int planId);

// The lesson's watch link, "<url without surrounding blanks>/course.plan.play/<planId>", from the
// copy-link reply's result.
QString MakeWatchLink(const QJsonObject &result, int planId);
