#include "lecture/classsession.h"

#include "lecture/classsessionparts.h"
#include "lecture/lecturelog.h"
#include "lecture/lecturestream.h"

#include <api/logredaction.h>

#include <QEventLoop>
#include <QTimer>

#include <obs-defs.h>

ClassSession::ClassSession(std::unique_ptr<LectureStream> stream, std::shared_ptr<ClassServer> server,
                           std::unique_ptr<ClassStudents> students, EngineTexts texts, QObject *parent)
    : QObject(parent), stream(std::move(stream)), server(std::move(server)), students(std::move(students)),
      texts(std::move(texts)),
      startTimer(new QTimer(this))
{
    startTimer->setSingleShot(true);
    startTimer->setInterval(DefaultStartTimeoutMs);
    connect(startTimer, &QTimer::timeout, this, &ClassSession::OnStartTimedOut);
    AttachStream();
}

ClassSession::~ClassSession() = default;

void ClassSession::AttachStream()
{
    LectureStream *outputs = stream.get();
    connect(outputs, &LectureStream::StreamingInitialize, this, &ClassSession::OnStreamingInitialize);
    connect(outputs, &LectureStream::StreamingStarted, this, &ClassSession::OnStreamingStarted);
    connect(outputs, &LectureStream::StreamingStopped, this, &ClassSession::OnStreamingStopped);
    connect(outputs, &LectureStream::RecordingStarted, this, &ClassSession::OnRecordingStarted);
    connect(outputs, &LectureStream::RecordingStopped, this, &ClassSession::OnRecordingStopped);
}

// libobs reports the stop before it clears the output's active flag: in that moment the class is
// over although the output still reads active.
bool ClassSession::InClass() const { return stream->StreamingActive() && state != ClassButtonState::NotStarted; }

bool ClassSession::StreamingActive() const { return stream->StreamingActive(); }

bool ClassSession::ReadCounters(StreamCounters &counters) const { return stream->ReadCounters(counters); }

bool ClassSession::FiguresAreLive() const { return figuresLive && stream->StreamingActive(); }

qint64 ClassSession::LiveSeconds() const
{
    return FiguresAreLive() && classClock.isValid() ? classClock.elapsed() / 1000 : 0;
}

void ClassSession::SetFiguresLive(bool live)
{
    figuresLive = live;
    emit FiguresLive(live);
}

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
    const QPointer<ClassSession> self(this);   // the window may go while the call waits for its reply
    EndClassOnServer();
    if (!self)
        return;
    QMetaObject::invokeMethod(this, "StopStreaming", Qt::QueuedConnection);
    if (students)
        students->StopSpeaking();
}

bool ClassSession::MayEndClass()
{
    if (!questionPosted || !questionPosted())
        return true;
    emit Refusal(QString::fromUtf8("提示"), QString::fromUtf8("课堂答题正在进行中，请结束后再下课。"));
    return false;
}

bool ClassSession::MayOpenQuiz()
{
    if (InClass())
        return true;
    emit Refusal(QString::fromUtf8("提示"), QString::fromUtf8("请上课后再展开答题卡功能。"));
    return false;
}

bool ClassSession::ConfirmLeave(bool *mayLeave, const std::function<bool()> &teacherAgrees)
{
    if (mayLeave)
        *mayLeave = !InClass();
    if (!InClass())
        return true;
    // An end already on its way needs no second question nor a second end-class call; the
    // teacher asked for it, so the caller goes on once its stop is reported (a close pressed while
    // "class over" is still being processed must not be lost). One waiter at a time.
    if (EndUnderWay())
        return WaitForStopReport();
    const QPointer<ClassSession> self(this);   // the window, and with it the session, may go meanwhile
    if (!teacherAgrees() || !self)
        return false;
    if (!InClass())
        return true;   // the stream went while the question was open: nothing left to end
    if (!MayEndClass())
        return false;   // told; its box may have outlived the session
    StartOrEnd();
    // The teacher leaves with this answer: the caller must not need a second request once the
    // queued stop has gone through.
    return self && EndUnderWay() && WaitForStopReport();
}

void ClassSession::StartBreak(const QString &minutes)
{
    if (!InClass() || breakRunning)
        return;
    breakRunning = true;
    if (students)
        students->SendRecess(minutes);
}

void ClassSession::EndBreak()
{
    if (!breakRunning)
        return;
    breakRunning = false;
    if (students)
        students->SendRecess(QStringLiteral("over"));
    emit BreakEnded();
}

void ClassSession::DropBreak()
{
    if (!breakRunning)
        return;
    breakRunning = false;
    emit BreakEnded();
}

void ClassSession::RequestWatchLink()
{
    if (!server->ClaimWatchLink())
        return;
    const QPointer<ClassSession> self(this);
    const std::shared_ptr<ClassServer> calls = server;
    calls->GetWatchLink([self, calls](const QString &link, const QString &error) {
        // Held while the teacher's box is open: a click meanwhile asks nothing.
        if (self && error.isEmpty())
            emit self->WatchLinkReady(link);
        else if (self)
            emit self->Warning(LectureText("error"), LectureText("copying starting_class link interface failed"));
        calls->ReleaseWatchLink();
    });
}

void ClassSession::EndClassOnServer()
{
    // The call runs the event loop until its reply, in which the session may go.
    const QPointer<ClassSession> self(this);
    const std::shared_ptr<ClassServer> calls = server;
    const QString error = calls->EndClass();
    if (self && !error.isEmpty())
        emit Warning(LectureText("visiting ending_class interface failed"), PlainBoxText(error));
}

