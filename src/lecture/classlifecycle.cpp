/*
 * Turns class states, libobs stop codes and server replies into button looks, box texts and
 * addresses. The functions keep no state between calls, so each result depends on the arguments
 * and the loaded translations alone.
 */
#include "lecture/classlifecycle.h"

#include <QCoreApplication>
#include <QTextDocument>

#include <obs-defs.h>

QString LectureText(const char *text) { return QCoreApplication::translate("TQLectureView", text); }

// Escapes markup and turns line breaks into HTML, so a message holding "<b>" shows those three
// characters.
QString PlainBoxText(const QString &text) { return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal); }

ClassButtonLook LookOf(ClassButtonState state)
{
    switch (state) {
    case ClassButtonState::Starting:
        return {QStringLiteral("starting_class"), false, LectureText("Class is requesting....")};
    case ClassButtonState::Running:
        return {QStringLiteral("end_class"), true, LectureText("class over")};
    case ClassButtonState::Ending:
        return {QStringLiteral("ending_class"), false, LectureText("Finishing class is requesting")};
    case ClassButtonState::NotStarted:
        // Leaves the switch for the return below, which also serves a value outside the enum.
        break;
    }
    return {QStringLiteral("start_class"), true, LectureText("start class")};
}

StreamStopNotice StopNoticeFor(int code, bool endingRequested, const EngineTexts &texts)
{
    StreamStopNotice notice;
    // Checked before the code is looked at: a disconnect reported while the class is ending gives
    // Kind::None and empty texts.
    if (code == OBS_OUTPUT_SUCCESS || endingRequested)
        return notice;
    notice.kind = StreamStopNotice::Kind::Information;
    notice.title = texts("Output.ConnectFail.Title");
    switch (code) {
    case OBS_OUTPUT_BAD_PATH:
        notice.text = texts("Output.ConnectFail.BadPath");
        break;
    case OBS_OUTPUT_CONNECT_FAILED:
        notice.text = texts("Output.ConnectFail.ConnectFailed");
        break;
    case OBS_OUTPUT_INVALID_STREAM:
        // The server refuses a second stream of the account: a class of it is still on.
        notice.kind = StreamStopNotice::Kind::AskEndClass;
        notice.text = QString::fromUtf8("您的账号在上课中，是否下课！");
        break;
    case OBS_OUTPUT_ERROR:
        notice.text = texts("Output.ConnectFail.Error");
        break;
    case OBS_OUTPUT_DISCONNECTED:
        notice.text = texts("Output.ConnectFail.Disconnected");
        break;
    default:
        // libobs adds codes over time (unsupported, no space, encoder error…): never an empty box.
        notice.text = LectureText("The class stream stopped (code %1). Check the network and start the class again.").arg(code);
        break;
    }
    return notice;
}

// A key missing from the reply reads as an empty string; no error is raised here.
QString MakePullAddress(const QJsonObject &result, const QString &token, int planId)
{
    return result.value("url").toString() + QLatin1Char('/') + result.value("stream").toString()
        + QStringLiteral("?token=") + token + QStringLiteral("&planid=") + QString::number(planId);
}

QString MakeWatchLink(const QJsonObject &result, int planId)
{
    // Both parts go in by one arg call, so a "%2" inside the server's url stays as it is; chained
    // calls would replace it.
    return QStringLiteral("%1%2").arg(result.value("url").toString().trimmed(),
                                      QStringLiteral("/course.plan.play/%1").arg(planId));
}
