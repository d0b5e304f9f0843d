#pragma once
// One class of the lecture window, without its widgets: the class's start and end (the engine's
// stream, the begin-class and play-stream calls after the stream has started, the end-class call),
// the give-up of a start that never reports, the stream's stop reports and what they tell the
// teacher, the wait for the stop of an ending class, whether the status figures are live and the
// class clock they show, the recording, the class break, the lesson's watch link, and the lesson's
// rules (no end while a posted question is open, no quiz outside a class, how leaving the lesson
// ends the class). The window drives it and shows what it reports; it shows no box itself. A class
// is on exactly while the engine's stream output is active and the class is not "not started". Its
// collaborators are handed in (classsessionparts.h, lecturestream.h): it reaches no global. GUI
// thread only.

#include "lecture/classlifecycle.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class ClassServer;
class ClassStudents;
class LectureStream;
class QEventLoop;
class QTimer;
struct StreamCounters;

class ClassSession : public QObject {
    Q_OBJECT
public:
    static constexpr int DefaultStartTimeoutMs = 30000;
    static constexpr int DefaultEndWaitMs = 15000;

    // stream: the engine's outputs, whose reports drive the session. server: shared with the
    // replies still out, which release its slots when the session has gone by then. texts: the
    // engine's, which the stream's stop notices quote.
    ClassSession(std::unique_ptr<LectureStream> stream, std::shared_ptr<ClassServer> server,
                 std::unique_ptr<ClassStudents> students, EngineTexts texts, QObject *parent);
    ~ClassSession() override;

    ClassButtonState State() const { return state; }
    bool InClass() const;
    bool StreamingActive() const;
    bool Recording() const { return recording; }
    // The status figures are live from a started stream until its stop request, give-up or report
    // (FiguresLive tells the changes), and only while the engine still streams: it may stream a
    // moment after either, and the teacher sees zeros then.
    bool FiguresAreLive() const;
    // Whole seconds since the class's stream was started while the figures are live, else 0.
    qint64 LiveSeconds() const;
    // The stream output's counters; false without a stream output.
    bool ReadCounters(StreamCounters &counters) const;
    // The speaking student's pull address of the running class (empty before the play-stream
    // reply). It holds the teacher's token.
    QString PullAddress() const { return pullAddress; }

    // The start/stop button: no class, a start (the engine is driven from the event loop, after
    // the caller has returned); a class, its end: the end-class call at once (the class ends here
    // even when it fails), a speaking student stopped, the stream's stop from the event loop.
    // Whether the button may do so now (MayStartOrEnd) is the caller's to ask first.
    void StartOrEnd();

    // The lesson's rules; a refusal is told with Refusal (the window's box) before false comes
    // back. A class may not end while a posted question is open; the class button may start a
    // class or end one that may end; quiz panels open only in class.
    bool MayEndClass();
    bool MayStartOrEnd() { return !InClass() || MayEndClass(); }
    bool MayOpenQuiz();
    // Whether the lesson's answer sheet has a posted question open now; without it none has.
    void SetQuestionPosted(std::function<bool()> posted) { questionPosted = std::move(posted); }

    // Leaving the lesson (the frame's close and back). Without a class *mayLeave = true and true.
    // With one *mayLeave = false: an end already under way is waited for without a question;
    // otherwise teacherAgrees asks (it runs the box), and on yes the class is ended as by its
    // button and its stop report waited for. True once no class is on, so that the caller can
    // leave at once; false on no, a refused end, or no stop report in time.
    bool ConfirmLeave(bool *mayLeave, const std::function<bool()> &teacherAgrees);

    // The class break, only in class: StartBreak tells the students its minutes as typed, EndBreak
    // that it is "over". A break still running when the class ends, or whose countdown has gone
    // (DropBreak), ends untold. BreakEnded reports every end.
    bool BreakRunning() const { return breakRunning; }
    void StartBreak(const QString &minutes);
    void EndBreak();
    void DropBreak();

    // The lesson's watch link for the teacher's clipboard: one request at a time, a second one
    // while it is out asks nothing. WatchLinkReady brings the link, Warning a failure.
    void RequestWatchLink();
    // The end-class call; a failure is reported by Warning. Also the teacher's answer to a stop
    // notice that asks to end the class.
    void EndClassOnServer();
    // For an ending class: runs the event loop until the stream's stop report or the end wait has
    // passed. True once no class is on any more (at once without a class). One waiter at a time:
    // false at once while another caller waits, and for a class that is not ending (an end that
    // was refused, or none asked for).
    bool WaitForStopReport();
    bool EndUnderWay() const { return state == ClassButtonState::Ending; }
    bool IsWaitingForStop() const { return !endWait.isNull(); }
    void StartOrStopRecording();

    // The engine's side of StartOrEnd; tests of the status figures call them directly.
    Q_INVOKABLE void StartStreaming();
    Q_INVOKABLE void StopStreaming();

    // Seams for tests: the engine's outputs, how long a started output may take to report the
    // stream started before the start is given up, how long WaitForStopReport waits.
    void SetStreamForTesting(std::unique_ptr<LectureStream> replacement);
    void SetStartTimeoutMs(int ms);
    void SetEndWaitMs(int ms) { endWaitMs = ms; }

Q_SIGNALS:
    void StateChanged(ClassButtonState state);
    // The status figures are live from a started stream until its stop request, give-up or report.
    void FiguresLive(bool live);
    void StreamLive();   // the stream of a starting class reported started
    void PullAddressReady(const QString &address);
    // A stop report that tells the teacher something; sent before the class shows as ended. For
    // Kind::AskEndClass the window calls EndClassOnServer on the teacher's OK.
    void StopNotice(const StreamStopNotice &notice);
    void ClassEnded();   // the stream's stop was reported; the class is not started any more
    // A rule refused the teacher's step; the text is a box's.
    void Refusal(const QString &title, const QString &text);
    void BreakEnded();
    void WatchLinkReady(const QString &link);
    // Something failed that the teacher must know; the text is a box's (server texts made plain).
    void Warning(const QString &title, const QString &text);
    void RecordingChanged(bool on);

private:
    void SetState(ClassButtonState next);
    void SetFiguresLive(bool live);
    void AttachStream();
    void OnStreamingInitialize();
    void OnStreamingStarted();
    void OnStreamingStopped(int code);
    void OnBeginClassReply(const QString &error);
    void OnPlayStreamReply(const QString &address, const QString &error);
    void OnStartTimedOut();
    void OnRecordingStarted();
    void OnRecordingStopped(int code);

    std::unique_ptr<LectureStream> stream;
    std::shared_ptr<ClassServer> server;
    std::unique_ptr<ClassStudents> students;
    EngineTexts texts;
    std::function<bool()> questionPosted;
    QTimer *startTimer;
    QElapsedTimer classClock;   // from the last start of the stream
    ClassButtonState state = ClassButtonState::NotStarted;
    bool figuresLive = false;
    bool recording = false;
    bool startAbandoned = false;   // the stop report of a given-up start comes without a notice
    bool endAsked = false;         // the class end was asked for since the last start
    bool breakRunning = false;
    int endWaitMs = DefaultEndWaitMs;
    QPointer<QEventLoop> endWait;
    QString pullAddress;
};

Q_DECLARE_METATYPE(ClassButtonState)
Q_DECLARE_METATYPE(StreamStopNotice)
