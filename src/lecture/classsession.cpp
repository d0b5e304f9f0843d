#include "lecture/classsession.h"

#include "lecture/lecturelog.h"
#include "lecture/lecturestream.h"

#include <api/logredaction.h>
#include <api/sharedholders.h>
#include <api/tqglobalvalue.h>
#include <api/tqhttpfnc.h>
#include <classroom/sqltreemodel.h>
#include <classroom/sqlutil.h>
#include <engine/obsbasic.h>

#include <QEventLoop>
#include <QTimer>

#include <obs-defs.h>

namespace {

const QString BeginClassBusy = QStringLiteral("BeginClass");

} // namespace

ClassSession::ClassSession(OBSBasic *engine, QObject *parent)
    : QObject(parent), engine(engine), stream(CreateEngineStream(engine)), startTimer(new QTimer(this))
{
    startTimer->setSingleShot(true);
    startTimer->setInterval(DefaultStartTimeoutMs);
    connect(startTimer, &QTimer::timeout, this, &ClassSession::OnStartTimedOut);
    if (engine) {
        connect(engine, &OBSBasic::StreamingInitialize, this, &ClassSession::OnStreamingInitialize);
        connect(engine, &OBSBasic::StreamingStarted, this, &ClassSession::OnStreamingStarted);
        connect(engine, &OBSBasic::StreamingStoped, this, &ClassSession::OnStreamingStopped);
        connect(engine, &OBSBasic::RecordingStarted, this, &ClassSession::OnRecordingStarted);
        connect(engine, &OBSBasic::RecordingStoped, this, &ClassSession::OnRecordingStopped);
    }
}

ClassSession::~ClassSession() = default;

// libobs reports the stop before it clears the output's active flag: in that moment the class is
// over although the output still reads active.
bool ClassSession::InClass() const { return stream->StreamingActive() && state != ClassButtonState::NotStarted; }

bool ClassSession::StreamingActive() const { return stream->StreamingActive(); }

bool ClassSession::ReadCounters(StreamCounters &counters) const { return stream->ReadCounters(counters); }

void ClassSession::SetState(ClassButtonState next)
{
    state = next;
    emit StateChanged(next);
}

void ClassSession::StartOrEnd()
{
    if (!InClass()) {
        QMetaObject::invokeMethod(this, "StartStreaming", Qt::QueuedConnection);
        return;
    }
    SetState(ClassButtonState::Ending);
    endAsked = true;
    EndClassOnServer();
    QMetaObject::invokeMethod(this, "StopStreaming", Qt::QueuedConnection);
    const UidToken speaker = SqlUtil::Instance()->GetSpeakingStudent();
    if (speaker.Valid())
        SqlTreeModel::Instance()->StopSpeaking(speaker.Uid(), speaker.Token());
}

void ClassSession::EndClassOnServer()
{
    QString error;
    TQHttpFnc::Instance()->EndClass(GetCurrentPlanId(), error);
    if (!error.isEmpty())
        emit Warning(LectureText("visiting ending_class interface failed"), PlainBoxText(error));
}

void ClassSession::StartStreaming()
{
    startAbandoned = false;
    endAsked = false;
    const bool started = stream->StartStreaming();
    RestartLiveTime();
    if (!started) {
        qCWarning(lcLecture) << "the engine did not start the stream output";
        SetState(ClassButtonState::NotStarted);
        emit FiguresLive(false);
        emit Warning(LectureText("error"), LectureText("The class could not go live. Check the network and the stream "
                                                        "settings, then start the class again."));
        return;
    }
    emit FiguresLive(true);
    startTimer->start();
}

void ClassSession::StopStreaming()
{
    emit FiguresLive(false);
    stream->StopStreaming();
}

void ClassSession::OnStartTimedOut()
{
    if (stream->StreamingActive() || state != ClassButtonState::Starting)
        return;
    qCWarning(lcLecture) << "the stream output did not report started within" << startTimer->interval() << "ms; given up";
    startAbandoned = true;
    stream->StopStreaming();
    emit FiguresLive(false);
    SetState(ClassButtonState::NotStarted);
    emit Warning(LectureText("error"),
                 LectureText("The class did not go live in time. Check the network, then start the class again."));
}

void ClassSession::OnStreamingInitialize() { SetState(ClassButtonState::Starting); }

void ClassSession::OnStreamingStarted()
{
    startTimer->stop();
    if (startAbandoned || endAsked)
        return;   // its stop is on the way
    emit StreamLive();
    TQHttpFnc *api = TQHttpFnc::Instance();
    if (!api->BeginRequest(BeginClassBusy))
        return;
    const QPointer<ClassSession> self(this);
    api->BeginClass(GetCurrentPlanId(), [self](const QJsonObject &, const QString &error) {
        if (self)
            self->OnBeginClassReply(error);
        else
            TQHttpFnc::Instance()->EndRequest(BeginClassBusy);
    });
}

