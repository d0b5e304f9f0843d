#pragma once
// The web page of the chat view: it shows only the room's own template. Every link click goes to
// the room (linkClicked); any other navigation (a refresh, a form, a frame, a script changing the
// location) is refused, scripts cannot open windows and local content cannot reach remote
// addresses; remote pictures (avatars) come bounded through the picture cache. Script calls made before the template has loaded wait until it has, so a batch that
// comes in during a reload is not lost. GUI thread only.

#include <QStringList>
#include <QWebPage>

class ChatPage : public QWebPage {
    Q_OBJECT
public:
    explicit ChatPage(QObject *parent = nullptr);

    // Replaces the page by the given template (scripts from qrc: only; no base address).
    void LoadTemplate(const QString &html);
    // Runs the script now, or once the template has loaded.
    void Run(const QString &script);
    bool IsReady() const { return m_ready; }

protected:
    bool acceptNavigationRequest(QWebFrame *frame, const QNetworkRequest &request, NavigationType type) override;
    QWebPage *createWindow(WebWindowType type) override;
    void javaScriptConsoleMessage(const QString &message, int lineNumber, const QString &sourceID) override;

private:
    void OnLoadFinished(bool ok);

    bool m_ready = false;
    bool m_loading = false;
    QStringList m_pending;
};
