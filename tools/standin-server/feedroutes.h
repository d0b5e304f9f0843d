#pragma once
// The engine's update feed ("/obs2_update/basic.json", a GET) and its log upload ("/gists", a POST
// of JSON), as the stand-in serves them, normally over TLS. Uploads are recorded whole, so tests can
// check what left the client. Owner thread only.

#include "httpserver.h"

#include <QJsonObject>

namespace standin {

class FeedRoutes {
public:
    static constexpr const char *FeedPath = "/obs2_update/basic.json";
    static constexpr const char *UploadPath = "/gists";

    bool matches(const HttpRequest &request) const;
    HttpResponse handle(const HttpRequest &request, QJsonObject *record);
    void setBaseUrl(const QString &baseUrl) { m_baseUrl = baseUrl; }

private:
    QString m_baseUrl;
    int m_uploads = 0;
};

} // namespace standin
