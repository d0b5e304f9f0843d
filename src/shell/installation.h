#pragma once
// Where the installed client is. The installer records the program in its uninstall entry
// ("ze-vovizi/uninstall.ini" in the configuration folder, group named after the entry, key
// "Program"); without a record the running program is the installed one.

#include <QString>

QString UninstallEntryName();
QString InstalledProgramPath();
