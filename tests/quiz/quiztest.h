#pragma once
// Shared by the quiz tests: a lesson against the in-process stand-in server (signed in as the demo
// teacher, lesson 501, its roster of three pupils loaded from the server, the lesson's channel
// open), question messages as the channel hands them over, and the channel frames the stand-in
// received.

#include <apitestconfig.h>
#include <lecturetest.h>
#include <lessonservices.h>

#include <api/sharedholders.h>
#include <api/tqhttpfnc.h>
#include <classroom/lessonchannel.h>
#include <classroom/sqlutil.h>
#include <classroom/tqwebsocketclient.h>

#include <messagerelay.h>
#include <scriptedstudent.h>

#include <quiz/sheetmode.h>

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

namespace quiztest {

constexpr int PlanId = 501;
constexpr int TeacherUid = 10001;
const QStringList Pupils = {"30001", "30002", "30003"};   // class 201

// One question message as the channel client hands it over.
inline QJsonObject Message(int ct, const QJsonObject &content, int fromUid, int planId = PlanId)
{
    return {{"mt", "signal"}, {"ct", ct}, {"pid", planId}, {"uf", fromUid},
            {"c", QString::fromUtf8(QJsonDocument(content).toJson(QJsonDocument::Compact))}};
}
inline QJsonObject Answer(const QString &id, int qType, const QString &answer, int fromUid)
{
    return Message(1018, {{"id", id}, {"qType", qType}, {"answer", answer}}, fromUid);
}

// How many channel entries of that type the student was pushed.
inline int ReceivedOf(const standin::ScriptedStudent &student, int ct)
{
    int count = 0;
    for (const QJsonValue &entry : student.received())
        count += entry.toObject().value("ct").toInt() == ct;
    return count;
}

// The tokens of the pupils, as the fixtures give them.
const QStringList PupilTokens = {"0a1f3", "01c2d", "00e41"};

// A manager of the lesson whose prepared questions and templates have arrived; null when they
// did not within ten seconds.
inline std::unique_ptr<SheetMode> LoadedSheet(TQWebsocketClient *client, std::function<QDateTime()> clock)
{
    auto sheet = std::make_unique<SheetMode>(testsupport::RosterLesson(), client, PlanId, nullptr);
    sheet->SetClockForTesting(std::move(clock));
    SheetMode *s = sheet.get();
    const bool loaded = QTest::qWaitFor([s] {
        return !s->GetPreparedQuestions().isEmpty() && !s->GetFillBlankTemplates().isEmpty() &&
               !s->GetChoiceTemplates().isEmpty() && !s->GetTrueOrFalseTemplates().isEmpty() &&
               s->GetInteractiveTemplates().size() >= 3;
    }, 10000);
    return loaded ? std::move(sheet) : nullptr;
}

class Lesson {
public:
    // False with the reason when the stand-in or the channel does not come up.
    bool start(QString *error)
    {
        if (!lecturetest::StartStandin(server, QStringLiteral("rtmp://127.0.0.1:1/live"), error))
            return false;
        SetCurrentCourseId(101);
        SetCurrentClassId(201);
        SetCurrentPlanId(PlanId);
        const QJsonObject students = TQHttpFnc::Instance()->GetStudentList(101, 201, *error);
        if (!error->isEmpty())
            return false;
        client = PrepareLessonChannel().client;
        client->ReLoad();
        SqlUtil::Instance()->LoadStudentsData(TQHttpFnc::GetResultArray(students));
        if (!QTest::qWaitFor([this] { return client->IsOpen(); }, 10000)) {
            *error = QStringLiteral("the lesson's channel did not open");
            return false;
        }
        return true;
    }
    ~Lesson()
    {
        SetWebsocketClient(nullptr);
        TQHttpFnc::Release();
    }

    // The class messages the teacher's client sent, as the bytes that arrived.
    QStringList TeacherFrames(int type) const
    {
        QStringList frames;
        for (const QJsonValue &value : server->recorder().frames()) {
            const QJsonObject frame = value.toObject();
            const QJsonObject json = frame.value("json").toObject();
            if (frame.value("kind").toString() == QLatin1String("message") && json.value("type").toInt() == type &&
                json.value("user_from_id").toInt() == TeacherUid)
                frames << frame.value("bytes").toString();
        }
        return frames;
    }
    // Waits until every class message sent so far has reached the stand-in: frames of one
    // connection arrive in order, so a marker sent last arriving means the others did.
    bool Settle()
    {
        const int marker = --m_marker;
        TQHttpFnc::Instance()->WsHideMessage(marker);
        return QTest::qWaitFor([this, marker] {
            for (const QJsonValue &value : server->recorder().frames()) {
                const QJsonObject json = value.toObject().value("json").toObject();
                if (json.value("type").toInt() == 1022 && json.value("content").toString() == QString::number(marker))
                    return true;
            }
            return false;
        }, 10000);
    }
    QJsonArray Requests(const QString &path) const { return server->recorder().requestsTo(path); }

    // The three pupils on their own channel connections; false when one did not come online.
    bool PupilsOnline(std::vector<std::unique_ptr<standin::ScriptedStudent>> &students)
    {
        for (int i = 0; i < Pupils.size(); ++i) {
            students.push_back(std::make_unique<standin::ScriptedStudent>(QUrl(server->relay().channelUrl()), PlanId,
                                                                          Pupils.at(i).toInt(), PupilTokens.at(i)));
            QSignalSpy online(students.back().get(), &standin::ScriptedStudent::online);
            students.back()->comeOnline();
            if (!online.wait(10000))
                return false;
        }
        return true;
    }

    TempGlobalIni ini;
    std::unique_ptr<standin::StandinServer> server;
    TQWebsocketClient *client = nullptr;

private:
    int m_marker = 0;
};

} // namespace quiztest
