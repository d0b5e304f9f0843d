/*
 * Answers the shell's questions about data files, screens, folders and the system through Qt and
 * libobs calls. The functions share no state, and those with nothing to do on this platform return
 * a fixed answer.
 */
#include "shell/platformhelpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QStandardPaths>

#include <util/platform.h>

#include <cstdio>

bool FindDataFile(const char *name, std::string &path)
{
    std::vector<std::string> folders = {"data/ze-vovizi/", "../../data/ze-vovizi/"};
    // applicationDirPath() needs an application object, so a call made before one exists searches
    // only the two relative folders.
    if (QCoreApplication::instance())
        folders.push_back(QCoreApplication::applicationDirPath().toStdString() + "/data/ze-vovizi/");
    for (const std::string &folder : folders) {
        // The caller's string is overwritten on each try: after a false return it holds the last
        // path tried.
        path = folder + name;
        printf("Attempted path: %s\n", path.c_str());
        if (os_file_exists(path.c_str()))
            return true;
    }
    return false;
}

bool PrepareAppBundle() { return true; }

void GetMonitorList(std::vector<MonitorInfo> &monitors)
{
    monitors.clear();
    for (const QScreen *screen : QGuiApplication::screens()) {
        const QRect area = screen->geometry();
        monitors.push_back({area.x(), area.y(), area.width(), area.height()});
    }
}

std::string GetVideosFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    return folder.toStdString();
}

// 0x0A00 is 10 << 8 | 0, or 2560, which passes StartEngine's check against 0x601 (1537).
uint32_t GetWindowsVersionCode() { return 0x0A00; }

void EnableAeroComposition(bool) {}
