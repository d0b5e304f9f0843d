#pragma once
// The web page of the chat view: it shows only the room's own template. Every link click goes to
// the room (linkClicked); any other navigation (a refresh, a form, a frame, a script changing the
// location) is refused, scripts cannot open windows and local content cannot reach remote
// addresses; remote pictures (avatars) come bounded through the picture cache. Script calls made before the template has loaded wait until it has, so a batch that
// comes in during a reload is not lost. GUI thread only.

#include <QStringList>
#include <QWebPage>

class QTimer;

class ChatPage : public QWebPage {
    Q_OBJECT
public:
    explicit ChatPage(QObject *parent = nullptr);

    // Replaces the page by the given template (scripts from qrc: only; no base address).
    void LoadTemplate(const QString &html);
    // Runs the script now, or once the template has loaded.
    void Run(const QString &script);
    bool IsReady() const { return m_ready; }
    // Rows the page has taken. The web engine keeps something of every row it has shown, beyond
    // its bounded object cache, until its caches are emptied. Emptying them is one turn of the GUI
    // thread that empties every web view's caches and costs more the more rows came since the last
    // time (2,000 rows: 0.1 s alone, up to 0.6 s on a loaded machine; 200 rows: a few hundredths),
    // so it comes often and small: once FlushAfterRows rows have come and no more for FlushIdleMs,
    // and after FlushForcedAfterRows rows however they come.
    void RowsAdded(int rows);
    static constexpr int FlushAfterRows = 100;
    static constexpr int FlushForcedAfterRows = 200;
    static constexpr int FlushIdleMs = 500;

protected:
    bool acceptNavigationRequest(QWebFrame *frame, const QNetworkRequest &request, NavigationType type) override;
    QWebPage *createWindow(WebWindowType type) override;
    void javaScriptConsoleMessage(const QString &message, int lineNumber, const QString &sourceID) override;

private:
    void OnLoadFinished(bool ok);

    bool m_ready = false;
    int m_rowsSinceFlush = 0;
    QTimer *m_flush;
    bool m_loading = false;
    QStringList m_pending;
};
