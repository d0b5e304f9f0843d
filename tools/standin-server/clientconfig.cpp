/*
 * Fills a client's configuration file with the address, ports, paths and salt of a running server,
 * through libobs's config functions. Opening, setting, saving and closing happen under a tightened
 * file mask, which goes back to its old value before the result is reported.
 */
#include "clientconfig.h"

#include "standinserver.h"
#include "upgraderoutes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <util/config-file.h>

#include <sys/stat.h>

namespace standin {

bool ConfigureClient(const QString &path, const StandinServer &server, const QString &tlsCertificate, QString *error)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The mask belongs to the whole process, so it is put back below on success and failure alike.
    // The folder is made before it and takes the usual permissions.
    const mode_t previous = umask(077);
    config_t *config = nullptr;
    int result = config_open(&config, QFile::encodeName(path).constData(), CONFIG_OPEN_ALWAYS);
    if (result == CONFIG_SUCCESS) {
        config_set_string(config, "HttpUrl", "http", "http://");
        config_set_string(config, "HttpUrl", "HostUrl", server.hostUrl().toUtf8().constData());
        config_set_string(config, "HttpUrl", "SecondPathUrl", server.options().secondPath.toUtf8().constData());
        config_set_string(config, "HttpUrl", "wsPort", QByteArray::number(server.wsPort()).constData());
        config_set_string(config, "HttpUrl", "WebSocketUrl", server.options().wsPath.toUtf8().constData());
        config_set_string(config, "HttpParameters", "Md5Salt", server.options().salt.constData());
        config_set_string(config, "SpeedTest", "Host", server.speedTestHost().toUtf8().constData());
        config_set_string(config, "HttpUrl", "VersionInfoHostUrl",
                          (server.baseUrl() + UpgradeRoutes::BasePath).toUtf8().constData());
        // With a TLS port of 0 these two keys stay as the file had them.
        if (server.tlsPort()) {   // the engine's update feed and log upload, over TLS
            config_set_string(config, "HttpUrl", "UpdateHost", server.tlsBaseUrl().toUtf8().constData());
            config_set_string(config, "HttpUrl", "UpdateCaFile", tlsCertificate.toUtf8().constData());
        }
        // The save's result replaces the open's, so one test below covers both.
        result = config_save_safe(config, "tmp", nullptr);
        config_close(config);
    }
    umask(previous);
    if (result != CONFIG_SUCCESS && error)
        *error = QStringLiteral("cannot write %1 (%2)").arg(path).arg(result);
    return result == CONFIG_SUCCESS;
}

} // namespace standin
