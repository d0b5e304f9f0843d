#pragma once
// The process entry's start-up sequence: from the application object to the event loop.

#include <fstream>

int run_program(std::fstream &logFile, int argc, char *argv[]);
bool MatchesSwitch(const char *arg, const char *longName, const char *shortName);
// Processes hold no debug privilege here; kept as the first step of the entry. Does nothing.
void EnableDebugPrivilege();
// Portable mode from "--portable"/"-p" or a marker file beside the installation.
bool DetectPortableMode(int argc, char *argv[]);
