#include "BenchCommand.h"

#include <QApplication>
#include <cstdio>

namespace bench {
std::map<std::string, CommandInfo>& Commands() {
    static std::map<std::string, CommandInfo> commands;
    return commands;
}
}

int main(int argc, char** argv) {
    if (argc < 2 || !bench::Commands().count(argv[1])) {
        std::fprintf(stderr, "usage:\n");
        for (auto& [name, info] : bench::Commands()) std::fprintf(stderr, "  corvalume-bench %s %s\n", name.c_str(), info.usage.c_str());
        return 2;
    }
    // Some subcommands drive real widgets; the offscreen platform needs no display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::vector<std::string> args(argv + 2, argv + argc);
    return bench::Commands()[argv[1]].run(args);
}
