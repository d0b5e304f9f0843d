// voren-deamon: started detached at every client start. The client watches itself (its watchdog
// thread) and systemd/the desktop restarts nothing here, so there is no outside process to keep:
// the helper confirms it ran and ends.
#include <cstdio>

int main()
{
    std::printf("voren-deamon: client watched by its own watchdog\n");
    return 0;
}
