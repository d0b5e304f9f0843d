#pragma once
// The update server's side of the stand-in: plain GETs below /files/pc/ for the version manifest
// ("version_info.json", or "version_info-<variant>.json" when a variant is chosen), the SHA-1
// lists ("hash/<v>.sha1"), the files ("data/<v>/<file>") and the release notes ("logs/<v>.txt"),
// served from a folder (default: fixtures/upgrade). Owner thread only.

#include "httpserver.h"

#include <QJsonObject>
#include <QString>

namespace standin {

class UpgradeRoutes {
public:
    static constexpr const char *BasePath = "/files/pc";

    explicit UpgradeRoutes(const QString &root);

    void setRoot(const QString &root) { m_root = root; }
    QString root() const { return m_root; }
    // "" serves version_info.json; a name serves version_info-<name>.json.
    void setVariant(const QString &variant) { m_variant = variant; }
    QString variant() const { return m_variant; }
    // The variant every manifest request after the first gets.
    void setLaterVariant(const QString &variant)
    {
        m_laterVariant = variant;
        m_hasLaterVariant = true;
    }

    // Replaces "{base}" in the manifest and the notes, as the other fixtures do.
    void setBaseUrl(const QString &baseUrl) { m_baseUrl = baseUrl; }

    bool matches(const HttpRequest &request) const;
    HttpResponse handle(const HttpRequest &request, QJsonObject *record) const;

private:
    QString m_root;
    QString m_variant;
    QString m_laterVariant;
    bool m_hasLaterVariant = false;
    mutable int m_manifestRequests = 0;
    QString m_baseUrl;
};

} // namespace standin
