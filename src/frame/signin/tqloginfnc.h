#pragma once
// Signs a teacher in against the server API (account and password, or a web-launch token) and
// keeps what the reply says about the teacher: section "UserData" of global.ini and the streaming
// service file "ze-vovizi/basic/service.json". Only teacher accounts are signed in; a refused
// account leaves nothing behind. GUI thread only.

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>

class TQHttpFnc;

class TQLoginFnc : public QObject {
    Q_OBJECT
public:
    // Receives ok and, when not ok, the reason to show.
    using Callback = std::function<void(bool ok, const QString &error)>;

    explicit TQLoginFnc(QObject *parent = nullptr);

    // Returns at once; the callback runs exactly once, later, unless this object is gone by then
    // (the reply is then dropped and nothing is stored). Signed in means stored: a reply whose
    // data could not be written comes back as a failure.
    void LoginRequest(const QString &name, const QString &password, Callback callback);
    // Blocks in the API client's nested event loop until the reply or its time limit. False also
    // when the accepted account's data could not be stored (see StoreFailed).
    bool LoginByToken(const QString &name, const QString &token, QString &error);
    // Stores a login reply's "result" object; false when a file could not be written.
    bool SaveUserData(const QJsonObject &result);
    // Whether the last sign-in was accepted by the server but its data could not be stored.
    bool StoreFailed() const { return m_storeFailed; }
    // What the teacher is told then: a file that is no file (a FIFO, a folder...) is named, as at
    // start-up; else the configuration folder is blamed.
    QString StoreFailureMessage() const;
    static QString StoreFailureText();

private:
    // Empty when the account may sign in here, else the reason.
    QString RefusalOf(const QJsonObject &result) const;

    TQHttpFnc *m_http;
    bool m_storeFailed = false;
    QString m_refusedFile;   // of the last SaveUserData, when a file was refused for what it is
};
