// The stand-in's question and answer routes: prepared questions and templates from quiz.json,
// question ids for quick tests, surveys posted through the server and answer sheets taken back
// through it, which the server then posts into the lesson's channel as the teacher's signals.

#include "routes.h"

#include "fixtures.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace standin {

namespace {

// Both helpers give the same three members, so a client finds "result" in refusals too. Code 0 is
// success; the routes below refuse with 2 for an unknown lesson, 3 for a bad value and 1002 for a
// failed sender check.
QJsonObject quizOk(const QJsonValue &result = QJsonObject()) { return {{"code", 0}, {"errMsg", ""}, {"result", result}}; }
QJsonObject quizRefuse(int code, const QString &message) { return {{"code", code}, {"errMsg", message}, {"result", QJsonObject()}}; }

} // namespace

// toObject() returns a copy, so the changed object has to be put back into m_quiz. The next
// plan/questionType request sees it. The change stays in memory and is lost if addQuizRoutes loads
// quiz.json afterwards.
void ApiRoutes::setTemplates(int type, const QJsonArray &templates)
{
    QJsonObject kinds = m_quiz.value("templates").toObject();
    kinds.insert(QString::number(type), templates);
    m_quiz.insert("templates", kinds);
}

// Loads quiz.json first and registers the routes only if that succeeds; on failure it returns
// false with the reason in error. The handlers read m_quiz at each request, so they need this
// object to stay alive.
bool ApiRoutes::addQuizRoutes(ChannelPost toChannel, QString *error)
{
    QFile file(QDir(m_options.fixturesDir).filePath("quiz.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1").arg(file.fileName());
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (!doc.isObject()) {
        *error = QStringLiteral("%1: %2").arg(file.fileName(), parseError.errorString());
        return false;
    }
    m_quiz = doc.object();
    // Kept as a member because the handlers call it long after this function has returned.
    m_toChannel = std::move(toChannel);

    const Kind N = Kind::Number, T = Kind::Text, A = Kind::Array;
    const Schema sender{{"uid", T}, {"user_from_id", T}, {"userToken", T}};
    // Handlers capture this lambda by value, since the local variable is gone when they run. An
    // absent or non-numeric member is looked up as lesson 0.
    auto knownPlan = [this](const Call &call, const char *member) { return !m_fixtures.plan(call.params.value(member).toInt()).isEmpty(); };

    Route planExam;
    planExam.schemas = {{{"planId", N}, {"uid", T}}};
    planExam.handler = [this, knownPlan](const Call &call) {
        if (!knownPlan(call, "planId"))
            return quizRefuse(2, QStringLiteral("课程不存在"));
        // JSON keys are text, so lesson 501 is looked up as "501". A lesson without prepared
        // questions gives an empty array.
        return quizOk(m_quiz.value("planExams").toObject().value(QString::number(call.params.value("planId").toInt())).toArray());
    };
    m_routes.insert("plan/getPlanExam", planExam);

    Route questionType;
    questionType.schemas = {{{"userId", T}, {"type", N}}};
    questionType.handler = [this](const Call &call) {
        const int type = call.params.value("type").toInt();
        // The range is checked before the lookup, so a type from 1 to 4 without templates is
        // answered with an empty array and not with a refusal.
        if (type < 1 || type > 4)
            return quizRefuse(3, QStringLiteral("type must be 1 to 4"));
        return quizOk(QJsonObject{{"data", m_quiz.value("templates").toObject().value(QString::number(type)).toArray()}});
    };
    m_routes.insert("plan/questionType", questionType);

    Route questionId;
    questionId.schemas = {{{"phraseId", N}, {"planId", N}, {"answerRight", T}}};
    questionId.handler = [this, knownPlan](const Call &call) {
        if (!knownPlan(call, "planId"))
            return quizRefuse(2, QStringLiteral("课程不存在"));
        // Draws on the same counter as plan/sendExam, so quick tests and surveys do not share an
        // id.
        return quizOk(QJsonObject{{"questId", m_nextId++}});
    };
    m_routes.insert("plan/getQuestionId", questionId);

    Route questionLog;
    questionLog.schemas = {{{"userId", T}, {"planId", N}, {"questionId", N}, {"data", A}}};
    questionLog.handler = [knownPlan](const Call &call) {
        // Only the lesson is checked; this handler does not keep the posted data.
        return knownPlan(call, "planId") ? quizOk() : quizRefuse(2, QStringLiteral("课程不存在"));
    };
    m_routes.insert("plan/AddQuestionLog", questionLog);

    Route answerLog;
    answerLog.schemas = {{{"data", A}}};
    answerLog.handler = [](const Call &) { return quizOk(); };
    m_routes.insert("plan/addAnswerLog", answerLog);

    // A survey gets its id here and reaches the students as the teacher's post.
    Route exam;
    exam.schemas = {sender + Schema{{"plan_id", N}, {"type", N}, {"phrase_id", N}, {"answer_right", T}, {"content", T}}};
    exam.handler = [this, knownPlan](const Call &call) {
        // checkSender gives an empty text when the sender is accepted. It comes first, so a
        // refused sender gets 1002 whatever the other values are.
        const QString senderError = checkSender(call);
        if (!senderError.isEmpty())
            return quizRefuse(1002, senderError);
        if (call.params.value("type").toInt() != 1016)
            return quizRefuse(3, QStringLiteral("type must be 1016"));
        if (!knownPlan(call, "plan_id"))
            return quizRefuse(2, QStringLiteral("课程不存在"));
        const QString id = QString::number(m_nextId++);
        // The content is JSON carried as text. The id is added to it, replacing one the client
        // sent. Text that is no JSON object becomes an object holding just the id.
        QJsonObject content = QJsonDocument::fromJson(call.params.value("content").toString().toUtf8()).object();
        content.insert("id", id);
        // Posted with the caller's own token, so the channel entry carries the caller's identity.
        // The id in the content is the one returned as questId, which ties the survey in the
        // channel to this answer.
        if (m_toChannel) {
            m_toChannel(call.token, {{"plan_id", call.params.value("plan_id")},
                                     {"message_type", "signal"},
                                     {"type", 1016},
                                     {"content", QString::fromUtf8(QJsonDocument(content).toJson(QJsonDocument::Compact))}});
        }
        return quizOk(QJsonObject{{"questId", id}});
    };
    // Both spellings lead to the same handler, because the route keys are compared with case.
    m_routes.insert("plan/sendExam", exam);
    m_routes.insert("plan/SendExam", exam);

    // Publications answer with the plan's reply of quiz.json; take-backs reach the students.
    Route publish;
    publish.schemas = {sender + Schema{{"plan_id", N}, {"type", N}, {"content", T}, {"data", Kind::Any}}};
    publish.handler = [this, knownPlan](const Call &call) {
        const QString senderError = checkSender(call);
        if (!senderError.isEmpty())
            return quizRefuse(1002, senderError);
        if (!knownPlan(call, "plan_id"))
            return quizRefuse(2, QStringLiteral("课程不存在"));
        const int type = call.params.value("type").toInt();
        // A publication is only answered and nothing goes to the channel. The lesson's own reply
        // is used if there is one, otherwise "default".
        if (type == 1017) {
            const QJsonObject replies = m_quiz.value("publishReplies").toObject();
            const QString plan = QString::number(call.params.value("plan_id").toInt());
            return quizOk(replies.contains(plan) ? replies.value(plan) : replies.value("default"));
        }
        if (type != 1019)
            return quizRefuse(3, QStringLiteral("type must be 1017 or 1019"));
        // The schema accepts any kind of data, so the form is checked here, for 1019 alone: it
        // must be text that parses as a JSON array. The array is only checked; the channel gets
        // "content".
        if (!call.params.value("data").isString() ||
            !QJsonDocument::fromJson(call.params.value("data").toString().toUtf8()).isArray())
            return quizRefuse(3, QStringLiteral("data must be the text of an array"));
        if (m_toChannel) {
            m_toChannel(call.token, {{"plan_id", call.params.value("plan_id")},
                                     {"message_type", "signal"},
                                     {"type", 1019},
                                     {"content", call.params.value("content")}});
        }
        // A take-back is answered with the default reply, even for a lesson that has its own.
        return quizOk(m_quiz.value("publishReplies").toObject().value("default"));
    };
    m_routes.insert("plan/publishAnswer", publish);
    return true;
}

} // namespace standin
