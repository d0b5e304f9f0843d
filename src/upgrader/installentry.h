#pragma once
// The client's install entry, where the installer (here the registration step) records the
// installed upgrade program and the application folder, and where the upgrade program leaves
// "upgraded" for the next start. One store for the upgrader and the course list: the group named
// after the uninstall entry in "ze-vovizi/uninstall.ini" of the configuration folder.
// GUI thread only (it reads and writes the file on every call).

#include <QString>

class InstallEntry {
public:
    static QString FilePath();
    static QString UninstallString();   // the upgrade program's plain path
    static QString InstallLocation();   // the application folder
    static bool Upgraded();
    static void SetUpgraded(bool upgraded);
};