void ClassSession::StartStreaming()
{
    startAbandoned = false;
    endAsked = false;
    const bool started = stream->StartStreaming();
    classClock.start();
    server->RestartMessageClock();
    if (!started) {
        qCWarning(lcLecture) << "the engine did not start the stream output";
        SetState(ClassButtonState::NotStarted);
        SetFiguresLive(false);
        emit Warning(LectureText("error"), LectureText("The class could not go live. Check the network and the stream "
                                                        "settings, then start the class again."));
        return;
    }
    SetFiguresLive(true);
    startTimer->start();
}

void ClassSession::StopStreaming()
{
    SetFiguresLive(false);
    stream->StopStreaming();
}

void ClassSession::OnStartTimedOut()
{
    if (stream->StreamingActive() || state != ClassButtonState::Starting)
        return;
    qCWarning(lcLecture) << "the stream output did not report started within" << startTimer->interval() << "ms; given up";
    startAbandoned = true;
    stream->StopStreaming();
    SetFiguresLive(false);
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
    if (!server->ClaimBeginClass())
        return;
    const QPointer<ClassSession> self(this);
    const std::shared_ptr<ClassServer> calls = server;
    calls->BeginClass([self, calls](const QString &error) {
        if (self)
            self->OnBeginClassReply(error);
        else
            calls->ReleaseBeginClass();
    });
}

void ClassSession::OnBeginClassReply(const QString &error)
{
    const std::shared_ptr<ClassServer> calls = server;   // the session may go in the Warning's box
    if (endAsked) {   // a late reply: the class is ending and stays so
        calls->ReleaseBeginClass();
        return;
    }
    if (!error.isEmpty()) {
        qCWarning(lcLecture) << "begin class failed:" << error;
        const QPointer<ClassSession> self(this);
        emit Warning(LectureText("error"), PlainBoxText(LectureText("Visit class interface failed ") + error));
        if (!self) {
            calls->ReleaseBeginClass();
            return;
        }
        // A stream that stopped meanwhile reports nothing more: the class must not wait for it.
        SetState(stream->StreamingActive() ? ClassButtonState::Running : ClassButtonState::NotStarted);
        QMetaObject::invokeMethod(this, "StopStreaming", Qt::QueuedConnection);
        calls->ReleaseBeginClass();
        return;
    }
    const QPointer<ClassSession> self(this);
    calls->GetPullAddress([self, calls](const QString &address, const QString &playError) {
        if (self)
            self->OnPlayStreamReply(address, playError);
        else
            calls->ReleaseBeginClass();
    });
}

void ClassSession::OnPlayStreamReply(const QString &address, const QString &error)
{
    const std::shared_ptr<ClassServer> calls = server;
    if (endAsked) {
        calls->ReleaseBeginClass();
        return;
    }
    const QPointer<ClassSession> self(this);
    if (error.isEmpty()) {
        pullAddress = address;
        qCDebug(lcLecture) << "pull address" << logredaction::RedactUrl(pullAddress);
        emit PullAddressReady(pullAddress);
    } else {
        qCWarning(lcLecture) << "play stream failed:" << error;
        emit Warning(LectureText("getting voice_chat interface failed! voice chat is unavailable"), PlainBoxText(error));
    }
    if (self)
        SetState(stream->StreamingActive() ? ClassButtonState::Running : ClassButtonState::NotStarted);
    calls->ReleaseBeginClass();
}

void ClassSession::OnStreamingStopped(int code)
{
    startTimer->stop();
    SetFiguresLive(false);   // a lost stream ends the figures as well as an ended one
    qCInfo(lcLecture) << "stream stopped, code" << code;
    const bool silent = startAbandoned;
    startAbandoned = false;
    const StreamStopNotice notice = StopNoticeFor(code, state == ClassButtonState::Ending, texts);
    if (!silent && notice.kind != StreamStopNotice::Kind::None) {
        const QPointer<ClassSession> self(this);
        emit StopNotice(notice);   // waits for the teacher
        if (!self)
            return;
    }
    SetState(ClassButtonState::NotStarted);
    if (endWait)
        endWait->quit();
    const QPointer<ClassSession> self(this);
    DropBreak();   // a break ends with its class, untold
    if (self)
        emit ClassEnded();
}

bool ClassSession::WaitForStopReport()
{
    if (state == ClassButtonState::NotStarted)
        return true;
    // A second waiter would quit with the first and leave the caller of the first waiting on a
    // nested loop; an end that was refused or never asked has no stop report to wait for.
    if (IsWaitingForStop() || state != ClassButtonState::Ending)
        return false;
    const QPointer<ClassSession> self(this);
    QEventLoop loop;
    endWait = &loop;
    QTimer::singleShot(endWaitMs, &loop, &QEventLoop::quit);
    loop.exec();
    if (!self)
        return false;
    endWait = nullptr;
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

void ClassSession::OnRecordingStopped(int code)
{
    recording = false;
    const QPointer<ClassSession> self(this);
    emit RecordingChanged(false);
    // A recording that stopped on its own (a full disk, a write error) is news to the teacher.
    if (!self || code == OBS_OUTPUT_SUCCESS)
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
    if (!replacement)
        return;
    stream = std::move(replacement);
    AttachStream();
}

void ClassSession::SetStartTimeoutMs(int ms) { startTimer->setInterval(ms); }
