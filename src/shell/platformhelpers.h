#pragma once
// Finding the program's data files, the monitors, the videos folder and the system version.

#include <cstdint>
#include <string>
#include <vector>

struct MonitorInfo {
    int32_t x = 0, y = 0, cx = 0, cy = 0;
};

// Tries "data/ze-vovizi/" and "../../data/ze-vovizi/" (relative to the working directory), then the
// data folder beside the executable, so the client also finds its data when started from elsewhere.
bool FindDataFile(const char *name, std::string &path);
bool PrepareAppBundle();
void GetMonitorList(std::vector<MonitorInfo> &monitors);
std::string GetVideosFolder();
// Version code of the system in the form major << 8 | minor; Linux reports a code above every
// threshold the client checks.
uint32_t GetWindowsVersionCode();
// Desktop composition is always on under X11 compositors or absent; nothing to switch.
void EnableAeroComposition(bool enable);
