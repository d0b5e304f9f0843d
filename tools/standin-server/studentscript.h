#pragma once
// Plays a lesson's students from a script, each student over its own connection:
//   {"plan": 501, "start": "teacher",
//    "steps": [{"uid": "30001", "do": "online", "device": 41},
//              {"wait_ms": 300, "uid": "30001", "do": "hand"},
//              {"uid": "30002", "do": "chat", "text": "hello"},
//              {"uid": "30002", "do": "good", "to": 10001},
//              {"uid": "30002", "do": "flower", "number": 3},
//              {"uid": "30001", "do": "answer", "content": "{\"answer\":\"A\"}"},
//              {"uid": "30002", "do": "answer", "answer": "B"},   (to the question posted last)
//              {"uid": "30001", "do": "mic", "ok": true},
//              {"uid": "30001", "do": "lower-hand"},
//              {"uid": "30001", "do": "offline"}]}
// Steps run in order; "wait_ms" pauses before a step; "online" and "offline" finish when the
// channel has answered. "start": "teacher" (the default) waits until the lesson's teacher polls
// the lesson; "now" starts at once. Students are looked up in the fixtures by uid.

#include <QJsonArray>
#include <QMap>
#include <QObject>
#include <QString>

namespace standin {

class Fixtures;
class MessageRelay;
class ScriptedStudent;

class StudentScript : public QObject {
    Q_OBJECT
public:
    StudentScript(MessageRelay &relay, const Fixtures &fixtures, QObject *parent = nullptr);

    bool load(const QJsonObject &script, QString *error);
    bool loadFile(const QString &path, QString *error);
    void start();   // waits for the teacher first unless the script says "now"

Q_SIGNALS:
    void stepDone(int index, const QString &description);
    void finished();

private:
    void run();
    void next();
    ScriptedStudent *student(const QString &uid, int deviceType);

    MessageRelay &m_relay;
    const Fixtures &m_fixtures;
    int m_planId = 0;
    bool m_waitForTeacher = true;
    bool m_started = false;
    QJsonArray m_steps;
    int m_index = 0;
    QMap<QString, ScriptedStudent *> m_students;
};

} // namespace standin
