#pragma once
// What a class session is handed besides the engine's stream (lecturestream.h): the server calls a
// class makes and the speaking student it silences at the end. The product's server calls go through
// TQHttpFnc (CreateApiClassServer); tests may hand doubles. GUI thread only.

#include <QString>

#include <functional>
#include <memory>

class ClassServer {
public:
    virtual ~ClassServer() = default;

    // The end-class call of the current lesson; runs the event loop until its reply. The error,
    // empty when it succeeded.
    virtual QString EndClass() = 0;
    // The begin-class chain's slot: one chain at a time, held from the begin-class call until its
    // last reply is handled. False when it is held already.
    virtual bool ClaimBeginClass() = 0;
    virtual void ReleaseBeginClass() = 0;
    // The begin-class call of the current lesson; `done` gets its error (empty when it succeeded)
    // from the event loop.
    virtual void BeginClass(std::function<void(const QString &error)> done) = 0;
    // The play-stream call; `done` gets the speaking student's pull address (it holds the teacher's
    // token) or the error, from the event loop.
    virtual void GetPullAddress(std::function<void(const QString &address, const QString &error)> done) = 0;
    // The lesson's channel messages count their seconds from now.
    virtual void RestartMessageClock() = 0;
};

class SpeakingStudent {
public:
    virtual ~SpeakingStudent() = default;
    // Ends the speaking of the student who speaks; nothing when none does.
    virtual void StopSpeaking() = 0;
};

// The server calls through the process's API client, for the current plan id and token.
std::unique_ptr<ClassServer> CreateApiClassServer();
