#pragma once
// The web page of the chat view: it shows only the room's own template. Every link click goes to
// the room (linkClicked); any other navigation (a refresh, a form, a frame, a script changing the
// location) is refused, scripts cannot open windows and local content cannot reach remote
// addresses; remote pictures (avatars) come bounded through the picture cache. Script calls made
// before the template has loaded wait until it has, so a batch that comes in during a reload is not
// lost. GUI thread only.

#include <QVariant>
#include <QVector>
#include <QWebPage>

// What a page function called through ChatPage::Call receives: the page's script takes it from
// here, so the program the engine compiles for a call is the same whatever the call carries.
class ChatPageArgument : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    Q_INVOKABLE QVariant take();
    QVariant value;
};

class ChatPage : public QWebPage {
    Q_OBJECT
public:
    explicit ChatPage(QObject *parent = nullptr);

    // Replaces the page by the given template (scripts from qrc: only; no base address).
    void LoadTemplate(const QString &html);
    // Calls the page's function with one argument (a string, a number), now or once the template
    // has loaded. The argument reaches the page as data, never as program text: the engine
    // compiles "function(window.chatArgument.take())" once and keeps that, while it kept every
    // program that held a batch of rows in its text (a lesson's busy chat grew by 70 MiB per
    // 10,000 entries) until its caches were emptied, one long turn of the GUI thread.
    void Call(const QString &function, const QVariant &argument);
    bool IsReady() const { return m_ready; }
    // The name the page's script reads a call's argument by (window.<name>.take()).
    static const char *ArgumentObjectName;

protected:
    bool acceptNavigationRequest(QWebFrame *frame, const QNetworkRequest &request, NavigationType type) override;
    QWebPage *createWindow(WebWindowType type) override;
    void javaScriptConsoleMessage(const QString &message, int lineNumber, const QString &sourceID) override;

private:
    struct PendingCall {
        QString function;
        QVariant argument;
    };
    void OnLoadFinished(bool ok);
    void Evaluate(const PendingCall &call);

    bool m_ready = false;
    bool m_loading = false;
    ChatPageArgument *m_argument;
    QVector<PendingCall> m_pending;
};
