#pragma once
// Hands a sign-in token to a new process of the client without putting it on a command line,
// where other users could read it: an owner-only file in the user's runtime folder that the new
// process reads once and removes.

#include <QString>

QString WriteTokenHandover(const QString &token);      // the file's path; empty on failure or no token
// Reads and removes a handover file; only files this client wrote are accepted.
bool ReadTokenHandover(const QString &path, QString &token);
void DiscardTokenHandover(const QString &path);
