#pragma once
// A lesson for the student list tests: the stand-in server in this process with a class of a dozen
// students, the client's channel, roster store and roster tree set up as the lecture window does,
// students played over their own connections, and the teacher's frames as the stand-in received them.

#include <messagerelay.h>
#include <recorder.h>
#include <testsupport.h>

#include "framefakes.h"

#include <api/tqhttpfnc.h>
#include <classroom/lessonchannel.h>
#include <classroom/sqltreemodel.h>
#include <classroom/sqlutil.h>
#include <classroom/tqwebsocketclient.h>
#include <platform/imagecache/tqimagehelper.h>
#include <scriptedstudent.h>

#include <QDir>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <limits>

namespace {

constexpr int PlanId = 501;
constexpr int Teacher = 10001;
const QString TeacherToken = QStringLiteral("6f1d0c8e2b7a4d39a5e1c3f7b9d2e4a1");

struct Person {
    int uid;
    QString name;
    QString token;   // the session flag is its first five characters
    QString avatar;
    bool inClass;
};

// Class 201 of lesson 501, and two people who are not in it (they come as visitors).
const QList<Person> &People()
{
    static const QList<Person> people{
        {30001, QString::fromUtf8("王小明"), "0a1f3", "30001-small", true},
        {30002, QString::fromUtf8("李华"), "01c2d", "30002-small", true},
        {30003, QString::fromUtf8("张三"), "00e41", "30003-small", true},
        {30005, "Anna", "00000", "30002-medium", true},   // session token 0
        {30006, "Bob", "0b0b1", "30003-medium", true},
        {30007, "Carl", "0c0c1", "30001-medium", true},
        {30008, "Dora", "0d0d1", "30004-small", true},
        {30009, "Ed", "0e0e1", "30004-medium", true},
        {30010, "a.b", "0f0f1", "30002-small", true},
        {30011, "axb", "10101", "30003-small", true},
        {30012, "c++", "11111", "30001-small", true},
        {30013, "cc", "12121", "missing", true},   // its avatar is not on the server
        {30004, "Emma Brown", "0b7a9", "30004-small", false},
        {30014, "", "13131", "30001-small", false},
        // not in the class either; a name made to break out of the chat page's markup and script
        {30015, "<img src=x onerror=window.canary=1>\"'\\\r</td></li><script>window.canary=2</script>", "15151", "30002-small",
         false},
        // a visitor whose uid is INT_MAX and whose session token is as large as a flag can be
        {std::numeric_limits<int>::max(), "Max", "fffff", "30004-small", false},
    };
    return people;
}

Person PersonOf(int uid)
{
    for (const Person &person : People()) {
        if (person.uid == uid)
            return person;
    }
    return {};
}

QJsonObject ReadJson(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QJsonDocument::fromJson(file.readAll()).object();
}

void WriteJson(const QString &path, const QJsonObject &object)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(QJsonDocument(object).toJson());
}

// The stand-in's fixtures with this class instead of the default one.
void WriteClassFixtures(const QString &folder)
{
    const QDir defaults(standin::StandinServer::defaultFixturesDir());
    for (const QFileInfo &entry : defaults.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (entry.isDir())
            QFile::link(entry.absoluteFilePath(), QDir(folder).filePath(entry.fileName()));
        else if (entry.fileName() != "students.json" && entry.fileName() != "courses.json")
            QFile::copy(entry.absoluteFilePath(), QDir(folder).filePath(entry.fileName()));
    }
    QJsonArray students, classUids;
    for (const Person &person : People()) {
        students.append(QJsonObject{{"uid", QString::number(person.uid)}, {"name", person.name}, {"token", person.token},
                                    {"small", QStringLiteral("{base}/images/avatar/%1.png").arg(person.avatar)},
                                    {"medium", QStringLiteral("{base}/images/avatar/%1.png").arg(person.avatar)},
                                    {"mobile", QStringLiteral("1380003%1").arg(person.uid % 10000, 4, 10, QLatin1Char('0'))}});
        if (person.inClass)
            classUids.append(QString::number(person.uid));
    }
    WriteJson(QDir(folder).filePath("students.json"), QJsonObject{{"students", students}});
    QJsonObject courses = ReadJson(defaults.filePath("courses.json"));
    QJsonArray classes = courses.value("classes").toArray();
    for (int i = 0; i < classes.size(); ++i) {
        QJsonObject group = classes.at(i).toObject();
        if (group.value("classId").toInt() == 201) {
            group.insert("students", classUids);
            classes.replace(i, group);
        }
    }
    courses.insert("classes", classes);
    WriteJson(QDir(folder).filePath("courses.json"), courses);
}

class StudentLesson {
public:
    static constexpr const char *Salt = "qa7315902";

    // Starts the server and the lesson; the roster is loaded from the server's student list.
    void start()
    {
        InitVorenResources();
        InstallFontSubstitutions();
        QVERIFY(m_fixtures.isValid());
        WriteClassFixtures(m_fixtures.path());
        standin::StandinOptions options;
        options.salt = Salt;
        options.fixturesDir = m_fixtures.path();
        server = std::make_unique<standin::StandinServer>(options);
        QString error;
        QVERIFY2(server->start(&error), qPrintable(error));
        ini = std::make_unique<TempGlobalIni>();
        ini->pointAt(server->hostUrl(), server->wsPort(), Salt);
        ini->signIn(TeacherToken, QString::number(Teacher));
        TQImageHelper::SetImageCachaPath(QDir(m_fixtures.filePath("cache")));
        SetCurrentPlanId(PlanId);
        SetCurrentClassId(201);
        SetCurrentCourseId(101);

        const LessonChannel channel = PrepareLessonChannel();
        QVERIFY(channel.client);
        client = channel.client;
        client->ReLoad();
        QTRY_VERIFY_WITH_TIMEOUT(pollCount() >= 1, 10000);
    }

