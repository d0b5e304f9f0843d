#include "shell/obsapp.h"

#include "shell/configpath.h"
#include "shell/daemon.h"
#include "shell/errorbox.h"
#include "shell/locales.h"
#include "shell/logfiles.h"
#include "shell/nativeeventhandler.h"
#include "shell/obsmainwindow.h"
#include "shell/platformhelpers.h"

#include <api/tqglobalvalue.h>
#include <platform/configfiles.h>
#include <platform/display.h>
#include <platform/fonts.h>
#include <platform/testhooks.h>
#include <vorenresources.h>

#include <QDateTime>
#include <QFile>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <obs.h>
#include <util/base.h>
#include <util/dstr.h>
#include <util/platform.h>
#include <util/util.hpp>

#include <cstdlib>

QString OBSTranslator::translate(const char *, const char *sourceText, const char *, int) const
{
    const char *text = nullptr;
    if (!sourceText || !text_lookup_getstr(GetApp()->GetLocaleTexts(), sourceText, &text))
        return QString();
    return QString::fromUtf8(text);
}

OBSApp::MediaCoreGuard::~MediaCoreGuard()
{
    if (!obs_initialized())
        return;
    obs_shutdown();
    blog(LOG_INFO, "The engine is shut down");
}

OBSApp::OBSApp(int &argc, char **argv) : QApplication(argc, argv)
{
    InitVorenResources();
    InstallFontSubstitutions();
    qsrand(uint(QDateTime::currentMSecsSinceEpoch()));
    // The program names its version before it starts; tests that make the application here do not.
    if (applicationVersion().isEmpty())
        setApplicationVersion("1.9.0");
    setQuitOnLastWindowClosed(false);

    m_heartbeat = new QTimer(this);
    m_heartbeat->start(testhooks::HeartbeatIntervalMs(5000));

    auto *powerEvents = new NativeEventHandler(this);
    installNativeEventFilter(powerEvents);
    connect(powerEvents, &NativeEventHandler::SystemSuspend, this, &OBSApp::SystemSuspend);

    m_daemon = new Daemon(QString::number(quintptr(QThread::currentThreadId())), this);
    connect(m_heartbeat, &QTimer::timeout, m_daemon, &Daemon::tick);
}

OBSApp::~OBSApp()
{
    // A quit by signal leaves the main window standing: it and its engine go while libobs still runs.
    if (m_mainWindow) {
        QWidget *mainWidget = m_mainWindow->GetMainWidget();
        m_mainWindow = nullptr;
        delete mainWidget;
    }
    for (const auto &step : m_shutdownSteps)
        step();
    m_shutdownSteps.clear();
    // The watchdog thread must be joined before the base class deletes it as a child.
    m_daemon->Stop();
    // m_mediaCore, m_localeTexts and m_globalConfig go in reverse declaration order.
}

bool CreateUserFolders()
{
    char path[512];
    if (IsPortableMode()) {
        if (GetConfigPath(path, sizeof(path), "") <= 0 || os_mkdir(path) == MKDIR_ERROR)
            return false;
    } else if (GetConfigPath(path, sizeof(path), "") > 0) {
        // A fresh account may not have its configuration folder (~/.config) yet.
        os_mkdirs(path);
    }
    for (const char *folder : {"ze-vovizi", "ze-vovizi/basic", "ze-vovizi/logs", "ze-vovizi/crashes"}) {
        if (GetConfigPath(path, sizeof(path), folder) <= 0 || os_mkdir(path) == MKDIR_ERROR)
            return false;
    }
    return true;
}

bool OBSApp::InitEnvironment()
{
    if (!PrepareAppBundle())
        throw "Failed to initialize application bundle";
    if (!CreateUserFolders())
        throw "Failed to created required user directories";
    if (!OpenGlobalConfig())
        throw "Failed to initialize global config";
    if (!LoadLocale())
        throw "Failed to load locale";
    if (!LoadTheme())
        throw "Failed to load theme";
    return true;
}

bool OBSApp::OpenGlobalConfig()
{
    char path[512];
    if (GetConfigPath(path, sizeof(path), "ze-vovizi/global.ini") <= 0)
        return false;
    config_t *config = nullptr;
    const int errorCode = platform::OpenConfigFile(&config, path, CONFIG_OPEN_ALWAYS);
    if (errorCode != CONFIG_SUCCESS) {
        blog(LOG_ERROR, "Failed to open %s: %d", path, errorCode);
        ConfigFileErrorBox(path);
        return false;
    }
    m_globalConfig.reset(config);
    TQGlobalValue::SetGlobalConfig(config);
    char cachePath[512];
    if (GetConfigPath(cachePath, sizeof(cachePath), "ze-vovizi/cache") > 0)
        TQGlobalValue::SetCachePath(cachePath);
    return SetGlobalConfigDefaults();
}

bool OBSApp::SetGlobalConfigDefaults()
{
    config_t *config = m_globalConfig.get();
    config_set_default_string(config, "General", "Language", "en-US");
    config_set_default_uint(config, "General", "MaxLogs", 10);
    config_set_default_string(config, "Video", "Renderer", "OpenGL");
    config_set_default_bool(config, "BasicWindow", "PreviewEnabled", true);
    return true;
}

bool OBSApp::LoadLocale()
{
    std::string error;
    m_localeTexts.reset(LoadLocaleTexts(m_globalConfig.get(), m_locale, error));
    if (!m_localeTexts) {
        ErrorBox(nullptr, "%s", error.c_str());
        return false;
    }
    return true;
}

