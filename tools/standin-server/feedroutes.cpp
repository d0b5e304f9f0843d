/*
 * Answers the update feed and the log upload with small JSON replies, and notes what was asked and
 * answered in the caller's record. A path test comes first and ignores the method, so a known path
 * with the wrong method still gets its 405 here. The base address must be set before an upload,
 * whose reply builds a link from it.
 */
#include "feedroutes.h"

#include <QJsonDocument>

namespace standin {

bool FeedRoutes::matches(const HttpRequest &request) const
{
    return request.path == QLatin1String(FeedPath) || request.path == QLatin1String(UploadPath);
}

HttpResponse FeedRoutes::handle(const HttpRequest &request, QJsonObject *record)
{
    // Noted before the method is judged, so refused requests are recorded too. "/gists" becomes
    // "gists".
    record->insert("path", request.path.mid(1));
    record->insert("method", request.method);
    record->insert("query", request.query);
    record->insert("userAgent", QString::fromUtf8(request.header("user-agent")));
    record->insert("contentType", QString::fromUtf8(request.header("content-type")));
    HttpResponse response;
    if (request.path == QLatin1String(FeedPath) && request.method == QLatin1String("GET")) {
        response.body = QJsonDocument(QJsonObject{{"version", "1.9.0"}, {"description", "stand-in update feed"}})
                            .toJson(QJsonDocument::Compact);
    } else if (request.path == QLatin1String(UploadPath) && request.method == QLatin1String("POST")) {
        // The upload is kept as it came, to check what the client sends.
        record->insert("body", QString::fromUtf8(request.body));
        // Counts up from 1 for the life of this object.
        const QString id = QString::number(++m_uploads);
        response.status = 201;
        response.body = QJsonDocument(QJsonObject{{"id", id}, {"html_url", m_baseUrl + "/gists/" + id}})
                            .toJson(QJsonDocument::Compact);
    } else {
        response.status = 405;
        response.body = R"({"message":"method not allowed"})";
    }
    record->insert("code", response.status);
    return response;
}

} // namespace standin
