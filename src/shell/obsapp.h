#pragma once
// The application object: owns the global configuration "ze-vovizi/global.ini", the media
// library's locale texts and lifetime, the power-event filter and the watchdog. GUI thread only.

#include "shell/chandle.h"

#include <platform/configfiles.h>

#include <QApplication>
#include <QTranslator>

#include <util/config-file.h>
#include <util/text-lookup.h>

#include <functional>
#include <vector>
#include <string>

class Daemon;
class OBSBasic;
class OBSMainWindow;
class QTimer;

class OBSTranslator : public QTranslator {
    Q_OBJECT
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *sourceText, const char *disambiguation,
                      int n) const override;
};

class OBSApp : public QApplication {
    Q_OBJECT
public:
    OBSApp(int &argc, char **argv);
    ~OBSApp() override;

    bool InitEnvironment();   // throws a const char* text on failure
    // Starts libobs, creates and shows the main window (when a factory is installed) and starts its
    // engine; throws a text.
    bool StartEngine(const QString &userName, const QString &latestVersion);
    // The main window lives in an upper layer of the program, which installs how it is made.
    using MainWindowFactory = std::function<OBSMainWindow *(const QString &userName, const QString &latestVersion)>;
    void SetMainWindowFactory(MainWindowFactory factory) { m_mainWindowFactory = std::move(factory); }

    bool OpenGlobalConfig();
    bool SetGlobalConfigDefaults();
    bool LoadLocale();
    bool LoadTheme();
    bool ApplyTheme(std::string name, std::string path);

    QWidget *GetMainWindow() const;
    OBSBasic *GetBasic() const;
    config_t *GetGlobalConfig() const { return m_globalConfig.get(); }
    lookup_t *GetLocaleTexts() const { return m_localeTexts.get(); }
    const char *GetLocaleString(const char *key) const;
    const std::string &GetLocale() const { return m_locale; }
    const std::string &GetTheme() const { return m_theme; }
    std::string GetVersionText() const;
    const char *GetRendererModule() const { return "libobs-opengl"; }
    const char *GetMicSourceId() const { return "wasapi_input_capture"; }
    const char *GetSpeakerSourceId() const { return "wasapi_output_capture"; }
    const char *GetCurrentLogName() const;
    static const char *GetLastLogName();

    // Work of upper layers that must run while the application is destroyed, after the main window
    // and before libobs shuts down (the camera manager's thread); run once, in order of adding.
    void AddShutdownStep(std::function<void()> step) { m_shutdownSteps.push_back(std::move(step)); }

    Daemon *GetDaemon() const { return m_daemon; }
    QTimer *GetHeartbeat() const { return m_heartbeat; }

public Q_SLOTS:
    void SystemSuspend(bool suspend);

private:
    struct MediaCoreGuard {
        ~MediaCoreGuard();
    };

    OBSMainWindow *m_mainWindow = nullptr;
    MainWindowFactory m_mainWindowFactory;
    std::vector<std::function<void()>> m_shutdownSteps;
    std::string m_locale;
    std::string m_theme;
    CHandle<config_t, platform::CloseConfigFile> m_globalConfig;
    CHandle<lookup_t, text_lookup_destroy> m_localeTexts;
    MediaCoreGuard m_mediaCore;
    Daemon *m_daemon = nullptr;
    QTimer *m_heartbeat = nullptr;
};

OBSApp *GetApp();
bool CreateUserFolders();
const char *LocaleText(const char *key);   // the media engine's texts
