#pragma once
// Process-wide holders shared by many parts of the client: helpers over the profile file
// "ze-vovizi/basic/basic.ini", the lesson's message-channel client, the live clock, the current
// course, class and plan ids, and the codes of the login dialog. GUI thread only.

#include <QPixmap>
#include <QSize>
#include <QString>
#include <QTime>

class MessageChannelClient;
class SettingsStore;
class TQHttpFnc;

struct config_data;
typedef struct config_data config_t;

// Profile configuration; without a store nothing is written and defaults (or null) come back.
void SetBasicStore(SettingsStore *store);   // not owned
SettingsStore *BasicStore();
// basic.ini as the media library's configuration file, made the store (defined in
// voren_apiconfig): not owned; the media engine closes it.
void SetBasicConfig(config_t *config);
config_t *GetBasicConfig();
QString GetConfigString(const char *section, const char *key, const char *defaultValue);
QString GetConfigString(const char *section, const char *key);
void SetConfigString(const char *section, const char *key, const char *value);
bool GetConfigBool(const char *section, const char *key, bool defaultValue);
void SetConfigBool(const char *section, const char *key, bool value);

TQHttpFnc *GetHttpFnc();

// The holder owns its client: a different client replaces (and deletes) the previous one; the same
// pointer again changes nothing. The held client is deleted at process exit.
bool HasWebsocketClient();
void SetWebsocketClient(MessageChannelClient *client);
MessageChannelClient *GetWebsocketClient();   // owned by the holder; null when none

QTime *GetLiveTime();   // owned by the holder; a null time until the first restart
void RestartLiveTime();

void SetCurrentPlanId(int id);
int GetCurrentPlanId();
void SetCurrentClassId(int id);
int GetCurrentClassId();
void SetCurrentCourseId(int id);
int GetCurrentCourseId();

// Upper-case letters and digits; reseeded from the clock on every call.
QString GetRandomCode(int length);
// The code drawn over line noise; null for an empty text. An empty size picks one from the font.
QPixmap MakeVerifyCodePixmap(const QString &code, const QSize &size);
