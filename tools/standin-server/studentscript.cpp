/*
 * Plays a lesson script against the relay, one step at a time, on the owner's event loop. Loading
 * checks the plan and steps against the fixtures and must succeed before start. From there each
 * step is run by a timer and, once finished, asks for the next, so one step at most is in flight
 * and m_index names it. Students connect on their first step and keep that connection for later
 * ones.
 */
#include "studentscript.h"

#include "fixtures.h"
#include "messagerelay.h"
#include "scriptedstudent.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTimer>

namespace standin {

namespace {

// The names load accepts. Each needs its branch in next(): a name added only here would pass the
// check and finish as a step that does nothing.
const QStringList Actions = {"online", "offline", "hand", "lower-hand", "chat", "good", "flower", "answer", "mic", "signal"};

} // namespace

StudentScript::StudentScript(MessageRelay &relay, const Fixtures &fixtures, QObject *parent)
    : QObject(parent), m_relay(relay), m_fixtures(fixtures)
{
}

bool StudentScript::loadFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1").arg(path);
        return false;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    if (!doc.isObject()) {
        *error = QStringLiteral("%1 is not a JSON object").arg(path);
        return false;
    }
    return load(doc.object(), error);
}

bool StudentScript::load(const QJsonObject &script, QString *error)
{
    // A missing or non-numeric "plan" reads as 0 and is then looked up like any other id.
    m_planId = script.value("plan").toInt();
    if (m_fixtures.plan(m_planId).isEmpty()) {
        *error = QStringLiteral("script: unknown plan %1").arg(m_planId);
        return false;
    }
    m_waitForTeacher = script.value("start").toString("teacher") != QLatin1String("now");
    m_steps = script.value("steps").toArray();
    // Checking each step before anything plays lets next() use "uid" and "do" unchecked. The step
    // number in the message counts from 0. An empty list passes, and the run then finishes at
    // once.
    for (int i = 0; i < m_steps.size(); ++i) {
        const QJsonObject step = m_steps.at(i).toObject();
        if (m_fixtures.student(step.value("uid").toString()).isEmpty() || !Actions.contains(step.value("do").toString())) {
            *error = QStringLiteral("script step %1: needs a fixture student's \"uid\" and one of \"do\": %2")
                         .arg(i)
                         .arg(Actions.join(", "));
            return false;
        }
    }
    return true;
}

void StudentScript::start()
{
    if (!m_waitForTeacher) {
        run();
        return;
    }
    // The signal may come again for the same lesson; m_started in run() makes the repeats
    // harmless.
    connect(&m_relay, &MessageRelay::lessonJoined, this, [this](int planId, int, bool lecturer) {
        if (lecturer && planId == m_planId)
            run();
    });
}

void StudentScript::run()
{
    if (m_started)
        return;
    m_started = true;
    // next() increments before it reads, so -1 makes step 0 the first.
    m_index = -1;
    next();
}

ScriptedStudent *StudentScript::student(const QString &uid, int deviceType)
{
    // The reference points into the map, where operator[] has put a null for a new uid, so the
    // assignment below stores the student. The device type counts only on creation: after "online"
    // with device 41, a later "hand" passes the default 20 and still gets the device 41
    // connection.
    ScriptedStudent *&student = m_students[uid];
    if (!student) {
        const QString token = m_fixtures.student(uid).value("token").toString();
        student = new ScriptedStudent(QUrl(m_relay.channelUrl()), m_planId, uid.toInt(), token, deviceType, this);
    }
    return student;
}

void StudentScript::next()
{
    ++m_index;
    if (m_index >= m_steps.size()) {
        emit finished();
        return;
    }
    const QJsonObject step = m_steps.at(m_index).toObject();
    // Even a wait of 0 goes through the event loop, so a long script doesn't nest calls.
    QTimer::singleShot(qMax(0, step.value("wait_ms").toInt()), this, [this, step] {
        const QString uid = step.value("uid").toString();
        const QString action = step.value("do").toString();
        ScriptedStudent *who = student(uid, step.value("device").toInt(20));
        const int index = m_index;
        const QString description = uid + QLatin1Char(' ') + action;
        // stepDone goes out before next(), so the last step is reported ahead of finished().
        auto done = [this, index, description] {
            emit stepDone(index, description);
            next();
        };
        if (action == QLatin1String("online") || action == QLatin1String("offline")) {
            const bool goingOnline = action == QLatin1String("online");
            // Already in the wanted state, so there is no change to wait for.
            if (who->isOnline() == goingOnline) {
                done();
                return;
            }
            // Context of a one-time connection: deleting it disconnects, so a later online or
            // offline of this student can't advance the script again. Connecting comes before the
            // call, so an early signal isn't missed.
            auto *once = new QObject(this);
            auto finish = [once, done] {
                once->deleteLater();
                done();
            };
            if (goingOnline) {
                connect(who, &ScriptedStudent::online, once, finish);
                who->comeOnline();
            } else {
                connect(who, &ScriptedStudent::offline, once, finish);
                who->goOffline();
            }
            return;
        }
        // These actions don't wait for a reply. An "answer" step holding an "answer" key goes to
        // the posted question, so that test must precede the plain one, which sends "content".
        if (action == QLatin1String("hand"))
            who->raiseHand();
        else if (action == QLatin1String("lower-hand"))
            who->lowerHand();
        else if (action == QLatin1String("chat"))
            who->chat(step.value("text").toString());
        else if (action == QLatin1String("good"))
            who->thumbsUp(step.value("to").toInt());
        else if (action == QLatin1String("flower"))
            who->sendFlowers(step.value("number").toInt(1), step.value("gift").toString("flower"));
        else if (action == QLatin1String("answer") && step.contains("answer"))
            who->answerPostedQuestion(step.value("answer").toString());
        else if (action == QLatin1String("answer"))
            who->answer(step.value("content").toString());
        else if (action == QLatin1String("mic"))
            who->micTestResult(step.value("ok").toBool(true));
        else if (action == QLatin1String("signal"))
            who->sendSignal(step.value("type").toInt(), step.value("content").toString());
        done();
    });
}

} // namespace standin
