// voren-register register: the client's registration step, run and waited for at every start.
#include <cstdio>
#include <cstring>

int main(int argc, char *argv[])
{
    if (argc != 2 || std::strcmp(argv[1], "register") != 0) {
        std::fprintf(stderr, "usage: voren-register register\n");
        return 2;
    }
    std::printf("register\n");
    return 0;
}
