#pragma once
// The server API of the stand-in: every path of the client's request catalogue and message API,
// with the parameter names and JSON kinds each accepts, answered from the fixtures.

#include "httpserver.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QVector>

#include <functional>

namespace standin {

class Fixtures;

struct StandinOptions {
    QByteArray salt;
    QString rtmpUrl = QStringLiteral("rtmp://127.0.0.1:1935/live");
    QString fixturesDir;
    quint16 httpPort = 0;
    quint16 wsPort = 0;
    QString secondPath = QStringLiteral("interface/");
    QString wsPath = QStringLiteral("msg/ws");
    QString stateFile;        // the message channel's lessons survive restarts in it (optional)
    QString studentsScript;   // students played on the channel (optional; see studentscript.h)
    quint16 speedTestPort = 0;       // HTTPS speed-test server
    qint64 speedTestRate = 0;        // bytes per second each speed-test transfer is held to; 0 none
    // API paths ("course/student") and picture paths ("/images/avatar/30001-small.png") answered
    // with a compressed bomb, as a hostile server might: 4 GiB of white space, a few MB on the wire.
    QStringList bombPaths;
    bool bombAsDeflate = false;      // "deflate" (a zlib stream) instead of "gzip"
};

class ApiRoutes {
public:
    ApiRoutes(const Fixtures &fixtures, const StandinOptions &options);

    void setBaseUrl(const QString &base) { m_base = base; }
    // Answers one API request; fills `record` with what was received and how it was judged.
    HttpResponse handle(const HttpRequest &request, QJsonObject *record);
    QStringList paths() const { return m_routes.keys(); }
    // The next signed request to the path (an API path such as "announcement/Announcement") is
    // refused with the code and message, whatever it asks; for tests of the client's error paths.
    void failNext(const QString &path, int code, const QString &message) { m_failures.insert(path, {code, message}); }
    // The next answer to the path goes through `edit` before it leaves; for tests of replies the
    // fixtures cannot produce (a hostile server's numbers).
    using ReplyEdit = std::function<QJsonObject(QJsonObject)>;
    void editNext(const QString &path, ReplyEdit edit) { m_edits.insert(path, std::move(edit)); }
    QStringList jsonPaths() const;   // the paths answered with JSON (the others are pages only)

    // The question and answer routes with the reply shapes the answer sheets read, answered from
    // quiz.json of the fixtures folder (quizroutes.cpp). `toChannel` posts a message into a lesson's channel as the holder of a token.
    using ChannelPost = std::function<void(const QString &token, const QJsonObject &message)>;
    bool addQuizRoutes(ChannelPost toChannel, QString *error);
    // From now on the templates of the kind (1 to 4) are these, in this order, instead of the
    // fixtures' (a server that lists them otherwise).
    void setTemplates(int type, const QJsonArray &templates);

private:
    enum class Kind { Number, Text, Array, Any };
    using Schema = QVector<QPair<QString, Kind>>;
    struct Call {
        QJsonObject params;
        QString token;
        QJsonObject account;   // the account of the envelope token
    };
    using Handler = std::function<QJsonObject(const Call &)>;
    using PageHandler = std::function<QString(const Call &)>;
    struct Route {
        QList<Schema> schemas;   // alternatives; a request must match one exactly
        bool needsToken = true;
        Handler handler;         // JSON reply
        PageHandler page;        // HTML page (for requests that accept text/html)
    };

    void addRoutes();
    void addMessageRoutes();
    static QString checkSchema(const QJsonObject &params, const Schema &schema);
    static QString kindName(Kind kind);
    QString checkSender(const Call &call) const;
    // The records the replies are made of, in the members and kinds the client's readers take.
    QString stateOf(int planId) const;   // "planned", "live" or "over"
    QJsonObject courseRecord(const QJsonObject &course) const;
    QJsonObject classRecord(const QJsonObject &classInfo) const;
    QJsonObject sectionRecord(const QJsonObject &plan) const;
    QJsonObject calendarLesson(const QJsonObject &plan) const;
    QString pageOf(const QString &title, const QStringList &items) const;

    const Fixtures &m_fixtures;
    const StandinOptions &m_options;
    QString m_base;
    QMap<QString, Route> m_routes;
    QMap<int, QString> m_planStates;     // lessons started or ended here, over the fixture states
    QMap<int, QString> m_announcements;  // edits over the fixture texts
    int m_nextId = 70001;
    QJsonObject m_quiz;   // quiz.json: "planExams", "templates", "publishReplies"
    ChannelPost m_toChannel;
    QMap<QString, QPair<int, QString>> m_failures;
    QMap<QString, ReplyEdit> m_edits;
};

} // namespace standin