    void stop()
    {
        students.clear();
        SetWebsocketClient(nullptr);
        server.reset();
        ini.reset();
    }

    void loadRoster()
    {
        QString error;
        const QJsonObject reply = TQHttpFnc::Instance()->GetStudentList(101, 201, error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        SqlUtil::Instance()->LoadStudentsData(TQHttpFnc::GetResultArray(reply));
    }

    // A student comes online over its own connection (device type as the channel carries it).
    standin::ScriptedStudent *online(int uid, int deviceType = 20)
    {
        auto student = std::make_unique<standin::ScriptedStudent>(QUrl(server->relay().channelUrl()), PlanId, uid,
                                                                  PersonOf(uid).token, deviceType);
        QSignalSpy came(student.get(), &standin::ScriptedStudent::online);
        student->comeOnline();
        if (!came.wait(10000))
            return nullptr;
        standin::ScriptedStudent *raw = student.get();
        students.push_back(std::move(student));
        return raw;
    }

    // Everybody leaves; returns once the store has seen them go.
    bool everybodyOffline()
    {
        // The server sees each connection close; the store follows through the channel.
        for (auto &student : students)
            student->goOffline();
        const bool gone = testsupport::waitFor([] { return SqlUtil::Instance()->GetOnlineCount() == 0 &&
                                                           SqlUtil::Instance()->GetTouristCount() == 0; }, 10000);
        students.clear();
        return gone;
    }

    // The class messages the teacher sent since the last clear, as the stand-in received them.
    QList<QJsonObject> teacherFrames() const
    {
        QList<QJsonObject> frames;
        for (const QJsonValue &value : server->recorder().frames()) {
            const QJsonObject record = value.toObject();
            if (record.value("kind").toString() != "message")
                continue;
            const QJsonValue json = record.value("json");
            const QJsonArray objects = json.isArray() ? json.toArray() : QJsonArray{json};
            for (const QJsonValue &object : objects) {
                if (object.toObject().value("user_from_id").toInt() == Teacher)
                    frames << object.toObject();
            }
        }
        return frames;
    }

    // Waits until a marker frame has arrived after everything the client sent before it, and has
    // come back to the client through the channel after what the lesson answered to those (so the
    // roster shows their effects), and returns what came before the marker.
    QList<QJsonObject> framesUpToMarker()
    {
        static int marker = 900000;
        const int id = ++marker;
        bool markerBack = false;
        const QMetaObject::Connection back =
            QObject::connect(client, &TQWebsocketClient::receiveSignalMsg, [id, &markerBack](const QJsonArray &entries) {
                for (const QJsonValue &entry : entries) {
                    const QJsonObject object = entry.toObject();
                    if (object.value("ct").toInt() == 1022 && object.value("c").toString() == QString::number(id))
                        markerBack = true;
                }
            });
        TQHttpFnc::Instance()->WsHideMessage(id);
        auto isMarker = [id](const QJsonObject &frame) {
            return frame.value("type").toInt() == 1022 && frame.value("content").toString() == QString::number(id);
        };
        const bool arrived = testsupport::waitFor([&] {
            const QList<QJsonObject> frames = teacherFrames();
            return markerBack && std::any_of(frames.begin(), frames.end(), isMarker);
        }, 10000);
        QObject::disconnect(back);
        QList<QJsonObject> before;
        if (!arrived)   // fails the caller's comparison, saying why
            before << QJsonObject{{"marker", markerBack ? "never reached the stand-in" : "never came back to the client"}};
        for (const QJsonObject &frame : teacherFrames()) {
            if (isMarker(frame))
                break;
            if (frame.value("type").toInt() != 1022)
                before << frame;
        }
        server->recorder().clear();
        return before;
    }

    int pollCount() const
    {
        int count = 0;
        for (const QJsonValue &value : server->recorder().frames())
            count += value.toObject().value("kind").toString() == "poll";
        return count;
    }

    // A class message as the server API client builds it for the teacher.
    static QJsonObject frame(const QJsonObject &fields)
    {
        QJsonObject object{{"plan_id", PlanId}, {"user_from_id", Teacher}, {"user_from_token", TeacherToken}};
        for (auto it = fields.begin(); it != fields.end(); ++it)
            object.insert(it.key(), it.value());
        return object;
    }
    static QJsonObject goodFrame(int uid)
    {
        return frame({{"user_to_id", uid}, {"message_type", "good"}, {"type", 100}, {"content", "1"}});
    }
    static QJsonObject signalFrame(int uid, int token, int type, const QString &content, bool withContent = true)
    {
        QJsonObject fields{{"user_to_id", uid}, {"user_to_token", SqlBaseModel::TokenText(token)},
                           {"message_type", "signal"}, {"type", type}};
        if (withContent)
            fields.insert("content", content);
        return frame(fields);
    }

    std::unique_ptr<standin::StandinServer> server;
    std::unique_ptr<TempGlobalIni> ini;
    TQWebsocketClient *client = nullptr;
    std::vector<std::unique_ptr<standin::ScriptedStudent>> students;

private:
    QTemporaryDir m_fixtures;
};

// The token a person's sessions carry (the first five characters of the token, in hex).
inline int TokenOf(int uid) { return PersonOf(uid).token.left(5).toInt(nullptr, 16); }

} // namespace
