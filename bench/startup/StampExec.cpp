// corvalume-stamp-exec COMMAND [ARG...]: puts CLOCK_MONOTONIC now (nanoseconds) in
// CORVALUME_PROBE_T0 and runs the command, so the first-paint probe can say when each stage
// of the start was reached.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: corvalume-stamp-exec COMMAND [ARG...]\n");
        return 2;
    }
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    ::setenv("CORVALUME_PROBE_T0", std::to_string((long long)now.tv_sec * 1000000000LL + now.tv_nsec).c_str(), 1);
    ::execvp(argv[1], argv + 1);
    std::perror(argv[1]);
    return 127;
}
