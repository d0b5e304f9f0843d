#include "chat/chatpage.h"

#include <classroom/classroomlog.h>
#include <platform/imagecache/picturecacheaccess.h>

#include <QNetworkRequest>
#include <QUrl>
#include <QWebFrame>
#include <QWebSettings>

#include <utility>

namespace {

// The web engine's object cache is one for the process and keeps pictures and scripts no page
// uses any more up to its capacity: bounded once here.
constexpr int DeadObjectsBytes = 1024 * 1024;
constexpr int ObjectCacheBytes = 4 * 1024 * 1024;
// Avatars show 40 pixels wide; the page decodes none larger than this.
constexpr int PictureSide = 128;

void BoundEngineCaches()
{
    static const bool bounded = [] {
        QWebSettings::setObjectCacheCapacities(0, DeadObjectsBytes, ObjectCacheBytes);
        QWebSettings::setMaximumPagesInCache(0);
        return true;
    }();
    Q_UNUSED(bounded);
}

} // namespace

const char *ChatPage::ArgumentObjectName = "chatArgument";

QVariant ChatPageArgument::take() { return std::exchange(value, QVariant()); }

ChatPage::ChatPage(QObject *parent) : QWebPage(parent)
{
    BoundEngineCaches();
    // Pictures named by students come through the picture cache, never straight into the engine.
    setNetworkAccessManager(new PictureCacheAccess(PictureSide, this));
    setLinkDelegationPolicy(QWebPage::DelegateAllLinks);
    QWebSettings *s = settings();
    s->setAttribute(QWebSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebSettings::JavascriptCanCloseWindows, false);
    s->setAttribute(QWebSettings::JavascriptCanAccessClipboard, false);
    s->setAttribute(QWebSettings::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(QWebSettings::LocalContentCanAccessFileUrls, false);
    s->setAttribute(QWebSettings::PluginsEnabled, false);
    s->setAttribute(QWebSettings::JavaEnabled, false);
    s->setAttribute(QWebSettings::LocalStorageEnabled, false);
    s->setAttribute(QWebSettings::OfflineStorageDatabaseEnabled, false);
    s->setAttribute(QWebSettings::OfflineWebApplicationCacheEnabled, false);
    // The list scrolls inside the page; the page itself never does.
    mainFrame()->setScrollBarPolicy(Qt::Horizontal, Qt::ScrollBarAlwaysOff);
    mainFrame()->setScrollBarPolicy(Qt::Vertical, Qt::ScrollBarAlwaysOff);
    connect(this, &QWebPage::loadFinished, this, &ChatPage::OnLoadFinished);
    // The page's script reads call arguments from here; a new document gets it again.
    m_argument = new ChatPageArgument(this);
    connect(mainFrame(), &QWebFrame::javaScriptWindowObjectCleared, this, [this] {
        mainFrame()->addToJavaScriptWindowObject(QString::fromLatin1(ArgumentObjectName), m_argument);
    });
}

void ChatPage::LoadTemplate(const QString &html)
{
    m_ready = false;
    m_loading = true;
    m_pending.clear();   // calls meant for the page that goes
    mainFrame()->setHtml(html, QUrl());
}

void ChatPage::Call(const QString &function, const QVariant &argument)
{
    const PendingCall call{function, argument};
    if (!m_ready)
        m_pending << call;
    else
        Evaluate(call);
}

void ChatPage::Evaluate(const PendingCall &call)
{
    m_argument->value = call.argument;
    mainFrame()->evaluateJavaScript(call.function + QStringLiteral("(window.%1.take())").arg(QLatin1String(ArgumentObjectName)));
    m_argument->value.clear();   // a function that failed to run leaves nothing held
}

void ChatPage::OnLoadFinished(bool ok)
{
    if (!m_loading)
        return;
    m_loading = false;
    m_ready = true;
    if (!ok)
        qCWarning(lcClassroom) << "chat page: the template did not load completely";
    const QVector<PendingCall> pending = m_pending;
    m_pending.clear();
    for (const PendingCall &call : pending)
        Evaluate(call);
}

bool ChatPage::acceptNavigationRequest(QWebFrame *frame, const QNetworkRequest &request, NavigationType type)
{
    if (type == NavigationTypeLinkClicked)
        return QWebPage::acceptNavigationRequest(frame, request, type);   // delegated: linkClicked
    if (m_loading && frame == mainFrame())
        return true;   // the template itself
    qCWarning(lcClassroom) << "chat page: navigation refused, type" << int(type) << "scheme" << request.url().scheme();
    return false;
}

QWebPage *ChatPage::createWindow(WebWindowType) { return nullptr; }

void ChatPage::javaScriptConsoleMessage(const QString &message, int lineNumber, const QString &)
{
    // Page script errors (a call into a page that failed to load) are worth a line; the message
    // is the engine's, never the chat's text.
    qCDebug(lcClassroom).noquote() << "chat page script:" << lineNumber << message.left(200);
}
