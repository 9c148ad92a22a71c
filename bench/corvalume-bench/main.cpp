// corvalume-bench: the commands that need no window run here, on the core alone, so their
// figures hold no GUI library's loading; every other command goes to corvalume-bench-gui.
#include "BenchCommand.h"

#include <QCoreApplication>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "platform/Memory.h"

namespace {
std::string GuiBench() {
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return {};
    const std::string path(self, size_t(n));
    return path.substr(0, path.rfind('/') + 1) + "corvalume-bench-gui";
}
}

int main(int argc, char** argv) {
    if (argc < 2 || !bench::Commands().count(argv[1])) {
        const std::string gui = GuiBench();
        if (!gui.empty() && ::access(gui.c_str(), X_OK) == 0) {
            argv[0] = const_cast<char*>(gui.c_str());
            ::execv(gui.c_str(), argv);
        }
        bench::PrintUsage();
        return 2;
    }
    const bench::CommandInfo& command = bench::Commands()[argv[1]];
    // As the application does, so memory figures are the application's.
    platform::KeepLargeBlocksOutOfTheHeap();
    QCoreApplication app(argc, argv);
    std::vector<std::string> args(argv + 2, argv + argc);
    const int status = command.run(args);
    bench::RemoveFreshSettings();
    return status;
}