enum class ThemeFile { Read, Missing, Refused };

// A style sheet read through the guard: the loader would wait on a FIFO for good, and read any
// file whole. What is refused is named in the box here.
static ThemeFile ReadThemeFile(const std::string &path, QByteArray &styleSheet)
{
    const platform::FileContent file = platform::ReadConfigFile(path);
    switch (file.access) {
    case platform::FileAccess::Done:
        styleSheet = file.content;
        return ThemeFile::Read;
    case platform::FileAccess::Missing:
        return ThemeFile::Missing;
    case platform::FileAccess::Refused:
        ConfigFileErrorBox(path.c_str());
        break;
    case platform::FileAccess::Failed:
        break;
    }
    return ThemeFile::Refused;
}

// The style sheet of a theme: the user's own copy first, then the program's. A name is only a
// file name; one that reaches into other folders is no theme.
static ThemeFile FindThemeFile(const std::string &name, QByteArray &styleSheet)
{
    if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
        name.find("..") != std::string::npos)
        return ThemeFile::Missing;
    const std::string fileName = "themes/" + name + ".qss";
    char userPath[512];
    if (GetConfigPath(userPath, sizeof(userPath), ("ze-vovizi/" + fileName).c_str()) > 0) {
        const ThemeFile user = ReadThemeFile(userPath, styleSheet);
        if (user != ThemeFile::Missing)
            return user;
    }
    std::string path;
    return FindDataFile(fileName.c_str(), path) ? ReadThemeFile(path, styleSheet) : ThemeFile::Missing;
}

bool OBSApp::LoadTheme()
{
    const char *configured = config_get_string(m_globalConfig.get(), "General", "Theme");
    std::string theme = configured ? configured : "Default";
    if (theme != "Default") {
        QByteArray styleSheet;
        if (FindThemeFile(theme, styleSheet) == ThemeFile::Read) {
            m_theme = theme;
            setStyleSheet(QString::fromUtf8(styleSheet));
            return true;
        }
        // A theme that went away (or a name mistyped by hand, or a refused file) must not stop every start.
        blog(LOG_WARNING, "Theme '%s' not found; the default theme is used", theme.c_str());
        theme = "Default";
    }
    return ApplyTheme(theme, std::string());
}

bool OBSApp::ApplyTheme(std::string name, std::string path)
{
    m_theme = name;
    QByteArray styleSheet;
    const ThemeFile found = path.empty() ? FindThemeFile(name, styleSheet) : ReadThemeFile(path, styleSheet);
    if (found == ThemeFile::Missing)
        ErrorBox(nullptr, "Failed to find %s.", (path.empty() ? "themes/" + name + ".qss" : path).c_str());
    if (found != ThemeFile::Read)
        return false;   // a refused file was named in its box
    // The text itself, not the file's name: the loader would open the path again.
    setStyleSheet(QString::fromUtf8(styleSheet));
    return true;
}

bool OBSApp::StartEngine(const QString &userName, const QString &latestVersion)
{
    setAttribute(Qt::AA_NativeWindows, false);
    setAttribute(Qt::AA_DontCreateNativeWidgetSiblings, true);
    platform::UseOwnEngineDisplay();
    // Modules keep their settings (and make their folders at load) below this folder: without it
    // libobs takes a path relative to the working directory, the program's own folder, which an
    // installation may not let us write and which every user of the machine shares.
    char moduleConfig[512];
    if (GetConfigPath(moduleConfig, sizeof(moduleConfig), "ze-vovizi/plugin_config") <= 0
        || !obs_startup(m_locale.c_str(), moduleConfig, nullptr))
        throw "初始化失败！";
    if (GetWindowsVersionCode() < 0x601)
        throw "软件需要win7以上版本！";
    if (!m_mainWindowFactory)
        return true;   // only the media library: the caller builds its own engine object
    m_mainWindow = m_mainWindowFactory(userName, latestVersion);
    QWidget *mainWidget = m_mainWindow->GetMainWidget();
    mainWidget->show();
    mainWidget->setAttribute(Qt::WA_DeleteOnClose);
    connect(mainWidget, &QObject::destroyed, this, [this] {
        m_mainWindow = nullptr;
        quit();
    });
    m_mainWindow->InitEngine();
    return true;
}

QWidget *OBSApp::GetMainWindow() const { return m_mainWindow ? m_mainWindow->GetMainWidget() : nullptr; }
OBSBasic *OBSApp::GetBasic() const { return m_mainWindow ? m_mainWindow->GetBasic() : nullptr; }

const char *OBSApp::GetLocaleString(const char *key) const
{
    const char *text = nullptr;
    if (m_localeTexts && text_lookup_getstr(m_localeTexts.get(), key, &text))
        return text;
    return key;
}

std::string OBSApp::GetVersionText() const
{
    std::string text = "0.0.1";
    text += " (";
    text += "windows)";
    return text;
}

const char *OBSApp::GetCurrentLogName() const { return GetCurrentLogFileName(); }
const char *OBSApp::GetLastLogName() { return GetLastLogFileName(); }

void OBSApp::SystemSuspend(bool suspend)
{
    m_daemon->tick();
    qWarning(suspend ? "System suspend" : "System resume suspend");
}

// Null when the running application is not the client's (tests run parts of it under a plain one).
OBSApp *GetApp() { return qobject_cast<OBSApp *>(QCoreApplication::instance()); }

const char *LocaleText(const char *key) { return GetApp()->GetLocaleString(key); }
