// voren-launch: started detached at every client start. The web portal reaches the client through
// its local command server, so no launcher registration is needed: the helper confirms and ends.
#include <cstdio>

int main()
{
    std::printf("voren-launch: nothing to register\n");
    return 0;
}
