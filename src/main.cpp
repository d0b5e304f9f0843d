#include "programparts.h"

#include <frame/startup.h>
#include <shell/configpath.h>
#include <shell/logfiles.h>

#include <scenes/documents/imagefiles.h>

#include <platform/configfiles.h>
#include <platform/crashsignals.h>
#include <platform/display.h>

#include <upgrader/handover.h>

#include <util/base.h>
#include <util/bmem.h>

#include <QCoreApplication>

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char *argv[])
{
    std::string why;
    if (!platform::DisplayReachable(argc, argv, why)) {
        std::fprintf(stderr, "voren: cannot start without a display: %s\n", why.c_str());
        return 1;
    }
    // The version is the program's, not the libraries': the stand-in's releases link a second one.
    QCoreApplication::setApplicationVersion(QStringLiteral(VOREN_VERSION));
    EnableDebugPrivilege();
    base_set_crash_handler(CrashHandler, nullptr);
    platform::InstallCrashSignalHandlers();
    platform::RemoveCopiesOnEndingSignals();
    SetPortableMode(DetectPortableMode(argc, argv));
    InstallProgramParts();

    // Document pages a crashed run left behind go now; this run's go at quit. So do the copies of
    // the settings (global.ini's token among them) that a killed run left.
    SweepPageFolders();
    platform::RemoveStaleConfigCopies();
    std::fstream logFile;
    int result = run_program(logFile, argc, argv);
    RemoveOwnPageFolders();
    // The engine and the application object are gone by now: only then may the upgrade program
    // replace the installed files.
    if (ClientEndRequested())
        result = 0;
    if (StartPendingUpgrade())
        blog(LOG_INFO, "Handed over to the upgrade program after the shut-down");

    blog(LOG_INFO, "Number of memory leaks: %ld", bnum_allocs());
    base_set_log_handler(nullptr, nullptr);
    return result;
}
