// The server's pages loaded into a web view: the request signed as the API's, the language cookie
// from global.ini, and the view's network access through the API's own (its cookies, its limits).
// Apart from the rest of the API client, so that only what shows pages links the web engine.

#include "tqhttpfnc.h"

#include "apilog.h"
#include "logredaction.h"
#include "settingsstore.h"
#include "tqglobalvalue.h"

#include <platform/netaccess/boundednetworkaccess.h>

#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkRequest>
#include <QWebPage>
#include <QWebView>

void TQHttpFnc::LoadWebPage(QWebView *view, const QString &url, const QByteArray &body)
{
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    QString language;
    if (const SettingsStore *global = TQGlobalValue::GlobalStore()) {
        const char *value = global->String("TQGeneral", "Language");
        language = QString::fromUtf8(value ? value : "");
    }
    const QString cookieValue = language == QLatin1String("en_GB") ? QStringLiteral("en") : QStringLiteral("zh-cn");
    m_manager->cookieJar()->setCookiesFromUrl({QNetworkCookie("language", cookieValue.toUtf8())}, request.url());
    qCWarning(lcApi).noquote() << "Http url = " + logredaction::RedactUrl(url);
    view->page()->setNetworkAccessManager(m_manager);
    view->load(request, QNetworkAccessManager::PostOperation, body);
}

void TQHttpFnc::loadPage(QWebView *view, const QString &url, const Params &params)
{
    LoadWebPage(view, url, GetPostParams(TQGlobalValue::GetToken(), params));
}

// Server pages.

void TQHttpFnc::LoadCourseListPage(QWebView *view)
{
    const Params params{{"teacherId", TQGlobalValue::GetUid()}, {"page", "1"}, {"length", "10"}};
    loadPage(view, TQGlobalValue::GetCourseListUrl(), params);
}

void TQHttpFnc::LoadMyStudentsPage(QWebView *view)
{
    loadPage(view, TQGlobalValue::GetMystudentsUrl(), {{"uid", TQGlobalValue::GetUid()}});
}

void TQHttpFnc::LoadMyMessagesPage(QWebView *view)
{
    loadPage(view, TQGlobalValue::GetMymessagesUrl(), {{"userToId", TQGlobalValue::GetUid()}});
}

void TQHttpFnc::LoadStudentListPage(QWebView *view, int courseId, int classId)
{
    loadPage(view, TQGlobalValue::GetStudentListUrl(), {{"courseId", courseId}, {"classId", classId}});
}

void TQHttpFnc::LoadChatRoomPage(QWebView *view, int planId, int classId)
{
    loadPage(view, TQGlobalValue::GetChatRoomUrl(), {{"planId", planId}, {"classId", classId}});
}
