#pragma once
// What a class session is handed besides the engine's stream (lecturestream.h): the server calls a
// class makes and the lesson's students it reaches. The product's server calls go through
// TQHttpFnc (CreateApiClassServer), its students through the roster (CreateRosterStudents); tests
// may hand doubles. GUI thread only.

#include <QString>

#include <functional>
#include <memory>

class SqlTreeModel;
class SqlUtil;
class TQHttpFnc;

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
    // The copy-link call's slot, held from the call until its reply is handled: one at a time.
    virtual bool ClaimWatchLink() = 0;
    virtual void ReleaseWatchLink() = 0;
    // The copy-link call of the current lesson; `done` gets the lesson's watch link or the error,
    // from the event loop.
    virtual void GetWatchLink(std::function<void(const QString &link, const QString &error)> done) = 0;
};

// The lesson's students as a class reaches them.
class ClassStudents {
public:
    virtual ~ClassStudents() = default;
    // Ends the speaking of the student who speaks; nothing when none does.
    virtual void StopSpeaking() = 0;
    // Tells the class of its break: the minutes as the teacher typed them, or "over".
    virtual void SendRecess(const QString &state) = 0;
};

// The server calls through the API client (not owned; it outlives the result), for the current
// plan id and token.
std::unique_ptr<ClassServer> CreateApiClassServer(TQHttpFnc *api);
// The students as the roster store knows them, reached through its tree model (neither owned);
// defined with the lecture window (voren_lecture).
std::unique_ptr<ClassStudents> CreateRosterStudents(SqlUtil *roster, SqlTreeModel *students);
