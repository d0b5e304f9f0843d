#pragma once
// One student of a lesson, played over its own websocket connection to the message channel: it
// polls as a student client does (which brings it online), then sends what a student client
// sends: raised and lowered hands, chat texts, thumbs-up, flowers, answers, microphone-test
// results. Closing the connection takes it offline. Lives in the owner's thread.

#include <QJsonArray>
#include <QObject>
#include <QString>
#include <QUrl>

class QWebSocket;

namespace standin {

class ScriptedStudent : public QObject {
    Q_OBJECT
public:
    // `deviceType` is the "dt" the lesson sees (20 web page, 41 Android, 42 iOS ...).
    ScriptedStudent(const QUrl &channel, int planId, int uid, const QString &token, int deviceType = 20,
                    QObject *parent = nullptr);
    ~ScriptedStudent() override;

    void comeOnline();   // emits online() once the poll has been answered
    void goOffline();    // emits offline() once the connection has closed
    bool isOnline() const { return m_online; }
    int uid() const { return m_uid; }

    void raiseHand();
    void lowerHand();
    void chat(const QString &text);
    void thumbsUp(int toUid, const QString &count = QStringLiteral("1"));   // the count as the channel carries it
    void sendFlowers(int number, const QString &gift = QStringLiteral("flower"));
    void answer(const QString &content);
    // Answers the question posted last (the newest 1016 pushed to this student, or else in the
    // lesson as its poll found it) as a student client does: {"id", "qType", "answer"}. False when
    // no question has been posted.
    bool answerPostedQuestion(const QString &answer);
    void micTestResult(bool succeeded);
    void sendSignal(int type, const QString &content);
    QJsonArray received() const { return m_received; }   // entries the channel pushed to this student

Q_SIGNALS:
    void online();
    void offline();
    void entriesReceived(const QJsonArray &entries);

private:
    void send(const QString &kind, int type, const QString &content, int toUid = 0);

    QWebSocket *m_socket;
    QUrl m_channel;
    int m_planId;
    int m_uid;
    QString m_token;
    int m_deviceType;
    bool m_online = false;
    QJsonArray m_received;
    QJsonArray m_history;   // the poll's answer: the lesson before this student came online
};

} // namespace standin
