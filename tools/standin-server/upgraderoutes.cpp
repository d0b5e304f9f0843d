/*
 * Answers update requests from a folder on disk and fills in a record of each one. The caller
 * checks matches() first, since handle() cuts the base path off by length alone.
 */
#include "upgraderoutes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace standin {

UpgradeRoutes::UpgradeRoutes(const QString &root) : m_root(root) {}

bool UpgradeRoutes::matches(const HttpRequest &request) const
{
    return request.method == QLatin1String("GET") && request.path.startsWith(QLatin1String(BasePath) + '/');
}

HttpResponse UpgradeRoutes::handle(const HttpRequest &request, QJsonObject *record) const
{
    QString name = request.path.mid(int(qstrlen(BasePath)) + 1);
    record->insert("path", request.path.mid(1));
    record->insert("method", request.method);
    record->insert("query", request.query);
    if (name == QLatin1String("version_info.json")) {
        // With variant "a" and later variant "b", the first manifest request gets
        // version_info-a.json and all following ones version_info-b.json. An empty later variant
        // switches back to version_info.json.
        const QString variant = m_hasLaterVariant && m_manifestRequests > 0 ? m_laterVariant : m_variant;
        ++m_manifestRequests;
        if (!variant.isEmpty())
            name = QStringLiteral("version_info-%1.json").arg(variant);
    }
    const QString root = QDir::cleanPath(QDir(m_root).absolutePath());
    // cleanPath folds ".." away, so a name climbing out of the folder fails the prefix test below
    // and gets the 404. The slash in that test keeps out a sibling such as "upgrade2" beside
    // "upgrade".
    const QString path = QDir::cleanPath(root + '/' + name);
    QFile file(path);
    HttpResponse response;
    if (!path.startsWith(root + '/') || !QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        response.status = 404;
        response.contentType = "text/html; charset=utf-8";
        response.body = "<html><body><h1>404 Not Found</h1></body></html>";
    } else {
        response.contentType = name.endsWith(QLatin1String(".json")) ? "application/json; charset=utf-8"
                               : name.endsWith(QLatin1String(".txt")) ? "text/plain; charset=utf-8"
                                                                       : "application/octet-stream";
        response.body = file.readAll();
        // Only .json and .txt are rewritten; other files go out byte for byte.
        if (!response.contentType.startsWith("application/octet-stream"))
            response.body.replace("{base}", m_baseUrl.toUtf8());
    }
    record->insert("code", response.status);
    return response;
}

} // namespace standin