void ClassSession::OnBeginClassReply(const QString &error)
{
    TQHttpFnc *api = TQHttpFnc::Instance();
    if (endAsked) {   // a late reply: the class is ending and stays so
        api->EndRequest(BeginClassBusy);
        return;
    }
    if (!error.isEmpty()) {
        qCWarning(lcLecture) << "begin class failed:" << error;
        const QPointer<ClassSession> self(this);
        emit Warning(LectureText("error"), PlainBoxText(LectureText("Visit class interface failed ") + error));
        if (!self) {
            api->EndRequest(BeginClassBusy);
            return;
        }
        // A stream that stopped meanwhile reports nothing more: the class must not wait for it.
        SetState(stream->StreamingActive() ? ClassButtonState::Running : ClassButtonState::NotStarted);
        QMetaObject::invokeMethod(this, "StopStreaming", Qt::QueuedConnection);
        api->EndRequest(BeginClassBusy);
        return;
    }
    const QPointer<ClassSession> self(this);
    api->GetPlayStream(GetCurrentPlanId(), [self](const QJsonObject &reply, const QString &playError) {
        if (self)
            self->OnPlayStreamReply(reply, playError);
        else
            TQHttpFnc::Instance()->EndRequest(BeginClassBusy);
    });
}

void ClassSession::OnPlayStreamReply(const QJsonObject &reply, const QString &error)
{
    if (endAsked) {
        TQHttpFnc::Instance()->EndRequest(BeginClassBusy);
        return;
    }
    const QPointer<ClassSession> self(this);
    if (error.isEmpty()) {
        pullAddress = MakePullAddress(TQHttpFnc::GetResultObject(reply), TQGlobalValue::GetToken(), GetCurrentPlanId());
        qCDebug(lcLecture) << "pull address" << logredaction::RedactUrl(pullAddress);
        emit PullAddressReady(pullAddress);
    } else {
        qCWarning(lcLecture) << "play stream failed:" << error;
        emit Warning(QString::fromUtf8("语音聊天接口获取失败！不能语音聊天"), PlainBoxText(error));
    }
    if (self)
        SetState(stream->StreamingActive() ? ClassButtonState::Running : ClassButtonState::NotStarted);
    TQHttpFnc::Instance()->EndRequest(BeginClassBusy);
}

void ClassSession::OnStreamingStopped(int code)
{
    startTimer->stop();
    emit FiguresLive(false);   // a lost stream ends the figures as well as an ended one
    qCInfo(lcLecture) << "stream stopped, code" << code;
    const bool silent = startAbandoned;
    startAbandoned = false;
    const StreamStopNotice notice = StopNoticeFor(code, state == ClassButtonState::Ending);
    if (!silent && notice.kind != StreamStopNotice::Kind::None) {
        const QPointer<ClassSession> self(this);
        emit StopNotice(notice);   // waits for the teacher
        if (!self)
            return;
    }
    SetState(ClassButtonState::NotStarted);
    if (endWait)
        endWait->quit();
    emit ClassEnded();
}

bool ClassSession::WaitForStopReport()
{
    const QPointer<ClassSession> self(this);
    if (state != ClassButtonState::NotStarted) {
        QEventLoop loop;
        endWait = &loop;
        QTimer::singleShot(endWaitMs, &loop, &QEventLoop::quit);
        loop.exec();
        if (!self)
            return false;
        endWait = nullptr;
    }
    if (state == ClassButtonState::NotStarted)
        return true;
    qCWarning(lcLecture) << "no stream stop report within" << endWaitMs << "ms after the class was ended";
    return false;
}

void ClassSession::StartOrStopRecording()
{
    if (stream->RecordingActive())
        stream->StopRecording();
    else
        stream->StartRecording();
}

void ClassSession::OnRecordingStarted()
{
    recording = true;
    emit RecordingChanged(true);
}

void ClassSession::OnRecordingStopped()
{
    recording = false;
    const QPointer<ClassSession> self(this);
    emit RecordingChanged(false);
    // A recording that stopped on its own (a full disk, a write error) is news to the teacher.
    const int code = self && engine ? engine->LastRecordingStopCode() : OBS_OUTPUT_SUCCESS;
    if (code == OBS_OUTPUT_SUCCESS)
        return;
    qCWarning(lcLecture) << "recording stopped, code" << code;
    const QString text =
        code == OBS_OUTPUT_NO_SPACE
            ? LectureText("The disk is full: the recording has stopped. What was recorded until then is kept.")
            : LectureText("The recording could not be written and has stopped (code %1). What was recorded until then "
                          "is kept.").arg(code);
    emit Warning(LectureText("Recording stopped"), text);
}

void ClassSession::SetStreamForTesting(std::unique_ptr<LectureStream> replacement)
{
    if (replacement)
        stream = std::move(replacement);
}

void ClassSession::SetStartTimeoutMs(int ms) { startTimer->setInterval(ms); }
