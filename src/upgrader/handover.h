#pragma once
// The hand-over to the installed upgrade program. The upgrade manager only records it; the
// client starts the program on its way out, after the engine has shut down (outputs stopped,
// libobs gone), so no file is replaced under a running engine. GUI thread only.

#include <QString>
#include <QStringList>

struct PendingUpgrade {
    QString program;
    QStringList arguments;
    QString workingFolder;   // empty: none set
};

void SetPendingUpgrade(const PendingUpgrade &upgrade);
bool UpgradePending();
PendingUpgrade GetPendingUpgrade();

// The check asks the client to end normally with exit code 0: an upgrade was handed over, or the
// manifest could not be read.
void RequestClientEnd();
bool ClientEndRequested();

// Starts the recorded program detached and forgets it; false when none was recorded or it could
// not be started.
bool StartPendingUpgrade();
